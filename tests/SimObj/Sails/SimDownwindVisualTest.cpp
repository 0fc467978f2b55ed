// The downwind cloth visuals: the template stood upright on its luff, the camber values, the vertex
// limit, and the spinnaker's mirror and winding.
#include "SimObj/Sails/SimGennakerVisual.h"
#include "SimObj/Sails/SimSpinnakerVisual.h"

#include "SailClothFixture.h"
#include "SimObj/Sails/DownwindFixture.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

namespace {

using namespace downwindtest;

class SimDownwindVisualTest : public StartedLibrary {};

// A cloth grid whose top edge falls 1 m towards the leech, so that the luff's top is the head,
// with the luff leaning by `lean` (radians, forward positive) and the tack at (tackX, 0, 0).
SailClothGrid LeaningCloth(float lean, float tackX, int columns = 6, int rows = 8) {
    SailClothGrid grid(columns, rows, 4, 9, 0.6f);
    const float c = std::cos(lean), s = std::sin(lean);
    for (SMeshVertex& v : grid.vertices) {
        SFloat3 p = v.position;
        p.z -= 1.0f * v.u * v.v;
        v.position = {p.x * c + p.z * s + tackX, p.y, -p.x * s + p.z * c};
    }
    return grid;
}

// The second telltale hangs on the leech, or with a side where it is given.
int32_t Configure(CSimSailVisual* visual, const std::vector<SSailMeshLevel>& levels,
                  const SFloat3& second = {2.0f, 0, 5}) {
    CItemArray<SSailLabel> labels;
    CItemArray<SFloat3> telltales;
    telltales.Add({-1.5f, 0.2f, 4});
    telltales.Add(second);
    const float rect[4] = {0, 0, 1, 1};
    CSimMeshMaterial* material = nullptr;
    int32_t error = -1;
    visual->ConfigureLevels(levels.data(), int32_t(levels.size()), material, false, labels, telltales, {0.3f, 0.05f},
                            {0.4f, 0.06f}, rect, &error);
    return error;
}

TEST_F(SimDownwindVisualTest, LeaningTemplatesStandUprightWithTheTackAtTheOrigin) {
    std::mt19937 random(61);
    std::uniform_real_distribution<float> u(0, 1);
    for (int n = 0; n < 20; ++n) {
        DownwindBoat b;
        const float lean = u(random) * 0.6f - 0.3f, tackX = u(random) * 0.8f;
        const SailClothGrid grid = LeaningCloth(lean, tackX);
        auto* visual = static_cast<CSimGennakerVisual*>(b.gennaker->visual);
        ASSERT_EQ(Configure(visual, {grid.Level()}), 0);
        // The luff comes out on +z, 9 m long.
        EXPECT_NEAR(visual->uprightAngle, -lean, 1e-5f) << n;
        EXPECT_NEAR(b.gennaker->head.x, 0, 1e-5f) << n;
        EXPECT_NEAR(b.gennaker->head.z, 9, 1e-4f) << n;
        EXPECT_NEAR(b.gennaker->height, 9, 1e-4f) << n;
        EXPECT_NEAR(visual->cloth.templatePositions[0].x, 0, 1e-5f) << "the tack";
        EXPECT_NEAR(visual->cloth.templatePositions[0].z, 0, 1e-5f) << "the tack";
        // Distances on the cloth do not change: the clew stays 4 m from the tack.
        EXPECT_NEAR(std::hypot(b.gennaker->clew.x, b.gennaker->clew.z), 4, 1e-4f) << n;
        // Every cloth vertex's chord position stays in [0, 1], the luff's at 0.
        for (int32_t i = 0; i < visual->vertices.count; ++i) {
            const SGennakerClothVertex& v = visual->vertices[i];
            ASSERT_GE(v.Shape.ChordPos, 0.0f);
            ASSERT_LE(v.Shape.ChordPos, 1.0f);
            if (v.Item < 0 && std::fabs(v.Pos.x) < 1e-4f) {
                EXPECT_NEAR(v.Shape.ChordPos, 0, 1e-4f) << i;
            }
        }
    }
}

TEST_F(SimDownwindVisualTest, TheCamberParabolasMeetAtTheDeepestPointAndEndOnTheBorder) {
    DownwindBoat b;
    const SailClothGrid grid = LeaningCloth(0, 0, 8, 6);
    auto* visual = static_cast<CSimGennakerVisual*>(b.gennaker->visual);
    ASSERT_EQ(Configure(visual, {grid.Level()}), 0);
    for (int32_t i = 0; i < visual->vertices.count; ++i) {
        const SGennakerClothVertex& v = visual->vertices[i];
        if (v.Item >= 0)
            continue;
        SFloat3 aft, fore;
        visual->OutlineAtHeight(v.Pos.z, aft, fore);
        auto at = [](const float p[3], float x) { return (p[0] * x + p[1]) * x + p[2]; };
        const float deep = at(v.Shape.ForeParabola, v.Shape.DeepX);
        EXPECT_NEAR(at(v.Shape.AftParabola, v.Shape.DeepX), deep, 1e-4f) << i;
        if (fore.x - v.Shape.DeepX >= 0.001f) {
            EXPECT_NEAR(at(v.Shape.ForeParabola, fore.x), fore.y, 1e-3f) << i;
        }
        if (v.Shape.DeepX - aft.x >= 0.001f)
            EXPECT_NEAR(at(v.Shape.AftParabola, aft.x), aft.y, 1e-3f) << i;
        else
            EXPECT_EQ(v.Shape.AftParabola[0], 0.0f) << "no span: flat at the depth";
        EXPECT_GE(v.Shape.BandLow, 0);
        EXPECT_LE(v.Shape.BandHigh, 4);
        EXPECT_NEAR(v.Shape.WeightLow + v.Shape.WeightHigh, 1, 1e-6f);
    }
    // The gennaker now knows its foot and bands.
    EXPECT_NEAR(b.gennaker->footWidth, 4, 1e-3f);
    EXPECT_GT(b.gennaker->designArea, 20);
    EXPECT_EQ(b.gennaker->cloth, visual);
}

TEST_F(SimDownwindVisualTest, PointsBelowOrAboveTheClothTakeTheNearestDepthBand) {
    DownwindBoat b;
    const SailClothGrid grid = LeaningCloth(0, 0, 8, 6);
    auto* visual = static_cast<CSimGennakerVisual*>(b.gennaker->visual);
    ASSERT_EQ(Configure(visual, {grid.Level()}), 0);
    const SFloat2* table = visual->cloth.depthTable;
    EXPECT_EQ(visual->ShapeAt({-1, 0, -3}).DeepX, table[0].x);
    EXPECT_EQ(visual->ShapeAt({-1, 0, 40}).DeepX, table[kSailDepthBands - 1].x);
    const SDownwindShape above = visual->ShapeAt({-1, 0, 40});
    EXPECT_EQ(above.Band, 4);
    EXPECT_EQ(above.BandLow, 4);
    EXPECT_EQ(above.BandHigh, 4);
    EXPECT_TRUE(std::isfinite(above.ChordPos));
    const SDownwindShape below = visual->ShapeAt({-1, 0, -3});
    EXPECT_EQ(below.Band, 0);
    EXPECT_EQ(below.BandHigh, 0);
    // A point that is not a number (a raw NaN in a fuzzed mesh broke this) gives finite values.
    const SDownwindShape nan = visual->ShapeAt({std::nanf(""), 0, std::nanf("")});
    for (float f : {nan.ForeX, nan.AftX, nan.DeepX, nan.ForeParabola[2], nan.AftParabola[2], nan.ClewWeight,
                    nan.ChordPos, nan.WeightLow, nan.WeightHigh})
        EXPECT_TRUE(std::isfinite(f));
}

TEST_F(SimDownwindVisualTest, TooManyVerticesFailBeforeAnyBufferIsMade) {
    DownwindBoat b;
    const SailClothGrid big(255, 256, 4, 9, 0.5f); // 66,048 vertices
    auto* visual = static_cast<CSimSpinnakerVisual*>(b.spinnaker->visual);
    EXPECT_EQ(Configure(visual, {big.Level()}), 0x140005);
    EXPECT_EQ(visual->vertexBuffer, nullptr);
    EXPECT_EQ(visual->vertices.count, 0);
    b.spinnaker->SetHoist(1); // nothing to shape, nothing to break
}

// Each streamed vertex carries its CPU vertex's values in the effects' layout; a telltale on or fore
// of the luff goes without its offsets, so it collapses onto its point.
template <typename Visual>
void DownwindExpectStreamed(const Visual& visual) {
    ASSERT_EQ(visual.gpu.count, visual.vertices.count);
    int32_t foreTelltaleVertices = 0;
    for (int32_t i = 0; i < visual.gpu.count; ++i) {
        const auto& v = visual.vertices[i];
        const SDownwindGpuVertex& g = visual.gpu[i];
        const SDownwindShape& s = v.Shape;
        const bool fore = v.Pos.x >= 0;
        foreTelltaleVertices += fore && v.Item >= 0 && (v.Offset.x != 0 || v.Offset.y != 0);
        const float expected[] = {v.Pos.x, v.Pos.y, v.Pos.z, fore ? 0 : v.Offset.x, fore ? 0 : v.Offset.y,
                                  fore ? 0 : v.Offset.z, v.Normal.x, v.Normal.y, v.Normal.z, v.TexCoord.x,
                                  v.TexCoord.y, v.TexLabel.x, v.TexLabel.y, s.ForeX, s.AftX, s.DeepX,
                                  s.ForeParabola[0], s.ForeParabola[1], s.ForeParabola[2], s.AftParabola[0],
                                  s.AftParabola[1], s.AftParabola[2], s.ClewWeight, s.ChordPos, v.Item};
        const float* got = &g.Pos.x;
        for (size_t k = 0; k < std::size(expected); ++k)
            ASSERT_EQ(got[k], expected[k]) << i << " value " << k;
        ASSERT_EQ(g.BandLow, s.BandLow) << i;
        ASSERT_EQ(g.BandHigh, s.BandHigh) << i;
        ASSERT_EQ(g.WeightLow, s.WeightLow) << i;
        ASSERT_EQ(g.WeightHigh, s.WeightHigh) << i;
    }
    EXPECT_GT(foreTelltaleVertices, 0) << "the telltale at x = 2 streams without offsets";
}

TEST_F(SimDownwindVisualTest, EveryVertexStreamsInTheEffectsLayout) {
    DownwindBoat b;
    b.spinnaker->SetMastPos({0, 0, 10});
    const SailClothGrid grid = LeaningCloth(0, 0);
    const SFloat3 fore = {2.0f, 0.1f, 5}; // fore of the luff, off the cloth
    ASSERT_EQ(Configure(static_cast<CSimSailVisual*>(b.spinnaker->visual), {grid.Level()}, fore), 0);
    ASSERT_EQ(Configure(static_cast<CSimSailVisual*>(b.gennaker->visual), {grid.Level()}, fore), 0);
    b.spinnaker->SetHoist(0.6f);
    b.gennaker->SetHoist(0.6f);
    DownwindExpectStreamed(*static_cast<CSimSpinnakerVisual*>(b.spinnaker->visual));
    DownwindExpectStreamed(*static_cast<CSimGennakerVisual*>(b.gennaker->visual));
}

TEST_F(SimDownwindVisualTest, TheSpinnakersTwoGybesRestoreEveryVertexAndItsOutline) {
    DownwindBoat b;
    b.spinnaker->SetMastPos({0, 0, 10});
    const SailClothGrid grid = LeaningCloth(0.1f, 0.3f);
    auto* visual = static_cast<CSimSpinnakerVisual*>(b.spinnaker->visual);
    ASSERT_EQ(Configure(visual, {grid.Level()}), 0);
    b.spinnaker->SetHoist(0.7f);
    EXPECT_NEAR(b.spinnaker->ry, -0.1f, 1e-5f);
    CItemArray<SSpinnakerClothVertex> before;
    before.Assign(visual->vertices);
    CItemArray<SFloat3> outline;
    outline.Assign(visual->cloth.outline);
    b.pole->Gybe(0.2f, 0.5f);
    for (int32_t i = 0; i < visual->vertices.count; ++i) {
        EXPECT_EQ(visual->vertices[i].Pos.x, -before[i].Pos.x);
        EXPECT_EQ(visual->vertices[i].TexCoord.x, before[i].TexCoordMirrored.x);
    }
    b.pole->Gybe(-0.2f, 0);
    ASSERT_EQ(visual->vertices.count, before.count);
    EXPECT_EQ(std::memcmp(visual->vertices.data, before.data, size_t(before.count) * sizeof(SSpinnakerClothVertex)), 0);
    ASSERT_EQ(visual->cloth.outline.count, outline.count);
    EXPECT_EQ(std::memcmp(visual->cloth.outline.data, outline.data, size_t(outline.count) * sizeof(SFloat3)), 0);
    EXPECT_EQ(b.spinnaker->direction, 1.0f);
}

TEST_F(SimDownwindVisualTest, TheMirroredTextureTurnsAboutTheHeadsU) {
    DownwindBoat b;
    const SailClothGrid grid = LeaningCloth(0, 0, 4, 4);
    auto* visual = static_cast<CSimSpinnakerVisual*>(b.spinnaker->visual);
    ASSERT_EQ(Configure(visual, {grid.Level()}), 0);
    // The grid's head is its luff top at u 0: every u mirrors to -u.
    for (int32_t i = 0; i < visual->vertices.count; ++i) {
        const SSpinnakerClothVertex& v = visual->vertices[i];
        if (v.Item < 0) {
            EXPECT_FLOAT_EQ(v.TexCoordMirrored.x, -v.TexCoord.x) << i;
        }
    }
    // Clew at the foot: band 0 and 1 share it half and half.
    EXPECT_EQ(b.spinnaker->clewBandLow, 0);
    EXPECT_EQ(b.spinnaker->clewBandHigh, 0);
    EXPECT_NEAR(b.spinnaker->clewWeightHigh, 0.5f, 1e-5f);
}

} // namespace
