// CSimMast: the mast of a boat. It bends along a cubic curve in its x-z plane, carries the frames
// attached to it along that curve and tilts as a whole about its y axis within limits.
#pragma once

#include "SimObj/Parts/SimAngleLimits.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Steering/SimSteering.h"

class CSimBoat;
class CSimMastVisual;

class CSimMast : public CSimFrame {
public:
    CSimMast(CSimManager* manager, CSimBoat* boat, const GUID& guid);

    void ApplyRotation(SDouble4x4& m) override;
    // A child's matrix moves to the bent axis at the child's height and tilts with the slope there.
    void DeformChildMatrix(SDouble4x4& m) override;
    // The same for a point: its height gives the axis offset, the cross-section tilts.
    void DeformPoint(SFloat3& p) override;

    // Each factory stores the new part, attaches it and answers it; null when it cannot be made.
    CSimBoomBracket* CreateBoomBracket(const GUID& guid, const GUID& boomGuid);
    CSimGaff* CreateGaff(const GUID& guid);
    CSimSprit* CreateSprit(const GUID& guid);
    CSimVane* CreateVane(const GUID& guid);
    CSimSpinnakerPole* CreateSpinnakerPole(const GUID& guid, const GUID& gybeGuid);

    // Negative values give 0; a change re-bends the children and the jib.
    void SetBending(float value);
    void SetBendParams0(const SFloat3& value);
    void SetRy(float value) { ry.SetCurrent(this, value); }
    void SetRy0(float value) { ry.SetRest(value); }
    void SetRyMax(float value) { ry.SetMax(this, value); }
    void SetRyMin(float value) { ry.SetMin(this, value); }
    // The curve's coefficients from the shape and the mesh height; a straight mast without a mesh.
    void UpdateBendCurve();
    // The axis offset x(z) and slope at height z.
    float AxisOffset(float z) const { return bending * ((curveA * z + curveB) * z + curveC) * z; }
    float Slope(float z) const { return bending * ((3 * curveA * z + 2 * curveB) * z + curveC); }

    float bending = 0;                  // the factor s, never negative
    float curveA = 0, curveB = 0, curveC = 0;
    SFloat3 bendParams0 = {0, 0, 0};    // the bend's shape per unit mesh height
    CSimBoat* boat;
    CSimBoomBracket* boomBracket = nullptr;
    CSimGaff* gaff = nullptr;
    float length = 10;                  // m, stored by the boat file
    CSimMastVisual* visual = nullptr;   // among the frame's visuals; null when it could not be made
    SSimAngleLimits ry;                 // tilt about y; rest is Ry0
    CSimSpinnakerPole* spinnakerPole = nullptr;
    CSimSprit* sprit = nullptr;
    CSimVane* vane = nullptr;
};
