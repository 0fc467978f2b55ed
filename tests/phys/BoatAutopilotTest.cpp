// The autopilot: states, following in standby, the averaged command, the rudder rate limit and lag,
// and the learned offset.
#include "phys/BoatAutopilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The tests write instrument readings by hand, step BoatAutopilotUpdate and watch a fake rudder.
// The heading error is gathered over a window into a command, the rudder order moves towards that
// command at a limited rate, and the applied angle lags behind the offset minus the order. All of
// this state lives in the pilot between steps, so the order of the steps within a test matters.
constexpr float kDegree = 0.017453292f;

class FakeRudder : public CAutopilotRudder {
public:
    float GetValue() const override { return value; }
    // Counting the calls lets a test tell a rudder left alone from one set to the value it already
    // had.
    void SetValue(float v) override {
        value = std::clamp(v, 0.0f, 1.0f);
        ++sets;
    }
    // Maps 0..1 onto -30..30 degrees in radians, so 0.5 is amidships.
    float Angle() const { return value * 1.0471976f - 0.5235988f; }
    float value = 0.5f;
    int sets = 0;
};

class Autopilot : public testing::Test {
protected:
    void SetUp() override {
        pilot.compass = &compass;
        pilot.gps = &gps;
        pilot.wind = &wind;
        pilot.rudder = &rudder;
        // Off by default here, because a drifting offset would shift the angles that the other
        // tests expect.
        pilot.learnOffset = false;
    }
    void Step(int frames, float dt = 0.1f) {
        for (int i = 0; i < frames; ++i)
            BoatAutopilotUpdate(pilot, SSimStep{0, dt, dt, dt, 1 / dt, 1, 0, false});
    }
    SBoatCompass compass;
    SBoatGPS gps;
    SBoatWindSensor wind;
    FakeRudder rudder;
    SBoatAutopilot pilot;
};

TEST_F(Autopilot, OffLeavesTheRudderAndStandbyTracksTheMode) {
    compass.trueHeading = 1.0f;
    Step(5);
    EXPECT_EQ(rudder.sets, 0) << "state 1, as built, is off";
    pilot.state = kAutopilotStandby;
    Step(1);
    EXPECT_EQ(pilot.target, 1.0f);
    gps.courseOverGround = -2.0f;
    pilot.mode = kAutopilotModeCourse;
    Step(1);
    EXPECT_EQ(pilot.target, -2.0f);
    wind.windAngle = 3.0f;
    pilot.mode = kAutopilotModeWind;
    Step(1);
    // The reading of 3.0 is turned by half a circle to 6.14, which lies beyond pi, and so comes
    // back as about -0.14.
    EXPECT_NEAR(pilot.target, 3.0 + 3.14159265 - 2 * 3.14159265, 1e-6) << "where the wind comes from, reduced";
    EXPECT_EQ(rudder.sets, 0);
    // Engaging on the present course holds it: no error, no rudder.
    pilot.state = kAutopilotEngaged;
    Step(10);
    EXPECT_EQ(pilot.command, 0.0f);
    EXPECT_NEAR(rudder.Angle(), 0.0f, 1e-6);
}

TEST_F(Autopilot, RudderOrderNeverMovesFasterThanTwentyDegreesPerSecond) {
    pilot.state = kAutopilotEngaged;
    compass.trueHeading = 0;
    // A quarter of 150 degrees is 37.5, so the command must stop at 30.
    pilot.target = 150 * kDegree; // a quarter of the error is beyond the 30-degree limit
    float before = pilot.rudderOrder;
    bool sawMovingUp = false;
    for (int frame = 0; frame < 40; ++frame) {
        float angleBefore = rudder.Angle();
        Step(1);
        float change = pilot.rudderOrder - before;
        // 0.349 rad is 20 degrees, which allows 2 degrees in a frame of 0.1 s. From rest, an order
        // of 30 degrees takes 15 frames.
        EXPECT_LE(std::fabs(change), 0.1f * 0.34906584f + 1e-6f) << frame;
        before = pilot.rudderOrder;
        sawMovingUp = sawMovingUp || pilot.movingUp;
        // The applied angle follows the target (offset - order) with a one-second lag.
        float target = pilot.offset - pilot.rudderOrder;
        // In each frame the angle covers a tenth of its gap to the target, dt over the one-second
        // lag.
        EXPECT_NEAR(rudder.Angle(), angleBefore + 0.1f * (target - angleBefore), 1e-5) << frame;
    }
    EXPECT_EQ(pilot.command, 0.5235988f) << "the mean of 0.25 * error, limited to 30 degrees";
    EXPECT_TRUE(sawMovingUp);
    EXPECT_NEAR(rudder.Angle(), -0.5235988f, 0.05f) << "the applied angle approaches offset - order";
    EXPECT_EQ(pilot.rudderOrder, pilot.command) << "reached within 1.5 s of moving";
    EXPECT_FALSE(pilot.movingDown || pilot.movingUp);
}

TEST_F(Autopilot, ErrorWithinOneDegreeSetsHalfTheWindowMean) {
    pilot.state = kAutopilotEngaged;
    pilot.target = 10 * kDegree;
    compass.trueHeading = 0;
    Step(3); // 0.3 s of a 10-degree error: no command yet
    EXPECT_EQ(pilot.command, 0.0f);
    EXPECT_EQ(pilot.sampleCount, 3);
    compass.trueHeading = 9.5f * kDegree;
    Step(1);
    // The reading of 9.5 degrees closes the window but does not enter its mean. The three earlier
    // errors of 10 degrees give 0.25 * 10 * 0.5 = 1.25 degrees.
    EXPECT_FLOAT_EQ(pilot.command, 0.25f * 10 * kDegree * 0.5f);
    EXPECT_EQ(pilot.sampleCount, 0);
    EXPECT_EQ(pilot.windowTime, 0.0f);
    // The wind mode turns the other way.
    pilot.mode = kAutopilotModeWind;
    pilot.target = 10 * kDegree;
    // Turned by half a circle this reads as heading 0, so the errors repeat those above and only
    // the sign of the command differs.
    wind.windAngle = -3.1415927f;
    Step(3);
    wind.windAngle = -3.1415927f + 9.5f * kDegree;
    Step(1);
    EXPECT_FLOAT_EQ(pilot.command, -0.25f * 10 * kDegree * 0.5f);
}

TEST_F(Autopilot, LearnedOffsetStaysWithinFifteenDegreesAndPausesBeyondTen) {
    pilot.state = kAutopilotEngaged;
    pilot.learnOffset = true;
    compass.trueHeading = 0;
    // The inverse of Angle: (8 + 30) / 60 = 0.633.
    rudder.value = (8 * kDegree + 0.5235988f) / 1.0471976f; // 8 degrees of rudder
    BoatAutopilotSetOffset(pilot, 40 * kDegree);
    EXPECT_FLOAT_EQ(pilot.offset, 0.2617994f);
    BoatAutopilotSetOffset(pilot, -40 * kDegree);
    EXPECT_FLOAT_EQ(pilot.offset, -0.2617994f);
    pilot.offset = 0;
    Step(1);
    EXPECT_GT(pilot.offset, 0.0f) << "weather helm is learned";
    float learned = pilot.offset;
    rudder.value = (12 * kDegree + 0.5235988f) / 1.0471976f;
    pilot.rudder = &rudder;
    Step(1);
    EXPECT_EQ(pilot.offset, learned) << "no learning with more than 10 degrees of rudder";
    // The rudder is put back to 9.9 degrees in every pass, because the update moves it, and this
    // keeps learning just under its 10-degree limit. The loop would leave early at 0.3 rad, beyond
    // the 15 degrees allowed, and the check below would then fail.
    for (int i = 0; i < 20000 && std::fabs(pilot.offset) < 0.3f; ++i) {
        rudder.value = (9.9f * kDegree + 0.5235988f) / 1.0471976f;
        Step(1, 0.5f);
    }
    EXPECT_LE(std::fabs(pilot.offset), 0.2617994f);
}

TEST_F(Autopilot, MissingInstrumentLeavesTheRudderAlone) {
    pilot.state = kAutopilotEngaged;
    pilot.mode = kAutopilotModeCourse;
    pilot.gps = nullptr;
    // Differs from the course a missing GPS might be taken to report as 0, so steering on a
    // default reading would move the rudder.
    pilot.target = 1;
    Step(10);
    EXPECT_EQ(rudder.sets, 0);
}

} // namespace
