// The screw unit: throttle dead band and clamping, the engine's lag and spin-down, the screw's
// speed in neutral, thrust against immersion and direction, and the tilt of the leg.
#include "phys/Boat/PhysPropulsion.h"

#include "SimObj/Parts/SimFittings.h"
#include "support/ReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>

namespace {

class Propulsion : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        rb = std::make_unique<refboat::ReferenceBoat>();
        simUnit = rb->sim->CreateSimpleScrewUnit(GUID{});
        unit = new CPhysSimpleScrewUnit(rb->phys.get(), simUnit); // deleted with the boat's tree
        engine = static_cast<CPhysSimpleEngine*>(unit->Engine);
        screw = static_cast<CPhysSimpleScrew*>(engine->Propeller);
        step = {};
        step.dt = 0.02f;
        step.dtInverse = 50.0f;
    }
    void TearDown() override {
        rb.reset();
        StartedLibrary::TearDown();
    }
    void Frame() {
        engine->Update(&step);
        screw->Update(&step);
    }

    std::unique_ptr<refboat::ReferenceBoat> rb;
    CSimSimpleScrewUnit* simUnit = nullptr;
    CPhysSimpleScrewUnit* unit = nullptr;
    CPhysSimpleEngine* engine = nullptr;
    CPhysSimpleScrew* screw = nullptr;
    SSimStep step;
};

TEST_F(Propulsion, ThrottleDeadBandAndClamping) {
    const struct {
        float value, throttle;
        int32_t direction;
    } cases[] = {{0.08f, 0.08f, 0}, {-0.08f, -0.08f, 0}, {0.081f, 0.081f, 1}, {-0.09f, -0.09f, -1},
                 {3.0f, 1.0f, 1},   {-7.0f, -1.0f, -1},  {0.0f, 0.0f, 0}};
    for (const auto& c : cases) {
        engine->SetThrottle(c.value);
        EXPECT_EQ(engine->Throttle, c.throttle) << c.value;
        EXPECT_EQ(engine->Direction, c.direction) << c.value;
    }
    unit->OnThrottleControl(0.5f);
    unit->OnThrottleControl(0.7f);
    EXPECT_EQ(engine->Throttle, 1.0f) << "the lever's changes add up and clamp";
}

TEST_F(Propulsion, EngineSpeedFollowsTheLagRecurrence) {
    simUnit->engine->state = kSimEngineRunning;
    engine->SetThrottle(0.6f);
    float replay = 0;
    const float target = 52.0f + (0.6f - 0.08f) / 0.92f * (209.0f - 52.0f);
    for (int i = 0; i < 150; ++i) {
        Frame();
        replay += 0.02f * (target - replay);
    }
    EXPECT_FLOAT_EQ(engine->Rate, replay);
    EXPECT_FLOAT_EQ(simUnit->engine->screw->rotationSpeed, engine->Rate);
    // The sound's frequency follows 100 x the rate (about 14,300 Hz here) with its own 0.1 s lag.
    EXPECT_NEAR(simUnit->engine->frequency, 100 * engine->Rate, 0.01f * 100 * engine->Rate);
    engine->SetThrottle(-0.6f);
    Frame();
    EXPECT_FLOAT_EQ(simUnit->engine->screw->rotationSpeed, -engine->Rate) << "astern turns the screw backwards";
}

TEST_F(Propulsion, NeutralIdlesTheEngineAndSpinsTheScrewDownAndAStoppedEngineRunsDown) {
    simUnit->engine->state = kSimEngineRunning;
    engine->Rate = 150;
    simUnit->engine->screw->rotationSpeed = -150;
    engine->SetThrottle(0.05f);
    Frame();
    EXPECT_FLOAT_EQ(simUnit->engine->screw->rotationSpeed, -150 + 209.0f / 3 * 0.02f);
    for (int i = 0; i < 600; ++i)
        Frame();
    EXPECT_EQ(simUnit->engine->screw->rotationSpeed, 0.0f) << "not past 0";
    EXPECT_NEAR(engine->Rate, 52.0f, 0.1f) << "idle";
    simUnit->engine->state = 0;
    const int frames = int(std::ceil(engine->Rate / (0.5f * 209.0f * 0.02f)));
    for (int i = 0; i < frames - 1; ++i)
        Frame();
    EXPECT_GT(engine->Rate, 0.0f);
    Frame();
    EXPECT_EQ(engine->Rate, 0.0f);
}

TEST(PropulsionThrust, ImmersionDirectionAndDegenerateDesigns) {
    const float R = 0.2f, F = 1000, V = 209;
    const struct {
        float omega, vrMax, radius, immersion, thrust;
    } cases[] = {
        {V, V, R, 2 * R + 0.01f, F},           // two radii down: full
        {V, V, R, 1.0f, F},                    // deep
        {V, V, R, -R, 0},                      // one radius above the surface
        {V, V, R, 0.5f * R, F * 0.5f},         // halfway up the fade
        {-V, V, R, 1.0f, -0.2f * F},           // astern: a fifth, reversed
        {V / 2, V, R, 1.0f, F / 4},            // square of the speed
        {V, 0, R, 1.0f, 0},                    // no top speed
        {V, V, 0, 1.0f, 0},                    // no radius
        {0, V, R, 1.0f, 0},
    };
    for (const auto& c : cases) {
        const float t = CPhysSimpleScrew::Thrust(c.omega, c.vrMax, F, c.immersion, c.radius);
        EXPECT_FALSE(std::isnan(t));
        EXPECT_NEAR(t, c.thrust, 1e-3f * F) << c.omega << " " << c.vrMax << " " << c.radius << " " << c.immersion;
    }
}

TEST_F(Propulsion, LegSwingsDownToItsMinimumTilt) {
    simUnit->SetRyMax(1.0f);
    simUnit->SetRyMin(-0.2f);
    simUnit->ry.SetCurrent(simUnit, 0.5f);
    unit->Update(&step);
    EXPECT_NEAR(simUnit->ry.current, 0.5f - 0.43633232f * 0.02f, 1e-6f);
    for (int i = 0; i < 200; ++i)
        unit->Update(&step);
    EXPECT_EQ(simUnit->ry.current, -0.2f);
    simUnit->ry.SetCurrent(simUnit, 0.7f);
    unit->Start(&step);
    EXPECT_EQ(simUnit->ry.current, -0.2f);
}

// The unit hangs at the transom above the water and its propeller below it and to port: the
// thrust is taken where the propeller is, both for its immersion and for its lever arm.
TEST_F(Propulsion, AnOffsetPropellerPushesFromItsOwnPlace) {
    const SDouble4x4 transom = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-2, 0, 0.6, 1}}};
    const SDouble4x4 lowered = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, -0.4, -1.0, 1}}};
    simUnit->SetMatrix(&transom);
    simUnit->engine->screw->SetMatrix(&lowered);
    simUnit->engine->screw->radius = 0.2f;
    screw->FMax = 1000;
    rb->Place(-0.2f); // about the box's draft: the unit 0.4 m above the sea, the propeller 0.6 m below
    simUnit->engine->state = kSimEngineRunning;
    engine->SetThrottle(1);
    engine->Rate = engine->VRMax;
    screw->Update(&step);
    ASSERT_EQ(simUnit->engine->screw->rotationSpeed, engine->VRMax);

    rb->phys->BeginSubstepTree();
    rb->phys->AddForcesTree(&rb->step);
    rb->phys->SumForces();
    // In the unit's axes, about its origin: r x F with r = (0, -0.4, -1) and F = (1000, 0, 0).
    const SimForceValues& f = unit->forceRecord.Values();
    EXPECT_NEAR(f[0], 1000, 1);
    EXPECT_NEAR(f[1], 0, 1e-3);
    EXPECT_NEAR(f[2], 0, 1e-3);
    EXPECT_NEAR(f[3], 0, 1e-3);
    EXPECT_NEAR(f[4], -1000, 1);
    EXPECT_NEAR(f[5], 400, 0.5) << "a propeller off the centre line yaws the boat";
}

class PropulsionOracle : public Propulsion {};

// numpy replays the engine in single precision: running, the speed moves min(dt, 0.9) of the way to
// VRMin + f (VRMax - VRMin) each frame, f the throttle beyond the dead band; stopped, it falls by half
// VRMax a second.
TEST_F(PropulsionOracle, EngineSpeedAfterEachFrameEqualsNumpysReplay) {
    const struct {
        float throttle;
        bool running;
        int frames;
    } legs[] = {{0.6f, true, 150}, {-1.0f, true, 80}, {0.05f, true, 60}, {0.95f, true, 40}, {0.95f, false, 200}};
    std::ostringstream input;
    input << std::setprecision(9);
    for (const auto& leg : legs) {
        simUnit->engine->state = leg.running ? kSimEngineRunning : 0;
        engine->SetThrottle(leg.throttle);
        for (int i = 0; i < leg.frames; ++i) {
            Frame();
            input << engine->Throttle << ' ' << int(leg.running) << ' ' << engine->Rate << '\n';
        }
    }
    const char* script = R"(
import sys
import numpy as np
f32 = np.float32
dt, vrmin, vrmax, rate, bad = f32(0.02), f32(52.0), f32(209.0), f32(0), 0
for n, line in enumerate(sys.stdin):
    throttle, running, got = line.split()
    t = abs(f32(throttle))
    if int(running):
        f = f32(0) if t < f32(0.08) else f32((t - f32(0.08)) / f32(1 - f32(0.08)))
        target = f32(vrmin + f32(f * f32(vrmax - vrmin)))
        rate = f32(rate + f32(min(dt, f32(0.9)) * f32(target - rate)))
    else:
        rate = max(f32(rate - f32(f32(f32(0.5) * vrmax) * dt)), f32(0))
    if f32(got) != rate:
        bad += 1
        print('frame %d: engine %s, numpy %r' % (n, got, float(rate)))
print('mismatches %d' % bad)
)";
    const std::string output = RunPythonOracle(script, input.str());
    EXPECT_NE(output.find("mismatches 0"), std::string::npos) << output;
}

} // namespace
