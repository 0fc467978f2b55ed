// Design meshes without a device: material setters, level edits, the visual's lists, counts and
// copies, the optimisation steps with their statistics, and loading and saving.
#include "Sim/Mesh/SimDsgnMesh.h"

#include "DsgnMeshFixtures.h"

#include "Q3D/Picking.h"
#include "foundation/containers/StrWList.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace dsgntest;
using namespace meshtest;

namespace {

// The visual has no manager, so nothing here can draw. The tests read the effect of an edit from
// the marks it leaves (NeedsRebuild, IsModified and BoundsStale), which ClearMarks resets just
// before the edit.
class DsgnMeshTest : public StartedLibrary {
protected:
    // The started library counts the heap between SetUp and TearDown: the visual lives inside.
    void SetUp() override {
        StartedLibrary::SetUp();
        owned = std::make_unique<CSimDsgnMeshVisual>(nullptr);
        visual = owned.get();
    }
    void TearDown() override {
        owned.reset();
        StartedLibrary::TearDown();
    }
    std::unique_ptr<CSimDsgnMeshVisual> owned;
    CSimDsgnMeshVisual* visual = nullptr;
    TempFolder folder;
};

// ---- materials

TEST_F(DsgnMeshTest, MaterialSettersMarkTheOwnerOnlyOnARealChange) {
    CSimDsgnMeshMaterial* m = visual->AddMaterial();
    m->SetName(StrW(u"Hull"));
    m->SetTextureDiffuseFileName(StrW(u"a.dds"));
    // NaN is unequal to itself, so a setter that compares old and new values sees a change each
    // time, even when the same NaN is set twice.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows run in order on one material, so each starts from the values that earlier rows
    // left. The "equal" rows for ambient, glossiness, diffuse colour and alpha rely on the values
    // of a new material.
    const struct {
        const char* what;
        std::function<void()> set;
        bool marks;
    } cases[] = {
        {"equal ambient", [&] { m->SetAmbient({1, 1, 1}); }, false},
        {"other ambient", [&] { m->SetAmbient({1, 0.5f, 1}); }, true},
        {"equal glossiness", [&] { m->SetGlossiness(0); }, false},
        {"NaN glossiness", [&] { m->SetGlossiness(nan); }, true},
        {"NaN glossiness again", [&] { m->SetGlossiness(nan); }, true},
        {"equal name", [&] { m->SetName(StrW(u"Hull")); }, false},
        {"name in other case", [&] { m->SetName(StrW(u"HULL")); }, true},
        {"texture in other case", [&] { m->SetTextureDiffuseFileName(StrW(u"A.dds")); }, true},
        {"equal diffuse colour", [&] { m->SetDiffuseColor({1, 1, 1}); }, false},
        {"equal alpha", [&] { m->SetDiffuseAlpha(1); }, false},
        {"other specular level", [&] { m->SetSpecularLevel(2); }, true},
    };
    for (const auto& c : cases) {
        // The marks stay set until cleared, so without this a row that expects false would still
        // see the mark of an earlier row.
        ClearMarks(*visual);
        c.set();
        EXPECT_EQ(visual->NeedsRebuild(), c.marks) << c.what;
        EXPECT_EQ(visual->IsModified(), c.marks) << c.what;
    }
}

TEST_F(DsgnMeshTest, DiffuseColourAndAlphaAreSetApart) {
    CSimDsgnMeshMaterial* m = visual->AddMaterial();
    m->SetDiffuse({0.1f, 0.2f, 0.3f, 0.4f});
    m->SetDiffuseColor({0.5f, 0.6f, 0.7f});
    // Each setter must leave the other's part alone: alpha 0.4 survives the new colour, and the
    // new colour survives alpha 0.9.
    EXPECT_EQ(m->GetDiffuse()->w, 0.4f);
    m->SetDiffuseAlpha(0.9f);
    EXPECT_EQ(m->GetDiffuse()->x, 0.5f);
    EXPECT_EQ(m->GetDiffuse()->z, 0.7f);
    EXPECT_EQ(m->GetDiffuse()->w, 0.9f);
}

TEST_F(DsgnMeshTest, AssignMarksOnlyWhenAValueDiffersAndEqualityIgnoresTheName) {
    CSimDsgnMeshMaterial* a = visual->AddMaterial();
    CSimDsgnMeshMaterial* b = visual->AddMaterial();
    ClearMarks(*visual);
    // Two new materials hold the same values, so the copy changes nothing and must leave no mark.
    a->Assign(*b);
    EXPECT_FALSE(visual->NeedsRebuild());
    b->SetName(StrW(u"other"));
    // Assign and IsEqual differ about names: a name alone makes Assign copy and mark, yet the
    // materials still count as equal. Merging equal materials in Optimize depends on this.
    EXPECT_TRUE(CSimDsgnMeshMaterial::IsEqual(*a, *b));
    ClearMarks(*visual);
    a->Assign(*b);
    EXPECT_TRUE(visual->NeedsRebuild());
    EXPECT_TRUE(a->GetName()->Equals(StrW(u"other")));
    // After the Assign above the two are equal, so the case of this one texture name is the only
    // difference that IsEqual can find.
    b->SetTextureBumpFileName(StrW(u"n.dds"));
    a->SetTextureBumpFileName(StrW(u"N.dds"));
    EXPECT_FALSE(a->IsEqual(*b)) << "texture names compare case-sensitively";
}

TEST_F(DsgnMeshTest, ReloadTexturesWithoutADrawnMeshDoesNothing) {
    CSimDsgnMeshMaterial* m = visual->AddMaterial();
    m->ReloadTextures();
    // This material names the visual as its owner but is not in the visual's list, so a reload
    // must cope with not finding it there.
    CSimDsgnMeshMaterial orphan(visual);
    orphan.ReloadTextures();
    EXPECT_EQ(visual->GetMesh(), nullptr);
}

// ---- levels in the visual's list

TEST_F(DsgnMeshTest, InsertedLevelsGetThresholdsFromTheirNeighbours) {
    // At the end the new threshold is half of the one before, at the front double the one after.
    // Between two levels the rows fit a third of the way up from the lower: 64 + 192 / 3 = 128,
    // and 90 + 10 / 3 = 93 after cutting the fraction.
    const struct {
        const char* what;
        std::vector<int32_t> before;
        int32_t at;
        int32_t size;
    } cases[] = {
        {"only level", {}, 0, 256},
        {"after 256", {256}, 1, 128},
        {"after 256, 128", {256, 128}, 2, 64},
        {"before 256", {256}, 0, 512},
        {"between 256 and 64", {256, 64}, 1, 128},
        {"between 100 and 90", {100, 90}, 1, 93},
    };
    for (const auto& c : cases) {
        CSimDsgnMeshVisual v(nullptr);
        // The field is written directly because SetSizeInPixels would sort the levels again.
        for (int32_t size : c.before)
            v.AddLOD()->sizeInPixels = size;
        EXPECT_EQ(v.InsertLOD(c.at)->GetSizeInPixels(), c.size) << c.what;
        EXPECT_EQ(v.GetLOD(c.at)->GetSizeInPixels(), c.size) << c.what;
        EXPECT_TRUE(v.IsModified()) << c.what;
    }
}

TEST_F(DsgnMeshTest, SwappedLevelsKeepTheThresholdsByPosition) {
    for (int i = 0; i < 3; ++i)
        Fill(visual->AddLOD(), {V(float(i), 0, 0)}, {});
    CSimDsgnMeshLOD* first = visual->GetLOD(0);
    ClearMarks(*visual);
    // The level objects change places while 256, 128 and 64 stay with positions 0, 1 and 2.
    // Position 0 now holds another level, so the bounds go stale, but no rebuild is asked for.
    visual->SwapLODs(0, 2);
    EXPECT_EQ(visual->GetLOD(2), first);
    EXPECT_EQ(visual->GetLOD(0)->GetSizeInPixels(), 256);
    EXPECT_EQ(visual->GetLOD(1)->GetSizeInPixels(), 128);
    EXPECT_EQ(visual->GetLOD(2)->GetSizeInPixels(), 64);
    EXPECT_TRUE(BoundsStale(*visual));
    EXPECT_TRUE(visual->IsModified());
    EXPECT_FALSE(visual->NeedsRebuild());
    ClearMarks(*visual);
    // Neither position is 0, so the level that gives the bounds is the same as before.
    visual->SwapLODs(1, 2);
    EXPECT_FALSE(BoundsStale(*visual));
}

TEST_F(DsgnMeshTest, LevelChoiceBySize) {
    for (int i = 0; i < 3; ++i)
        visual->AddLOD();
    // The thresholds are 256, 128 and 64. A level takes over only when the size falls below its
    // threshold: 128 still draws level 0, 100 draws level 1, 64 stays on level 1 and 10 reaches
    // level 2. Sizes above 256 also get level 0.
    const std::pair<float, int32_t> cases[] = {{300, 0}, {128, 0}, {100, 1}, {64, 1}, {10, 2}};
    for (const auto& [size, level] : cases)
        EXPECT_EQ(visual->SelectLOD(size), level) << size;
}

TEST_F(DsgnMeshTest, NewThresholdResortsTheLevels) {
    CSimDsgnMeshLOD* a = visual->AddLOD();
    CSimDsgnMeshLOD* b = visual->AddLOD();
    ClearMarks(*visual);
    // The second level rises from 128 to 1000, past the 256 of the first, and so moves to the
    // front. With another first level the bounds are stale too.
    b->SetSizeInPixels(1000);
    EXPECT_EQ(visual->GetLOD(0), b);
    EXPECT_EQ(visual->GetLOD(1), a);
    EXPECT_TRUE(BoundsStale(*visual));
    EXPECT_TRUE(visual->NeedsRebuild());
}

TEST_F(DsgnMeshTest, FindMaterialTakesTheLastMatchIgnoringCase) {
    for (const char16_t* name : {u"Sail", u"hull", u"HULL", u"deck"})
        visual->AddMaterial()->SetName(StrW(name));
    // The odd start value shows that the call writes the index in both outcomes: "hull" at 1 and
    // "HULL" at 2 both match and the later wins, while a failed search stores -1.
    int32_t index = -7;
    EXPECT_TRUE(visual->FindMaterial(StrW(u"Hull"), &index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(visual->FindMaterial(StrW(u"mast"), &index));
    EXPECT_EQ(index, -1);
}

TEST_F(DsgnMeshTest, TransparencyTypeChoosesOneRenderList) {
    ClearMarks(*visual);
    visual->SetTransparencyType(1);
    // The low three bits of renderFlags pick the render list. Type 1 sets 0x2 and clears the other
    // two; type 7, further down, leaves all three clear.
    EXPECT_EQ(visual->renderFlags & 0x7, 0x2u);
    EXPECT_TRUE(visual->NeedsRebuild());
    EXPECT_TRUE(visual->IsModified());
    ClearMarks(*visual);
    // Setting the type it already has must not count as a modification.
    visual->SetTransparencyType(1);
    EXPECT_FALSE(visual->IsModified());
    visual->SetTransparencyType(7);
    EXPECT_EQ(visual->renderFlags & 0x7, 0u);
}

TEST_F(DsgnMeshTest, RemovingAMaterialLeavesTheFaceNumbers) {
    visual->AddMaterial();
    visual->AddMaterial();
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2, 1)});
    // The face keeps number 1 although 0 is now the only material left, so a caller that removes a
    // material has to renumber the faces itself. Optimize with 0x04 does both.
    visual->RemoveMaterial(0);
    EXPECT_EQ(Materials(visual->GetLOD(0)), std::vector<int32_t>{1});
    EXPECT_EQ(visual->GetMaterialCount(), 1);
}

TEST_F(DsgnMeshTest, CountsOverLevels) {
    EXPECT_EQ(visual->GetTotalFaceCount(0), 0);
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2), F(0, 2, 3, 1)});
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2, 1)});
    // -1 adds up all levels: 2 + 1 faces, and 4 + 4 vertices below. GetMaterialFaceCount takes no
    // level and counts material 1 once in each level, so 2.
    EXPECT_EQ(visual->GetTotalFaceCount(-1), 3);
    EXPECT_EQ(visual->GetTotalFaceCount(1), 1);
    EXPECT_EQ(visual->GetVertexCount(-1), 8);
    EXPECT_EQ(visual->GetMaterialFaceCount(1), 2);
}

TEST_F(DsgnMeshTest, TextureFileNamesFromTheLastMaterialToTheFirst) {
    CSimDsgnMeshMaterial* a = visual->AddMaterial();
    a->SetTextureDiffuseFileName(StrW(u"a_d.dds"));
    CSimDsgnMeshMaterial* b = visual->AddMaterial();
    b->SetTextureBumpFileName(StrW(u"b_n.dds"));
    b->SetTextureLightFileName(StrW(u"b_l.dds"));
    CStrWList<void> list;
    visual->GetTextureFileNames(list);
    // Three names from two materials: texture slots without a name add no entry. Within the later
    // material the bump texture comes before the light texture.
    ASSERT_EQ(list.count, 3);
    EXPECT_TRUE(list.Name(0).Equals(StrW(u"b_n.dds")));
    EXPECT_TRUE(list.Name(1).Equals(StrW(u"b_l.dds")));
    EXPECT_TRUE(list.Name(2).Equals(StrW(u"a_d.dds")));
}

// ---- level data

TEST_F(DsgnMeshTest, ReplaceMaterialThatChangesNothingKeepsTheFlags) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    Fill(level, Square(), {F(0, 1, 2, 0), F(0, 2, 3, 1)});
    level->flags = kDsgnLODSorted;
    // The new number comes first in the call. The first pair replaces 1 by itself, and the second
    // looks for 5, which no face has, so neither may clear the sorted flag or mark the visual.
    for (auto [newer, older] : {std::pair{1, 1}, std::pair{2, 5}}) {
        ClearMarks(*visual);
        level->ReplaceMaterial(newer, older);
        EXPECT_EQ(level->flags, kDsgnLODSorted);
        EXPECT_FALSE(visual->IsModified());
    }
    // Face 0 goes from 0 to 3, so the materials read 3, 1 and are no longer in order; the sorted
    // flag has to go with the change.
    level->ReplaceMaterial(3, 0);
    EXPECT_EQ(level->flags, 0);
    EXPECT_EQ(Materials(level), (std::vector<int32_t>{3, 1}));
    EXPECT_TRUE(visual->NeedsRebuild());
}

TEST_F(DsgnMeshTest, MaterialChangeCountCountsDistinctMaterials) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    EXPECT_EQ(level->GetMaterialChangeCount(), 0);
    Fill(level, Square(), {F(0, 1, 2, 5), F(0, 1, 2, 1), F(0, 1, 2, 5), F(0, 1, 2, 3)});
    // The result is the number of distinct materials less one, the changes left once the faces are
    // sorted. Materials 5, 1, 5, 3 give 3 - 1 = 2, while the stored order has three changes.
    EXPECT_EQ(level->GetMaterialChangeCount(), 2);
    EXPECT_EQ(Materials(level), (std::vector<int32_t>{5, 1, 5, 3})) << "the level is not changed";
    Fill(level, Square(), {F(0, 1, 2, 4), F(0, 1, 2, 4)});
    EXPECT_EQ(level->GetMaterialChangeCount(), 0);
}

TEST_F(DsgnMeshTest, FindVertexTakesTheLastBitwiseEqualVertex) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    Fill(level, {V(1, 0, 0), V(0, 0, 0), V(1, 0, 0)}, {});
    EXPECT_EQ(level->FindVertex(V(1, 0, 0)), 2);
    EXPECT_EQ(level->FindVertex(V(-0.0f, 0, 0)), -1) << "a negative zero differs bitwise";
    EXPECT_EQ(level->FindVertex(V(5, 0, 0)), -1);
}

TEST_F(DsgnMeshTest, OnlyEditsOfTheFirstLevelMarkTheBounds) {
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2)});
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2)});
    ClearMarks(*visual);
    // The bounds come from the first level alone, so moving the second leaves them valid; the
    // drawn mesh holds both levels and has to be rebuilt either way.
    visual->GetLOD(1)->Translate({1, 0, 0});
    EXPECT_FALSE(BoundsStale(*visual));
    EXPECT_TRUE(visual->NeedsRebuild());
    visual->GetLOD(0)->Translate({1, 0, 0});
    EXPECT_TRUE(BoundsStale(*visual));
}

TEST_F(DsgnMeshTest, AppendAddsVerticesFacesAndMaterialOffset) {
    CSimDsgnMeshLOD* a = visual->AddLOD();
    CSimDsgnMeshLOD* b = visual->AddLOD();
    Fill(a, Square(), {F(0, 1, 2, 0)});
    Fill(b, {V(5, 0, 0)}, {});
    ClearMarks(*visual);
    a->Append(*b, 3);
    EXPECT_EQ(a->GetVertexCount(), 4) << "a level without faces appends nothing";
    EXPECT_FALSE(visual->IsModified());
    Fill(b, Square(), {F(1, 2, 3, 1)});
    a->Append(*b, 3);
    ASSERT_EQ(a->GetFaceCount(), 2);
    const SDsgnMeshFace& f = a->GetFaces()[1];
    // The appended indices are raised by the four vertices already there, so (1, 2, 3) becomes (5,
    // 6, 7). The material is raised by the offset passed in: 1 + 3 = 4.
    EXPECT_EQ(f.index[0], 5u);
    EXPECT_EQ(f.index[2], 7u);
    EXPECT_EQ(f.material, 4);
}

TEST_F(DsgnMeshTest, GeometryEdits) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    Fill(level, {V(1, 2, 3), V(0, 0, 0), V(0, 1, 0)}, {F(0, 1, 2)});
    visual->Scale({2, 2, 2});
    EXPECT_EQ(level->GetVertices()[0].position.z, 6.0f);
    EXPECT_EQ(level->GetVertices()[0].normal.z, 1.0f) << "Scale leaves the normals";
    // A quarter turn about z in row-vector form, with the translation in the last row. The scaled
    // point (2, 4, 6) goes to (-4 + 10, 2, 6); the normal lies along the axis of the turn and
    // stays as it is.
    SDouble4x4 m = {};
    m.m[0][1] = 1; // x -> y
    m.m[1][0] = -1; // y -> -x
    m.m[2][2] = 1;
    m.m[3][3] = 1;
    m.m[3][0] = 10;
    visual->Transform(&m, true);
    const SMeshVertex& v = level->GetVertices()[0];
    EXPECT_EQ(v.position.x, -4.0f + 10);
    EXPECT_EQ(v.position.y, 2.0f);
    EXPECT_EQ(v.normal.z, 1.0f);
    // This turns the normals and swaps the last two indices of a face, (0, 1, 2) to (0, 2, 1).
    // FlipFaceWinding below swaps the indices back but leaves the normals turned.
    visual->InvertFaceOrientation();
    EXPECT_EQ(level->GetVertices()[0].normal.z, -1.0f);
    EXPECT_EQ(level->GetFaces()[0].index[1], 2u);
    visual->FlipFaceWinding();
    EXPECT_EQ(level->GetFaces()[0].index[1], 1u);
    EXPECT_EQ(level->GetVertices()[0].normal.z, -1.0f);
}

TEST_F(DsgnMeshTest, NormalsAndTangentsFromTheFaces) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    // A degenerate face touches vertex 4 only.
    std::vector<SMeshVertex> vertices = Square();
    vertices.push_back(V(2, 2, 2));
    Fill(level, vertices, {F(0, 1, 2), F(0, 2, 3), F(4, 4, 4)});
    // The normals start out wrong on purpose, so the (0, 0, 1) expected at vertex 4 is a value
    // CalcNormals wrote and not a leftover.
    for (int i = 0; i < 5; ++i)
        level->GetVertices()[i].normal = {1, 0, 0};
    level->CalcNormals();
    // Has to follow CalcNormals, since the binormal is built from the normal: (1, 0, 0) x (0, 0,
    // 1) = (0, -1, 0).
    level->CalcTangents();
    const SMeshVertex& v = level->GetVertices()[0];
    EXPECT_NEAR(v.normal.z, 1.0f, 1e-6f);
    // u runs along x: the tangent; the binormal is T x N.
    EXPECT_NEAR(v.tangent.x, 1.0f, 1e-6f);
    EXPECT_NEAR(v.binormal.y, -1.0f, 1e-6f);
    EXPECT_EQ(level->GetVertices()[4].normal.z, 1.0f) << "(0, 0, 1) where no usable face touches";
    EXPECT_EQ(level->GetVertices()[4].tangent.x, 0.0f);
}

// ---- copies

TEST_F(DsgnMeshTest, AssignCopiesMaterialsAndFacesKeepTheirNumbers) {
    CSimDsgnMeshVisual other(nullptr);
    other.AddMaterial()->SetName(StrW(u"A"));
    other.AddMaterial()->SetName(StrW(u"B"));
    Fill(other.AddLOD(), Square(), {F(0, 1, 2, 1)});
    other.GetLOD(0)->SetSizeInPixels(77);
    // This material must disappear: Assign replaces the lists, so the count below is 2 and not 3.
    visual->AddMaterial();
    visual->Assign(&other);
    ASSERT_EQ(visual->GetMaterialCount(), 2);
    // The materials are copied, not shared, so a later edit of one visual cannot reach the other.
    // Face number 1 still finds "B" because the copied list keeps its order.
    EXPECT_NE(visual->GetMaterial(1), other.GetMaterial(1));
    EXPECT_TRUE(visual->GetMaterial(Materials(visual->GetLOD(0))[0])->GetName()->Equals(StrW(u"B")));
    EXPECT_EQ(visual->GetLOD(0)->GetSizeInPixels(), 77);
}

// Assigning or merging a visual into itself used to read the lists it was rebuilding.
TEST_F(DsgnMeshTest, AssignAndMergeWithItselfWorkOnACopy) {
    visual->AddMaterial()->SetName(StrW(u"A"));
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2, 0)});
    visual->Assign(visual);
    EXPECT_EQ(visual->GetMaterialCount(), 1);
    EXPECT_EQ(visual->GetLOD(0)->GetFaceCount(), 1);
    // The copy is appended to the level it came from: its vertices follow the first four, so its
    // face starts at 4, and its material follows the first one, so 0 becomes 1.
    visual->Merge(visual);
    EXPECT_EQ(visual->GetMaterialCount(), 2);
    EXPECT_EQ(visual->GetLOD(0)->GetVertexCount(), 8);
    EXPECT_EQ(Materials(visual->GetLOD(0)), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(visual->GetLOD(0)->GetFaces()[1].index[0], 4u);
}

TEST_F(DsgnMeshTest, MergeAddsLevelsTheVisualLacks) {
    CSimDsgnMeshVisual other(nullptr);
    other.AddMaterial();
    Fill(other.AddLOD(), Square(), {F(0, 1, 2)});
    Fill(other.AddLOD(), Square(), {F(0, 2, 3)});
    visual->AddMaterial();
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2)});
    // The other visual's material lands behind the one already here, so its faces go from 0 to 1.
    // Level 0 exists on both sides and is appended to; level 1 exists only in the other and is
    // added.
    visual->Merge(&other);
    ASSERT_EQ(visual->GetLODCount(), 2);
    EXPECT_EQ(visual->GetLOD(1)->GetSizeInPixels(), 128);
    EXPECT_EQ(Materials(visual->GetLOD(0)), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Materials(visual->GetLOD(1)), (std::vector<int32_t>{1}));
}

// ---- optimisation

SMeshOptimizeStats OptimizeWith(CSimDsgnMeshVisual& v, int32_t flags) {
    SMeshOptimizeStats stats;
    v.Optimize(flags, &stats);
    return stats;
}

// The tests show the layout: faces before, degenerate faces removed, faces after; vertices before,
// unused removed, welded, vertices after; materials before, unused removed, merged, materials
// after.
std::vector<int32_t> Counters(const SMeshOptimizeStats& s) { return {s.counters, s.counters + 11}; }

TEST_F(DsgnMeshTest, DegenerateFacesAndTheirVerticesGo) {
    visual->AddMaterial();
    // Faces 1 and 2 are degenerate (a repeated vertex, a sliver of area 5e-13); vertex 4 only they use.
    Fill(visual->AddLOD(), {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(0, 1e-12f, 0), V(9, 9, 9)},
         {F(0, 1, 2), F(0, 0, 3), F(0, 1, 4), F(0, 2, 3)});
    ClearMarks(*visual);
    // 0x01 drops degenerate faces and 0x02 unused vertices. The faces must go first, as vertex 4
    // becomes unused only then; vertex 5 never had a face. That leaves 4 - 2 = 2 faces and 6 - 2 =
    // 4 vertices.
    const SMeshOptimizeStats stats = OptimizeWith(*visual, 0x03);
    EXPECT_EQ(Counters(stats), (std::vector<int32_t>{4, 2, 2, 6, 2, 0, 4, 1, 0, 0, 1}));
    EXPECT_TRUE(BoundsStale(*visual));
    EXPECT_TRUE(visual->NeedsRebuild());
    const SDsgnMeshFace* f = visual->GetLOD(0)->GetFaces();
    // The old face 3 moves up to place 1. Its indices stay (0, 2, 3) because the two vertices
    // removed came after the ones it uses.
    EXPECT_EQ(f[1].index[1], 2u);
    EXPECT_EQ(f[1].index[2], 3u);
}

TEST_F(DsgnMeshTest, AllDegenerateLeavesNothing) {
    Fill(visual->AddLOD(), {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, {F(0, 1, 2)});
    // The three points differ but lie on one line, so the face has no area. Once it goes, all
    // three vertices are unused and go as well. Null is accepted where no statistics are wanted.
    visual->Optimize(0x03, nullptr);
    EXPECT_EQ(visual->GetTotalFaceCount(0), 0);
    EXPECT_EQ(visual->GetVertexCount(0), 0);
}

TEST_F(DsgnMeshTest, WeldJoinsOnlyBitwiseEqualVertices) {
    SMeshVertex weighted = V(1, 0, 0);
    weighted.extra[1] = 0.5f;
    SMeshVertex indexed = V(1, 0, 0);
    const uint8_t indices[4] = {1, 0, 0, 0};
    MeshVertexSetBlendIndices(indexed, indices);
    // Vertex 3 repeats 1 and vertex 6 repeats 2, so seven become five. The weighted and the
    // indexed vertex share the position of vertex 1 but differ in their extra data and must stay.
    Fill(visual->AddLOD(), {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 0, 0), weighted, indexed, V(0, 1, 0)},
         {F(0, 1, 2), F(0, 3, 6), F(0, 4, 5)});
    const SMeshOptimizeStats stats = OptimizeWith(*visual, 0x08);
    EXPECT_EQ(stats.counters[5], 2);
    EXPECT_EQ(stats.counters[6], 5);
    const SDsgnMeshFace* f = visual->GetLOD(0)->GetFaces();
    // The survivors close up in order, so old vertices 4 and 5 become 3 and 4. Face (0, 3, 6)
    // turns into (0, 1, 2), and (0, 4, 5) into (0, 3, 4).
    EXPECT_EQ(f[1].index[1], 1u);
    EXPECT_EQ(f[1].index[2], 2u);
    EXPECT_EQ(f[2].index[1], 3u);
    EXPECT_EQ(f[2].index[2], 4u);
}

TEST_F(DsgnMeshTest, EqualMaterialsMergeIntoTheEarlier) {
    for (const char16_t* name : {u"A", u"B", u"A2"})
        visual->AddMaterial()->SetName(StrW(name));
    visual->GetMaterial(1)->SetGlossiness(3);
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2, 2), F(0, 2, 3, 1), F(0, 1, 3, 0)});
    // 0x10 merges equal materials. "A2" differs from "A" in name only and is folded into it, while
    // the glossiness of 3 keeps "B" apart. The face materials 2, 1, 0 become 0, 1, 0.
    const SMeshOptimizeStats stats = OptimizeWith(*visual, 0x10);
    EXPECT_EQ(Counters(stats), (std::vector<int32_t>{3, 0, 3, 4, 0, 0, 4, 3, 0, 1, 2}));
    ASSERT_EQ(visual->GetMaterialCount(), 2);
    EXPECT_TRUE(visual->GetMaterial(0)->GetName()->Equals(StrW(u"A")));
    EXPECT_TRUE(visual->GetMaterial(1)->GetName()->Equals(StrW(u"B")));
    EXPECT_EQ(Materials(visual->GetLOD(0)), (std::vector<int32_t>{0, 1, 0}));
}

TEST_F(DsgnMeshTest, UnusedMaterialsGoAndTheRestMoveDown) {
    for (const char16_t* name : {u"U", u"M", u"N"})
        visual->AddMaterial()->SetName(StrW(name));
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2, 2), F(0, 2, 3, 1)});
    // 0x04 drops materials that no face uses. "U" goes, "M" and "N" move down to 0 and 1, and the
    // faces follow from 2, 1 to 1, 0.
    const SMeshOptimizeStats stats = OptimizeWith(*visual, 0x04);
    EXPECT_EQ(stats.counters[8], 1);
    EXPECT_EQ(stats.counters[10], 2);
    ASSERT_EQ(visual->GetMaterialCount(), 2);
    EXPECT_TRUE(visual->GetMaterial(0)->GetName()->Equals(StrW(u"M")));
    EXPECT_TRUE(visual->GetMaterial(1)->GetName()->Equals(StrW(u"N")));
    EXPECT_EQ(Materials(visual->GetLOD(0)), (std::vector<int32_t>{1, 0}));
}

TEST_F(DsgnMeshTest, FaceSortIsTheUnstableQuicksort) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    Fill(level, Square(), {F(0, 1, 2, 1), F(1, 2, 3, 1), F(0, 2, 3, 0)});
    ClearMarks(*visual);
    level->Optimize(0x20, nullptr);
    // Faces 0, 1, 2 end as 2, 1, 0, not as the stable 2, 0, 1.
    const SDsgnMeshFace* f = level->GetFaces();
    EXPECT_EQ(f[0].index[0], 0u);
    EXPECT_EQ(f[0].material, 0);
    EXPECT_EQ(f[1].index[0], 1u);
    EXPECT_EQ(f[2].index[0], 0u);
    // Old faces 0 and 2 both start at vertex 0, so the second index is needed to tell that this is
    // face 0.
    EXPECT_EQ(f[2].index[1], 1u);
    EXPECT_EQ(level->flags, kDsgnLODSorted);
    EXPECT_TRUE(visual->IsModified());
    EXPECT_FALSE(visual->NeedsRebuild());
    // With the sorted flag set the sort does not run, even on faces out of order.
    Fill(level, Square(), {F(0, 1, 2, 1), F(0, 2, 3, 0)});
    // The sort goes by the flag and does not look at the faces, so an edit that changes face
    // materials has to clear it, as ReplaceMaterial does.
    level->flags = kDsgnLODSorted;
    level->Optimize(0x20, nullptr);
    EXPECT_EQ(Materials(level), (std::vector<int32_t>{1, 0}));
}

TEST_F(DsgnMeshTest, LevelRecordsEndInFourMinusOnes) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    Fill(level, Square(), {F(0, 1, 2)});
    SMeshOptimizeStats stats;
    // Called on a level, the step fills only the face and vertex counters; materials belong to the
    // visual, so their four stay at -1. The face leaves one vertex of the square unused, which
    // takes 4 down to 3.
    level->Optimize(0x02, &stats);
    EXPECT_EQ(Counters(stats), (std::vector<int32_t>{1, 0, 1, 4, 1, 0, 3, -1, -1, -1, -1}));
}

TEST_F(DsgnMeshTest, VertexCacheStepLeavesLevelsBeyondSixteenBitIndices) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    std::vector<SMeshVertex> vertices(65536, V(0, 0, 0));
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].position.x = float(i);
    // The first face uses the last vertex, 65535, so a level that had been reordered or cut to
    // fewer vertices would show in the checks below.
    Fill(level, vertices, {F(0, 1, 65535), F(2, 3, 4)});
    ClearMarks(*visual);
    // No device: the step would throw if it tried.
    level->Optimize(0x40, nullptr);
    EXPECT_EQ(level->GetVertexCount(), 65536);
    EXPECT_EQ(level->GetFaces()[0].index[2], 65535u);
    EXPECT_FALSE(visual->IsModified());
}

// ---- files

// Writes a visual of two levels and two materials; returns its first level.
CSimDsgnMeshLOD* Build(CSimDsgnMeshVisual& v) {
    CSimDsgnMeshMaterial* a = v.AddMaterial();
    a->SetName(StrW(u"paint"));
    a->SetDiffuse({0.25f, 0.5f, 0.75f, 1});
    a->SetSpecularLevel(0.5f);
    CSimDsgnMeshMaterial* b = v.AddMaterial();
    b->SetName(StrW(u"wood"));
    b->SetGlossiness(12);
    b->SetHeightFactor(0.125f);
    CSimDsgnMeshLOD* first = v.AddLOD();
    std::vector<SMeshVertex> square = Square();
    for (SMeshVertex& vertex : square)
        MeshVertexClearExtras(vertex);
    // The faces of material 0 lie on both sides of the one of material 1, so a save that regrouped
    // them would show when the faces are compared.
    Fill(first, square, {F(0, 1, 2, 0), F(0, 2, 3, 1), F(1, 2, 3, 0)});
    Fill(v.AddLOD(), square, {F(0, 1, 2, 1)});
    return first;
}

std::vector<SMeshSubset> SubsetsOf(const StrW& file, int32_t level) {
    // The ranges are read through the loader of drawn meshes rather than the design visual, and
    // are copied out because `loaded` ends with this function.
    Loaded loaded;
    Load(file, loaded);
    EXPECT_EQ(loaded.error, 0);
    const CSimMeshLOD* l = loaded.levels[level];
    return {l->subsets.data, l->subsets.data + l->subsets.count};
}

TEST_F(DsgnMeshTest, SavedFilesLoadBackAsTheSameVisual) {
    Build(*visual);
    visual->SetTransparencyType(1);
    for (const char* name : {"m.mvmesh", "m.mesh"}) {
        int32_t error = -1;
        const StrW file = folder.W(name);
        if (std::string(name).ends_with(".mvmesh"))
            visual->SaveMVMESH(file, &error);
        else
            visual->SaveMESH(file, &error);
        ASSERT_EQ(error, 0) << name;
        // A successful save clears the modified mark, so the second format starts from an
        // unmodified visual and has to save all the same.
        EXPECT_FALSE(visual->IsModified());
        CSimDsgnMeshVisual loaded(nullptr, file, &error);
        ASSERT_EQ(error, 0) << name;
        EXPECT_FALSE(loaded.IsModified()) << name;
        // A freshly loaded visual counts as unmodified, but it has no drawn mesh yet and so still
        // asks for a rebuild.
        EXPECT_TRUE(loaded.NeedsRebuild()) << name;
        ASSERT_EQ(loaded.GetLODCount(), 2) << name;
        for (int32_t i = 0; i < 2; ++i) {
            CSimDsgnMeshLOD* a = visual->GetLOD(i);
            CSimDsgnMeshLOD* b = loaded.GetLOD(i);
            EXPECT_EQ(b->GetSizeInPixels(), a->GetSizeInPixels()) << name;
            // Loading sets the sorted flag even for the first level, whose faces come back in the
            // stored material order 0, 1, 0.
            EXPECT_EQ(b->flags, kDsgnLODSorted) << name;
            ASSERT_EQ(b->GetVertexCount(), a->GetVertexCount()) << name;
            EXPECT_EQ(0, std::memcmp(a->GetVertices(), b->GetVertices(), sizeof(SMeshVertex) * 4)) << name;
            // Saved before any draw: the faces keep their stored order.
            ASSERT_EQ(b->GetFaceCount(), a->GetFaceCount()) << name;
            EXPECT_EQ(0, std::memcmp(a->GetFaces(), b->GetFaces(), sizeof(SDsgnMeshFace) * size_t(a->GetFaceCount())))
                << name;
        }
        ASSERT_EQ(loaded.GetMaterialCount(), 2) << name;
        EXPECT_TRUE(loaded.GetMaterial(1)->GetName()->Equals(StrW(u"wood"))) << name;
        // The binary file keeps fewer material values than the structured one.
        if (std::string(name).ends_with(".mvmesh")) {
            // IsEqual passes over names, which is why the name is checked separately above.
            for (int32_t i = 0; i < 2; ++i)
                EXPECT_TRUE(CSimDsgnMeshMaterial::IsEqual(*visual->GetMaterial(i), *loaded.GetMaterial(i)));
            EXPECT_EQ(loaded.GetTransparencyType(), 1);
        }
    }
}

TEST_F(DsgnMeshTest, FacesOfOneMaterialApartFormTwoRangesUntilADrawSortsTheSave) {
    visual->AddMaterial();
    visual->AddMaterial();
    Fill(visual->AddLOD(), Square(), {F(0, 1, 2, 0), F(0, 2, 3, 1), F(1, 2, 3, 0)});
    int32_t error = -1;
    visual->SaveMESH(folder.W("stored.mesh"), &error);
    // Each run of equal material becomes one range, so the order 0, 1, 0 gives three.
    EXPECT_EQ(SubsetsOf(folder.W("stored.mesh"), 0).size(), 3u);
    // After a rebuild the rebuild flag is clear and the save writes material order.
    visual->rebuildFlags = 0;
    visual->SaveMESH(folder.W("sorted.mesh"), &error);
    const std::vector<SMeshSubset> subsets = SubsetsOf(folder.W("sorted.mesh"), 0);
    ASSERT_EQ(subsets.size(), 2u);
    // The two faces of material 0 now stand together: 2 x 3 = 6 indices in one range. Clearing the
    // flag by hand takes the place of a draw, which needs a device.
    EXPECT_EQ(subsets[0].indexCount, 6);
    EXPECT_EQ(Materials(visual->GetLOD(0)), (std::vector<int32_t>{0, 1, 0})) << "the design data stays";
}

TEST_F(DsgnMeshTest, LoadingSortsLevelsAndKeepsFailuresEmpty) {
    Bytes b;
    b.Raw("Mervale Mesh 3.0").Text("two").I32(2);
    // The level with the smaller threshold is written first, so the order 512, 64 expected below
    // can only come from sorting on load.
    AppendLevel(b, true, 64, 3, {{{0, 1, 2}, 0}});
    AppendLevel(b, true, 512, 3, {{{0, 1, 2}, 0}});
    b.I32(1);
    AppendMaterial(b, "m", 1, 1, "");
    std::ofstream(folder.Path("two.mesh"), std::ios::binary) << b.data;
    int32_t error = -1;
    CSimDsgnMeshVisual loaded(nullptr, folder.W("two.mesh"), &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(loaded.GetLODCount(), 2);
    EXPECT_EQ(loaded.GetLOD(0)->GetSizeInPixels(), 512);
    EXPECT_EQ(loaded.GetLOD(1)->GetSizeInPixels(), 64);
    EXPECT_TRUE(BoundsStale(loaded));

    // No such file was written, and its ending is neither of the two that the saves use. The
    // visual must still be usable, with no levels.
    CSimDsgnMeshVisual wrong(nullptr, folder.W("two.obj"), &error);
    EXPECT_EQ(error, 0x1001E);
    EXPECT_EQ(wrong.GetLODCount(), 0);
    // The first 40 bytes keep the header, so reading starts and then runs out of data. What was
    // read up to that point must not be left in the visual.
    std::ofstream(folder.Path("cut.mesh"), std::ios::binary) << b.data.substr(0, 40);
    CSimDsgnMeshVisual cut(nullptr, folder.W("cut.mesh"), &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(cut.GetLODCount(), 0);
    EXPECT_EQ(cut.GetMaterialCount(), 0);
}

TEST_F(DsgnMeshTest, BinaryFileThroughTheStructuredSaveKeepsLevelsAndMaterials) {
    Bytes b;
    b.Raw("Mervale Mesh 3.0").Text("two").I32(2);
    // The materials 1, 0, 1 are out of order on purpose, so the comparison of faces below also
    // checks that their order is kept.
    AppendLevel(b, true, 300, 4, {{{0, 1, 2}, 1}, {{0, 2, 3}, 0}, {{1, 2, 3}, 1}});
    AppendLevel(b, true, 40, 3, {{{0, 1, 2}, 0}});
    b.I32(2);
    AppendMaterial(b, "first", 1, 4, "");
    AppendMaterial(b, "second", 0.5f, 8, "t.dds");
    std::ofstream(folder.Path("in.mesh"), std::ios::binary) << b.data;
    int32_t error = -1;
    CSimDsgnMeshVisual a(nullptr, folder.W("in.mesh"), &error);
    ASSERT_EQ(error, 0);
    // Saved straight after loading, with the rebuild flag still set, so the faces are written in
    // stored order; after a draw they would be grouped by material and the byte comparison would
    // fail.
    a.SaveMVMESH(folder.W("out.mvmesh"), &error);
    ASSERT_EQ(error, 0);
    CSimDsgnMeshVisual c(nullptr, folder.W("out.mvmesh"), &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(c.GetLODCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        CSimDsgnMeshLOD* x = a.GetLOD(i);
        CSimDsgnMeshLOD* y = c.GetLOD(i);
        EXPECT_EQ(y->GetSizeInPixels(), x->GetSizeInPixels());
        ASSERT_EQ(y->GetVertexCount(), x->GetVertexCount());
        ASSERT_EQ(y->GetFaceCount(), x->GetFaceCount());
        EXPECT_EQ(0, std::memcmp(x->GetVertices(), y->GetVertices(), sizeof(SMeshVertex) * size_t(x->GetVertexCount())));
        EXPECT_EQ(0, std::memcmp(x->GetFaces(), y->GetFaces(), sizeof(SDsgnMeshFace) * size_t(x->GetFaceCount())));
    }
    ASSERT_EQ(c.GetMaterialCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        // IsEqual does not look at names, so the next line compares them by themselves.
        EXPECT_TRUE(CSimDsgnMeshMaterial::IsEqual(*a.GetMaterial(i), *c.GetMaterial(i))) << i;
        EXPECT_TRUE(a.GetMaterial(i)->GetName()->Equals(*c.GetMaterial(i)->GetName())) << i;
    }
}

TEST_F(DsgnMeshTest, PickedFacesAndTheVertexAtTheHit) {
    CSimDsgnMeshLOD* level = visual->AddLOD();
    std::vector<SMeshVertex> square = Square();
    // Only the third vertex gets this normal, so its y in the result shows that vertex's weight.
    // The hit at (0.75, 0.25) weighs the corners 0.25, 0.5 and 0.25, which gives x = 0.5 + 0.25
    // and a normal y of 0.25.
    square[2].normal = {0, 1, 0};
    Fill(level, square, {F(0, 1, 2), F(0, 2, 3)});
    // Straight down onto (0.75, 0.25): inside face 0 only.
    const SSimPickRay ray = {{0.75, 0.25, 5}, {0, 0, -1}, {0, 100, 1}, false};
    CQ3DPickedFaceArray faces;
    visual->Pick(&ray, 3, 0, &faces);
    ASSERT_EQ(faces.GetCount(), 1);
    const SPickedFace* hit = faces.GetFace(0);
    EXPECT_EQ(hit->face, 0);
    // The pick stores the address of the CSimVisual part as a plain pointer. The cast goes through
    // that base first, because a base part may lie at another address than the whole object.
    EXPECT_EQ(hit->object, static_cast<void*>(static_cast<CSimVisual*>(visual)));
    SMeshVertex picked;
    visual->GetPickedVertex(&picked, hit);
    EXPECT_NEAR(picked.position.x, 0.75f, 1e-6f);
    EXPECT_NEAR(picked.position.y, 0.25f, 1e-6f);
    EXPECT_NEAR(picked.u, 0.75f, 1e-6f);
    EXPECT_NEAR(picked.normal.y, 0.25f, 1e-6f) << "weights 0.25 on the third vertex, not renormalised";
    EXPECT_EQ(picked.extra[1], 0.0f);
}

TEST_F(DsgnMeshTest, BoundsComeFromTheFirstLevel) {
    // The values start at 9 so that the zero radius expected for a visual without levels has to be
    // written by the call.
    SFloat3 centre = {9, 9, 9};
    float radius = 9, extent = 9;
    visual->CalcBounds(centre, radius, extent);
    EXPECT_EQ(radius, 0.0f);
    // The box runs from 0 to 4 in x and 0 to 2 in y, which gives centre 2 and extent 4, the longer
    // side. If the second level counted, its point at 40 would move the centre to 20.
    Fill(visual->AddLOD(), {V(0, 0, 0), V(4, 0, 0), V(0, 2, 0)}, {});
    Fill(visual->AddLOD(), {V(0, 0, 0), V(40, 0, 0)}, {});
    visual->CalcBounds(centre, radius, extent);
    EXPECT_EQ(centre.x, 2.0f);
    EXPECT_EQ(extent, 4.0f);
}

} // namespace
