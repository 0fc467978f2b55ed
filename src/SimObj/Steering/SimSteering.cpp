// The steering parts' angles, factories and placement.
#include "SimObj/Steering/SimSteering.h"

#include "SimObj/SimBoat.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Angles.h"

#include <cmath>

// Gives each steering part its effective matrix from a stored angle or from the places of other
// frames. The rudder, its foil, the wheel and the vane just pre-rotate by their angle. The
// joystick and the crossbar instead read global matrices of hands or rudders while their own
// matrix is built, so CSimRudder::SetRz has to mark them dirty whenever its angle changes. The
// factories attach the new child and keep a plain pointer to it for that purpose.
void CSimRudderFoil::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateY_d4x4(std::cos(double(ry.current)), std::sin(double(ry.current)), m);
}

CSimRudder::CSimRudder(CSimManager* managerValue, CSimBoat* boatValue, const GUID& guidValue)
    : CSimFrame(guidValue, managerValue, 0), boat(boatValue) {
    rz.hasRest = true;
}

void CSimRudder::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateZ_d4x4(std::cos(double(rz.current)), std::sin(double(rz.current)), m);
}

void CSimRudder::SetRz(float value) {
    if (!rz.SetCurrent(this, value))
        return;
    // The extension aims at hands measured in this rudder's coordinates, so a turned rudder
    // changes the extension's own rotation too, not only its global place.
    if (joystick)
        joystick->MarkDirty();
    CSimRudderCrossbar* crossbar = boat ? boat->rudderCrossbar : nullptr;
    if (crossbar) {
        crossbar->MarkDirty();
        if (crossbar->joystick)
            crossbar->joystick->MarkDirty();
    }
}

CSimRudderFoil* CSimRudder::CreateRudderFoil(const GUID& guid) {
    return foil = SimAttachNew<CSimRudderFoil>(this, GetManager(), guid);
}

namespace {

// The point of a hand bone the helmsman grips with, in the bone's coordinates.
constexpr SFloat3 kJoystickGrip = {0.07f, 0, -0.03f};
// m: the helmsman's lateral position beyond which he holds the extension with one hand only.
constexpr float kJoystickOneHand = 0.05f;

// The grip of a hand in the owner's coordinates, less the joystick's own position there.
SDouble3 JoystickToHand(CSimFrame* hand, CSimFrame* owner, const SDouble4x4& m) {
    SDouble3 global, local;
    VecTransform_f3_d4x4_d3(kJoystickGrip, *hand->GetGlobalMatrix(), global);
    VecTransform_d3_d4x4(global, *owner->GetGlobalMatrixInv(), local);
    // Row 3 of the matrix is its translation, so the result is a direction from the joystick's
    // pivot to the grip.
    return {local.x - m.m[3][0], local.y - m.m[3][1], local.z - m.m[3][2]};
}

} // namespace

void CSimJoystick::ApplyRotation(SDouble4x4& m) {
    CSimCrew* crew = boat ? boat->crew : nullptr;
    if (!crew || !owner || crew->groups.count == 0 || crew->groups[0]->members.count == 0)
        return;
    CSimCrewMember* helmsman = crew->groups[0]->members[0];
    if (!helmsman->leftHand || !helmsman->rightHand)
        return;
    const SDouble3 left = JoystickToHand(helmsman->leftHand, owner, m);
    const SDouble3 right = JoystickToHand(helmsman->rightHand, owner, m);
    const float x = helmsman->X;
    SDouble3 d;
    if (x > kJoystickOneHand) {
        d = left;
    } else if (x < -kJoystickOneHand) {
        d = right;
    } else {
        // Runs from 0 at the right-hand limit to 1 at the left-hand one, so the aim does not jump
        // at either. At x = 0.02 it is 0.07 / 0.1 = 0.7: 70% left hand, 30% right.
        const double t = double((x + kJoystickOneHand) / (2 * kJoystickOneHand));
        d = {t * left.x + (1 - t) * right.x, t * left.y + (1 - t) * right.y, t * left.z + (1 - t) * right.z};
    }
    const double rz = std::atan2(d.y, d.x);
    const double ry = std::atan2(-d.z, std::sqrt(d.x * d.x + d.y * d.y));
    // Z goes in before Y: each pre-rotation acts ahead of the earlier ones, so the x axis is first
    // tilted by ry and then swung round by rz, which is how the two angles were measured.
    MatrixPreRotateZ_d4x4(std::cos(rz), std::sin(rz), m);
    MatrixPreRotateY_d4x4(std::cos(ry), std::sin(ry), m);
}

CSimJoystick* CSimRudder::CreateJoystick(const GUID& guid) {
    return joystick = SimAttachNew<CSimJoystick>(this, GetManager(), guid, boat, this);
}

void CSimWheel::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateX_d4x4(std::cos(double(rx.current)), std::sin(double(rx.current)), m);
}

CSimRudderCrossbar::CSimRudderCrossbar(CSimManager* managerValue, CSimBoat* boatValue, const GUID& guidValue)
    : CSimFrame(guidValue, managerValue, 0), boat(boatValue) {
    MarkDirty();
}

CSimJoystick* CSimRudderCrossbar::CreateJoystick(const GUID& guid) {
    return joystick = SimAttachNew<CSimJoystick>(this, GetManager(), guid, boat, this);
}

void CSimRudderCrossbar::SetPosRudderAttach(const SFloat3& value) {
    if (value.x == posRudderAttach.x && value.y == posRudderAttach.y && value.z == posRudderAttach.z)
        return;
    posRudderAttach = value;
    MarkDirty();
}

namespace {

// The attach point on hull i's first rudder in boat coordinates; false without that rudder.
bool CrossbarEnd(CSimBoat* boat, int32_t hull, const SFloat3& attach, SDouble3& out) {
    if (boat->hulls[hull]->rudders.count == 0)
        return false;
    SDouble3 global;
    VecTransform_f3_d4x4_d3(attach, *boat->hulls[hull]->rudders[0]->GetGlobalMatrix(), global);
    VecTransform_d3_d4x4(global, *boat->GetGlobalMatrixInv(), out);
    return true;
}

} // namespace

void CSimRudderCrossbar::ApplyRotation(SDouble4x4& m) {
    SDouble3 a, b;
    // The hull count is tested first because CrossbarEnd indexes the hulls without a check of its
    // own.
    if (!boat || boat->hulls.count < 2 || !CrossbarEnd(boat, 0, posRudderAttach, a) ||
        !CrossbarEnd(boat, 1, posRudderAttach, b))
        return;
    const SDouble3 along = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double span = VecLength_d3(along);
    // Written as a negation so that a NaN length also leaves the matrix alone.
    if (!(span > 0))
        return; // both ends in one place: no direction to lay the bar along
    const SDouble3 y = {along.x / span, along.y / span, along.z / span};
    // The vertical less its part along the bar. For y = (0, 0.8, 0.6) this gives (0, -0.48, 0.64)
    // of length 0.8, hence (0, -0.6, 0.8) once normalised.
    SDouble3 z = {-y.z * y.x, -y.z * y.y, 1 - y.z * y.z}; // up, made perpendicular to the bar
    const double up = VecLength_d3(z);
    // A vertical bar leaves nothing of the up direction; the x axis is then perpendicular to it.
    z = up > 0 ? SDouble3{z.x / up, z.y / up, z.z / up} : SDouble3{1, 0, 0};
    const SDouble3 x = VecCross_d3(y, z);
    // The origin lies midway between the ends, and all four rows are replaced, so nothing of the
    // incoming matrix survives.
    const SDouble3 rows[4] = {x, y, z, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
        m.m[r][3] = r == 3 ? 1 : 0;
    }
}

void CSimVane::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateZ_d4x4(std::cos(double(rz)), std::sin(double(rz)), m);
}

void CSimVane::SetRz(float value) {
    const float reduced = ReduceAngleF(value);
    if (reduced == rz)
        return;
    rz = reduced;
    MarkDirty();
}
