// The mast's factories and the spars' setters.
#include "SimObj/Parts/SimMast.h"

#include "SimObj/Parts/SimSails.h"

#include "foundation/maths/Matrix.h"

#include <cmath>

// Keeps the rest angles, limits and placement values of the spars and builds the frames below the
// mast. A factory allocates its part through SimAttachNew, which hangs it in the frame tree, and
// keeps the returned pointer, null when the heap has no room. The boom bracket and the spinnaker
// pole make their own child frame while they are constructed. Most setters store a value and mark
// the frame dirty; the boom's rest angle goes straight into its matrix instead, with the old
// translation row copied over.
void CSimBoom::SetRy0(float value) {
    ry0 = value;
    SDouble4x4 m;
    MatrixRotationY_d4x4(std::cos(double(value)), std::sin(double(value)), m);
    for (int i = 0; i < 3; ++i)
        m.m[3][i] = matrix.m[3][i];
    SetMatrix(&m);
}

void CSimBoom::SetRyMax(float value) {
    ry.max = value;
    // The limit is written without touching the minimum, so the current angle must be clamped
    // here: with the maximum lowered to 0.5, a current 0.7 becomes 0.5.
    ry.current = ry.Clamp(ry.current);
}

void CSimBoom::SetRyMin(float value) {
    ry.min = value;
    ry.current = ry.Clamp(ry.current);
}

CSimBoomBracket::CSimBoomBracket(CSimManager* manager, const GUID& guid, const GUID& boomGuid)
    : CSimPartFrame(manager, guid) {
    boom = SimAttachNew<CSimBoom>(this, manager, boomGuid);
}

CSimMainsail* CSimBoomBracket::CreateMainsail(const GUID& guid) {
    return mainsail = SimAttachNew<CSimMainsail>(this, GetManager(), guid);
}

void CSimGaff::SetRy0(float value) {
    ry0 = value;
    MarkDirty();
}

namespace {

template <typename T>
void StoreAndMark(CSimFrame* frame, T& stored, const T& value) {
    stored = value;
    frame->MarkDirty();
}

} // namespace

void CSimSprit::SetGaffDistance(float value) { StoreAndMark(this, gaffDistance, value); }
void CSimSprit::SetMastDistance(float value) { StoreAndMark(this, mastDistance, value); }
void CSimSprit::SetGaffPos(const SFloat3& value) { StoreAndMark(this, gaffPos, value); }
void CSimSprit::SetMastPos(const SFloat3& value) { StoreAndMark(this, mastPos, value); }
void CSimGennakerPole::SetPosDelta(const SFloat3& value) { StoreAndMark(this, posDelta, value); }

CSimSpinnakerPole::CSimSpinnakerPole(CSimManager* manager, const GUID& guid, const GUID& gybeGuid)
    : CSimPartFrame(manager, guid) {
    gybeFrame = SimAttachNew<CSimSpinnakerPoleGybeFrame>(this, manager, gybeGuid);
}

void CSimSpinnakerPole::UpdatePoleEnd() {
    // The end lies in the pole's x-z plane: length 2 gives (2, 0, 0) at angle 0 and about (0, 0,
    // 2) at a quarter turn. Length and angle both call this, so they may be set in either order.
    poleEnd = {length * std::cos(ry0), 0, length * std::sin(ry0)};
}

void CSimSpinnakerPole::SetLen(float value) {
    length = value;
    UpdatePoleEnd();
}

void CSimSpinnakerPole::SetRy0(float value) {
    ry0 = value;
    UpdatePoleEnd();
    MarkDirty();
}

CSimSpinnaker* CSimSpinnakerPole::CreateSpinnaker(const GUID& guid) {
    return spinnaker = SimAttachNew<CSimSpinnaker>(this, GetManager(), guid);
}

CSimBoomBracket* CSimMast::CreateBoomBracket(const GUID& guid, const GUID& boomGuid) {
    return boomBracket = SimAttachNew<CSimBoomBracket>(this, GetManager(), guid, boomGuid);
}
CSimGaff* CSimMast::CreateGaff(const GUID& guid) { return gaff = SimAttachNew<CSimGaff>(this, GetManager(), guid); }
CSimSprit* CSimMast::CreateSprit(const GUID& guid) { return sprit = SimAttachNew<CSimSprit>(this, GetManager(), guid); }
CSimVane* CSimMast::CreateVane(const GUID& guid) { return vane = SimAttachNew<CSimVane>(this, GetManager(), guid); }
CSimSpinnakerPole* CSimMast::CreateSpinnakerPole(const GUID& guid, const GUID& gybeGuid) {
    return spinnakerPole = SimAttachNew<CSimSpinnakerPole>(this, GetManager(), guid, gybeGuid);
}

void CSimMast::SetBendParams0(const SFloat3& value) {
    // The comparison is exact, so setting the same bend again does not dirty the mast.
    if (value.x == bendParams0.x && value.y == bendParams0.y && value.z == bendParams0.z)
        return;
    bendParams0 = value;
    MarkDirty();
}
