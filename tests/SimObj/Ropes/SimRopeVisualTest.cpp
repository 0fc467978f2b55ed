// The rope's tube: its size by the ring formula, its sag, its rings square to the rope without a
// twist or a NaN, its texture coordinate and its index width.
#include "SimObj/Ropes/RopeFixture.h"

#include "foundation/maths/Vectors.h"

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
