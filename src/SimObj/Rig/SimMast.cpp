// The mast's bend, tilt and factories.
#include "SimObj/Rig/SimMast.h"

#include "SimObj/Rig/SimMastVisual.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Matrix.h"

#include <cmath>

// Bends the mast and carries what hangs on it along the curve. UpdateBendCurve turns the bend
// parameters and the visual's height into curve coefficients; points and child matrices are then
// shifted and turned to follow the bent axis. A change of bending dirties the children and the
// boat's jib, so that they are placed anew. The factories hang the spars below the mast.
CSimMast::CSimMast(CSimManager* managerValue, CSimBoat* boatValue, const GUID& guidValue)
    : CSimFrame(guidValue, managerValue, kFrameDeformsChildren), boat(boatValue) {
    ry.hasRest = true;
    visual = ObjectCreate<CSimMastVisual>(managerValue, this);
    if (visual)
        AddVisual(visual);
}

void CSimMast::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateY_d4x4(std::cos(double(ry.current)), std::sin(double(ry.current)), m);
}

void CSimMast::DeformPoint(SFloat3& p) {
    const float z = p.z, x = p.x;
    const float k = Slope(z);
    // Cosine and sine of the angle whose tangent is the slope: slope 0.75 gives 0.8 and 0.6, so a
    // point at x = 1 lands 0.8 beyond the axis offset and 0.6 lower, still 1 from the axis.
    const float c = 1 / std::sqrt(1 + k * k), s = k * c;
    p.x = AxisOffset(z) + c * x;
    p.z = z - s * x;
}

void CSimMast::DeformChildMatrix(SDouble4x4& m) {
    SFloat3 p = {float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
    // The slope is taken at the undeformed height, before DeformPoint changes p.z, so shift and
    // turn belong to the same spot on the mast.
    const float k = Slope(p.z);
    const float c = 1 / std::sqrt(1 + k * k), s = k * c;
    DeformPoint(p);
    m.m[3][0] = p.x;
    m.m[3][2] = p.z;
    MatrixPreRotateY_d4x4(c, s, m);
}

void CSimMast::SetBending(float value) {
    // Negated so that NaN becomes 0 as well as a negative value.
    if (!(value > 0))
        value = 0;
    if (value == bending)
        return;
    bending = value;
    if (boat && boat->jib)
        boat->jib->MarkDirty();
    MarkChildrenDirty();
}

void CSimMast::SetBendParams0(const SFloat3& value) {
    if (value.x == bendParams0.x && value.y == bendParams0.y && value.z == bendParams0.z)
        return;
    bendParams0 = value;
    if (visual)
        visual->MarkChanged();
    UpdateBendCurve();
}

void CSimMast::UpdateBendCurve() {
    const float height = visual ? visual->height : 0;
    // Without a visual or a height the curve is flat, which also avoids dividing by zero.
    if (!(height > 0)) {
        curveA = curveB = curveC = 0;
        return;
    }
    // Height 10 with parameters (2, 1, 0.5) gives -0.02, -0.1 and -0.5.
    curveA = -bendParams0.x / (height * height);
    curveB = -bendParams0.y / height;
    curveC = -bendParams0.z;
}

CSimBoomBracket* CSimMast::CreateBoomBracket(const GUID& guid, const GUID& boomGuid) {
    return boomBracket = SimAttachNew<CSimBoomBracket>(this, GetManager(), guid, boomGuid, this);
}
CSimGaff* CSimMast::CreateGaff(const GUID& guid) { return gaff = SimAttachNew<CSimGaff>(this, GetManager(), guid, this); }
CSimSprit* CSimMast::CreateSprit(const GUID& guid) { return sprit = SimAttachNew<CSimSprit>(this, GetManager(), guid, this); }
CSimVane* CSimMast::CreateVane(const GUID& guid) { return vane = SimAttachNew<CSimVane>(this, GetManager(), guid); }
CSimSpinnakerPole* CSimMast::CreateSpinnakerPole(const GUID& guid, const GUID& gybeGuid) {
    return spinnakerPole = SimAttachNew<CSimSpinnakerPole>(this, GetManager(), guid, gybeGuid, this);
}
