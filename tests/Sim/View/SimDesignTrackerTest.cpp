/*
 * Checks the orbiting design camera by comparing its matrices with a placement worked out
 * separately from the frame's horizontal axes. A test puts a pose into the tracker through Set,
 * the limiting setters or a controller's callback fired by hand, then reads the public fields or
 * the matrix back. Expected() takes the same target, distance and angles and builds the global
 * pose, so a shared mistake in the tracker's own sines or transforms cannot cancel out. Set takes
 * values unchecked, while the single setters clamp them, and the tests depend on that difference.
 */
#include "Sim/View/ViewSupport.h"

namespace {

class SimDesignTrackerTest : public ::testing::Test {
protected:
    SimDesignTrackerTest() {
        // Latitude and longitude in radians, then height in metres.
        const SDouble3 geo = {0.7, -2.1, 12.5};
        frame.SetGeoPosition(&geo);
        // A frame turned and shifted inside its global frame, so the target goes through both.
        const SDouble4x4 local = RotationZ(0.3, 5, -6, 7);
        frame.SetMatrix(&local);
    }
    // Placement computed here from the horizontal frame's axes, independent of the tracker's steps.
    SDouble4x4 Expected(const SFloat3& target, double d, double pitch, double yaw) {
        const SDouble4x4& hor = *frame.GetHorToGlbMatrix();
        const SDouble3 X = RowOf(hor, 0), Y = RowOf(hor, 1), Z = RowOf(hor, 2);
        SDouble3 t;
        VecTransform_f3_d4x4_d3(target, *frame.GetGlobalMatrix(), t);
        const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        // The angles give the direction from the target to the camera, so forward is its negative.
        // With yaw 0 and pitch 0.4 forward is -0.92 X - 0.39 Z: a positive pitch lifts the camera
        // and makes it look down.
        const SDouble3 forward = Combine(-cp * cy, X, -cp * sy, Y, -sp, Z);
        // No Z part: the camera never rolls.
        const SDouble3 left = Combine(sy, X, -cy, Y, 0, Z);
        const SDouble3 up = Combine(-sp * cy, X, -sp * sy, Y, cp, Z);
        // Stepping back along forward by d keeps the target in the middle of the view.
        const SDouble3 p = Plus(t, Times(forward, -d));
        return {{{forward.x, forward.y, forward.z, 0},
                 {left.x, left.y, left.z, 0},
                 {up.x, up.y, up.z, 0},
                 {p.x, p.y, p.z, 1}}};
    }
    // Declared before the tracker, which takes its address, so it also outlives it.
    CControllerManager manager;
    CSimGlobalFrame frame{TestGuid(1), TestGuid(2), nullptr, 0, 0};
    CSimDesignTracker tracker{&manager};
};

TEST_F(SimDesignTrackerTest, OrbitsATargetOfAFrameAtAGeographicPosition) {
    const SFloat3 target = {1.5f, -2.0f, 3.0f};
    struct Case {
        // Distance 0 puts the camera on the target itself; the last row comes close to vertical
        // and to half a turn.
        float d, pitch, yaw;
    } cases[] = {{0, 0, 0}, {30, 0, 0}, {30, 0.4f, 1.2f}, {250, -0.9f, -2.8f}, {5, 1.5f, 3.1f}};
    for (const Case& c : cases) {
        tracker.Set(&frame, &target, c.d, c.pitch, c.yaw);
        SDouble4x4 m;
        tracker.CalcCameraMatrix(&m);
        // The tracker keeps its sines and cosines as floats.
        ExpectNearMatrix(m, Expected(target, c.d, c.pitch, c.yaw), 1e-4);
        SDouble4x4 again;
        // A null step must do: the pose depends on the stored values alone, and tolerance 0
        // demands the very same numbers.
        tracker.UpdateCamera(&again, nullptr);
        ExpectNearMatrix(again, m, 0);
    }
    // Yaw 0, pitch 0: looking along minus the horizontal x axis from the distance along plus x.
    tracker.Set(&frame, &target, 30, 0, 0);
    SDouble4x4 m;
    tracker.CalcMatrix(&m);
    const SDouble4x4& hor = *frame.GetHorToGlbMatrix();
    ExpectNear3(RowOf(m, 0), Times(RowOf(hor, 0), -1), 1e-7);
    SDouble3 t;
    VecTransform_f3_d4x4_d3(target, *frame.GetGlobalMatrix(), t);
    ExpectNear3(RowOf(m, 3), Plus(t, Times(RowOf(hor, 0), 30)), 1e-6);
}

TEST_F(SimDesignTrackerTest, WithoutAFrameTheCameraStandsTwoMetresAboveTheOrigin) {
    const SFloat3 target = {100, 200, 300};
    tracker.Set(nullptr, &target, 500, 0.7f, 2.0f);
    SDouble4x4 m;
    tracker.CalcMatrix(&m);
    // Target, distance and angles have no part in this pose: forward is global z, up is global x.
    const SDouble4x4 expected = {{{0, 0, 1, 0}, {0, -1, 0, 0}, {1, 0, 0, 0}, {kEarthR + 2.0, 0, 0, 1}}};
    ExpectNearMatrix(m, expected, 1e-9);
    // Moving the target needs a frame.
    tracker.MoveTarget({10, 0, 0});
    EXPECT_EQ(tracker.target.x, 100.0f);
}

TEST_F(SimDesignTrackerTest, LimitsClampReduceAndIgnoreNaN) {
    tracker.SetPitch(1.6f);
    // The upper limit a new tracker starts with, just short of a right angle.
    EXPECT_EQ(tracker.pitch, 1.5533431f);
    // A maximum below the minimum drags the minimum down with it, and then the pitch, so the range
    // never turns inside out. SetMinPitch does the same upwards.
    tracker.SetMaxPitch(-2.0f);
    EXPECT_EQ(tracker.maxPitch, -2.0f);
    EXPECT_EQ(tracker.minPitch, -2.0f);
    EXPECT_EQ(tracker.pitch, -2.0f);
    tracker.SetMinPitch(1.0f);
    EXPECT_EQ(tracker.maxPitch, 1.0f);
    EXPECT_EQ(tracker.pitch, 1.0f);
    // The cached sine has to follow when a limit, not SetPitch, changes the angle.
    EXPECT_NEAR(tracker.sinPitch, std::sin(1.0f), 1e-7);
    tracker.SetPitch(NAN);
    EXPECT_EQ(tracker.pitch, 1.0f);

    tracker.SetYaw(4.0f);
    // 4.0 comes back as about -2.283, the same direction within half a turn of zero.
    EXPECT_NEAR(tracker.yaw, 4.0f - 2 * 3.14159265f, 1e-6);
    EXPECT_NEAR(tracker.cosYaw, std::cos(4.0f), 1e-6);

    tracker.SetDistance(0.5f);
    EXPECT_EQ(tracker.distance, 1.0f);
    tracker.SetDistance(NAN);
    EXPECT_EQ(tracker.distance, 1.0f);
    tracker.SetMinDistance(3.0f);
    EXPECT_EQ(tracker.distance, 3.0f);
    const SFloat3 target = {0, 0, 0};
    // Each value breaks a limit in force here: distance below 3, pitch above 1, yaw beyond pi.
    tracker.Set(&frame, &target, 0.25f, 3.0f, 9.0f); // unchecked
    EXPECT_EQ(tracker.distance, 0.25f);
    EXPECT_EQ(tracker.pitch, 3.0f);
    EXPECT_EQ(tracker.yaw, 9.0f);

    tracker.SetScreenPoint({-3.0f, 0.5f});
    EXPECT_EQ(tracker.screenPoint.x, -1.0f);
    EXPECT_EQ(tracker.screenPoint.y, 0.5f);
}

TEST_F(SimDesignTrackerTest, ControllersMoveTheTargetInCameraAxes) {
    const SFloat3 target = {1, 2, 3};
    tracker.Set(&frame, &target, 20, 0.3f, 0.8f);
    SDouble4x4 before;
    // Taken once for all cases, since moving the target shifts the camera without turning its
    // axes.
    tracker.CalcMatrix(&before);
    // The target moves along the camera's axes as seen in the horizontal frame.
    struct Case {
        CControllerRel* controller;
        int axis;
    } cases[] = {{tracker.GetForwardController(), 0}, {tracker.GetSideController(), 1},
                 {tracker.GetVerticalController(), 2}};
    for (const Case& c : cases) {
        // Read afresh because the moves add up from case to case.
        const SFloat3 start = tracker.target;
        c.controller->valueCallback.function(c.controller->valueCallback.context, c.controller, 4.0f);
        SDouble3 axis;
        VecRotate_d3_d4x4(RowOf(before, c.axis), *frame.GetGlbToHorMatrix(), axis);
        ExpectNear3({tracker.target.x - start.x, tracker.target.y - start.y, tracker.target.z - start.z},
                    Times(axis, 4.0), 2e-5);
    }
    // The list holds a second side controller that moves the target the same way.
    ASSERT_EQ(tracker.controllers.count, 7);
    EXPECT_EQ(tracker.controllers.items[5]->valueCallback.function,
              tracker.GetSideController()->valueCallback.function);
}

TEST_F(SimDesignTrackerTest, ZoomIsCutAtTheMinimumDistanceAndMovesTowardsTheScreenPoint) {
    CameraPtr camera{ObjectCreate<CSimCameraImpl>(ObjectCreate<CSimDesignTracker>(&manager))};
    auto* t = static_cast<CSimDesignTracker*>(camera->tracker);
    CQ3DCamera* device = camera->GetDeviceCamera();
    device->viewportWidth = 800;
    device->viewportHeight = 600;
    // Has to follow the viewport size; the fields of view used below come from this camera.
    device->UpdateProjection();
    const SFloat3 target = {0, 0, 0};
    t->Set(&frame, &target, 3, 0, 0);
    CControllerRel* zoom = t->GetDistanceController();
    zoom->valueCallback.function(zoom->valueCallback.context, zoom, -5.0f);
    // 3 - 5 would be -2, so the distance stops at 1.
    EXPECT_EQ(t->distance, 1.0f);
    EXPECT_NEAR(t->target.x, 0.0f, 1e-6);
    EXPECT_NEAR(t->target.y, 0.0f, 1e-6);
    EXPECT_NEAR(t->target.z, 0.0f, 1e-6);

    // Zooming in by 4 m towards a screen point shifts the target in the camera's left and up axes.
    t->Set(&frame, &target, 10, 0, 0);
    t->SetScreenPoint({1.0f, -0.5f});
    zoom->valueCallback.function(zoom->valueCallback.context, zoom, -4.0f);
    EXPECT_EQ(t->distance, 6.0f);
    // At the target the half width of the view shrinks from 10 tan to 6 tan of the half angle.
    // Shifting the target by the difference, 4 tan for x = 1 and -2 tan for y = -0.5, keeps the
    // point under the screen point in place.
    const double a = -std::tan(device->fieldOfView / 2) * -4.0 * 1.0;
    const double b = -std::tan(device->fieldOfViewV / 2) * -4.0 * -0.5;
    SDouble4x4 m;
    t->CalcMatrix(&m);
    SDouble3 left, up;
    VecRotate_d3_d4x4(RowOf(m, 1), *frame.GetGlbToHorMatrix(), left);
    VecRotate_d3_d4x4(RowOf(m, 2), *frame.GetGlbToHorMatrix(), up);
    ExpectNear3({t->target.x, t->target.y, t->target.z}, Combine(a, left, b, up, 0, up), 2e-5);
}

} // namespace
