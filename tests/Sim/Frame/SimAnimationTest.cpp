// Key-frame animation phases and bone matrices.
#include "Sim/Frame/SimAnimation.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "Sim/support/SimDoubles.h"

#include <cmath>
#include <limits>

namespace {

// Sets phases on key-frame animations and reads the result from the frame's matrix, then checks
// how blend matrices follow bones. Keys are added in rising phase order, and SetPhase interpolates
// between them and writes the frame, which CountingFrame counts before passing the call on. Most
// tests use two position keys on the x axis, so the expected x can be worked out directly from the
// phase.
constexpr double kSimAnimationPi = 3.14159265358979323846;

// Counts how often the animation writes the frame.
struct CountingFrame : CSimFrame {
    CountingFrame() : CSimFrame(TestGuid(1), nullptr, 0) {}
    void SetMatrix(const SDouble4x4* m) override {
        // The call is still passed to the base class, so the matrix changes as in a plain frame.
        ++writes;
        CSimFrame::SetMatrix(m);
    }
    void SetPosition(const SDouble3* p) override {
        ++writes;
        CSimFrame::SetPosition(p);
    }
    int writes = 0;
};

class SimAnimationTest : public StartedLibrary {};

TEST_F(SimAnimationTest, PositionPhasesLoopedAndNot) {
    struct Case {
        bool looped;
        double phase;
        double x;
    };
    // The keys put x at twice the phase. Looped, 1.25 wraps to 0.25 and gives 0.5, and -0.25 wraps
    // to 0.75 and gives 1.5; unlooped phases are held at the nearer end. The looped phases 1.0 and
    // 2.0 give the last key's 2, not the first key's 0.
    const Case cases[] = {{false, 0.25, 0.5}, {true, 1.25, 0.5}, {false, 1.25, 2}, {true, 2.0, 2},
                          {false, -0.5, 0},   {true, -0.25, 1.5}, {true, 1.0, 2}};
    for (const Case& c : cases) {
        CountingFrame frame;
        frame.CreateAnimation();
        CSimAnimation* animation = frame.GetAnimation();
        animation->looped = c.looped;
        animation->AddPosKey(0, {0, 0, 0});
        animation->AddPosKey(1, {2, 0, 0});
        animation->SetPhase(0.5); // move off the stored phase 0 first
        animation->SetPhase(c.phase);
        EXPECT_DOUBLE_EQ(frame.GetMatrix()->m[3][0], c.x) << c.looped << ' ' << c.phase;
    }
}

TEST_F(SimAnimationTest, SamePhaseWritesOnce) {
    CountingFrame frame;
    frame.CreateAnimation();
    frame.GetAnimation()->AddPosKey(0, {0, 0, 0});
    frame.GetAnimation()->AddPosKey(1, {1, 0, 0});
    frame.GetAnimation()->SetPhase(0.3);
    frame.GetAnimation()->SetPhase(0.3);
    // The second call finds its phase already stored and leaves the frame alone. Adding keys
    // writes nothing either.
    EXPECT_EQ(frame.writes, 1);
}

TEST_F(SimAnimationTest, KeysTooCloseAreDropped) {
    CountingFrame frame;
    CSimAnimation animation(&frame);
    animation.AddPosKey(0, {0, 0, 0});
    animation.AddPosKey(1e-13, {1, 0, 0});
    // The key 1e-13 after the first is dropped and the one 1e-11 after it is kept, so the smallest
    // accepted distance lies between the two.
    EXPECT_EQ(animation.posKeys.count, 1);
    animation.AddPosKey(1e-11, {1, 0, 0});
    EXPECT_EQ(animation.posKeys.count, 2);
    EXPECT_EQ(animation.posCursor, 0);
}

// A phase that is not a number changes nothing; a looped phase far from 0 (1e300 took the old
// whole-period loop forever, an infinite one likewise) lands in one step.
TEST_F(SimAnimationTest, APhaseFarAwayOrNotANumberEndsAtOnce) {
    struct Case {
        double phase;
        double x;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and the infinities leave x at the 1 set by phase 0.5, which neither end key would give.
    // A double as large as 1e300 is a whole number, so it lands on an end: the last key from
    // above, the first from below.
    const Case cases[] = {{std::nan(""), 1}, {inf, 1}, {-inf, 1}, {1e300, 2}, {-1e300, 0}, {1e6 + 0.25, 0.5}};
    for (const Case& c : cases) {
        CountingFrame frame;
        frame.CreateAnimation();
        CSimAnimation* animation = frame.GetAnimation();
        animation->looped = true;
        animation->AddPosKey(0, {0, 0, 0});
        animation->AddPosKey(1, {2, 0, 0});
        animation->SetPhase(0.5);
        animation->SetPhase(c.phase);
        EXPECT_NEAR(frame.GetMatrix()->m[3][0], c.x, 1e-6) << c.phase;
    }
}

// The host's keys through the interface: out of order, null or not finite, each refused with false.
TEST_F(SimAnimationTest, TheHostsKeysAreCheckedAndRefusedWithFalse) {
    CountingFrame frame;
    frame.CreateAnimation();
    ISimAnimation* animation = frame.GetAnimation();
    const SDouble3 a = {0, 0, 0}, b = {1, 0, 0}, bad = {std::nan(""), 0, 0};
    const SDouble4 turn = {0, 0, 0, 1};
    EXPECT_TRUE(animation->AddPosKey(0, &a));
    EXPECT_FALSE(animation->AddPosKey(0, &b)) << "not later than the last";
    EXPECT_FALSE(animation->AddPosKey(0.5, nullptr));
    EXPECT_FALSE(animation->AddPosKey(0.5, &bad));
    // Every ordered comparison with NaN is false, so a check of the order alone could let this
    // phase through.
    EXPECT_FALSE(animation->AddPosKey(std::nan(""), &b));
    EXPECT_TRUE(animation->AddPosKey(1, &b));
    EXPECT_TRUE(animation->AddRotKey(0, &turn));
    EXPECT_FALSE(animation->AddRotKey(-1, &turn));
    // Refused keys leave no trace: two positions and one rotation were accepted.
    EXPECT_EQ(frame.GetAnimation()->posKeys.count, 2);
    EXPECT_EQ(frame.GetAnimation()->rotKeys.count, 1);
}

TEST_F(SimAnimationTest, RotationKeysTurnAndKeepTheTranslation) {
    CountingFrame frame;
    const SDouble3 position = {5, 6, 7};
    frame.SetPosition(&position);
    CSimAnimation animation(&frame);
    animation.AddPosKey(0, {100, 0, 0}); // a single position key has no effect
    animation.AddRotKeyAxisAngle(0, {0, 0, 1}, 0);
    animation.AddRotKeyAxisAngle(1, {0, 0, 1}, kSimAnimationPi / 2);
    animation.SetPhase(0.5);
    const SDouble4x4& m = *frame.GetMatrix();
    EXPECT_NEAR(m.m[0][0], std::cos(kSimAnimationPi / 4), 1e-12);
    // Halfway to 90 degrees is 45. The absolute value leaves the sense of rotation open, so only
    // the size of the angle is checked.
    EXPECT_NEAR(std::fabs(m.m[0][1]), std::sin(kSimAnimationPi / 4), 1e-12);
    // The tolerance is 0: the rotation must copy the translation through unchanged.
    ExpectNear3({m.m[3][0], m.m[3][1], m.m[3][2]}, position, 0);
}

TEST_F(SimAnimationTest, BlendMatrixIsIdentityUntilABoneMoves) {
    auto* owner = new CSimGlobalFrame(TestGuid(1), TestGuid(2), nullptr, 0, 0);
    auto* arm = new CSimFrame(TestGuid(3), nullptr, 0);
    auto* hand = new CSimFrame(TestGuid(4), nullptr, 0);
    owner->AddChild(arm);
    arm->AddChild(hand);
    const SDouble4x4 ma = RotationZ(0.3, 1, 0, 0), mh = Translation(0, 2, 0);
    arm->SetMatrix(&ma);
    hand->SetMatrix(&mh);
    CSimBlendFrames blend(2);
    blend.entries[0].bone = hand;
    // Bind takes the bones' current pose as the rest pose, so it must follow the SetMatrix calls.
    // Until a bone moves, its blend matrix is then the identity.
    blend.Bind(owner);
    SDouble4x4 m, identity;
    MatrixIdentity_d4x4(identity);
    blend.GetBlendMatrix(0, m);
    ExpectNearMatrix(m, identity, 1e-9);
    // Entry 1 has no bone and yields an exact identity, hence the tolerance of 0.
    blend.GetBlendMatrix(1, m);
    ExpectNearMatrix(m, identity, 0);
    // The hand moves 1 m along its own x (the arm's turned x): a bound vertex follows it.
    const SDouble4x4 moved = Translation(1, 2, 0);
    hand->SetMatrix(&moved);
    blend.GetBlendMatrix(0, m);
    // The hand goes from (0, 2, 0) to (1, 2, 0), a step of (1, 0, 0) in the arm's space. The arm's
    // turn of 0.3 makes that (cos 0.3, sin 0.3, 0) for the owner, and the arm's own offset cancels
    // out.
    EXPECT_NEAR(m.m[3][0], std::cos(0.3), 1e-9);
    EXPECT_NEAR(m.m[3][1], std::sin(0.3), 1e-9);
    delete owner;
}

} // namespace
