// The rope sound plays once per step length hauled in through its point, never for rope paid out,
// and stays on its point while points are inserted and removed around it.
#include "SimObj/Ropes/RopeFixture.h"

namespace {

using ropetest::RopeFixture;

class SimRopeSoundTest : public RopeFixture {
protected:
    void SetUp() override {
        RopeFixture::SetUp();
        for (int k = 0; k < 3; ++k)
            rope->AddPoint(FrameAt({float(k), 0, 0}), {0.5f, 0, 0}, 1);
        EnterScene();
        rope->physicsDriven = true; // the test sets the lengths itself
    }
    // The one sound of the rope, ready to play.
    FakeSound* BindSound(int32_t index) {
        int32_t error = -1;
        rope->AddSound(index, StrW(u"block.wav"), 0.1f, &error);
        EXPECT_EQ(error, 0);
        auto* sound = static_cast<FakeSound*>(rope->ropeSounds[rope->ropeSounds.count - 1]->sound);
        sound->canPlay = true;
        return sound;
    }
    // One step in which the point's rope length coordinate goes from `from` to `to`.
    void Haul(int32_t index, float from, float to) {
        rope->points[index].len = from;
        rope->PrepareStep();
        rope->points[index].len = to;
        rope->Update(&scene.step);
    }
};

TEST_F(SimRopeSoundTest, TheSoundSitsOnThePointsFrameAtThePoint) {
    FakeSound* sound = BindSound(1);
    EXPECT_EQ(rope->points[1].frame->sounds.count, 1);
    EXPECT_EQ(rope->points[1].frame->sounds[0], sound);
    EXPECT_EQ(sound->buffers, 3);
    EXPECT_EQ(sound->volume, -750);
    EXPECT_EQ(sound->minDistance, 6.0f);
    EXPECT_EQ(sound->position.x, 0.5f);
    rope->SetPointPos(1, {0, 0, 2});
    EXPECT_EQ(sound->position.z, 2.0f);
}

TEST_F(SimRopeSoundTest, PlaysOncePerStepLengthHauledInAndNeverPayingOut) {
    struct Case {
        float from, to;
        int plays;
        float left;
    };
    // 0.25 m hauled plays once and keeps one step length; exactly one step length does not play.
    const Case cases[] = {{0.25f, 0, 1, 0.1f}, {0.1f, 0, 0, 0.1f}, {0, 0.3f, 0, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        FakeSound* sound = BindSound(i); // a point of its own, still while the others haul
        Haul(i, c.from, c.to);
        EXPECT_EQ(sound->plays, c.plays) << c.from << " to " << c.to;
        EXPECT_FLOAT_EQ(rope->ropeSounds[i]->accumulated, c.left) << c.from << " to " << c.to;
    }
    // After 0.25 m, a further 0.01 m plays again: the kept step length carries over.
    FakeSound* first = static_cast<FakeSound*>(rope->ropeSounds[0]->sound);
    Haul(0, 0.01f, 0);
    EXPECT_EQ(first->plays, 2);
}

TEST_F(SimRopeSoundTest, TheSoundFollowsItsPointThroughInsertsAndIsDeletedWithIt) {
    FakeSound* sound = BindSound(1);
    CSimFrame* carrier = rope->points[1].frame;
    // Enough inserts before it to move the point array.
    for (int i = 0; i < 20; ++i)
        rope->InsertPoint(0, FrameAt({-1, 0, 0}), {0, 0, 0}, 1);
    EXPECT_EQ(rope->ropeSounds[0]->pointIndex, 21);
    Haul(21, 1, 0.5f);
    EXPECT_EQ(sound->plays, 1);
    rope->RemovePoint(22);
    rope->RemovePoint(0);
    EXPECT_EQ(rope->ropeSounds[0]->pointIndex, 20);
    EXPECT_EQ(rope->points[20].frame, carrier);
    rope->RemovePoint(20);
    EXPECT_EQ(rope->ropeSounds.count, 0);
    EXPECT_EQ(carrier->sounds.count, 0);
    EXPECT_EQ(manager.soundDeaths, 1);
    Haul(5, 1, 0); // nothing left to play
}

} // namespace
