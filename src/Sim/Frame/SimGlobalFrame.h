// Global frames: the root of a simulated object's tree, which places it on the spherical earth
// through a horizontal frame (x north, y east, z up), and the centre-of-gravity frame that the boat
// and floater physics turn. Also the conversions between geographic and global coordinates.
#pragma once

#include "Sim/Frame/SimFrame.h"

#include "korvanel/Sim.h"

// Metres: the radius of the engine's spherical earth.
inline constexpr double kSimEarthRadius = 6371007.181;

// Height of a sphere's surface below the tangent plane at the horizontal offset (x, y) from the
// tangent point: sqrt(R^2 - (x^2 + y^2)) - R, zero at the tangent point and negative elsewhere.
double SimEarthCurvatureDrop(const double* radius, const float* offset);

// Bits of CSimGlobalFrame::kindFlags.
inline constexpr uint32_t kGlobalFrameSimulated = 0x1;

class CSimGlobalFrame : public CSimFrame {
public:
    CSimGlobalFrame(const GUID& objectId, const GUID& frameGuid, CSimManager* manager, uint32_t kindFlags,
                    uint32_t creationFlags);
    ~CSimGlobalFrame() override = default;

    const SDouble4x4* GetGlbToHorMatrix() override;
    const SDouble4x4* GetHorToGlbMatrix() override { return &horToGlb; }
    float GetOpacity() override { return opacity; }
    // Latitude, longitude, height of the horizontal frame's origin.
    const SDouble3* GetGeoPosition() override;
    // 0 for values at most 0 or NaN, 1 from 1 on.
    void SetOpacity(float value) override;
    // An equal matrix changes nothing; otherwise the whole tree's global matrices become stale.
    void SetHorToGlbMatrix(const SDouble4x4* m) override;
    // Reads back exactly as set.
    void SetGeoPosition(const SDouble3* geo) override;

    float opacity = 1.0f;
    GUID objectId;
    SDouble4x4 glbToHor;
    SDouble4x4 horToGlb;
    uint32_t kindFlags;
    SDouble3 geoPosition = {0, 0, 0};
    uint32_t cacheFlags = 0; // 0x1 geographic position stale, 0x2 global-to-horizontal stale
};

class CSimCGFrame : public CSimGlobalFrame {
public:
    CSimCGFrame(const GUID& objectId, const GUID& frameGuid, CSimManager* manager);
    ~CSimCGFrame() override = default;

    // Turns the frame about its centre of gravity: shift by minus the centre, rotate about x, then
    // y, then z.
    void ApplyRotation(SDouble4x4& m) override;
    void SetCenterOfGravity(const SFloat3* centre);
    // Each angle reduced into -pi to pi first.
    void SetAngles(const SFloat3* values);
    // Stands the horizontal frame where the frame's effective position reaches the global target.
    void SetGlobalPosition(const SDouble3* target);
    // sin and cos of angles[axis] in double, kept until the angle changes: the rotation and the
    // physics turning by the same angle share them. The float form equals SinCosF of the angle.
    void AngleSinCos(int axis, double& sine, double& cosine);
    void AngleSinCosF(int axis, float& sine, float& cosine) {
        double s, c;
        AngleSinCos(axis, s, c);
        sine = float(s);
        cosine = float(c);
    }

    SFloat3 centreOfGravity = {0, 0, 0};
    float angles[3] = {0, 0, 0}; // about x, y, z

private:
    // The angle each kept pair was taken of (compared bit for bit), and which pairs are kept.
    float trigAngles[3] = {0, 0, 0};
    double trigSines[3] = {0, 0, 0}, trigCosines[3] = {1, 1, 1};
    uint32_t trigKept = 0;
};
