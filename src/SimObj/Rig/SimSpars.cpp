// The spars' hooks and setters.
#include "SimObj/Rig/SimSpars.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"

#include "foundation/maths/Matrix.h"

#include <cmath>

namespace {

constexpr float kGaffSwingLimit = float(M_PI); // radians, without shrouds

template <typename T>
void SparStoreAndMark(CSimFrame* frame, T& stored, const T& value) {
    stored = value;
    frame->MarkDirty();
}

bool SparDiffers(const SFloat3& a, const SFloat3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

} // namespace

void CSimBoom::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateY_d4x4(std::cos(double(ry.current)), std::sin(double(ry.current)), m);
}

void CSimBoom::SetRy0(float value) {
    if (value == ry0)
        return;
    ry0 = value;
    SDouble4x4 m;
    MatrixRotationY_d4x4(std::cos(double(value)), std::sin(double(value)), m);
    for (int i = 0; i < 3; ++i)
        m.m[3][i] = matrix.m[3][i];
    SetMatrix(&m);
}

void CSimBoom::SetRyMax(float value) {
    if (value == ry.max)
        return;
    ry.max = value;
    ry.SetCurrent(this, ry.current);
}

void CSimBoom::SetRyMin(float value) {
    if (value == ry.min)
        return;
    ry.min = value;
    ry.SetCurrent(this, ry.current);
}

CSimBoomBracket::CSimBoomBracket(CSimManager* managerValue, const GUID& guidValue, const GUID& boomGuid,
                                 CSimMast* mastValue)
    : CSimFrame(guidValue, managerValue, 0), mast(mastValue) {
    boom = SimAttachNew<CSimBoom>(this, managerValue, boomGuid);
}

void CSimBoomBracket::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateZ_d4x4(std::cos(double(rz.current)), std::sin(double(rz.current)), m);
}

void CSimBoomBracket::SetRz(float value, bool clamp) {
    if (clamp)
        value = value <= rz.min ? rz.min : (value >= rz.max ? rz.max : value);
    if (value == rz.current)
        return;
    rz.current = value;
    // The mainsail's top segment adds its twist once the sail has segments; the gaff swings along.
    if (mast && mast->gaff && mainsail)
        mast->gaff->SetRz(rz.current + mainsail->TopTwistOffset());
    MarkDirty();
}

CSimMainsail* CSimBoomBracket::CreateMainsail(const GUID& guid) {
    return mainsail = SimAttachNew<CSimMainsail>(this, GetManager(), guid, mast);
}

void CSimGaff::ApplyTranslation(SDouble4x4& m) { m.m[3][2] += heightOffset; }

void CSimGaff::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateZ_d4x4(std::cos(double(rz)), std::sin(double(rz)), m);
    const double peak = double(ry0 + peakOffset);
    MatrixPreRotateY_d4x4(std::cos(peak), std::sin(peak), m);
}

void CSimGaff::SetPosZ(float value) {
    if (value != heightOffset)
        SparStoreAndMark(this, heightOffset, value);
}

void CSimGaff::SetPeakOffset(float value) {
    if (value != peakOffset)
        SparStoreAndMark(this, peakOffset, value);
}

void CSimGaff::SetRy0(float value) {
    if (value != ry0)
        SparStoreAndMark(this, ry0, value);
}

void CSimGaff::SetRz(float value) {
    value = value <= -kGaffSwingLimit ? -kGaffSwingLimit : (value >= kGaffSwingLimit ? kGaffSwingLimit : value);
    if (value != rz)
        SparStoreAndMark(this, rz, value);
}

void CSimSlidingSpar::ApplyTranslation(SDouble4x4& m) {
    m.m[3][0] += double(posDelta.x * posRel);
    m.m[3][1] += double(posDelta.y * posRel);
    m.m[3][2] += double(posDelta.z * posRel);
}

void CSimSlidingSpar::SetPosDelta(const SFloat3& value) {
    if (SparDiffers(value, posDelta))
        SparStoreAndMark(this, posDelta, value);
}

void CSimSlidingSpar::SetPosRel(float value) {
    const float clamped = SimClampRel(value);
    if (clamped != posRel)
        SparStoreAndMark(this, posRel, clamped);
}

void CSimSprit::SetGaffDistance(float value) { SparStoreAndMark(this, gaffDistance, value); }
void CSimSprit::SetMastDistance(float value) { SparStoreAndMark(this, mastDistance, value); }
void CSimSprit::SetGaffPos(const SFloat3& value) { SparStoreAndMark(this, gaffPos, value); }
void CSimSprit::SetMastPos(const SFloat3& value) { SparStoreAndMark(this, mastPos, value); }

CSimSpinnakerPole::CSimSpinnakerPole(CSimManager* managerValue, const GUID& guidValue, const GUID& gybeGuid)
    : CSimPartFrame(managerValue, guidValue) {
    gybeFrame = SimAttachNew<CSimSpinnakerPoleGybeFrame>(this, managerValue, gybeGuid);
}

void CSimSpinnakerPole::UpdatePoleEnd() {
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
