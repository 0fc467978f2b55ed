/*
 * Computes the matrix of a camera that moves around a globe, its pose kept as a global position
 * plus a yaw and a pitch in the horizontal frame there. Set chooses one of the modes 0 to 5, and
 * EnterMode then prepares the state that mode needs, largely from the current pose. The controller
 * handlers change targets, distance, free position or mode, and UpdateCamera later turns these
 * into position, yaw and pitch and passes them to CalcLookMatrix. Modes 2 and 3 can be smoothed,
 * which carries velocities and the last desired pose from one update to the next.
 */
#include "Sim/View/SimGlobalTracker.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/View/SimCamera.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Angles.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

SDouble3 Add(const SDouble3& a, const SDouble3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SDouble3 Sub(const SDouble3& a, const SDouble3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SDouble3 Scale(const SDouble3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }

// A point of a frame in global coordinates; without a frame the point is global already.
SDouble3 GlobalOf(CSimFrame* frame, const SFloat3& point) {
    if (!frame)
        return {point.x, point.y, point.z};
    // Global coordinates count from the earth's centre, so they need doubles: at 6,371,000 m
    // neighbouring floats lie 0.5 m apart.
    SDouble3 out;
    VecTransform_f3_d4x4_d3(point, *frame->GetGlobalMatrix(), out);
    return out;
}

// The horizontal frame at p and its inverse; the earth's centre borrows global x for up.
void HorizontalAt(const SDouble3& p, SDouble4x4& hor, SDouble4x4& horInverse) {
    // The zero vector has no direction to take as up, so a tiny x offset stands in for it. The
    // true p still goes into the translation row below.
    const SDouble3 at = VecLength_d3(p) > 0 ? p : SDouble3{1e-3, 0, 0};
    SimMatrixCreateHorToGlb(&hor, &at);
    hor.m[3][0] = p.x;
    hor.m[3][1] = p.y;
    hor.m[3][2] = p.z;
    MatrixInvert_d4x4(hor, horInverse);
}

// Turns a direction and ignores the matrix's translation; points go through VecTransform instead.
SDouble3 Rotated(const SDouble3& v, const SDouble4x4& m) {
    SDouble3 out;
    VecRotate_d3_d4x4(v, m, out);
    return out;
}

double ReduceAngleDouble(double a) {
    a = std::fmod(a, 2 * kPi);
    if (a > kPi)
        a -= 2 * kPi;
    else if (a < -kPi)
        a += 2 * kPi;
    return a;
}

} // namespace

// Lifts b above a, then a as well if the gap exceeds half a turn, so the blend crosses the seam at
// pi. This needs both angles within one turn of each other. With a = 3, b = -3 and t = 0.25, b
// becomes 3.283, the blend 3.212 and the result -3.071.
float AngleLerpF(float a, float b, float t) {
    constexpr float twoPi = float(2 * kPi);
    if (a > b)
        b += twoPi;
    if (b - a > float(kPi))
        a += twoPi;
    return ReduceAngleF(a * t + b * (1 - t));
}

CSimGlobalTracker::CSimGlobalTracker(CControllerManager* controllerManager)
    : CSimCameraTrackerT<ISimGlobalTracker>(controllerManager) {
    // The handlers are static and get this tracker back through their context pointer. The numbers
    // match those EnterMode passes to SetInput for mode 4, the starting mode.
    yawController = AddController(4.0f, &OnYaw, this);
    pitchController = AddController(2.0f, &OnPitch, this);
    moveController = AddController(100.0f, &OnMove, this);
    sideController = AddController(100.0f, &OnSide, this);
    heightController = AddController(10.0f, &OnHeight, this);
}

// Rows 0, 1 and 2 of the matrix are the view's forward, left and up axes, row 3 its position. Yaw
// turns forward towards left, then pitch turns forward towards up. Yaw has to come first: pitch
// then leaves row 1 untouched, so the camera never rolls against the horizon.
void CSimGlobalTracker::CalcLookMatrix(const SDouble3& p, float yawIn, float pitchIn, SDouble4x4* out) {
    SDouble4x4 inverse;
    HorizontalAt(p, *out, inverse);
    const double cy = std::cos(double(yawIn)), sy = std::sin(double(yawIn));
    const double cp = std::cos(double(pitchIn)), sp = std::sin(double(pitchIn));
    for (int k = 0; k < 3; ++k) {
        const double r0 = out->m[0][k], r1 = out->m[1][k];
        out->m[0][k] = cy * r0 + sy * r1;
        out->m[1][k] = -sy * r0 + cy * r1;
    }
    for (int k = 0; k < 3; ++k) {
        const double r0 = out->m[0][k], r2 = out->m[2][k];
        out->m[0][k] = cp * r0 + sp * r2;
        out->m[2][k] = -sp * r0 + cp * r2;
    }
}

float CSimGlobalTracker::GetHeading(const SDouble4x4& horInverse) const {
    // Without a heading frame, yaws are measured from the horizontal frame's own x axis.
    if (!headingFrame)
        return 0;
    // The frame's x axis goes to global and from there into the horizontal frame, where atan2
    // reads its direction and ignores any tilt.
    const SDouble3 x = Rotated(Rotated({1, 0, 0}, *headingFrame->GetGlobalMatrix()), horInverse);
    return float(std::atan2(x.y, x.x));
}

float CSimGlobalTracker::RelativeHeading(const SDouble4x4& horInverse) const {
    return absoluteYaw ? 0.0f : GetHeading(horInverse);
}

// A NaN is dropped and the old target stays, since one stored NaN would spread through every later
// yaw.
void CSimGlobalTracker::SetYawTarget(float value) {
    if (!std::isnan(value))
        yawTarget = ReduceAngleF(value);
}

void CSimGlobalTracker::SetPitchTarget(float v) {
    if (std::isnan(v))
        return;
    // Limits the view to straight down and straight up with the default bounds of -pi/2 and pi/2.
    pitchTarget = v <= minPitch ? minPitch : (v < maxPitch ? v : maxPitch);
}

void CSimGlobalTracker::SetDistance(float v) {
    if (std::isnan(v))
        return;
    distance = v <= minDistance ? minDistance : (v < maxDistance ? v : maxDistance);
}

void CSimGlobalTracker::KeepAboveGround(SDouble3* p) {
    if (camera && camera->scene)
        camera->scene->KeepCameraAboveGround(camera, p);
}

// A null point keeps the point stored before, while a null frame clears the frame and makes that
// point global. A NaN distance, pitch or yaw likewise keeps the old value.
void CSimGlobalTracker::Set(int32_t modeIn, ISimFrame* eye, const SFloat3* eyeAt, ISimFrame* targetIn,
                            const SFloat3* targetAt, ISimFrame* look, const SFloat3* lookAt, ISimFrame* heading,
                            bool absolute, const SDouble3* freeAt, float distanceIn, float pitchIn, float yawIn,
                            bool smoothIn) {
    // No such mode: the tracker keeps what it does.
    if (modeIn < 0 || modeIn > 5)
        return;
    mode = modeIn;
    eyeFrame = eye ? SimFrameOf(eye) : nullptr;
    if (eyeAt)
        eyePoint = *eyeAt;
    targetFrame = targetIn ? SimFrameOf(targetIn) : nullptr;
    if (targetAt)
        targetPoint = *targetAt;
    lookFrame = look ? SimFrameOf(look) : nullptr;
    if (lookAt)
        lookPoint = *lookAt;
    headingFrame = heading ? SimFrameOf(heading) : nullptr;
    absoluteYaw = absolute;
    if (freeAt)
        freePosition = *freeAt;
    smooth = smoothIn;
    // These must precede the switch, which builds yaw and pitch from the targets, and EnterMode,
    // which places an orbiting camera by distance.
    SetDistance(distanceIn);
    SetPitchTarget(pitchIn);
    SetYawTarget(yawIn);
    SDouble4x4 hor, horInverse;
    switch (mode) {
    case 0:
        HorizontalAt(GlobalOf(eyeFrame, eyePoint), hor, horInverse);
        // The given yaw counts from the heading frame here even if yaws are absolute; EnterMode
        // takes the heading off again only for relative yaws. With yaw 0.5 and heading 0.3, yaw is
        // 0.8 and the target ends as 0.5 when relative, 0.8 when absolute.
        yaw = yawTarget + GetHeading(horInverse);
        pitch = pitchTarget;
        break;
    case 2:
        HorizontalAt(GlobalOf(targetFrame, targetPoint), hor, horInverse);
        // In mode 2 the yaw target points from the target to the camera, so the camera's own yaw
        // is half a turn away from it.
        yaw = yawTarget + GetHeading(horInverse) - float(kPi);
        pitch = pitchTarget;
        break;
    case 4:
        pitch = pitchTarget;
        yaw = yawTarget;
        // EnterMode copies position into freePosition for modes 4 and 5, so without this the new
        // free position would be overwritten by the old camera position.
        position = freePosition;
        break;
    case 5:
        position = freePosition;
        break;
    default:
        break;
    }
    EnterMode();
}

// Starts the current mode by deriving targets from the pose, resetting controller inputs and
// clearing the frames this mode doesn't use. Mode changes made by the handlers depend on yaw and
// pitch still holding the last view, which keeps the viewing direction from jumping.
void CSimGlobalTracker::EnterMode() {
    SDouble4x4 hor, horInverse;
    switch (mode) {
    case 0:
        HorizontalAt(GlobalOf(eyeFrame, eyePoint), hor, horInverse);
        SetYawTarget(yaw - RelativeHeading(horInverse));
        pitchTarget = pitch;
        if (yawController)
            yawController->SetInput(4.0f);
        if (pitchController)
            pitchController->SetInput(2.0f);
        lookFrame = nullptr;
        targetFrame = nullptr;
        break;
    case 1:
        targetFrame = nullptr;
        break;
    case 2: {
        const SDouble3 b = GlobalOf(targetFrame, targetPoint);
        HorizontalAt(b, hor, horInverse);
        const float h = RelativeHeading(horInverse);
        SetYawTarget(yaw + float(kPi) - h);
        yaw = ReduceAngleF(yawTarget - float(kPi) + h);
        desiredYaw = yaw;
        pitchTarget = desiredPitch = pitch;
        velocity[0] = velocity[1] = velocity[2] = 0;
        yawVelocity = pitchVelocity = 0;
        const double d = distance, cp = std::cos(double(pitch)), sp = std::sin(double(pitch));
        const double cy = std::cos(double(yaw)), sy = std::sin(double(yaw));
        // Steps back from the target against the viewing direction. With yaw 0, pitch 0 and
        // distance 50 the camera stands at -50 on the horizontal x axis, looking along +x.
        position = Add(b, Rotated({-d * cp * cy, -d * cp * sy, -d * sp}, hor));
        // Velocities are zero and the desired position equals the actual one, so the first
        // smoothed update sees no false jump of the goal.
        previousDesired = position;
        for (CControllerRel* c : {yawController, pitchController, moveController})
            if (c)
                c->SetInput(1.0f);
        eyeFrame = nullptr;
        lookFrame = nullptr;
        break;
    }
    case 3: {
        const SDouble3 b = GlobalOf(targetFrame, targetPoint);
        const SDouble3 c = GlobalOf(lookFrame, lookPoint);
        HorizontalAt(b, hor, horInverse);
        velocity[0] = velocity[1] = velocity[2] = 0;
        yawVelocity = pitchVelocity = 0;
        // u runs from the look point through the target, so the camera stands beyond the target
        // and sees it in line with the look point. The view direction is therefore -u.
        const SDouble3 u = VecNormalize_d3(Sub(b, c));
        position = previousDesired = Add(b, Scale(u, distance));
        const SDouble3 v = Rotated(Scale(u, -1), horInverse);
        yaw = desiredYaw = float(std::atan2(v.y, v.x));
        pitch = desiredPitch = float(std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)));
        for (CControllerRel* k : {yawController, pitchController, moveController})
            if (k)
                k->SetInput(1.0f);
        eyeFrame = nullptr;
        break;
    }
    case 4:
        yawTarget = yaw;
        freePosition = position;
        pitchTarget = pitch;
        if (yawController)
            yawController->SetInput(4.0f);
        if (pitchController)
            pitchController->SetInput(2.0f);
        if (moveController)
            moveController->SetInput(100.0f);
        if (sideController)
            sideController->SetInput(100.0f);
        if (heightController)
            heightController->SetInput(10.0f);
        eyeFrame = headingFrame = targetFrame = lookFrame = nullptr;
        break;
    case 5:
        freePosition = position;
        if (moveController)
            moveController->SetInput(100.0f);
        if (sideController)
            sideController->SetInput(100.0f);
        if (heightController)
            heightController->SetInput(10.0f);
        eyeFrame = headingFrame = targetFrame = nullptr;
        break;
    default:
        break;
    }
}

// Not a plain query: EnterMode runs again, which in modes 2 and 3 puts the camera at its ideal
// place and drops the smoothing velocities.
void CSimGlobalTracker::CalcCameraMatrix(SDouble4x4* out) {
    EnterMode();
    CalcLookMatrix(position, yaw, pitch, out);
}

// Expects position to be final, because the offset to the look point is measured from it.
void CSimGlobalTracker::LookAtLookPoint() {
    SDouble4x4 hor, horInverse;
    HorizontalAt(position, hor, horInverse);
    SDouble3 v;
    VecTransform_d3_d4x4(GlobalOf(lookFrame, lookPoint), horInverse, v);
    yaw = float(std::atan2(v.y, v.x));
    pitch = float(std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)));
}

void CSimGlobalTracker::UpdateCamera(SDouble4x4* out, const SSimStep* step) {
    SDouble4x4 hor, horInverse;
    switch (mode) {
    case 0:
        position = GlobalOf(eyeFrame, eyePoint);
        KeepAboveGround(&position);
        HorizontalAt(position, hor, horInverse);
        yaw = ReduceAngleF(yawTarget + RelativeHeading(horInverse));
        pitch = pitchTarget;
        break;
    case 1:
        position = GlobalOf(eyeFrame, eyePoint);
        KeepAboveGround(&position);
        LookAtLookPoint();
        break;
    case 2:
    case 3:
        UpdateOrbit(step);
        break;
    case 4:
        // Lifts freePosition itself, so the correction lasts and later moves start from it. Mode 5
        // lifts only the copy, and the camera sinks back once the ground allows.
        KeepAboveGround(&freePosition);
        position = freePosition;
        yaw = yawTarget;
        pitch = pitchTarget;
        break;
    case 5:
        position = freePosition;
        KeepAboveGround(&position);
        LookAtLookPoint();
        break;
    default:
        break;
    }
    CalcLookMatrix(position, yaw, pitch, out);
}

void CSimGlobalTracker::UpdateOrbit(const SSimStep* step) {
    // Without a step both values are 0, so smoothing doesn't advance the pose.
    const float dt = step ? step->dt : 0.0f;
    const float dtInverse = step ? step->dtInverse : 0.0f;
    const SDouble3 b = GlobalOf(targetFrame, targetPoint);
    SDouble4x4 hor, horInverse;
    HorizontalAt(b, hor, horInverse);
    const float heading = RelativeHeading(horInverse);
    SDouble3 q;
    if (mode == 2) {
        const double a = ReduceAngleDouble(double(yawTarget) - kPi + double(heading));
        const double d = distance, p = pitchTarget;
        // The same offset as in EnterMode, but with the targets: the goal swings with the heading
        // frame unless yaws are absolute.
        q = Add(b, Rotated({-d * std::cos(p) * std::cos(a), -d * std::cos(p) * std::sin(a), -d * std::sin(p)}, hor));
    } else {
        q = Add(b, Scale(VecNormalize_d3(Sub(b, GlobalOf(lookFrame, lookPoint))), distance));
    }
    if (!smooth) {
        position = q;
    } else {
        // The goal's own speed is blended in by f, on top of a pull of a tenth of the remaining
        // gap per update. With dt = 0.02, f is 0.1; a camera at rest 1 m from a still goal gets
        // velocity 0.1 and moves 0.002 m. The cap of 0.9 takes over once dt passes 0.18.
        const float f = std::min(dt / positionResponseTime, 0.9f);
        const double qs[3] = {q.x, q.y, q.z}, prev[3] = {previousDesired.x, previousDesired.y, previousDesired.z};
        double* pos[3] = {&position.x, &position.y, &position.z};
        for (int k = 0; k < 3; ++k) {
            velocity[k] = float((qs[k] - *pos[k]) / positionFollowDivisor + velocity[k] +
                                f * ((qs[k] - prev[k]) * dtInverse - velocity[k]));
            *pos[k] += double(dt) * velocity[k];
        }
    }
    previousDesired = q;
    KeepAboveGround(&position);

    // Aims from the place really reached, after lag and ground correction, so the view still
    // points at the target.
    const SDouble3 v = Rotated(Sub(b, position), horInverse);
    const float newPitch = float(std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)));
    const float g = float(std::atan2(v.y, v.x));
    const float t0 = ReduceAngleF(yawTarget - float(kPi) + heading);
    const float steep = std::fabs(newPitch);
    float newYaw;
    // Near the vertical the horizontal offset almost vanishes and its atan2 swings wildly, so the
    // yaw fades over to the target yaw. Up to 45 degrees it is g, from 80 degrees t0, and at a
    // steepness of 1.0908 rad about half of each.
    if (steep < 0.7853982f)
        newYaw = g;
    else if (steep >= 1.3962635f)
        newYaw = t0;
    else
        newYaw = AngleLerpF(t0, g, (steep - 0.7853982f) / 0.6108653f);

    if (!smooth) {
        yaw = newYaw;
        pitch = newPitch;
    } else {
        const float f = std::min(dt / angleResponseTime, 0.9f);
        // Each difference is reduced before use, so a turn from 3.1 to -3.1 takes the short way of
        // 0.083 rather than 6.2 back.
        pitchVelocity = ReduceAngleF(newPitch - pitch) / angleFollowDivisor + pitchVelocity +
                        f * (ReduceAngleF(newPitch - desiredPitch) * dtInverse - pitchVelocity);
        yawVelocity = ReduceAngleF(newYaw - yaw) / angleFollowDivisor + yawVelocity +
                      f * (ReduceAngleF(newYaw - desiredYaw) * dtInverse - yawVelocity);
        pitch = ReduceAngleF(pitch + dt * pitchVelocity);
        yaw = ReduceAngleF(yaw + dt * yawVelocity);
    }
    // Stored last, because the velocities above compare the new direction with that of the
    // previous update.
    desiredPitch = newPitch;
    desiredYaw = newYaw;
}

void CSimGlobalTracker::Walk(float i, bool side, bool freeLook) {
    const SDouble3 start = freePosition;
    const double r = VecLength_d3(start);
    SDouble4x4 m;
    // Mode 4 uses the targets, since the yaw and pitch handlers may have changed them after
    // UpdateCamera last copied them.
    CalcLookMatrix(start, freeLook ? yawTarget : yaw, freeLook ? pitchTarget : pitch, &m);
    const SDouble3 forward = Rotated(side ? SDouble3{0, 1, 0} : SDouble3{1, 0, 0}, m);
    SDouble3 ahead;
    VecTransform_d3_d4x4(side ? SDouble3{0, 1000.0, 0} : SDouble3{1000.0, 0, 0}, m, ahead);
    // The normal of the plane through the earth's centre, the camera and a point 1000 m ahead; its
    // circle is the path of travel.
    const SDouble3 normal = VecCross_d3(start, ahead);
    const double normalLength = VecLength_d3(normal);
    // The limit grows with r squared, as the product's rounding error does. Writing the test as a
    // negated "greater than" also sends a NaN length down the straight path.
    if ((freeLook && straightMove) || r == 0 || !(normalLength > 1e-9 * r * r)) {
        // Straight along the viewing direction; also where no plane of travel exists (a vertical
        // view or the earth's centre), which keeps the yaw target.
        freePosition = Add(start, Scale(forward, i));
        return;
    }
    const SDouble3 n = Scale(normal, 1 / normalLength);
    // An arc of length i at radius r spans i / r, so 100 m at 6,371,000 m is 0.0000157 rad.
    // Turning about the centre keeps r, and with it the height.
    const double angle = double(i) / r;
    // n x P points from P towards the point ahead in the plane of travel.
    freePosition = Add(Scale(start, std::cos(angle)), Scale(VecCross_d3(n, start), std::sin(angle)));
    if (!freeLook)
        return;
    SDouble4x4 hor, horInverse;
    // The horizontal axes turn along the way, so the old yaw would drift off the path. The
    // direction back to the start shows the new one: after a forward move the view is opposite to
    // it, after a backward move the same. After a step to the left the start lies to the right, so
    // the view is a quarter turn further on; after one to the right, a quarter turn less.
    HorizontalAt(freePosition, hor, horInverse);
    SDouble3 back;
    VecTransform_d3_d4x4(start, horInverse, back);
    double h = std::atan2(back.y, back.x);
    if (side)
        h += i < 0 ? 1.5707964 - kPi : 1.5707964;
    else if (i > 0)
        h -= kPi;
    yawTarget = ReduceAngleF(float(h));
}

// Set admits modes 0 to 5, so the default branch gets 1, 3 and 5 and turns them into 0, 2 and 4.
// That increment only switches the mode; the next one turns the view.
void CSimGlobalTracker::OnYaw(void* context, IController*, float i) {
    auto* t = static_cast<CSimGlobalTracker*>(context);
    switch (t->mode) {
    case 0:
    case 4:
        t->SetYawTarget(t->yawTarget + i);
        break;
    case 2:
        t->SetYawTarget(t->yawTarget - i);
        break;
    default:
        // Turning by hand leaves the look-at modes for their free-look twins.
        t->mode -= 1;
        t->EnterMode();
        break;
    }
}

void CSimGlobalTracker::OnPitch(void* context, IController*, float i) {
    auto* t = static_cast<CSimGlobalTracker*>(context);
    switch (t->mode) {
    case 0:
    case 4:
        t->SetPitchTarget(t->pitchTarget + i);
        break;
    case 2:
        // A negative pitch puts the orbiting camera above its target, so a positive increment
        // raises it: 0.1 at distance 50 lifts a level camera by about 5 m.
        t->SetPitchTarget(t->pitchTarget - i);
        break;
    default:
        t->mode -= 1;
        t->EnterMode();
        break;
    }
}

void CSimGlobalTracker::OnMove(void* context, IController*, float i) {
    auto* t = static_cast<CSimGlobalTracker*>(context);
    switch (t->mode) {
    case 2:
    case 3:
        // Zooms in proportion to the distance: 0.1 at 50 gives 45. An increment of 1 or more would
        // reach the target, but SetDistance stops at minDistance.
        t->SetDistance(t->distance - i * t->distance);
        break;
    case 4:
        t->Walk(i, false, true);
        break;
    case 5:
        t->Walk(i, false, false);
        break;
    default:
        break;
    }
}

void CSimGlobalTracker::OnSide(void* context, IController*, float i) {
    auto* t = static_cast<CSimGlobalTracker*>(context);
    if (t->mode == 4)
        t->Walk(i, true, true);
    else if (t->mode == 5)
        t->Walk(i, true, false);
}

void CSimGlobalTracker::OnHeight(void* context, IController*, float i) {
    auto* t = static_cast<CSimGlobalTracker*>(context);
    if (t->mode != 4 && t->mode != 5)
        return;
    const double r = VecLength_d3(t->freePosition);
    // The centre has no upward direction to move along, and the division below needs r above zero.
    if (r == 0)
        return;
    // The bound keeps the new radius at 1 or more, so the position can't pass through the centre.
    // With r = 10 and i = -20 the step becomes -9 and k is 0.1.
    const double k = (r + std::max(double(i), 1.0 - r)) / r;
    t->freePosition = Scale(t->freePosition, k);
}
