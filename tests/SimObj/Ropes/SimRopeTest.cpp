// The rope's length bookkeeping: free ends stay on the rope, taut spans stretch evenly, slack goes
// where the points need it, and points can be added, inserted and removed in a scene.
#include "SimObj/Ropes/RopeFixture.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

using ropetest::RopeFixture;

class SimRopeTest : public RopeFixture {};

class SimRopeRandomTest : public RopeFixture, public ::testing::WithParamInterface<uint32_t> {};

// Slack and stretch are sums of a few floats of metres: a few units in the last place of 100 m.
constexpr float kRopeTolerance = 1e-4f;

TEST_P(SimRopeRandomTest, FreeEndsStayOnTheRopeAndLengthsNeverRunBackwards) {
    std::mt19937 random(GetParam());
    std::uniform_real_distribution<float> place(-3, 3), nudge(-0.4f, 0.4f), unit(0, 1);
    const int n = 3 + int(random() % 8);
    std::vector<CSimFrame*> frames;
    for (int k = 0; k < n; ++k) {
        frames.push_back(FrameAt({place(random), place(random), place(random)}));
        const bool fixed = (k == 0 || k == n - 1) ? unit(random) < 0.5f : unit(random) < 0.25f;
        if (fixed)
            rope->AddFixedPoint(frames.back(), {0, 0, 0}, 1, unit(random) < 0.3f ? -1.0f : 10 * unit(random));
        else
            rope->AddPoint(frames.back(), {0, 0, 0}, 1);
    }
    rope->length = 5 + 40 * unit(random);
    EnterScene();
    // Fixed points lie where their given lengths put them; the rope reaches at least that far.
    float lastFixed = 0;
    for (int k = 0; k < n; ++k)
        if (rope->points[k].fixed)
            lastFixed = std::max(lastFixed, rope->points[k].len);
    rope->length = std::max(rope->length, lastFixed + 1);
    rope->UpdateLayout();

    for (int step = 0; step < 30; ++step) {
        for (CSimFrame* frame : frames) {
            const SDouble4x4& m = *frame->GetMatrix();
            MoveFrame(frame, {float(m.m[3][0]) + nudge(random), float(m.m[3][1]) + nudge(random),
                              float(m.m[3][2]) + nudge(random)});
        }
        Step();
        const float tolerance = kRopeTolerance * rope->length;
        for (int k : {0, n - 1}) {
            const SSimRopePoint& end = rope->points[k];
            if (end.fixed)
                continue;
            EXPECT_GE(end.len, -tolerance) << "seed " << GetParam() << " step " << step << " point " << k;
            EXPECT_LE(end.len, rope->length + tolerance) << "seed " << GetParam() << " step " << step;
        }
        for (int k = 1; k < n; ++k)
            ASSERT_GE(rope->points[k].len, rope->points[k - 1].len - tolerance)
                << "seed " << GetParam() << " step " << step << " point " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SimRopeRandomTest, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u));

TEST_F(SimRopeTest, ATautSpanBetweenFixedPointsSharesItsStretchOverEverySegment) {
    rope->AddFixedPoint(FrameAt({0, 0, 0}), {0, 0, 0}, 1, 0);
    rope->AddPoint(FrameAt({1, 0, 0}), {0, 0, 0}, 1);
    rope->AddPoint(FrameAt({2, 1, 0}), {0, 0, 0}, 1);
    rope->AddPoint(FrameAt({3, 0, 0}), {0, 0, 0}, 1);
    rope->AddFixedPoint(FrameAt({4, 0, 0}), {0, 0, 0}, 1, 3.0f);
    EnterScene();
    Step();
    const float chain = rope->points[4].distSum;
    const float stretch = (chain - 3.0f) / 3.0f;
    EXPECT_EQ(rope->points[0].len, 0.0f);
    EXPECT_EQ(rope->points[4].len, 3.0f);
    for (int k = 1; k <= 4; ++k) {
        const SSimRopePoint& p = rope->points[k];
        EXPECT_NEAR((p.len - rope->points[k - 1].len) / p.dist, 1 / (1 + stretch), 1e-5f) << "segment " << k;
    }
}

TEST_F(SimRopeTest, ALongRopeTakesUpEveryOverrunFromItsSlack) {
    std::vector<CSimFrame*> frames;
    for (int k = 0; k < 5; ++k) {
        frames.push_back(FrameAt({float(k), 0, 0}));
        rope->AddPoint(frames.back(), {0, 0, 0}, 1);
    }
    rope->length = 20;
    EnterScene();
    // The middle points spread: their segments need more rope than they hold.
    MoveFrame(frames[1], {1, 2, 0});
    MoveFrame(frames[3], {3, -2.5f, 1});
    Step();
    const auto& p = rope->points;
    float segmentSlack = 0;
    for (int k = 1; k < 5; ++k) {
        const float slack = (p[k].len - p[k - 1].len) - p[k].dist;
        EXPECT_GE(slack, -kRopeTolerance) << "segment " << k;
        segmentSlack += slack;
    }
    EXPECT_GE(p[0].len, 0.0f);
    EXPECT_LE(p[4].len, rope->length);
    EXPECT_NEAR(p[0].len + segmentSlack + (rope->length - p[4].len), rope->length - p[4].distSum, kRopeTolerance);
}

TEST_F(SimRopeTest, SpansWithoutRopeNeitherStretchNorDivide) {
    // A free start before a fixed point of length 0, then two fixed points with no rope between.
    rope->AddPoint(FrameAt({0, 0, 0}), {0, 0, 0}, 1);
    rope->AddFixedPoint(FrameAt({1, 0, 0}), {0, 0, 0}, 1, 0);
    rope->AddFixedPoint(FrameAt({2, 0, 0}), {0, 0, 0}, 1, 0);
    EnterScene();
    for (int step = 0; step < 3; ++step)
        Step();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rope->points[k].len, 0.0f) << "point " << k;
}

TEST_F(SimRopeTest, SegmentCountsAreKeptIn1To64AndCoincidentPointsStillCount) {
    CSimFrame* frame = FrameAt({1, 2, 3});
    const int32_t given[] = {0, -3, 1000, 17};
    const int32_t kept[] = {1, 1, 64, 17};
    for (int32_t count : given)
        rope->AddPoint(frame, {0, 0, 0}, count);
    EnterScene();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(rope->points[k].segments, kept[k]) << "given " << given[k];
    EXPECT_EQ(rope->points[0].dist, 0.0f);
    EXPECT_EQ(rope->points[1].dist, 0.001f);
    EXPECT_FLOAT_EQ(rope->points[3].distSum, 0.003f);
}

TEST_F(SimRopeTest, PointsAddedInASceneTakeTheirLengthsAtOnce) {
    EnterScene();
    rope->AddPoint(FrameAt({0, 0, 0}), {0, 0, 0}, 1);
    rope->AddPoint(FrameAt({3, 4, 0}), {0, 0, 0}, 1);
    EXPECT_EQ(rope->points[1].len, 5.0f);
    // Inserted between two points, a point shares their rope in proportion to its distances.
    rope->InsertPoint(1, FrameAt({3, 0, 0}), {0, 0, 0}, 1);
    EXPECT_FLOAT_EQ(rope->points[1].len, 5.0f * 3 / 7);
    EXPECT_EQ(rope->points[1].lenPrev, rope->points[1].len);
    // At the front it starts the rope; at the end it is AddPoint.
    rope->InsertPoint(0, FrameAt({-1, 0, 0}), {0, 0, 0}, 1);
    EXPECT_EQ(rope->points[0].len, 0.0f);
    rope->InsertPoint(4, FrameAt({3, 5, 0}), {0, 0, 0}, 1);
    EXPECT_FLOAT_EQ(rope->points[4].len, rope->points[3].len + 1);
    // A fixed point solves its span at once: the free point before it moves onto the straight line.
    rope->AddFixedPoint(FrameAt({3, 7, 0}), {0, 0, 0}, 1, -1);
    EXPECT_FLOAT_EQ(rope->points[5].len, rope->points[4].len + 2);
    rope->RemovePoint(0);
    EXPECT_EQ(rope->points[0].dist, 0.0f) << "the new first point starts the chain";
    EXPECT_EQ(rope->PointCount(), 5);
}

TEST_F(SimRopeTest, TheCrossSectionFollowsTheFaceCountAndAnEqualCountRebuildsNothing) {
    rope->visual->rebuildBuffers = false;
    rope->SetFaceCount(5);
    EXPECT_FALSE(rope->visual->rebuildBuffers);
    rope->SetFaceCount(4);
    EXPECT_TRUE(rope->visual->rebuildBuffers);
    ASSERT_EQ(rope->crossSection.count, 5);
    EXPECT_FLOAT_EQ(rope->crossSection[1].y, 1.0f);
    EXPECT_FLOAT_EQ(rope->crossSection[4].x, 1.0f);
    EXPECT_EQ(rope->crossSection[4].w, 1.0f);
    rope->SetFaceCount(0);
    EXPECT_EQ(rope->crossSection.count, 0);
}

} // namespace
