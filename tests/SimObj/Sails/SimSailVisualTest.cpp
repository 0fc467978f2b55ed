// The sail cloth visual: building the cloth from levels in memory, its faults, labels, telltales,
// levels of detail, the shape values and the outline search.
#include "SimObj/Sails/SimSailVisual.h"

#include "SailClothFixture.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/SimBoat.h"

#include "Sim/Mesh/MeshFile.h"
#include "Sim/support/SimDoubles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Most tests describe a cloth as SailClothGrid levels, add labels and telltales first, and call
// Build, which passes everything to ConfigureLevels. That measures the sail, cuts its bands and
// lays the cloth, label and telltale vertices of the levels into one array, which the tests walk
// by the counts kept in each level. Sail and visual are linked both ways, so results are read from
// both: height, foot and bands on the sail, buffers on the visual. The last test takes the same
// route from a mesh file through Configure. Reshapes are counted, not run.
class SailVisualTestSail : public CSimSail {
public:
    using CSimSail::CSimSail;
    void UpdateSegments() override { ++reshapes; }
    int reshapes = 0;
};

// Pos holds the place along the chord in x and the height up the sail in y, unlike the telltales,
// whose height is in z.
SSailLabel SailVisualLabel(float x, float z, int32_t type, float side = 1) {
    SSailLabel l{};
    l.Pos = {x, z};
    l.Height = 0.4f;
    l.Side = side;
    l.Type = type;
    l.Align = kSailLabelAlignCentre;
    l.Color = {float(type), 0, 0, 1};
    return l;
}

class SimSailVisualTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        boat = new CSimBoat(&manager, StrW(u"First"), StrW(u"Second"), nullptr, RECT{});
        sail = new SailVisualTestSail(&manager, GUID{});
        ASSERT_TRUE(sail->CreateSegments());
        visual = new CSimSailVisual(&manager, sail, boat);
        sail->AddVisual(visual);
        sail->visual = visual;
    }
    // The sail goes before the boat, since its visual was built with a pointer to the boat.
    void TearDown() override {
        delete sail;
        delete boat;
        labels.Clear();
        telltales.Clear();
        StartedLibrary::TearDown();
    }
    int32_t Build(const std::vector<SSailMeshLevel>& levels) {
        int32_t error = -1;
        CSimMeshMaterial* material = nullptr;
        visual->ConfigureLevels(levels.data(), int32_t(levels.size()), material, false, labels, telltales, {0.3f, 0.05f},
                                {0.4f, 0.06f}, rect, &error);
        return error;
    }
    FakeManager manager;
    CSimBoat* boat = nullptr;
    SailVisualTestSail* sail = nullptr;
    CSimSailVisual* visual = nullptr;
    CItemArray<SSailLabel> labels;
    CItemArray<SFloat3> telltales;
    float rect[4] = {0.1f, 0.2f, 0.3f, 0.4f};
};

} // namespace

TEST_F(SimSailVisualTest, BuildMeasuresTheSailAndCutsItsBands) {
    SailClothGrid grid(8, 10, 2, 5, 0.2f);
    ASSERT_EQ(Build({grid.Level()}), 0);
    EXPECT_FLOAT_EQ(sail->height, 5);
    EXPECT_FLOAT_EQ(sail->footLength, 2);
    EXPECT_FLOAT_EQ(sail->clew.x, -2);
    EXPECT_FLOAT_EQ(sail->head.z, 5);
    EXPECT_FLOAT_EQ(sail->leechAngle, std::atan2(sail->head.x + sail->clew.x, sail->head.z - sail->clew.z));
    // The outline is closed and the bands cover the cloth's area: 2 wide at the foot, 1 at the head.
    ASSERT_GT(visual->cloth.outline.count, 4);
    EXPECT_EQ(visual->cloth.outline[0].x, visual->cloth.outline[visual->cloth.outline.count - 1].x);
    // A trapezium: (2 + 1) / 2 * 5 = 7.5.
    EXPECT_NEAR(sail->designArea, 7.5f, 1e-3);
    // The bands asked the visual for the template's depth: the middle of the chord is 0.2 deep at the foot.
    EXPECT_NEAR(visual->GetDepthAtHeight(visual->cloth.templatePositions, 0), 0.2f, 1e-6);
    EXPECT_GT(sail->segments[0]->depth, 0.1f);
    EXPECT_EQ(sail->reshapes, 0) << "a sail not started is not reshaped";
}

TEST_F(SimSailVisualTest, FaultsKeepTheClothBuiltBefore) {
    SailClothGrid good(4, 5, 2, 5, 0.2f);
    ASSERT_EQ(Build({good.Level()}), 0);
    const int32_t vertices = visual->cloth.vertices.count;

    // Two cloths side by side: the border is two loops.
    SailClothGrid twoPieces(2, 2, 1, 1, 0);
    const uint32_t shift = uint32_t(twoPieces.vertices.size());
    for (size_t i = 0, n = twoPieces.vertices.size(); i < n; ++i) {
        // The vertex is copied out before push_back, which may move the storage, and n is taken up
        // front because the vector grows inside the loop. The second piece starts at x -3, clear
        // of the first, which ends at -1.
        SMeshVertex v = twoPieces.vertices[i];
        v.position.x -= 3;
        twoPieces.vertices.push_back(v);
    }
    for (size_t i = 0, n = twoPieces.indices.size(); i < n; ++i)
        twoPieces.indices.push_back(twoPieces.indices[i] + shift);
    // Flat in height (a foot only), and flat in chord (a luff only).
    SailClothGrid noHeight(3, 3, 2, 0.0005f, 0), noFoot(3, 3, 0.0005f, 5, 0);
    // Only back faces: nothing to outline.
    SailClothGrid backOnly(2, 2, 2, 5, 0);
    for (SMeshVertex& v : backOnly.vertices)
        v.normal.y = -1;
    // Each fault has to leave both sides untouched: the 30 vertices of the good cloth and the
    // measures the sail took from it.
    for (const SailClothGrid* bad : {&twoPieces, &noHeight, &noFoot, &backOnly}) {
        EXPECT_EQ(Build({bad->Level()}), kErrorSailClothShape);
        EXPECT_EQ(visual->cloth.vertices.count, vertices);
        EXPECT_FLOAT_EQ(sail->height, 5);
        EXPECT_FLOAT_EQ(sail->footLength, 2);
    }
}

TEST_F(SimSailVisualTest, VertexLimitCountsEveryLevel) {
    // 6 x 6 grid: 49 vertices; the rest of each level is padding the triangles do not use.
    SailClothGrid level0(6, 6, 2, 5, 0.1f), level1(6, 6, 2, 5, 0.1f);
    // Both levels together come to exactly the maximum. The padding counts although no triangle
    // uses it, so the one vertex added below goes over.
    level1.vertices.resize(size_t(kSailClothVerticesMax) - level0.vertices.size(), level1.vertices[0]);
    ASSERT_EQ(Build({level0.Level(), level1.Level()}), 0);
    EXPECT_EQ(visual->cloth.vertices.count, kSailClothVerticesMax);
    EXPECT_EQ(visual->cloth.levels[1].VertexStart, 49);

    level1.vertices.push_back(level1.vertices[0]);
    // Unlike the shape faults, this one throws the old cloth away.
    EXPECT_EQ(Build({level0.Level(), level1.Level()}), kErrorSailClothTooManyVertices);
    EXPECT_EQ(visual->cloth.vertices.count, 0) << "nothing to draw until a cloth fits";
    EXPECT_FALSE(visual->HasCloth());
}

TEST_F(SimSailVisualTest, LabelsAndTelltalesAreKeptInReverseUpToTheEffectsRoom) {
    // The boat has both texts but no picture: flag labels are dropped.
    for (int i = 0; i < 9; ++i)
        labels.Add(SailVisualLabel(-1, 0.5f * float(i + 1), i == 4 ? kSailLabelFlag : i % 2));
    for (int i = 0; i < 25; ++i)
        telltales.Add({-0.3f, 0.1f, 0.1f + 0.15f * float(i)});
    SailClothGrid grid(8, 10, 2, 5, 0.2f);
    ASSERT_EQ(Build({grid.Level()}), 0);
    const SSailCloth& c = visual->cloth;
    ASSERT_EQ(c.labels.count, kSailClothLabelsMax);
    // Label 4 is the flag and takes no place when it is dropped: the room for six goes to 8, 7, 6,
    // 5, 3 and 2, and labels 1 and 0 fall out.
    const int expectedLabels[kSailClothLabelsMax] = {8, 7, 6, 5, 3, 2};
    for (int j = 0; j < kSailClothLabelsMax; ++j)
        EXPECT_FLOAT_EQ(c.labels[j].Pos.y, 0.5f * float(expectedLabels[j] + 1)) << j;
    ASSERT_EQ(c.telltales.count, kSailClothTelltalesMax);
    for (int j = 0; j < kSailClothTelltalesMax; ++j)
        EXPECT_FLOAT_EQ(c.telltales[j].Pos.z, 0.1f + 0.15f * float(24 - j)) << j;
    // Each label vertex names its label in the reversed order and maps into that picture's rectangle.
    const SSailClothLevel& l = c.levels[0];
    for (int32_t i = l.ClothVertexCount; i < l.ClothVertexCount + l.LabelVertexCount; ++i) {
        const SSailClothVertex& v = c.vertices[i];
        const SSailLabel& label = c.labels[int32_t(v.Item)];
        EXPECT_NEAR(v.Pos.z, label.Pos.y, label.Height / 2 + 1e-4f);
        // x and z are the rectangle's two upright edges, taken in either order, hence min and max.
        const SFloat4 r = boat->GetLabelRect(label.Type);
        EXPECT_GE(v.TexLabel.x, std::min(r.x, r.z) - 1e-4f);
        EXPECT_LE(v.TexLabel.x, std::max(r.x, r.z) + 1e-4f);
    }
}

TEST_F(SimSailVisualTest, TelltalesSitOnTheClothOrTheLeech) {
    // The sign of y chooses the side of the cloth; x and y both 0 ask for the leech at height z.
    telltales.Add({-0.5f, 0.3f, 1.0f});   // on the cloth, side +
    telltales.Add({-0.5f, -0.3f, 2.0f});  // on the cloth, side -
    telltales.Add({0, 0, 2.5f});          // the leech at 2.5 m
    telltales.Add({-9, 0.3f, 1.0f});      // off the cloth
    telltales.Add({0, 0, 7});             // a leech telltale above the cloth
    SailClothGrid grid(8, 10, 2, 5, 0.2f);
    ASSERT_EQ(Build({grid.Level()}), 0);
    const CItemArray<SSailTelltale>& t = visual->cloth.telltales;
    ASSERT_EQ(t.count, 5);
    // Reversed: the last given comes first.
    EXPECT_FALSE(t[0].Leech);
    // The cloth ends at 5 m, so there is no leech at this height: the record is not marked as a
    // leech one and keeps the height it was given.
    EXPECT_EQ(t[0].Pos.z, 7);
    EXPECT_EQ(t[1].Side, 0) << "off the cloth the record keeps its initial values";
    EXPECT_EQ(t[1].Normal.y, 1);
    EXPECT_TRUE(t[2].Leech);
    EXPECT_NEAR(t[2].Pos.x, -2 * (1 - 0.5f * 0.5f), 1e-5) << "the leech at half height";
    EXPECT_EQ(t[3].Side, -0.3f);
    // The record keeps the cloth's own normal for the negative side too; it is turned when the
    // ribbon vertices are made.
    EXPECT_NEAR(t[3].Normal.y, 1, 1e-6);
    EXPECT_EQ(t[4].Side, 0.3f);
    EXPECT_GT(t[4].Pos.y, 0) << "lifted onto the cambered cloth";
    EXPECT_NEAR(t[4].TexCoord.y, 0.2f, 1e-5);

    // Telltale ribbons: front strip with the side's normal, then the back strip; Item is the index.
    const SSailCloth& c = visual->cloth;
    const SSailClothLevel& l = c.levels[0];
    const int32_t n = l.TelltaleSegments;
    // Each telltale has two strips of n + 1 vertex pairs, so 4 * (n + 1) vertices: with n = 5 that
    // is 24, and 120 for the five.
    EXPECT_EQ(l.TelltaleVertexCount, 5 * 4 * (n + 1));
    const SSailClothVertex* first = c.vertices.data + l.VertexStart + l.ClothVertexCount + l.LabelVertexCount;
    // Vertices run from the last telltale (index 4) to the first.
    EXPECT_EQ(first[0].Item, 4);
    // Vertices 2n and 2n + 1 are the last pair of the front strip; the back strip starts at 2 * (n
    // + 1). Offset.x runs along the length, and Offset.y goes half the width, 0.05 / 2, to each
    // side.
    EXPECT_FLOAT_EQ(first[2 * n].Offset.x, 0.3f) << "the far end of a cloth telltale";
    EXPECT_FLOAT_EQ(first[0].Offset.y, 0.025f);
    EXPECT_FLOAT_EQ(first[1].Offset.y, -0.025f);
    EXPECT_EQ(first[2 * (n + 1)].Normal.y, -first[0].Normal.y);
    const SSailClothVertex* second = first + 4 * (n + 1); // telltale 3, side -: normal turned
    EXPECT_EQ(second[0].Item, 3);
    EXPECT_LT(second[0].Normal.y, 0);
    // The ribbons of telltales 4 and 3 come first, so the leech one, telltale 2, starts two
    // ribbons in.
    const SSailClothVertex* leech = first + 2 * 4 * (n + 1);
    EXPECT_FLOAT_EQ(leech[2 * n].Offset.x, 0.4f) << "a leech telltale takes the leech size";
    EXPECT_FLOAT_EQ(leech[2 * n + 1].TexCoord.x, rect[2]);
    EXPECT_FLOAT_EQ(leech[2 * n + 1].TexCoord.y, rect[3]);
}

TEST_F(SimSailVisualTest, LevelsHalveTheTelltaleSegmentsAndShareOneIndexList) {
    telltales.Add({-0.5f, 0.3f, 1.0f});
    telltales.Add({-0.7f, 0.3f, 3.0f});
    labels.Add(SailVisualLabel(-1, 2.5f, kSailLabelFirstText));
    SailClothGrid l0(8, 10, 2, 5, 0.2f, 0), l1(4, 5, 2, 5, 0.2f, 400), l2(2, 3, 2, 5, 0.2f, 200),
        l3(1, 1, 2, 5, 0.2f, 100);
    ASSERT_EQ(Build({l0.Level(), l1.Level(), l2.Level(), l3.Level()}), 0);
    const SSailCloth& c = visual->cloth;
    ASSERT_EQ(c.levels.count, 4);
    // Each level halves the count in integers, 5 / 2 = 2, until level 3 has none.
    const int32_t segments[] = {5, 2, 1, 0};
    int32_t vertexStart = 0, indexStart = 0;
    for (int k = 0; k < 4; ++k) {
        const SSailClothLevel& l = c.levels[k];
        EXPECT_EQ(l.TelltaleSegments, segments[k]) << k;
        // A segment takes 12 indices: two triangles in the front strip and two in the back. Level
        // 1 has 2 * 2 * 12 = 48.
        EXPECT_EQ(l.TelltaleIndexCount, 2 * segments[k] * 12) << k;
        // Without segments there are no vertices either; the formula alone would leave 8 for level
        // 3.
        EXPECT_EQ(l.TelltaleVertexCount, segments[k] ? 2 * 4 * (segments[k] + 1) : 0) << k;
        EXPECT_EQ(l.VertexStart, vertexStart) << k;
        EXPECT_EQ(l.IndexStart, indexStart) << k;
        EXPECT_GT(l.LabelIndexCount, 0) << k;
        // Cloth indices address the cloth, label indices the labels, telltale indices the ribbons.
        for (int32_t i = 0; i < l.ClothIndexCount; ++i)
            EXPECT_LT(c.indices[l.IndexStart + i], l.ClothVertexCount);
        // Label indices count from the first label vertex, but cloth and telltale indices from the
        // first vertex of the level. Code that reads the shared list has to add the cloth's vertex
        // count for the labels alone.
        for (int32_t i = l.ClothIndexCount; i < l.ClothIndexCount + l.LabelIndexCount; ++i)
            EXPECT_LT(c.indices[l.IndexStart + i], l.LabelVertexCount);
        for (int32_t i = l.ClothIndexCount + l.LabelIndexCount; i < l.IndexCount; ++i) {
            EXPECT_GE(c.indices[l.IndexStart + i], l.ClothVertexCount + l.LabelVertexCount);
            EXPECT_LT(c.indices[l.IndexStart + i], l.VertexCount);
        }
        // The running sums show that the levels lie end to end, without gaps, in both arrays.
        vertexStart += l.VertexCount, indexStart += l.IndexCount;
    }
    EXPECT_EQ(c.vertices.count, vertexStart);
    EXPECT_EQ(c.indices.count, indexStart);

    // Levels of detail: the smallest level whose threshold the hoisted size stays under.
    struct Case {
        float hoist, pixels;
        int32_t level;
    } cases[] = {{1, 50, 3}, {1, 150, 2}, {1, 399, 1}, {1, 400, 0}, {0.5f, 150, 1}, {0, 1, 0}};
    // The comparison is strict: 399 takes level 1 and 400 level 0. Half hoisted, the thresholds
    // act as if halved, so 150 lies between 100 and 200 and gives level 1, where the full sail
    // takes level 2. Lowered, even one pixel takes level 0.
    for (const Case& k : cases) {
        sail->hoisted = k.hoist;
        EXPECT_EQ(visual->SelectLOD(k.pixels), k.level) << k.hoist << " " << k.pixels;
    }
}

TEST_F(SimSailVisualTest, ShapeValuesFollowTheOutlineAndTheBands) {
    telltales.Add({-0.3f, 0.3f, 6.5f}); // off the cloth above its head
    SailClothGrid grid(8, 10, 2, 5, 0.2f);
    ASSERT_EQ(Build({grid.Level()}), 0);
    const SSailCloth& c = visual->cloth;
    for (int32_t i = 0; i < c.levels[0].ClothVertexCount; ++i) {
        const SSailClothVertex& v = c.vertices[i];
        const float chord = 2 * (1 - 0.5f * v.Pos.z / 5);
        EXPECT_NEAR(v.Chord, chord, 1e-4) << i;
        EXPECT_NEAR(v.LuffX, 0, 1e-6);
        EXPECT_GE(v.ChordPos, 0);
        EXPECT_LE(v.ChordPos, 1);
        EXPECT_NEAR(v.DraftPos, 0.5f, 0.08f) << "the camber is deepest mid-chord";
        EXPECT_NEAR(v.WeightLow + v.WeightHigh, 1, 1e-6);
        // Band centres lie at 0.5, 1.5 and so on, one metre apart, and the two bands blended are
        // those around the vertex. At z = 2.2, s is 2.7: BandHigh is 2 and BandLow 1, while the
        // vertex itself is in Band 2. At the foot both are 0, at the head both 4.
        const float s = (v.Pos.z + 0.5f) / 1.0f;
        EXPECT_EQ(v.BandHigh, std::min(int(s), 4));
        EXPECT_EQ(v.BandLow, std::max(int(s) - 1, 0));
        EXPECT_EQ(v.Band, std::min(int(v.Pos.z), 4));
    }
    // The telltale above the template takes the top depth band's entry.
    const SSailClothVertex& above = c.vertices[c.levels[0].ClothVertexCount];
    EXPECT_EQ(above.Pos.z, 6.5f);
    EXPECT_EQ(above.DraftDepth, c.depthTable[kSailDepthBands - 1].y);
    EXPECT_GT(above.DraftDepth, 0);
    EXPECT_EQ(above.Band, 4);
    // 6.5 + 0.5 gives 7, so BandLow would be 6: above the cloth the lower number has to be held to
    // the last band as well.
    EXPECT_EQ(above.BandLow, 4);
    EXPECT_EQ(above.BandHigh, 4);
}

TEST_F(SimSailVisualTest, GridOutlineSearchMatchesTheBruteForcePass) {
    // A wavy leech with many border edges.
    SailClothGrid grid(6, 60, 2.5f, 9, 0.3f);
    // Six columns make 7 vertices a row, so j * 7 + 6 is the aft end of row j; the sine moves it
    // by up to 0.2 m.
    for (int j = 0; j <= 60; ++j) {
        SMeshVertex& v = grid.vertices[size_t(j * 7 + 6)];
        v.position.x -= 0.2f * std::sin(float(j) * 0.7f);
    }
    ASSERT_EQ(Build({grid.Level()}), 0);
    // Without bins the comparison below would not exercise the grid search.
    ASSERT_GT(visual->cloth.grid.binHeight, 0);
    std::mt19937 random(59);
    std::uniform_real_distribution<float> height(-0.5f, 9.5f);
    for (int i = 0; i < 2000; ++i) {
        // The first 61 heights fall on the rows, 0.15 m apart, where outline edges meet; the
        // random ones reach 0.5 m past foot and head.
        const float h = i < 61 ? 9.0f * float(i) / 60 : height(random); // the vertex heights too
        SFloat3 aft, fore, aftAll, foreAll;
        SailClothOutlineAtHeight(visual->cloth, h, aft, fore);
        SailClothOutlineAtHeightAll(visual->cloth, h, aftAll, foreAll);
        // Exact equality: where two edges meet at this height, the search has to settle on the
        // same point as the full pass.
        ASSERT_EQ(aft.x, aftAll.x) << h;
        ASSERT_EQ(aft.y, aftAll.y) << h;
        ASSERT_EQ(fore.x, foreAll.x) << h;
        ASSERT_EQ(fore.y, foreAll.y) << h;
    }
}

TEST_F(SimSailVisualTest, ConfigureReadsTheClothFileAndKeepsItOnAFault) {
    TempFolder folder;
    SailClothGrid grid(4, 6, 2, 5, 0.2f), small(2, 2, 2, 5, 0.2f, 300);
    CPtrList<CSimMeshLOD> levels;
    levels.ownsItems = true;
    for (const SailClothGrid* g : {&grid, &small}) {
        const SMeshSubset subset = {0, 0, int32_t(g->indices.size())};
        levels.Append(new CSimMeshLOD(g->vertices.data(), int32_t(g->vertices.size()), g->indices.data(),
                                      int32_t(g->indices.size()), &subset, 1, g->sizeInPixels));
    }
    CPtrList<CSimMeshMaterial> materials;
    materials.ownsItems = true;
    materials.Append(new CSimMeshMaterial(StrW(u"sail"), {1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f, {0, 0, 0}, 0, 0,
                                          StrW(), StrW(), StrW()));
    const StrW path = folder.W("sail.mesh");
    int32_t error = -1;
    MeshFileWriteMESH(path, StrW(u"sail"), levels, materials, &error);
    ASSERT_EQ(error, 0);

    // Set by hand to stand for a started sail, so that Configure reshapes it; it is removed at the
    // end because the sail was never really started.
    sail->flags |= kFrameStarted;
    visual->Configure(path, labels, telltales, {0.3f, 0.05f}, {0.4f, 0.06f}, rect, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(visual->fileName.Equals(path));
    ASSERT_NE(visual->material, nullptr);
    EXPECT_EQ(visual->cloth.levels.count, 2);
    EXPECT_EQ(visual->cloth.levels[1].SizeInPixels, 300);
    EXPECT_FLOAT_EQ(sail->height, 5);
    EXPECT_EQ(sail->reshapes, 1) << "a started sail is reshaped for its new cloth";

    // An empty name changes nothing; a file that cannot be read leaves the cloth as it was.
    const int32_t vertices = visual->cloth.vertices.count;
    // Back to -1, so the 0 below comes from the call with the empty name.
    error = -1;
    visual->Configure(StrW(), labels, telltales, {0, 0}, {0, 0}, rect, &error);
    EXPECT_EQ(error, 0);
    visual->Configure(folder.W("missing.mesh"), labels, telltales, {0, 0}, {0, 0}, rect, &error);
    EXPECT_NE(error, 0);
    visual->Configure(folder.W("sail.obj"), labels, telltales, {0, 0}, {0, 0}, rect, &error);
    EXPECT_EQ(error, 0x1001E);
    EXPECT_EQ(visual->cloth.vertices.count, vertices);
    EXPECT_TRUE(visual->fileName.Equals(path));
    // The three calls above passed sizes of 0, and none of them may replace the 0.3 that came with
    // the good file.
    EXPECT_EQ(visual->telltaleSize.x, 0.3f);
    sail->flags &= ~kFrameStarted;
}
