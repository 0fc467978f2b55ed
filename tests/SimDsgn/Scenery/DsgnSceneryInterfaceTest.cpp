// The terrain, its materials and the trees driven through their public interfaces, as a host holds
// them, including the null and out-of-range arguments a careless host passes.
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"
#include "SimDsgn/Scenery/DsgnTree.h"

#include "SimDsgn/Scenery/DsgnSceneryFixture.h"

#include "Q3D/Picking.h"
#include "foundation/containers/StrWList.h"

#include <gtest/gtest.h>

namespace {

using namespace dsgnscenerytest;

// Adds nothing to the base fixture. Each test builds its terrain or groups as locals, so they are
// gone before TearDown runs the leak check.
class DsgnSceneryInterfaces : public DsgnSceneryTest {};

TEST_F(DsgnSceneryInterfaces, TheTerrainAnswersThroughItsInterface) {
    CDsgnSceneryMesh engine(&stub);
    IDsgnSceneryMesh* mesh = &engine;
    IDsgnSceneryDetailMaterial* detail = mesh->AddDetailMaterial();
    ASSERT_NE(detail, nullptr);
    detail->SetName(StrW(u"rock"));
    detail->SetDetailSize(7);
    // Assign copies the name as well as the size, so two materials are now called "rock", which
    // the use count below depends on.
    IDsgnSceneryDetailMaterial* other = mesh->AddDetailMaterial();
    other->Assign(*detail);
    EXPECT_EQ(other->GetDetailSize(), 7);
    EXPECT_EQ(*other->GetName(), StrW(u"rock"));
    EXPECT_TRUE(mesh->FindDetailMaterial(StrW(u"rock"), nullptr));
    EXPECT_EQ(mesh->GetDetailMaterial(2), nullptr);
    IDsgnSceneryBaseMaterial* base = mesh->GetBaseMaterial();
    mesh->SetBaseMaterial(nullptr); // not an engine material: ignored
    EXPECT_EQ(mesh->GetBaseMaterial(), base);

    // The last field indexes the name list passed to AddGeometry, not the terrain's own materials;
    // -1 names none. So only vertex 0 uses "rock".
    const IOVertexStruct vertices[3] = {{{0, 0, 1}, {0, 0, 1}, {0, 0}, 0}, {{1, 0, 1}, {0, 0, 1}, {1, 0}, -1},
                                        {{0, 1, 3}, {0, 0, 1}, {0, 1}, -1}};
    const IOFaceStruct face = {0, 1, 2};
    CStrWList<void> names;
    names.Add(StrW(u"rock"), nullptr);
    mesh->AddGeometry(vertices, 3, &face, 1, &names, nullptr);
    EXPECT_EQ(other->GetUseCount(), 1); // the last of the name
    double height = 0;
    SDouble3 normal{};
    // The point weighs the corners 0.5, 0.25 and 0.25, giving 0.5 * 1 + 0.25 * 1 + 0.25 * 3 = 1.5.
    EXPECT_TRUE(mesh->GetHeightAndNormalAt({0.25, 0.25}, &height, &normal));
    EXPECT_DOUBLE_EQ(height, 1.5);
    // A null height still reports whether there is ground at the point.
    EXPECT_TRUE(mesh->GetHeightAt({0.25, 0.25}, nullptr));
    CItemArray<IOFaceStruct> faces;
    mesh->GetMeshData(nullptr, &faces, nullptr);
    ASSERT_EQ(faces.count, 1);
    EXPECT_EQ(faces[0].I2, 2);
    mesh->PickTerrain(nullptr, 0, nullptr);
    mesh->RemoveDetailMaterial(-1);
    EXPECT_EQ(mesh->GetDetailMaterialCount(), 2);
}

TEST_F(DsgnSceneryInterfaces, TreesAndGroupsAnswerThroughTheirInterfaces) {
    CDsgnTreeGroup first(StrW(u"a"), &stub), second(StrW(u"b"), &stub);
    IDsgnTreeGroup* group = &first;
    IDsgnTree* tree = group->AddTree({1, 2, 3}, 4, 10, {0, 0, 1}, 0, 5);
    EXPECT_EQ(tree->GetGroup(), group);
    EXPECT_EQ(tree->GetTextureIndex(), 5);
    EXPECT_TRUE(group->FindTree(tree, nullptr));
    // A null group leaves the tree where it is.
    tree->MoveToGroup(nullptr);
    EXPECT_EQ(tree->GetGroup(), group);
    tree->MoveToGroup(&second);
    EXPECT_EQ(tree->GetGroup(), static_cast<IDsgnTreeGroup*>(&second));
    // The tree has already moved to the second group, so a count of 0 shows that neither null call
    // added an entry.
    group->AddExistingTree(nullptr);
    group->DeleteTree(nullptr);
    EXPECT_EQ(group->GetTreeCount(), 0);
    // Index 0 is out of range once the group is empty.
    EXPECT_EQ(group->GetTree(0), nullptr);
    EXPECT_EQ(second.GetTreeCount(), 1);
}

} // namespace
