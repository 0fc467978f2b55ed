/*
 * Steers the design editors' camera around a target point, and supplies the base that owns a
 * tracker's steering controllers. Each controller hands an increment to a static callback, which
 * goes through a setter or MoveTarget and so changes yaw, pitch, distance or target. CalcMatrix
 * turns that state into a camera matrix on request; it reads the cached sines and cosines and not
 * the angles, so whatever writes an angle must refresh its pair. The camera pointer is set from
 * outside and may be null; zooming then changes the distance alone.
 */
#include "Sim/View/SimCameraTracker.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/View/SimCamera.h"

#include "Q3D/CameraMath.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Angles.h"

#include <algorithm>
#include <cmath>

// CSimCameraTrackerT

template <class I>
CSimCameraTrackerT<I>::CSimCameraTrackerT(CControllerManager* controllerManager) {
    manager = controllerManager;
    controllers.ownsItems = true;
}

template <class I>
CSimCameraTrackerT<I>::~CSimCameraTrackerT() {
    controllers.Clear();
}

template <class I>
void CSimCameraTrackerT<I>::SetControllersActive() {
    const bool on = camera && camera->active;
    for (int32_t i = 0; i < controllers.count; ++i)
        controllers.items[i]->SetActive(on);
}

template <class I>
CControllerRel* CSimCameraTrackerT<I>::AddController(float rate, void (*function)(void*, IController*, float),
                                                     void* context) {
    if (!manager)
        return nullptr;
    const SControllerCallback callback = {function, context};
    CControllerRel* controller = manager->CreateControllerRel(rate, &callback, false);
    if (controller)
        controllers.Append(controller);
    return controller;
}

// The member bodies live in this source file, so each interface needs its instantiation here; a
// tracker on a further interface would not link without one.
template class CSimCameraTrackerT<ISimCameraTracker>;
template class CSimCameraTrackerT<ISimDesignTracker>;
template class CSimCameraTrackerT<ISimGlobalTracker>;

SSimTrackerState* SimTrackerStateOf(ISimCameraTracker* tracker) {
    // A cross cast: the interface and the state are separate bases that meet only in the tracker's
    // class, so a static cast cannot do this. A null tracker gives null.
    return dynamic_cast<SSimTrackerState*>(tracker);
}

// CSimDesignTracker

namespace {

SDouble3 Row(const SDouble4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
void SetRow(SDouble4x4& m, int r, const SDouble3& v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}
SDouble3 Mix(double a, const SDouble3& u, double b, const SDouble3& v) {
    return {a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z};
}

} // namespace

CSimDesignTracker::CSimDesignTracker(CControllerManager* controllerManager)
    : CSimCameraTrackerT<ISimDesignTracker>(controllerManager) {
    yawController = AddController(4.0f, &OnYaw, this);
    distanceController = AddController(100.0f, &OnDistance, this);
    pitchController = AddController(2.0f, &OnPitch, this);
    sideController = AddController(100.0f, &OnSide, this);
    forwardController = AddController(100.0f, &OnForward, this);
    AddController(100.0f, &OnSide, this); // a second side control, reachable through the list only
    verticalController = AddController(100.0f, &OnVertical, this);
}

void CSimDesignTracker::Set(ISimFrame* frameIn, const SFloat3* targetIn, float distanceIn, float pitchIn,
                            float yawIn) {
    // A null frame detaches the tracker, whereas a null target or a NaN number keeps the old
    // value.
    frame = frameIn ? SimFrameOf(frameIn) : nullptr;
    if (targetIn)
        target = *targetIn;
    if (!std::isnan(distanceIn))
        distance = distanceIn;
    if (!std::isnan(pitchIn)) {
        pitch = pitchIn;
        cosPitch = std::cos(pitch);
        sinPitch = std::sin(pitch);
    }
    if (!std::isnan(yawIn)) {
        yaw = yawIn;
        cosYaw = std::cos(yaw);
        sinYaw = std::sin(yaw);
    }
}

void CSimDesignTracker::SetYaw(float value) {
    value = ReduceAngleF(value);
    if (std::isnan(value) || value == yaw)
        return;
    yaw = value;
    cosYaw = std::cos(yaw);
    sinYaw = std::sin(yaw);
}

void CSimDesignTracker::SetDistance(float d) {
    if (std::isnan(d))
        return;
    if (d < minDistance)
        d = minDistance;
    if (d != distance)
        distance = d;
}

void CSimDesignTracker::SetMinDistance(float value) {
    if (std::isnan(value))
        return;
    if (value != minDistance)
        minDistance = value;
    // Applies the new limit at once: at distance 3, a minimum of 5 moves the camera out to 5.
    SetDistance(distance);
}

void CSimDesignTracker::SetScreenPoint(SFloat2 point) {
    screenPoint = {std::clamp(point.x, -1.0f, 1.0f), std::clamp(point.y, -1.0f, 1.0f)};
}

void CSimDesignTracker::SetPitch(float p) {
    if (std::isnan(p))
        return;
    if (p <= minPitch)
        p = minPitch;
    else if (p >= maxPitch)
        p = maxPitch;
    if (p == pitch)
        return;
    pitch = p;
    cosPitch = std::cos(pitch);
    sinPitch = std::sin(pitch);
}

void CSimDesignTracker::SetMaxPitch(float m) {
    if (std::isnan(m) || m == maxPitch)
        return;
    maxPitch = m;
    // The lower limit gives way so that the two do not cross: with limits 0.5 and 1, a new maximum
    // of 0.2 makes both 0.2, and SetPitch then brings the pitch to 0.2.
    if (minPitch > m)
        minPitch = m;
    SetPitch(pitch);
}

void CSimDesignTracker::SetMinPitch(float m) {
    if (std::isnan(m) || m == minPitch)
        return;
    minPitch = m;
    if (maxPitch < m)
        maxPitch = m;
    SetPitch(pitch);
}

void CSimDesignTracker::SetFrame(ISimFrame* frameIn) { frame = frameIn ? SimFrameOf(frameIn) : nullptr; }

void CSimDesignTracker::SetTarget(const SFloat3* value) {
    if (value && (value->x != target.x || value->y != target.y || value->z != target.z))
        target = *value;
}

void CSimDesignTracker::CalcMatrix(SDouble4x4* out) {
    if (!frame) {
        // Yaw, pitch and distance have no say here: the camera simply stands 2 m above 0, 0.
        const SDouble3 geo = {0, 0, 2.0};
        SDouble3 p;
        SimGeoToGlobal3(&p, &geo);
        SimMatrixCreateHorToGlb(out, &p);
        return;
    }
    *out = *frame->GetHorToGlbMatrix();
    SDouble3 position;
    VecTransform_f3_d4x4_d3(target, *frame->GetGlobalMatrix(), position);
    // The target serves as the origin for now, so the turns below leave it in place and the last
    // step can back away from it.
    SetRow(*out, 3, position);
    // Turn about the vertical by yaw + pi.
    const double c = -double(cosYaw), s = -double(sinYaw);
    // Both rows are copied before either is written, since each new row needs both old ones. At
    // yaw 0, c is -1 and s is 0, so the view runs along the negative horizon x axis.
    const SDouble3 r0 = Row(*out, 0), r1 = Row(*out, 1);
    SetRow(*out, 0, Mix(c, r0, s, r1));
    SetRow(*out, 1, Mix(-s, r0, c, r1));
    // A positive pitch tilts the view down.
    const double cp = cosPitch, sp = sinPitch;
    const SDouble3 x = Row(*out, 0), z = Row(*out, 2);
    SetRow(*out, 0, Mix(cp, x, -sp, z));
    SetRow(*out, 2, Mix(sp, x, cp, z));
    const SDouble3 back = {-double(distance), 0, 0};
    // The camera looks along its x axis, so it stands at -distance on it. With distance 10 and a
    // pitch of 30 degrees, that is 5 up the unpitched z axis from the target.
    VecTransform_d3_d4x4(back, *out, position);
    SetRow(*out, 3, position);
}

void CSimDesignTracker::MoveTarget(const SDouble3& v) {
    if (!frame)
        return;
    SDouble3 p;
    VecTransform_f3_d4x4_d3(target, *frame->GetHorToGlbMatrix(), p);
    SDouble4x4 c, cInv;
    CalcMatrix(&c);
    MatrixInvert_d4x4(c, cInv);
    SDouble3 local;
    VecTransform_d3_d4x4(p, cInv, local);
    // v is added in camera coordinates, where x is the viewing direction, so forward, side and
    // vertical follow the current view.
    local = {local.x + v.x, local.y + v.y, local.z + v.z};
    VecTransform_d3_d4x4(local, c, p);
    SFloat3 moved;
    VecTransform_d3_d4x4_f3(p, *frame->GetGlbToHorMatrix(), moved);
    SetTarget(&moved);
}

void CSimDesignTracker::OnYaw(void* context, IController*, float i) {
    auto* t = static_cast<CSimDesignTracker*>(context);
    t->SetYaw(t->yaw + i);
}

void CSimDesignTracker::OnPitch(void* context, IController*, float i) {
    auto* t = static_cast<CSimDesignTracker*>(context);
    t->SetPitch(t->pitch + i);
}

void CSimDesignTracker::OnForward(void* context, IController*, float i) {
    static_cast<CSimDesignTracker*>(context)->MoveTarget({i, 0, 0});
}

void CSimDesignTracker::OnSide(void* context, IController*, float i) {
    static_cast<CSimDesignTracker*>(context)->MoveTarget({0, i, 0});
}

void CSimDesignTracker::OnVertical(void* context, IController*, float i) {
    static_cast<CSimDesignTracker*>(context)->MoveTarget({0, 0, i});
}

void CSimDesignTracker::OnDistance(void* context, IController*, float i) {
    auto* t = static_cast<CSimDesignTracker*>(context);
    // Cuts the increment to what the minimum allows, as the shift below must match the distance
    // really travelled: at distance 3 and minimum 1, -5 becomes -2.
    i = std::max(i, t->minDistance - t->distance);
    t->SetDistance(t->distance + i);
    CQ3DCamera* device = t->camera ? t->camera->GetDeviceCamera() : nullptr;
    if (!device)
        return;
    // The visible half width at the target grows by tan(half angle) times the change in distance.
    // Shifting the target the opposite way in proportion keeps the chosen screen point over the
    // same spot: with a 90 degree view, i = -2 and x = 0.5 give a = 1.
    const float a = -std::tan(device->fieldOfView / 2) * i * t->screenPoint.x;
    const float b = -std::tan(device->fieldOfViewV / 2) * i * t->screenPoint.y;
    t->MoveTarget({0, a, b});
}
