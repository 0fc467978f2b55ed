// The propulsion frames: their tree, the propeller's shown spin and the engine sound.
#include "SimObj/Parts/SimPropulsion.h"

#include "Sim/Scene/SimStep.h"
#include "Sim/support/SimDoubles.h"
#include "support/StartedLibrary.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the screw unit, whose construction also makes the engine and its propeller, and an engine
// on its own. A fake manager supplies a sound that can be inspected, while the tests of steering
// and spin pass a null manager and do without one. The propeller's turn comes from Update with a
// step; the engine's sound is driven directly through UpdateSound, with a rate and a time.
class SimPropulsionTest : public StartedLibrary {
protected:
    // Answers whether the frame's matrix has changed since the last call. Getting the matrix
    // brings it up to date and marks the inverse stale if it changed; getting the inverse clears
    // that mark for the next call. The flag must be read between the two.
    static bool TakeDirtyPropulsion(CSimFrame& frame) {
        frame.GetEffectiveMatrix();
        const bool dirty = (frame.flags & kFrameEffectiveInvStale) != 0;
        frame.GetEffectiveMatrixInv();
        return dirty;
    }
    FakeManager manager;
};

TEST_F(SimPropulsionTest, UnitMakesEngineAndPropellerAsChildrenWithTheEngineSound) {
    CSimSimpleScrewUnit unit(&manager, GUID{});
    ASSERT_NE(unit.engine, nullptr);
    EXPECT_EQ(unit.engineBase, unit.engine);
    ASSERT_EQ(unit.GetChildCount(), 1);
    EXPECT_EQ(unit.GetChild(0), unit.engine);
    ASSERT_NE(unit.engine->screw, nullptr);
    EXPECT_EQ(unit.engine->GetChild(0), unit.engine->screw);
    EXPECT_EQ(unit.engine->screw->engine, unit.engine);
    auto* sound = static_cast<FakeSound*>(unit.engine->sound);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->looped);
    EXPECT_EQ(sound->buffers, 1);
    EXPECT_EQ(sound->minDistance, 40.0f);
}

TEST_F(SimPropulsionTest, UnitSteersAboutZThenTiltsAboutY) {
    CSimSimpleScrewUnit unit(nullptr, GUID{});
    // The limits come first, so that the angles of 0.5 and 0.3 lie within them when they are set.
    unit.SetRzMax(1);
    unit.SetRyMax(1);
    unit.SetRz(0.5f);
    unit.SetRy(0.3f);
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    unit.ApplyRotation(m);
    // Row-vector convention: m = Ry * Rz, so the x axis is first tilted and then steered.
    const double cz = std::cos(0.5), sz = std::sin(0.5), cy = std::cos(0.3), sy = std::sin(0.3);
    EXPECT_NEAR(m.m[0][0], cy * cz, 1e-6);
    EXPECT_NEAR(m.m[0][1], cy * sz, 1e-6);
    EXPECT_NEAR(m.m[0][2], -sy, 1e-6);
    EXPECT_NEAR(m.m[1][0], -sz, 1e-6);
}

TEST_F(SimPropulsionTest, ShownRateIsHeldToHalfABladeSpacingPerStep) {
    // The limit is pi / (blades * dt): for 3 blades and 0.05 s about 20.9 rad/s, or pi / 3 per
    // step, half the 2 pi / 3 between blades. Zero blades or zero time would divide by zero, so
    // such rates pass unchanged.
    struct Case {
        float rate;
        int32_t blades;
        float dt;
        float shown;
    } cases[] = {
        {100, 3, 0.05f, 20 * kPiF / 3},  // 3 blades at 20 steps per second
        {-100, 3, 0.05f, -20 * kPiF / 3},
        {10, 3, 0.05f, 10},              // under the limit
        {100, 0, 0.05f, 100},            // no blades: no limit
        {100, 2, 0, 100},                // no time: no limit either
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CSimSimpleScrew::ShownRate(c.rate, c.blades, c.dt), c.shown, 1e-4)
            << c.rate << " " << c.blades << " " << c.dt;
}

TEST_F(SimPropulsionTest, PropellerTurnsBackwardsByTheShownRateAndStandsWithoutRate) {
    CSimSimpleScrewUnit unit(nullptr, GUID{});
    CSimSimpleScrew& screw = *unit.engine->screw;
    SSimStep step{};
    step.dt = 0.05f;
    step.dtInverse = 20;
    // Clears the mark left from construction, so that the check after the first Update sees only
    // what that Update did.
    TakeDirtyPropulsion(screw);
    screw.Update(&step);
    EXPECT_EQ(screw.rx, 0.0f);
    EXPECT_FALSE(TakeDirtyPropulsion(screw));
    screw.bladeCount = 3;
    screw.rotationSpeed = 100;
    screw.Update(&step);
    // The rate of 100 is held to about 20.9, which over 0.05 s makes a turn of -1.047 rad.
    EXPECT_NEAR(screw.rx, ReduceAngleF(-20 * kPiF / 3 * 0.05f), 1e-6);
    EXPECT_TRUE(TakeDirtyPropulsion(screw));
}

TEST_F(SimPropulsionTest, EngineSoundFrequencyFollowsTheRateWithinItsRangeAndStoppingKeepsIt) {
    CSimSimpleEngine engine(&manager, GUID{});
    // The fake keeps the looped flag to itself; the sound layer's play state needs it too.
    static_cast<CDSSound*>(engine.sound)->SetLooped(true);
    engine.state = kSimEngineRunning;
    // Without a sound file there is nothing to play.
    engine.UpdateSound(100, 0.05f);
    EXPECT_FALSE(engine.sound->IsPlaying());
    // Put back to 0, so that the sum below starts there whatever the call without a file left.
    engine.frequency = 0;
    engine.sound->fileName = StrW(u"Engine.wav");
    engine.UpdateSound(100, 0.05f); // 0 + 0.5 * (10000 - 0) = 5000, raised to 8000
    EXPECT_EQ(engine.frequency, 8000.0f);
    EXPECT_TRUE(engine.sound->IsPlaying());
    EXPECT_EQ(engine.sound->frequency, 8000u);
    engine.UpdateSound(500, 1.0f); // k 0.9: 8000 + 0.9 * 42000
    EXPECT_FLOAT_EQ(engine.frequency, 45800.0f);
    // The target of 100 * 5000 is far above the range, so the result is held to 100000.
    engine.UpdateSound(5000, 1.0f);
    EXPECT_EQ(engine.frequency, 100000.0f);
    engine.state = 0;
    // Still running, a rate of 0 would pull the frequency down to 100000 - 0.9 * 100000 = 10000; a
    // stopped engine leaves it alone.
    engine.UpdateSound(0, 1.0f);
    EXPECT_EQ(engine.frequency, 100000.0f);
    EXPECT_FALSE(engine.sound->IsPlaying());
}

} // namespace
