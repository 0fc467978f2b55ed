// The rope's tube: its size by the ring formula, its sag, its rings square to the rope without a
// twist or a NaN, its texture coordinate and its index width.
#include "SimObj/Ropes/RopeFixture.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ropetest::RopeFixture;

class SimRopeVisualTest : public RopeFixture {
protected:
    std::vector<SRopeTubeVertex> Fill() {
        std::vector<SRopeTubeVertex> out(size_t(RopeTubeCounts(*rope).vertices));
        rope->visual->FillVertices(out.data());
        return out;
    }
    // The centre of ring r: the mean of its vertices but the repeated last one.
    SFloat3 RingCentre(const std::vector<SRopeTubeVertex>& v, int ring) {
        const int f = rope->faceCount;
        SFloat3 c = {0, 0, 0};
        for (int j = 0; j < f; ++j) {
            const SFloat3& p = v[size_t(ring * (f + 1) + j)].position;
            c = {c.x + p.x / float(f), c.y + p.y / float(f), c.z + p.z / float(f)};
        }
        return c;
    }
    void AddPoints(const std::vector<SFloat3>& places, int32_t segments) {
        for (const SFloat3& p : places)
            rope->AddPoint(FrameAt(p), {0, 0, 0}, segments);
    }
};

TEST_F(SimRopeVisualTest, CountsFollowTheRingFormulaAndNothingIsDrawnBelowTwoPointsOrOneFace) {
    rope->AddPoint(FrameAt({0, 0, 0}), {0, 0, 0}, 1);
    EXPECT_EQ(RopeTubeCounts(*rope).vertices, 0);
    rope->AddPoint(FrameAt({1, 0, 0}), {0, 0, 0}, 3);
    rope->AddPoint(FrameAt({2, 0, 0}), {0, 0, 0}, 5);
    // F = 5: (3 + 1 + 5 + 1) rings of 6; 6F (3 + 5 + 3 - 2) indices.
    EXPECT_EQ(RopeTubeCounts(*rope).vertices, 60);
    EXPECT_EQ(RopeTubeCounts(*rope).indices, 270);
    rope->SetFaceCount(0);
    EXPECT_EQ(RopeTubeCounts(*rope).vertices, 0);
    EXPECT_EQ(RopeTubeCounts(*rope).indices, 0);
    rope->SetFaceCount(-2);
    EXPECT_EQ(RopeTubeCounts(*rope).vertices, 0);
}

TEST_F(SimRopeVisualTest, IndicesJoinNeighbouringRingsAndWidenPast65536Vertices) {
    rope->AddPoint(FrameAt({0, 0, 0}), {0, 0, 0}, 1);
    rope->AddPoint(FrameAt({1, 0, 0}), {0, 0, 0}, 1);
    rope->SetFaceCount(2);
    const SRopeTubeCounts counts = RopeTubeCounts(*rope);
    ASSERT_EQ(counts.indices, 12);
    uint16_t narrow[12];
    RopeTubeFillIndices(*rope, counts, narrow, false);
    const uint16_t expected[12] = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(narrow[i], expected[i]) << "index " << i;
    EXPECT_FALSE(RopeTubeWideIndices({65536, 0}));
    EXPECT_TRUE(RopeTubeWideIndices({65537, 0}));
    // 1,100 spans of 64 pieces and 1 face: 143,000 vertices, the last index the last vertex.
    rope->SetFaceCount(1);
    for (int k = 0; k < 1100; ++k)
        rope->AddPoint(rope->points[1].frame, {0, 0, float(k)}, 64);
    const SRopeTubeCounts large = RopeTubeCounts(*rope);
    ASSERT_TRUE(RopeTubeWideIndices(large));
    std::vector<uint32_t> wide(size_t(large.indices));
    RopeTubeFillIndices(*rope, large, wide.data(), true);
    EXPECT_EQ(wide.back(), uint32_t(large.vertices - 1));
}

TEST_F(SimRopeVisualTest, ASlackSpanSagsBySigmaAtMidSpanAndATautOneRunsStraight) {
    AddPoints({{0, 0, 0}, {4, 0, 0}}, 4);
    EnterScene();
    rope->physicsDriven = true;
    const float sigma = 0.3f;
    rope->points[1].len = rope->points[1].dist + sigma;
    std::vector<SRopeTubeVertex> v = Fill();
    // Rings 0..4 along the span: the middle one hangs sigma below the chord's midpoint.
    const SFloat3 middle = RingCentre(v, 2);
    EXPECT_NEAR(middle.x, 2, 1e-5);
    EXPECT_NEAR(middle.z, -sigma, 1e-5);
    EXPECT_NEAR(RingCentre(v, 1).z, -sigma * std::sin(float(M_PI) / 4), 1e-5);
    // The texture runs the span's rope length, whatever the sag.
    EXPECT_NEAR(v.back().v * 2 * float(M_PI) * rope->radius, rope->points[1].len, 1e-4);
    rope->points[1].len = rope->points[1].dist + 0.001f;
    v = Fill();
    EXPECT_NEAR(RingCentre(v, 2).z, 0, 1e-6) << "no more than 1 mm of slack draws straight";
}

TEST_F(SimRopeVisualTest, RingsStandSquareToTheRopeWithoutTwistOrNaNThroughAUTurn) {
    AddPoints({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 0.0001f}, {3, 2, 0}}, 2);
    EnterScene();
    const std::vector<SRopeTubeVertex> v = Fill();
    const int f = rope->faceCount;
    for (const SRopeTubeVertex& vertex : v) {
        for (float value : {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x, vertex.v})
            ASSERT_TRUE(std::isfinite(value));
        EXPECT_NEAR(VecLength_f3(vertex.normal), 1, 1e-5);
    }
    // Straight along x the first span keeps the start's normal: the ring's u = 1 vertex lies along
    // (m x t) = (0, 0, 1) x (1, 0, 0) = +y, its quarter-turn neighbour along m = +z.
    const SRopeTubeVertex& first = v[0];
    EXPECT_NEAR(first.normal.y, 1, 1e-5);
    EXPECT_EQ(first.u, 1.0f);
    for (int ring = 0; ring < 3; ++ring)
        for (int j = 0; j <= f; ++j)
            EXPECT_NEAR(v[size_t(ring * (f + 1) + j)].normal.x, 0, 1e-5) << "ring " << ring;
}

// Two slack spans of 8 pieces: their rings stand square to the rope's sagging line with unit
// normals, and from ring to ring (the joint too) a normal turns no further than the rope does. The
// spans run across the down direction, obliquely, and along it, where the sag has no plane.
TEST_F(SimRopeVisualTest, SaggingRingsStandSquareAndTurnNoFurtherThanTheRope) {
    const std::vector<std::vector<SFloat3>> cases = {{{0, 0, 0}, {4, 0, 0}, {4, 3, -2}},
                                                     {{0, 0, 0}, {3, 1, -2}, {5, -1, -1}},
                                                     {{0, 0, 0}, {0, 0, -4}, {0, 3, -4}}};
    EnterScene();
    for (const std::vector<SFloat3>& places : cases) {
        rope = new CSimRope(&manager); // the case before stays in the tree
        root->AddChild(rope);
        AddPoints(places, 8);
        rope->physicsDriven = true;
        rope->points[1].len = rope->points[1].dist + 0.3f;
        rope->points[2].len = rope->points[1].len + rope->points[2].dist + 0.4f;
        const std::vector<SRopeTubeVertex> v = Fill();
        const int f = rope->faceCount, rings = 18;
        ASSERT_EQ(v.size(), size_t(rings * (f + 1)));
        const auto direction = [](const SFloat3& from, const SFloat3& to) {
            return VecNormalize_f3({to.x - from.x, to.y - from.y, to.z - from.z});
        };
        const auto dot = [](const SFloat3& a, const SFloat3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        // Each ring's tangent: across its neighbours inside a span, along the last or first piece
        // at a span's end or start.
        std::vector<SFloat3> tangents;
        for (int r = 0; r < rings; ++r) {
            const int inSpan = r % 9, before = inSpan == 0 ? r : r - 1, after = inSpan == 8 ? r : r + 1;
            tangents.push_back(direction(RingCentre(v, before), RingCentre(v, after)));
        }
        for (int r = 0; r < rings; ++r)
            for (int j = 0; j <= f; ++j) {
                const SFloat3& n = v[size_t(r * (f + 1) + j)].normal;
                ASSERT_NEAR(VecLength_f3(n), 1, 1e-5) << "ring " << r;
                EXPECT_NEAR(dot(n, tangents[size_t(r)]), 0, 0.02) << "ring " << r;
            }
        for (int r = 0; r + 1 < rings; ++r) {
            const float ropeTurn = std::acos(std::min(dot(tangents[size_t(r)], tangents[size_t(r + 1)]), 1.0f));
            const float normalTurn = std::acos(
                std::min(dot(v[size_t(r * (f + 1))].normal, v[size_t((r + 1) * (f + 1))].normal), 1.0f));
            EXPECT_LE(normalTurn, ropeTurn + 0.02f) << "rings " << r << " and " << r + 1;
        }
    }
}

TEST_F(SimRopeVisualTest, TextureRepeatScalesVAndZeroGivesZero) {
    AddPoints({{0, 0, 0}, {2, 0, 0}}, 1);
    EnterScene();
    rope->visual->textureRepeat = 2;
    const float circumference = 2 * float(M_PI) * rope->radius;
    EXPECT_NEAR(Fill().back().v, 2 * 2 / circumference, 1e-2);
    rope->visual->textureRepeat = 0;
    EXPECT_EQ(Fill().back().v, 0.0f);
}

TEST_F(SimRopeVisualTest, BoundsBoxThePointsAndAOnePointRopeHasNone) {
    SFloat3 centre;
    float radius = 1, extent = 1;
    rope->AddPoint(FrameAt({1, 1, 1}), {0, 0, 0}, 1);
    EnterScene();
    rope->visual->CalcBounds(centre, radius, extent);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(extent, 0.0f);
    rope->AddPoint(FrameAt({3, 5, 1}), {0, 0, 0}, 1);
    rope->visual->CalcBounds(centre, radius, extent);
    EXPECT_FLOAT_EQ(centre.y, 3);
    EXPECT_FLOAT_EQ(radius, std::sqrt(5.0f));
    EXPECT_FLOAT_EQ(extent, 2 * rope->radius);
}

} // namespace
