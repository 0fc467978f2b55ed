// The mast: its bend carries children and points, its tilt limits, its mesh load with the vertex
// limit, its levels of detail and bounds, and the mast program drawing DeformPoint's curve.
#include "SimObj/Rig/MastFixture.h"

#include "Q3D/Picking.h"
#include "fx/FXPrograms.h"
#include "platform/d3d9/SoftObjects.h"
#include "platform/d3d9/SoftRaster.h"

#include <cmath>
#include <random>

namespace {

using masttest::MastLevel;
using masttest::WriteMastMesh;
using rigtest::BoatRigFixture;

class SimMastTest : public BoatRigFixture {
protected:
    // The bend examples' mast: shape (0, 0, 1) on a mesh 10 m high, bending 0.1.
    void BendExample() {
        // The height is written straight to the field in place of a mesh load, which recomputes
        // nothing, so it comes before the setters that bring the curve up to date. The result is
        // the line x(z) = -0.1 z.
        mast->visual->height = 10;
        mast->SetBendParams0({0, 0, 1});
        mast->SetBending(0.1f);
    }
    // The position is in the unbent mast's coordinates; the bend enters only when the child's
    // effective matrix is built.
    CSimFrame* ChildAt(float x, float y, float z) {
        auto* child = new CSimFrame(GUID{}, nullptr, 0);
        mast->AddChild(child);
        Place(child, x, y, z);
        child->MarkDirty(); // a new frame at the origin has no stale matrix to rebuild
        return child;
    }
};

TEST_F(SimMastTest, ABentMastCarriesItsChildrenAlongTheCurveAndTiltsThem) {
    BendExample();
    // The curve's slope dx/dz is -0.1 at every height, so one angle serves all the children here.
    const float theta = std::atan(-0.1f);
    const SDouble4x4& onAxis = *ChildAt(0, 0, 5)->GetEffectiveMatrix();
    // The offset at z = 5 is -0.1 * 5.
    EXPECT_NEAR(onAxis.m[3][0], -0.5, 1e-6);
    EXPECT_NEAR(onAxis.m[3][2], 5, 1e-6);
    // Its z axis leans by atan(0.1) towards -x.
    EXPECT_NEAR(onAxis.m[2][0], std::sin(theta), 1e-6);
    EXPECT_NEAR(onAxis.m[2][2], std::cos(theta), 1e-6);
    const SDouble4x4& foot = *ChildAt(0, 0, 0)->GetEffectiveMatrix();
    EXPECT_EQ(foot.m[3][0], 0.0);
    EXPECT_NEAR(foot.m[2][0], std::sin(theta), 1e-6) << "the slope at the foot is the same";
    // The 0.2 is carried along the tilted x axis, not the mast's: x = -0.5 + 0.199 = -0.301 and z
    // = 5 + 0.020 = 5.020.
    const SDouble4x4& beside = *ChildAt(0.2f, 0, 5)->GetEffectiveMatrix();
    EXPECT_NEAR(beside.m[3][0], -0.5 + 0.2 * std::cos(theta), 1e-6);
    EXPECT_NEAR(beside.m[3][2], 5 - 0.2 * std::sin(theta), 1e-6);
    // A point given to DeformPoint lands where a child would.
    SFloat3 p = {0.2f, 0.3f, 5};
    mast->DeformPoint(p);
    EXPECT_NEAR(p.x, beside.m[3][0], 1e-6);
    // The bend lies in the x-z plane, so y comes through untouched and is compared exactly.
    EXPECT_EQ(p.y, 0.3f);
    EXPECT_NEAR(p.z, beside.m[3][2], 1e-6);
}

TEST_F(SimMastTest, BendingIsNeverNegativeAndAnEqualValueMarksNothing) {
    BendExample();
    CSimFrame* child = ChildAt(0, 0, 5);
    // Reading the matrix clears its stale flag, so a flag seen later can only come from the
    // SetBending calls.
    child->GetEffectiveMatrix();
    mast->SetBending(0.1f);
    EXPECT_EQ(child->flags & kFrameEffectiveStale, 0u);
    // Held at 0, which still differs from the 0.1 in use, so the children must be marked.
    mast->SetBending(-0.5f);
    EXPECT_EQ(mast->bending, 0.0f);
    EXPECT_NE(child->flags & kFrameEffectiveStale, 0u);
    EXPECT_EQ(child->GetEffectiveMatrix()->m[3][0], 0.0);
    // Without a mesh the curve is straight whatever the bending.
    mast->visual->height = 0;
    // Needed because the height was changed as a bare field. With height 0 the curve has no
    // offset, and even a bending of 3 leaves the axis at exactly 0.
    mast->UpdateBendCurve();
    mast->SetBending(3);
    EXPECT_EQ(mast->AxisOffset(5), 0.0f);
}

TEST_F(SimMastTest, MeshesLoadUpTo65535VerticesAndAFailedLoadKeepsTheMeshInUse) {
    TempFolder folder;
    // Points 1 mm apart in z, so 65535 of them end at 65.534; x steps through 0, 0.1 and 0.2, and
    // y through 0 and -0.05.
    const auto line = [](int n) {
        std::vector<SFloat3> points;
        for (int i = 0; i < n; ++i)
            points.push_back({0.1f * float(i % 3), -0.05f * float(i % 2), 0.001f * float(i)});
        return points;
    };
    const StrW fits = WriteMastMesh(folder, "fits.mesh", {MastLevel(line(65535), {0, 1, 2}, 0)});
    // Each level fits by itself, but 40000 + 25536 = 65536 is one too many: the limit is on the
    // sum, as the levels share one vertex array.
    const StrW over = WriteMastMesh(folder, "over.mesh",
                                    {MastLevel(line(40000), {0, 1, 2}, 0), MastLevel(line(25536), {0, 1, 2}, 50)});
    int32_t error = -1;
    mast->visual->LoadMesh(fits, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mast->visual->vertices.count, 65535);
    EXPECT_FLOAT_EQ(mast->visual->height, 65.534f);
    // This is the largest x alone; the distance from the axis would reach 0.206 where x is 0.2 and
    // y is -0.05.
    EXPECT_FLOAT_EQ(mast->visual->radius, 0.2f);
    mast->visual->LoadMesh(over, &error);
    EXPECT_EQ(error, kErrorMastTooManyVertices);
    EXPECT_EQ(mast->visual->vertices.count, 65535);
    EXPECT_TRUE(mast->visual->fileName.Equals(fits));
    mast->visual->LoadMesh(folder.W("none.obj"), &error);
    EXPECT_EQ(error, 0x1001E);
    // The same name again only recomputes the curve.
    mast->bendParams0 = {0, 0, 1};
    mast->visual->LoadMesh(fits, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mast->curveC, -1.0f);
}

TEST_F(SimMastTest, ASingleTriangleOfASecondLevelIsPickedOnTheBentAxisAndGivesItsUnbentVertex) {
    TempFolder folder;
    // At y = -0.5 the diagonal from vertex 0 to vertex 3 is at z = 2.5, so a hit at z = 8 falls in
    // the second triangle. The first level's triangle is only 0.4 wide at that height, and the ray
    // passes beside it.
    const std::vector<SFloat3> first = {{0, -1, 0}, {0, 1, 0}, {0, 0, 10}};
    const std::vector<SFloat3> second = {{0, -1, 0}, {0, 1, 0}, {0, -1, 10}, {0, 1, 10}};
    int32_t error = -1;
    mast->visual->LoadMesh(WriteMastMesh(folder, "two.mesh", {MastLevel(first, {0, 1, 2}, 0),
                                                               MastLevel(second, {0, 1, 3, 0, 3, 2}, 40)}),
                           &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(mast->visual->levels.count, 2);
    // The levels lie one after the other in shared arrays, so the second starts after the first
    // one's 3 vertices and 3 indices. Faces are numbered across both: 0 in the first level, 1 and
    // 2 in the second.
    EXPECT_EQ(mast->visual->levels[1].baseVertex, 3);
    EXPECT_EQ(mast->visual->levels[1].firstIndex, 3);
    mast->SetBendParams0({0, 0, 1});
    mast->SetBending(0.1f); // x(z) = -0.1 z
    // Towards -x through (x(8), -0.5, 8): the second level's second triangle, its face 2 overall.
    const SSimPickRay ray = {{5, -0.5, 8}, {-1, 0, 0}, {0, 100, 1}, true};
    CQ3DPickedFaceArray faces;
    mast->visual->Pick(&ray, 0, 1, &faces);
    ASSERT_EQ(faces.GetCount(), 1);
    const SPickedFace& hit = *faces.GetFace(0);
    EXPECT_EQ(hit.face, 2);
    // The bent surface is at x = -0.1 * 8 = -0.8, which is 5.8 from the ray's start at x = 5.
    EXPECT_NEAR(hit.t, 5.8f, 1e-5);
    SMeshVertex vertex;
    mast->visual->GetPickedVertex(&vertex, &hit);
    EXPECT_NEAR(vertex.position.x, 0, 1e-6) << "the unbent mesh";
    EXPECT_NEAR(vertex.position.y, -0.5f, 1e-5);
    EXPECT_NEAR(vertex.position.z, 8, 1e-5);
}

// The search runs from the last level to the first and stops at a threshold not below the size: 30
// stops at level 2 (50), though level 1 (100) would fit too; 70 passes level 2 and stops at level
// 1; 150 passes both and falls to level 0.
TEST_F(SimMastTest, LevelsAreChosenFromTheLastDownByThresholdAndBoundsHoldTheBentTop) {
    CSimMastVisual* visual = mast->visual;
    for (int32_t threshold : {0, 100, 50})
        visual->levels.Add({0, 0, 0, 0, threshold});
    const float sizes[] = {30, 70, 150};
    const int32_t chosen[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(visual->SelectLOD(sizes[i]), chosen[i]) << sizes[i] << " pixels";
    BendExample();
    // No mesh is loaded here, so the radius is supplied by hand, as the height was.
    visual->radius = 0.1f;
    SFloat3 centre;
    float radius, extent;
    visual->CalcBounds(centre, radius, extent);
    EXPECT_EQ(centre.z, 5.0f);
    EXPECT_FLOAT_EQ(radius, std::sqrt((-10.0f + 0.1f) * (-10.0f + 0.1f) + 25.0f));
    EXPECT_EQ(extent, 0.1f) << "the smaller of height and radius";
}

TEST_F(SimMastTest, TheMastProgramDrawsDeformPointsCurve) {
    // The programs must be registered before the lookup by name below can find one.
    FXRegisterLitPrograms();
    const d3d9::BuiltinProgram* program = d3d9::FindBuiltinProgram("fx_mast", true);
    ASSERT_NE(program, nullptr);
    mast->visual->height = 12;
    // Three nonzero shape values bring every term of the cubic into the comparison, unlike the
    // straight line of BendExample.
    mast->SetBendParams0({0.4f, -0.7f, 0.9f});
    mast->SetBending(0.35f);
    d3d9::PipelineState state;
    for (int i = 0; i < 4; ++i)
        state.vsConstF[size_t(i)][size_t(i)] = 1; // the identity: clip space is mast space
    // The program takes the bending from the first component of register 13 and the curve's
    // coefficients from register 14; they are the mast's own values, so both sides work from the
    // same curve.
    state.vsConstF[13][0] = mast->bending;
    state.vsConstF[14] = {mast->curveA, mast->curveB, mast->curveC, 0};
    // The fixed seed repeats the same points from run to run, so a failure can be reproduced.
    std::mt19937 random(1000);
    std::uniform_real_distribution<float> across(-0.3f, 0.3f), up(0, 12);
    float worst = 0;
    for (int i = 0; i < 1000; ++i) {
        d3d9::VertexInput in = {};
        SFloat3 p = {across(random), across(random), up(random)};
        in.position[0] = p.x;
        in.position[1] = p.y;
        in.position[2] = p.z;
        // With w = 1 and the identity matrix the output needs no division and can be compared
        // directly with the mast-space point.
        in.position[3] = 1;
        d3d9::VertexOutput out;
        program->runVertex(in, state, out);
        // DeformPoint overwrites p, so it must come after p has been copied into the vertex input.
        mast->DeformPoint(p);
        worst = std::max({worst, std::fabs(out.position[0] - p.x), std::fabs(out.position[1] - p.y),
                          std::fabs(out.position[2] - p.z)});
    }
    // The largest error on a single axis over all 1000 points, within 1 mm on a 12 m mast.
    EXPECT_LT(worst, 0.001f);
}

} // namespace
