// Whole-tree operations on design frame trees: counts, merging, scaling, transforming, optimising.
#include "Sim/Frame/SimFrameOps.h"

#include "Sim/support/SimDoubles.h"

namespace {

// Builds small frame trees and checks the operations that count, merge, scale, transform or
// optimise a whole tree. NewFrame and AddPoints supply frames and point visuals, and the visuals'
// vertices can be read back after an operation to see where it moved them. Each tree is released
// by deleting its root, so a test must not delete frames or visuals it has attached. Expected
// positions follow from composing the frames' local matrices.
class SimFrameOpsTest : public StartedLibrary {
protected:
    CSimFrame* NewFrame(double x = 0, double y = 0, double z = 0) {
        auto* frame = new CSimFrame(TestGuid(++guids), nullptr, 0);
        const SDouble3 p = {x, y, z};
        frame->SetPosition(&p);
        return frame;
    }
    PointsVisual* AddPoints(CSimFrame* frame, std::vector<SDouble3> points, int32_t transparency = 0) {
        auto* visual = new PointsVisual(std::move(points), transparency);
        // Ids count up from 1 in the order of creation, so a test can tell which visual survived a
        // merge.
        visual->id = ++ids;
        frame->AddVisual(visual);
        return visual;
    }
    uint32_t guids = 0;
    int ids = 0;
};

TEST_F(SimFrameOpsTest, CountsOverTheTree) {
    CSimFrame* root = NewFrame();
    // The root itself is not counted, so a lone frame gives 0.
    EXPECT_EQ(SimFrameGetFrameCount(root), 0);
    CSimFrame* child = NewFrame();
    root->AddChild(child);
    child->AddChild(NewFrame());
    child->AddChild(NewFrame());
    EXPECT_EQ(SimFrameGetFrameCount(root), 3);
    AddPoints(root, {{0, 0, 0}});
    AddPoints(child->GetChild(1), {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(SimFrameGetVisualCount(root), 2);
    // One vertex on the root and two on the grandchild: the sum covers every level of the tree.
    EXPECT_EQ(SimFrameGetVerticesCount(root, 0), 3);
    EXPECT_EQ(SimFrameGetFaceCount(root, -1), 20);
    EXPECT_EQ(SimFrameGetMaterialCount(root), 4);
    SimFrameInvertFaceOrientation(root);
    EXPECT_EQ(static_cast<PointsVisual*>(root->GetVisual(0))->flips, 1);
    delete root;
}

TEST_F(SimFrameOpsTest, MergeOneKeepsEveryVertexInPlace) {
    CSimFrame* root = NewFrame();
    CSimFrame* target = NewFrame(0, 2, 0);
    CSimFrame* source = NewFrame(1, 0, 0);
    root->AddChild(target);
    root->AddChild(source);
    PointsVisual* visual = AddPoints(source, {{0, 0, 0}, {0.5, 0.5, 0}});
    source->GetCollision()->AddSphere({0, 0, 0}, 0.25f);
    SimFrameMerge1(target, source, false);
    EXPECT_EQ(root->GetChildCount(), 1);
    ASSERT_EQ(target->GetVisualCount(), 1);
    // The visual object itself moves to the target; no copy is made, so the pointer taken earlier
    // stays usable.
    EXPECT_EQ(target->GetVisual(0), visual);
    // The vertex is at (1, 0, 0) in the root's space, and taking away the target's (0, 2, 0) gives
    // (1, -2, 0). Its place in the world does not change, only the frame it is expressed in.
    ExpectNear3(visual->points[0], {1, -2, 0}, 1e-12);
    ExpectNear3(visual->points[1], {1.5, -1.5, 0}, 1e-12);
    EXPECT_EQ(target->GetCollision()->GetSphereCenter(0).x, 1.0f);
    EXPECT_EQ(target->GetCollision()->GetSphereRadius(0), 0.25f);
    delete root;
}

TEST_F(SimFrameOpsTest, MergeOneKeepsRadiiAcrossScaledFramesAndMovesGrandchildren) {
    CSimFrame* root = NewFrame();
    CSimFrame* scaled = NewFrame();
    SDouble4x4 scale;
    MatrixIdentity_d4x4(scale);
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2;
    scaled->SetMatrix(&scale);
    CSimFrame* source = NewFrame(1, 0, 0);
    CSimFrame* grandchild = NewFrame(0, 1, 0);
    root->AddChild(scaled);
    scaled->AddChild(source);
    source->AddChild(grandchild);
    source->GetCollision()->AddSphere({0, 0, 0}, 1);
    SimFrameMerge1(root, source, false);
    // The radius is carried over as it is, although the scaled frame doubles lengths. Only the
    // centre is transformed: x = 1 under a scale of 2 becomes 2.
    EXPECT_EQ(root->GetCollision()->GetSphereRadius(0), 1.0f);
    EXPECT_EQ(root->GetCollision()->GetSphereCenter(0).x, 2.0f);
    // The grandchild now hangs on the root where it was: (1, 1, 0) scaled by 2.
    ASSERT_EQ(grandchild->parent, root);
    ExpectNear3(*grandchild->GetEffectivePosition(), {2, 2, 0}, 1e-12);
    delete root;
}

TEST_F(SimFrameOpsTest, MergeKeepsTheLastFullyTransparentVisualElseTheFirst) {
    struct Case {
        std::vector<int32_t> types;
        int kept; // id of the visual that remains
    };
    // Type 2 is the fully transparent one. In the first case ids 2 and 4 have it and the later one
    // stays; in the others no visual has it, so id 1 stays, and type 1 gets no preference.
    const Case cases[] = {{{0, 2, 0, 2}, 4}, {{0, 1, 0}, 1}, {{1}, 1}};
    for (const Case& c : cases) {
        CSimFrame* frame = NewFrame();
        // Restarting the ids lets each case name its survivor from 1 upwards.
        ids = 0;
        for (int32_t type : c.types)
            AddPoints(frame, {{0, 0, 0}}, type);
        SimFrameMerge(frame);
        ASSERT_EQ(frame->GetVisualCount(), 1);
        auto* kept = static_cast<PointsVisual*>(frame->GetVisual(0));
        EXPECT_EQ(kept->id, c.kept);
        // Each visual brought one point, so the survivor must hold as many points as there were
        // visuals.
        EXPECT_EQ(kept->points.size(), c.types.size());
        delete frame;
    }
}

TEST_F(SimFrameOpsTest, MergeFlattensTheTree) {
    CSimFrame* root = NewFrame();
    CSimFrame* child = NewFrame(0, 0, 1);
    CSimFrame* grandchild = NewFrame(0, 0, 1);
    root->AddChild(child);
    child->AddChild(grandchild);
    AddPoints(grandchild, {{0, 0, 0}});
    AddPoints(root, {{5, 0, 0}});
    SimFrameMerge(root);
    EXPECT_EQ(root->GetChildCount(), 0);
    ASSERT_EQ(root->GetVisualCount(), 1);
    auto* kept = static_cast<PointsVisual*>(root->GetVisual(0));
    ASSERT_EQ(kept->points.size(), 2u);
    // The root's own point comes first. The grandchild's follows at z = 2, the sum of the two
    // offsets of 1 along its path.
    ExpectNear3(kept->points[1], {0, 0, 2}, 1e-12);
    delete root;
}

TEST_F(SimFrameOpsTest, ScaleAlongTheRootsAxes) {
    CSimFrame* root = NewFrame(7, 0, 0);
    CSimFrame* child = NewFrame(1, 0, 0);
    root->AddChild(child);
    PointsVisual* rootPoints = AddPoints(root, {{1, 0, 0}});
    PointsVisual* childPoints = AddPoints(child, {{1, 0, 0}});
    // A copy is needed here; a pointer to the live matrix would make the comparison after scaling
    // meaningless.
    const SDouble4x4 rootMatrix = *root->GetMatrix();
    const SDouble3 twice = {2, 2, 2};
    SimFrameScale(root, &twice);
    ExpectNear3(*child->GetEffectivePosition(), {2, 0, 0}, 1e-12);
    ExpectNear3(rootPoints->points[0], {2, 0, 0}, 1e-12);
    ExpectNear3(childPoints->points[0], {2, 0, 0}, 1e-12); // 4 from the root, 2 from the child
    EXPECT_TRUE(MatrixIsEqual_d4x4(*root->GetMatrix(), rootMatrix));

    // A child turned 90 degrees about z: a stretch along the root's x leaves its x-axis vertex alone.
    const SDouble4x4 turned = RotationZ(std::acos(-1.0) / 2);
    // This replaces the whole matrix, so the child's offset is gone as well and it now sits at the
    // root's origin.
    child->SetMatrix(&turned);
    const SDouble3 stretch = {2, 1, 1};
    SimFrameScale(root, &stretch);
    // The child's x axis now points along the root's y, where the stretch is 1, so the vertex
    // stays at 2. The root's own vertex goes from 2 to 4.
    ExpectNear3(childPoints->points[0], {2, 0, 0}, 1e-12);
    ExpectNear3(rootPoints->points[0], {4, 0, 0}, 1e-12);
    delete root;
}

TEST_F(SimFrameOpsTest, TransformMovesContentNotTheFrame) {
    CSimFrame* frame = NewFrame(3, 0, 0);
    CSimFrame* child = NewFrame(1, 0, 0);
    CSimFrame* grandchild = NewFrame(0, 1, 0);
    frame->AddChild(child);
    child->AddChild(grandchild);
    PointsVisual* points = AddPoints(frame, {{0, 0, 0}});
    frame->GetCollision()->AddSphere({0, 0, 0}, 1);
    const SDouble4x4 up = Translation(0, 0, 5);
    SimFrameTransform(frame, &up);
    ExpectNear3(*frame->GetEffectivePosition(), {3, 0, 0}, 0);
    // Direct children take the movement in their own matrices. The grandchild inherits it through
    // its parent, so its local position must stay as it was or it would move twice.
    ExpectNear3(*child->GetEffectivePosition(), {1, 0, 5}, 0);
    ExpectNear3(*grandchild->GetEffectivePosition(), {0, 1, 0}, 0);
    ExpectNear3(points->points[0], {0, 0, 5}, 0);
    EXPECT_EQ(frame->GetCollision()->GetSphereCenter(0).z, 5.0f);
    delete frame;
}

TEST_F(SimFrameOpsTest, OptimizeSumsOwnVisualsOrTheWholeTree) {
    CSimFrame* frame = NewFrame();
    CSimFrame* child = NewFrame();
    frame->AddChild(child);
    AddPoints(frame, {});
    AddPoints(child, {});
    SMeshOptimizeStats stats;
    SimFrameOptimize(frame, 0, false, &stats);
    // Without the tree flag only the frame's own visual counts and gives 11.
    EXPECT_EQ(stats.counters[10], 11);
    SimFrameOptimize(frame, 0, true, &stats);
    // Two visuals of 11 give 22. The same stats object is used again and does not reach 33, so
    // each call starts its counters afresh.
    EXPECT_EQ(stats.counters[10], 22);
    delete frame;
}

} // namespace
