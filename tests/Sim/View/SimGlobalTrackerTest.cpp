/*
 * Takes the global tracker through its modes 0 to 5 and checks where the camera stands, where it
 * looks and how controllers change its targets. A test usually calls Set with a mode and the
 * frames and points it needs, may fire controller callbacks, and then calls Step, which runs
 * UpdateCamera and brings yaw, pitch and position up to date. Expected poses are rebuilt from the
 * matrices of three frames placed close together on the globe. State carries over between Set
 * calls on the fixture's one tracker, so the order of steps within a test matters.
 */
#include "Sim/View/ViewSupport.h"

namespace {

constexpr double kSimGlobalTrackerPi = 3.141592653589793;

class SimGlobalTrackerTest : public ::testing::Test {
protected:
    SimGlobalTrackerTest() {
        // Attached before any step, because the tracker asks the scene while updating.
        camera->scene = &scene;
        Place(frameA, {0.7, -2.1, 40});
        Place(frameB, {0.70001, -2.10002, 5});
        Place(frameC, {0.70003, -2.09999, 0});
    }
    static void Place(CSimGlobalFrame& f, const SDouble3& geo) { f.SetGeoPosition(&geo); }
    // Points are small floats in a frame; the result is double, as coordinates the size of the
    // earth's radius would lose centimetres and more in float.
    static SDouble3 GlobalOf(CSimFrame& f, const SFloat3& p) {
        SDouble3 out;
        VecTransform_f3_d4x4_d3(p, *f.GetGlobalMatrix(), out);
        return out;
    }
    static SDouble3 Unit(const SDouble3& v) { return Times(v, 1 / Length(v)); }
    static SDouble3 Minus(const SDouble3& a, const SDouble3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    // The viewing direction for a yaw and pitch in the horizontal frame at p.
    static SDouble3 Forward(const SDouble3& p, double yaw, double pitch) {
        SDouble4x4 hor;
        SimMatrixCreateHorToGlb(&hor, &p);
        // Here a positive pitch looks up: yaw 0 and pitch 0.2 give 0.98 X + 0.2 Z.
        return Combine(std::cos(pitch) * std::cos(yaw), RowOf(hor, 0), std::cos(pitch) * std::sin(yaw),
                       RowOf(hor, 1), std::sin(pitch), RowOf(hor, 2));
    }
    static void Fire(CControllerRel* c, float increment) {
        c->valueCallback.function(c->valueCallback.context, c, increment);
    }
    SDouble4x4 Step(float dt) {
        SSimStep step = {};
        step.dt = dt;
        // A step of no length gets inverse 0 in place of a division by zero.
        step.dtInverse = dt > 0 ? 1 / dt : 0;
        SDouble4x4 m;
        tracker->UpdateCamera(&m, &step);
        return m;
    }

    CControllerManager manager;
    // Members are built in this order: the tracker needs the manager and the camera needs the
    // tracker. The scene also outlives the camera that points to it.
    SphereGroundScene scene;
    CSimGlobalTracker* tracker = ObjectCreate<CSimGlobalTracker>(&manager);
    CameraPtr camera{ObjectCreate<CSimCameraImpl>(tracker)};
    CSimGlobalFrame frameA{TestGuid(1), TestGuid(2), nullptr, 0, 0};
    CSimGlobalFrame frameB{TestGuid(3), TestGuid(4), nullptr, 0, 0};
    CSimGlobalFrame frameC{TestGuid(5), TestGuid(6), nullptr, 0, 0};
    const SFloat3 origin = {0, 0, 0};
};

TEST_F(SimGlobalTrackerTest, ANewTrackerIsLiftedFromTheEarthsCentreOnItsFirstStep) {
    EXPECT_EQ(tracker->mode, 4);
    const SDouble4x4 m = Step(0.02f);
    EXPECT_EQ(scene.calls, 1);
    ExpectNear3(RowOf(m, 3), {kEarthR, 0, 0}, 0);
    // The lift is written back to the free position and does not affect the returned matrix alone.
    ExpectNear3(tracker->freePosition, {kEarthR, 0, 0}, 0);
}

TEST_F(SimGlobalTrackerTest, SetClampsDistanceAndPitchAndReducesYaw) {
    // The rows run in order on one tracker. Distance is held to 0.1 to 250 and pitch to a quarter
    // turn either way, and yaw is reduced, so 4.0 becomes about -2.283. The NaN row expects what
    // the row before it stored.
    struct Case {
        float distance, pitch, yaw;
        float storedDistance, storedPitch, storedYaw;
    } cases[] = {{1000, 2.0f, 4.0f, 250, 1.5707964f, 4.0f - 2 * float(kSimGlobalTrackerPi)},
                 {250, -1.5707964f, 0.5f, 250, -1.5707964f, 0.5f},
                 {0.01f, -3.0f, -4.0f, 0.1f, -1.5707964f, -4.0f + 2 * float(kSimGlobalTrackerPi)},
                 {NAN, NAN, NAN, 0.1f, -1.5707964f, -4.0f + 2 * float(kSimGlobalTrackerPi)}};
    const SDouble3 free = {kEarthR, 0, 0};
    for (const Case& c : cases) {
        tracker->Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, c.distance,
                     c.pitch, c.yaw, false);
        EXPECT_EQ(tracker->distance, c.storedDistance);
        EXPECT_EQ(tracker->pitchTarget, c.storedPitch);
        EXPECT_NEAR(tracker->yawTarget, c.storedYaw, 1e-6);
    }
    // No such mode: nothing changes.
    tracker->Set(6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, 10, 0, 0, false);
    EXPECT_EQ(tracker->mode, 4);
    EXPECT_EQ(tracker->distance, 0.1f);
}

TEST_F(SimGlobalTrackerTest, OrbitWithAbsoluteYawStandsAlongMinusX) {
    // The yaw target is the bearing of the camera as seen from the target, so pi places it on the
    // minus x side, looking along plus x.
    tracker->Set(2, nullptr, nullptr, &frameB, &origin, nullptr, nullptr, nullptr, true, nullptr, 100, 0,
                 float(kSimGlobalTrackerPi), false);
    const SDouble3 b = GlobalOf(frameB, origin);
    const SDouble4x4& hor = *frameB.GetHorToGlbMatrix();
    for (int pass = 0; pass < 2; ++pass) {
        SDouble4x4 m;
        if (pass == 0)
            tracker->CalcCameraMatrix(&m);
        else
            m = Step(0.02f);
        ExpectNear3(RowOf(m, 3), Plus(b, Times(RowOf(hor, 0), -100)), 1e-4);
        // Yaw 0 in the horizontal frame at the camera itself.
        ExpectNear3(RowOf(m, 0), Forward(RowOf(m, 3), 0, 0), 1e-6);
        // This yaw is the viewing direction, half a turn away from the orbit's yaw target.
        EXPECT_NEAR(tracker->yaw, 0, 1e-6);
    }
}

TEST_F(SimGlobalTrackerTest, RelativeYawIsMeasuredFromTheHeadingFrame) {
    const SDouble4x4 turned = RotationZ(0.6);
    frameC.SetMatrix(&turned);
    // At the same place as frame B, so both share one horizontal plane and only the turn of 0.6
    // separates their headings.
    Place(frameC, {0.70001, -2.10002, 5});
    tracker->Set(2, nullptr, nullptr, &frameB, &origin, nullptr, nullptr, &frameC, false, nullptr, 100, -0.3f,
                 float(kSimGlobalTrackerPi), false);
    const SDouble4x4& hor = *frameB.GetHorToGlbMatrix();
    const SDouble3 x = RowOf(*frameC.GetGlobalMatrix(), 0);
    const double heading = std::atan2(Dot(x, RowOf(hor, 1)), Dot(x, RowOf(hor, 0)));
    // Only the size is checked; the sign depends on which way the matrix turns, and the line below
    // uses the measured heading.
    EXPECT_NEAR(std::fabs(heading), 0.6, 1e-4);
    const SDouble4x4 m = Step(0.02f);
    const SDouble3 b = GlobalOf(frameB, origin);
    // Yaw pi from the heading puts the camera straight behind it. Pitch -0.3 looks down, so the
    // camera stands 100 sin 0.3, about 29.6 m, higher than the target.
    ExpectNear3(RowOf(m, 3), Plus(b, Times(Forward(b, heading, -0.3), -100)), 1e-3);
}

TEST_F(SimGlobalTrackerTest, FixedFrameModesPlaceAndAimTheCamera) {
    const SFloat3 eye = {1, 2, 3}, look = {4, -5, 6};
    const SDouble3 e = GlobalOf(frameA, eye), c = GlobalOf(frameC, look), b = GlobalOf(frameB, origin);

    // Mode 0: at the eye point with the targets.
    tracker->Set(0, &frameA, &eye, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr, 50, 0.2f, -1.0f,
                 false);
    SDouble4x4 m = Step(0.02f);
    ExpectNear3(RowOf(m, 3), e, 1e-6);
    ExpectNear3(RowOf(m, 0), Forward(e, -1.0, 0.2), 1e-6);

    // Mode 1: at the eye point looking at the look point.
    tracker->Set(1, &frameA, &eye, nullptr, nullptr, &frameC, &look, nullptr, false, nullptr, 50, 0, 0, false);
    m = Step(0.02f);
    ExpectNear3(RowOf(m, 3), e, 1e-6);
    ExpectNear3(RowOf(m, 0), Unit(Minus(c, e)), 1e-6);

    // Mode 3: the distance behind the target, away from the look point, looking at the target.
    tracker->Set(3, nullptr, nullptr, &frameB, &origin, &frameC, &look, nullptr, false, nullptr, 30, 0, 0, false);
    // The line from the look point through the target, carried on for 30 m.
    const SDouble3 behind = Plus(b, Times(Unit(Minus(b, c)), 30));
    // The position has to be right before the first step as well as after it.
    tracker->CalcCameraMatrix(&m);
    ExpectNear3(RowOf(m, 3), behind, 1e-6);
    m = Step(0.02f);
    ExpectNear3(RowOf(m, 3), behind, 1e-6);
    // The bearing and slope of the target as seen in the target's horizontal frame, applied at the
    // camera.
    SDouble3 v;
    VecRotate_d3_d4x4(Minus(b, behind), *frameB.GetGlbToHorMatrix(), v);
    // Not simply the direction to the target: horizontal frames 30 m apart are tilted by about 30
    // / 6371000 = 5e-6 radians, which the tolerance of 1e-6 would show.
    ExpectNear3(RowOf(m, 0), Forward(behind, std::atan2(v.y, v.x), std::atan2(v.z, std::hypot(v.x, v.y))), 1e-6);

    // Mode 5: a free position looking at the look point.
    const SDouble3 free = Plus(Times(c, 1 + 300 / Length(c)), {50, -40, 30});
    tracker->Set(5, nullptr, nullptr, nullptr, nullptr, &frameC, &look, nullptr, false, &free, 30, 0, 0, false);
    m = Step(0.02f);
    ExpectNear3(RowOf(m, 3), free, 1e-6);
    ExpectNear3(RowOf(m, 0), Unit(Minus(c, free)), 1e-6);

    // Mode 4: free look along the targets.
    tracker->Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, 30, -0.4f, 2.5f,
                 false);
    m = Step(0.02f);
    ExpectNear3(RowOf(m, 3), free, 1e-6);
    ExpectNear3(RowOf(m, 0), Forward(free, 2.5, -0.4), 1e-6);
}

TEST_F(SimGlobalTrackerTest, SmoothResponseFactorsAreCappedAtNineTenths) {
    // The last argument turns on the smooth response; with false the camera takes up its targets
    // at once.
    tracker->Set(2, nullptr, nullptr, &frameB, &origin, nullptr, nullptr, nullptr, true, nullptr, 100, -0.2f, 1.0f,
                 true);
    // Set has already placed the camera, so this is the pose the smoothing starts from.
    const SDouble3 start = tracker->position;
    const float yaw0 = tracker->yaw;
    Fire(tracker->GetYawController(), 0.2f); // orbit: the yaw target turns the other way
    const SDouble3 b = GlobalOf(frameB, origin);
    // The yaw target is now 1.0 - 0.2 = 0.8, and the view points half a turn away from it.
    const SDouble3 q = Plus(b, Times(Forward(b, 1.0 - 0.2 - kSimGlobalTrackerPi, -0.2), -100));
    // A whole second is long enough to drive the response factors into their cap.
    Step(1.0f);
    // velocity = (q - p) / 10 + 0.9 (q - p): the camera lands on the desired position.
    ExpectNear3(tracker->position, q, 1e-3);
    // Makes sure there was a real way to go: a turn of 0.2 at 100 m moves the camera by about 19.6
    // m.
    EXPECT_GT(Length(Minus(q, start)), 10);
    // yaw velocity = d / 3 + 0.9 d for a turn d of the desired yaw.
    EXPECT_NEAR(tracker->yaw, yaw0 - 0.2f * (1.0f / 3 + 0.9f), 1e-4);
}

TEST_F(SimGlobalTrackerTest, ASixtyDegreeViewBlendsThreeSeventhsTowardsTheTargetYaw) {
    // Chase from above: the look point lies below and beyond the target, so the camera looks down
    // at 60 degrees with a direct bearing of 0.2, while the target yaw asks for 1.0.
    const SDouble4x4& hor = *frameB.GetHorToGlbMatrix();
    const double down = -kSimGlobalTrackerPi / 3, bearing = 0.2;
    const SDouble3 w = Combine(std::cos(down) * std::cos(bearing), RowOf(hor, 0),
                               std::cos(down) * std::sin(bearing), RowOf(hor, 1), std::sin(down), RowOf(hor, 2));
    SDouble3 lookLocal;
    // The look point is stored in frame B's own axes. The horizontal ones serve because this frame
    // has no turn of its own.
    VecRotate_d3_d4x4(Times(w, 10), *frameB.GetGlbToHorMatrix(), lookLocal);
    const SFloat3 look = {float(lookLocal.x), float(lookLocal.y), float(lookLocal.z)};
    // Half a turn is added because the yaw target is the camera's bearing from the target; the
    // view it asks for is 1.0.
    tracker->Set(3, nullptr, nullptr, &frameB, &origin, &frameB, &look, nullptr, true, nullptr, 50, 0,
                 float(1.0 + kSimGlobalTrackerPi), false);
    Step(0.02f);
    EXPECT_NEAR(tracker->pitch, down, 1e-5);
    // 0.2 + 3/7 of 0.8 is about 0.543.
    EXPECT_NEAR(tracker->yaw, bearing + 3.0 / 7.0 * (1.0 - bearing), 1e-5);
    // The weight belongs to the first angle: 3/7 of the way from 0.2 towards 1.0.
    EXPECT_NEAR(AngleLerpF(1.0f, 0.2f, 3.0f / 7), 0.2 + 3.0 / 7 * 0.8, 1e-6);
    EXPECT_NEAR(AngleLerpF(3.0f, -3.0f, 0.5f), float(kSimGlobalTrackerPi), 1e-5); // the short way across pi
}

TEST_F(SimGlobalTrackerTest, StraightWalkRisesWithThePitchAndVerticalWalksGoStraight) {
    SDouble3 free;
    const SDouble3 geo = {0.3, 0.2, 100};
    SimGeoToGlobal3(&free, &geo);
    tracker->Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, 50, 0.5235988f,
                 0.7f, false);
    tracker->SetStraightMove(true);
    Fire(tracker->GetMoveController(), 10);
    // The pitch is 30 degrees, so 10 m along the view rise by 10 sin 30 = 5 m. The earth's curve
    // adds only some micrometres.
    EXPECT_NEAR(Length(tracker->freePosition) - Length(free), 5.0, 1e-4);
    // A straight move leaves the yaw target untouched, unlike a walk along the sphere, which turns
    // it with the track.
    EXPECT_NEAR(tracker->yawTarget, 0.7f, 0);

    // Looking straight up there is no plane of travel: the step goes up along the view.
    tracker->SetStraightMove(false);
    // Goes back to the starting point; the pitch of 2.0 is clamped to a quarter turn, straight up.
    tracker->Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, 50, 2.0f, 0.7f,
                 false);
    Fire(tracker->GetMoveController(), 10);
    EXPECT_NEAR(Length(tracker->freePosition) - Length(free), 10.0, 1e-6);
    EXPECT_EQ(tracker->yawTarget, 0.7f);
    Fire(tracker->GetSideController(), 10);
    EXPECT_FALSE(std::isnan(tracker->freePosition.x));

    // Height: never closer than 1 m to the centre.
    Fire(tracker->GetHeightController(), -1e9f);
    EXPECT_NEAR(Length(tracker->freePosition), 1.0, 1e-9);
}

TEST_F(SimGlobalTrackerTest, InputsThatModesIgnoreOrTurnIntoFreeLook) {
    const SFloat3 eye = {1, 2, 3}, look = {4, -5, 6};
    for (int32_t mode : {0, 1}) {
        tracker->Set(mode, &frameA, &eye, nullptr, nullptr, &frameC, &look, nullptr, false, nullptr, 50, 0.1f, 0.2f,
                     false);
        // Settles yaw, pitch and position first, so that a later difference could only come from
        // the controllers.
        Step(0.02f);
        const float yaw = tracker->yaw, pitch = tracker->pitch, yawTarget = tracker->yawTarget;
        const SDouble3 position = tracker->position;
        Fire(tracker->GetMoveController(), 25);
        Fire(tracker->GetSideController(), 25);
        Fire(tracker->GetHeightController(), 25);
        Step(0.02f);
        EXPECT_EQ(tracker->mode, mode);
        EXPECT_EQ(tracker->yaw, yaw);
        EXPECT_EQ(tracker->pitch, pitch);
        EXPECT_EQ(tracker->yawTarget, yawTarget);
        // Tolerance 0, as an ignored input may not cause even a rounding change.
        ExpectNear3(tracker->position, position, 0);
    }
    // A yaw increment in mode 5 switches to free look at the current yaw and is lost.
    const SDouble3 c = GlobalOf(frameC, look);
    const SDouble3 free = Plus(Times(c, 1 + 300 / Length(c)), {50, -40, 30});
    tracker->Set(5, nullptr, nullptr, nullptr, nullptr, &frameC, &look, nullptr, false, &free, 30, 0, 0, false);
    // Needed before the controller fires: the step works out the yaw towards the look point that
    // free look then takes over.
    Step(0.02f);
    const float yaw = tracker->yaw;
    Fire(tracker->GetYawController(), 0.5f);
    EXPECT_EQ(tracker->mode, 4);
    // Not yaw + 0.5: the increment only causes the switch.
    EXPECT_EQ(tracker->yawTarget, yaw);
    // Free look has no look point, so the tracker lets go of the frame.
    EXPECT_EQ(tracker->lookFrame, nullptr);
    // And mode 3 turns into the orbit.
    tracker->Set(3, nullptr, nullptr, &frameB, &origin, &frameC, &look, nullptr, false, nullptr, 30, 0, 0, false);
    Fire(tracker->GetPitchController(), 0.5f);
    EXPECT_EQ(tracker->mode, 2);
}

} // namespace
