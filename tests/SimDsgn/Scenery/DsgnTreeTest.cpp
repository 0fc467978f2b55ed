// Design trees: the draw record, size and sphere, the tilt, placement on the ground with an injected
// seed (against numpy), batching, selection, and the groups' list operations.
#include "SimDsgn/Scenery/DsgnTree.h"

#include "SimDsgn/Scenery/DsgnSceneryFixture.h"

#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace dsgnscenerytest;

// The record keeps its values as 32-bit words; the first two hold the bits of a float, so they are
// turned back bit for bit and can be compared exactly.
float FloatOfBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Each test starts with one empty group on the stub scenery. Trees are made through the group and
// used as raw pointers; the group's list, not the test, decides when they are deleted.
class DsgnTrees : public DsgnSceneryTest {
protected:
    void SetUp() override {
        DsgnSceneryTest::SetUp();
        // Global to scenery frame: a shift.
        stub.glbToHor.m[3][0] = -1000;
        // The translation sits in row 3, so the global position (1050, 2000, 3) becomes (50, 0, 3)
        // in the scenery frame. Heights are not shifted.
        stub.glbToHor.m[3][1] = -2000;
        group = std::make_unique<CDsgnTreeGroup>(StrW(u"Single vegetation"), &stub);
    }
    void TearDown() override {
        // The group was given a pointer to the stub, so it is destroyed before the base fixture is
        // torn down.
        group.reset();
        // Takes back a source that a test may have injected, so that later tests do not draw from
        // it.
        DsgnTreeSetSeedSource(nullptr);
        DsgnSceneryTest::TearDown();
    }
    // A tree 4 wide and 10 high with a vertical axis and no turn. With the default x its foot is
    // at (50, 0, 3) in the scenery frame.
    CDsgnTree* Upright(double x = 1050, int32_t texture = 0) {
        return group->AddTree({x, 2000, 3}, 4, 10, {0, 0, 1}, 0, texture);
    }
    std::unique_ptr<CDsgnTreeGroup> group;
};

// The cells form a 4 by 4 grid: u is the remainder of the index by 4, v the quotient, both in
// quarters. Index 5 gives 1 and 1, so 0.25 and 0.25. Index -1 gives remainder -1 and quotient 0,
// as C++ division truncates toward zero, so u is -0.25 and v is 0.
TEST_F(DsgnTrees, TheTextureCellGivesTheRecordsOffsetsWithTruncatingDivision) {
    const struct {
        int32_t index;
        float u, v;
    } cases[] = {{5, 0.25f, 0.25f}, {15, 0.75f, 0.75f}, {-1, -0.25f, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        CDsgnTree* tree = Upright(1050, c.index);
        EXPECT_EQ(FloatOfBits(tree->record.values[0]), c.u) << c.index;
        EXPECT_EQ(FloatOfBits(tree->record.values[1]), c.v) << c.index;
    }
}

TEST_F(DsgnTrees, SizeGivesTheSphereAndTheRecordScalesTheAxes) {
    CDsgnTree* tree = Upright();
    // The sphere spans the diagonal of the 4 by 10 rectangle: 16 + 100 = 116, and half the root is
    // about 5.39. Its centre is half the height above the foot.
    EXPECT_FLOAT_EQ(tree->radius, float(std::sqrt(116.0) / 2));
    EXPECT_EQ(tree->smallerExtent, 4);
    EXPECT_DOUBLE_EQ(tree->centre.x, 50);
    EXPECT_DOUBLE_EQ(tree->centre.y, 0);
    EXPECT_DOUBLE_EQ(tree->centre.z, 3 + 5);
    // A unit-tree corner (0.5, 0, 1) lands half a width aside and a height up.
    const float(*m)[4] = tree->record.matrix;
    // The record's matrix has the translation in its last column, whereas the tree's own matrix
    // has it in row 3. Here 4 * 0.5 + 50 = 52, and in the next check 10 + 3 = 13.
    EXPECT_FLOAT_EQ(m[0][0] * 0.5f + m[0][2] + m[0][3], 52);
    EXPECT_FLOAT_EQ(m[2][0] * 0.5f + m[2][2] + m[2][3], 13);
    // Turned by 90 degrees about its axis, the X axis of the tree points along Y.
    tree->SetRz(float(M_PI / 2));
    EXPECT_NEAR(m[1][0], 4, 1e-5);
    EXPECT_NEAR(m[0][0], 0, 1e-5);
}

TEST_F(DsgnTrees, ATiltTurnsTheVerticalOntoTheUpDirection) {
    const SFloat3 up = VecNormalize_f3({0.3f, -0.2f, 1});
    CDsgnTree* tree = group->AddTree({1000, 2000, 0}, 4, 10, up, 0.7f, 0);
    // Row 2 of the tree's matrix is its vertical axis, so the turn of 0.7 about that axis must not
    // show in it. The foot maps to the origin, which puts the centre at 5 times the up direction.
    EXPECT_NEAR(tree->matrix.m[2][0], up.x, 1e-6);
    EXPECT_NEAR(tree->matrix.m[2][1], up.y, 1e-6);
    EXPECT_NEAR(tree->matrix.m[2][2], up.z, 1e-6);
    EXPECT_NEAR(tree->centre.x, 5 * up.x, 1e-5);
    EXPECT_NEAR(tree->centre.z, 5 * up.z, 1e-5);
    // Within 0.1 degree of vertical: no tilt at all.
    CDsgnTree* nearly = group->AddTree({1000, 2000, 0}, 4, 10, VecNormalize_f3({0.001f, 0, 1}), 0, 0);
    // An x of 0.001 is a tilt of about 0.057 degrees, under the limit, so the row is compared with
    // exact values rather than within a tolerance.
    EXPECT_EQ(nearly->matrix.m[2][0], 0);
    EXPECT_EQ(nearly->matrix.m[2][2], 1);
}

TEST_F(DsgnTrees, OnlyARealChangeRebuildsTheRecord) {
    CDsgnTree* tree = Upright();
    const auto marked = [&] { return tree->record.values[2] == 7; };
    tree->record.values[2] = 7; // an update clears the colour word
    // SetSize takes the height first, unlike AddTree, so (10, 4) is the size the tree already has.
    // The calls after it repeat the current values too, and the mark must survive them all.
    tree->SetSize(10, 4);
    tree->SetPosGlb({1050, 2000, 3}, false);
    tree->SetRz(0);
    tree->SetTextureIndex(0);
    EXPECT_TRUE(marked());
    tree->SetSize(10, 5);
    EXPECT_FALSE(marked());
    tree->record.values[2] = 7;
    tree->SetPosGlb({1051, 2000, 3}, false);
    EXPECT_FALSE(marked());
    EXPECT_EQ(tree->matrix.m[3][0], 51);
    // Without ground nothing changes; with ground it always moves and draws new numbers.
    tree->record.values[2] = 7;
    tree->SetPosGlb({0, 0, 7000000}, true);
    EXPECT_TRUE(marked());
    // The single query also shows that the earlier moves with the flag false never asked for the
    // ground.
    EXPECT_EQ(stub.groundQueries, 1);
    stub.hasGround = true;
    // The same coordinates as in the last move, yet the record is rebuilt: on the ground an equal
    // position is no reason to stop early.
    tree->SetPosGlb({1051, 2000, 3}, true);
    EXPECT_FALSE(marked());
}

TEST_F(DsgnTrees, TheFirstThousandAreDrawnBeforeTheThousandAndFirstAndSelectionShowsAtTheNextAdd) {
    sceneryfake::EffectLinks links;
    CSimTreeBatch batch(&manager, nullptr);
    FakeCamera camera;
    camera.SetMatrix(IdentityMatrix());
    SViewDrawContext context{};
    context.camera = &camera;
    std::vector<CDsgnTree*> trees;
    // A foot at z -5 and a height of 10 put each centre at z 0, level with the camera. In the
    // scenery frame x runs from 100 to 110, in front of it.
    for (int k = 0; k < 1001; ++k)
        trees.push_back(group->AddTree({1100 + 0.01 * k, 2000, -5}, 4, 10, {0, 0, 1}, 0, 0));
    const SDouble4x4 identity = IdentityMatrix();
    const SDouble4x4 projection = IdentityMatrix();
    trees[1000]->SetSelected(true);
    batch.Begin(&projection, nullptr, nullptr);
    for (int k = 0; k < 1000; ++k)
        trees[size_t(k)]->AddToBatch(&context, identity, &batch);
    // Filling the batch to exactly 1000 does not draw yet; the next tree finds it full, has the
    // thousand drawn and becomes the first of a new fill.
    EXPECT_FALSE(links.log.Has("trees 1000"));
    trees[1000]->AddToBatch(&context, identity, &batch);
    EXPECT_TRUE(links.log.Has("trees 1000"));
    EXPECT_EQ(batch.instanceCount, 1);
    EXPECT_EQ(trees[1000]->record.values[2], kDsgnTreeSelectedColour);
    EXPECT_EQ(trees[0]->record.values[2], 0u);
    batch.End();
    EXPECT_TRUE(links.log.Has("trees 1"));
    // Behind the camera, or smaller than its minimum pixel size: not added.
    links.log.entries.clear();
    // Global x 900 is -100 in the scenery frame, behind the camera, which looks along positive x.
    trees[0]->SetPosGlb({900, 2000, -5}, false);
    trees[1]->MinPixelSize = 1e9f;
    batch.Begin(&projection, nullptr, nullptr);
    trees[0]->AddToBatch(&context, identity, &batch);
    trees[1]->AddToBatch(&context, identity, &batch);
    EXPECT_EQ(batch.instanceCount, 0);
    batch.End();
}

TEST_F(DsgnTrees, GroupsListMoveAndDeleteOnlyTheirOwnTrees) {
    CDsgnTreeGroup other(StrW(u"forest"), &stub);
    other.SetFolderIndex(3);
    CDsgnTree* a = Upright();
    CDsgnTree* b = Upright();
    group->SetFolderIndex(2);
    EXPECT_EQ(a->GetFolderIndex(), 2);
    a->SetFolderIndex(9);
    group->AddExistingTree(a); // listed already: not even the folder index changes
    EXPECT_EQ(a->GetFolderIndex(), 9);
    EXPECT_EQ(group->GetTreeCount(), 2);
    a->MoveToGroup(&other);
    EXPECT_EQ(a->GetGroup(), &other);
    EXPECT_EQ(a->GetFolderIndex(), 3);
    EXPECT_EQ(group->GetTreeCount(), 1);
    int32_t index = -1;
    EXPECT_TRUE(other.FindTree(a, &index));
    EXPECT_EQ(index, 0);
    // The tree now belongs to the other group, so this must leave it alive: it is used again
    // below. The two indices after it are out of range and must do nothing.
    group->DeleteTree(a); // not this group's
    group->DeleteTreeAt(5);
    group->DeleteTreeAt(-1);
    EXPECT_EQ(group->GetTreeCount(), 1);
    EXPECT_EQ(group->GetTree(1), nullptr);
    // A tree its group does not list stays where it is.
    other.Unlist(a);
    a->MoveToGroup(group.get());
    EXPECT_EQ(a->GetGroup(), &other);
    other.AddExistingTree(a);
    other.SetSelected(true);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    group->DeleteTree(b);
    EXPECT_EQ(group->GetTreeCount(), 0);
}

// Placed on the ground with an injected seed, a tree's up direction is the normal plus numpy's two
// steps of the generator, normalised in float; its position is on the sphere of the ground height.
class DsgnTreesOracle : public DsgnTrees {};

// The seed source below is a lambda without captures, so the seed has to reach it through a
// variable at namespace scope.
uint32_t gInjectedSeed = 0;

// The first generator step feeds y and the second x. Seed 0 gives 2531011 and then 505908858, as
// fractions of 2^32 about 0.0006 and 0.118. With the normal (0, 0, 1) the sum is about (-0.153,
// -0.200, 3) before normalising.
TEST_F(DsgnTreesOracle, OnGroundTheUpDirectionFollowsTheGeneratorAndTheSlope) {
    DsgnTreeSetSeedSource([] { return gInjectedSeed; });
    stub.hasGround = true;
    const struct {
        // The largest seed checks the wrap at 32 bits: it acts as -1, so its first step gives
        // 2531011 - 214013 = 2316998.
        uint32_t seed;
        SDouble3 normal;
        double height;
    } cases[] = {{0, {0, 0, 1}, 0}, {1, {0.3, -0.1, 0.95}, 12.5}, {0xFFFFFFFFu, {-0.5, 0.5, 0.7}, -3},
                 {123456789, {0.05, 0.02, 0.99}, 250}};
    std::ostringstream input;
    // Seventeen digits carry a double through text without loss, so both sides compute from the
    // same numbers.
    input.precision(17);
    CDsgnTree* tree = Upright();
    std::vector<SFloat3> axes;
    std::vector<SDouble3> positions;
    const SDouble3 where = {1000, 2000, 6371000};
    for (const auto& c : cases) {
        gInjectedSeed = c.seed;
        stub.groundNormal = c.normal;
        stub.groundHeight = c.height;
        tree->SetPosGlb(where, true);
        axes.push_back(tree->GetZAxis());
        positions.push_back(tree->GetPosGlb());
        input << c.seed << ' ' << c.normal.x << ' ' << c.normal.y << ' ' << c.normal.z << ' ' << c.height << '\n';
    }
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python is started on it.
    std::ofstream(Source("lcg.py")) << R"(
import sys
import numpy as np
for line in sys.stdin.read().strip().split('\n'):
    seed, nx, ny, nz, h = line.split()
    s1 = (int(seed) * 214013 + 2531011) % 2**32
    s2 = (s1 * 214013 + 2531011) % 2**32
    u0, u1 = np.float32(s1 / 2**32), np.float32(s2 / 2**32)
    v = np.array([np.float32(nx) + np.float32(0.4) * u1 - np.float32(0.2),
                  np.float32(ny) + np.float32(0.4) * u0 - np.float32(0.2), np.float32(nz) + np.float32(2)], np.float32)
    v = v / np.linalg.norm(v)
    p = np.array([1000.0, 2000.0, 6371000.0])
    p = p * ((float(h) + 6371007.181) / np.linalg.norm(p))
    print('%.9g %.9g %.9g %.17g %.17g %.17g' % (v[0], v[1], v[2], p[0], p[1], p[2]))
)";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + Source("lcg.py") + "'", input.str(), output), 0) << "python3-numpy missing";
    std::istringstream lines(output);
    for (size_t k = 0; k < axes.size(); ++k) {
        double x, y, z, px, py, pz;
        ASSERT_TRUE(lines >> x >> y >> z >> px >> py >> pz);
        EXPECT_NEAR(axes[k].x, x, 1e-6) << k;
        EXPECT_NEAR(axes[k].y, y, 1e-6) << k;
        EXPECT_NEAR(axes[k].z, z, 1e-6) << k;
        EXPECT_NEAR(positions[k].x, px, 1e-6) << k;
        EXPECT_NEAR(positions[k].z, pz, 1e-6) << k;
    }
}

} // namespace
