// The calculation mesh: cutting by a plane, waterline segments, area records and buoyancy.
#include "Sim/Phys/SimCalcMesh.h"

#include "Sim/support/SimDoubles.h"

#include <memory>

namespace {

class SimCalcMeshTest : public StartedLibrary {};

// A unit cube about the origin: twelve triangles, each turned to face outwards.
struct Cube {
    SFloat3 positions[8];
    int32_t indices[36];
    Cube() {
        for (int i = 0; i < 8; ++i)
            positions[i] = {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
        const int32_t quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        int n = 0;
        for (const auto& q : quads) {
            const int32_t t[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
            for (const auto& tri : t) {
                const SFloat3 &a = positions[tri[0]], &b = positions[tri[1]], &c = positions[tri[2]];
                const SFloat3 normal = VecCross_f3({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
                const bool outward = normal.x * (a.x + b.x + c.x) + normal.y * (a.y + b.y + c.y) +
                                         normal.z * (a.z + b.z + c.z) > 0;
                indices[n++] = tri[0];
                indices[n++] = outward ? tri[1] : tri[2];
                indices[n++] = outward ? tri[2] : tri[1];
            }
        }
    }
};

TEST_F(SimCalcMeshTest, HalfSubmergedCubeFloatsOnHalfItsVolume) {
    Cube cube;
    CSimCalcMesh mesh(36, cube.positions, 8, cube.indices);
    CItemArray<SCalcSegment> segments;
    std::unique_ptr<CSimCalcMesh> below(mesh.CutByPlane({0, 0, -1, 0}, &segments));
    EXPECT_EQ(segments.count, 8);
    for (int32_t i = 0; i < segments.count; ++i) {
        EXPECT_EQ(segments[i].p1.z, 0.0f);
        EXPECT_EQ(segments[i].p2.z, 0.0f);
    }
    // Two whole bottom triangles and the side triangles cut into 12 pieces.
    EXPECT_EQ(below->triangleCount, 14);
    float out[6];
    below->CalcPressureForce(out, 1024);
    const float buoyancy = 0.5f * 1024 * 9.80665f;
    EXPECT_NEAR(out[2], buoyancy, buoyancy * 1e-5f);
    EXPECT_NEAR(out[0], 0.0f, 1e-2f);
    for (int k = 3; k < 6; ++k)
        EXPECT_NEAR(out[k], 0.0f, 1e-2f);
    SCalcAreaRecord area;
    below->CalcAreaRecord(area);
    EXPECT_NEAR(area.area, 3.0f, 1e-5f);
    EXPECT_NEAR(area.projectedNegative.z, 1.0f, 1e-6f); // the bottom
    EXPECT_NEAR(area.projectedPositive.x, 0.5f, 1e-6f);
    EXPECT_NEAR(area.centroidXPositive.z, -0.25f, 1e-6f);
    EXPECT_EQ(area.centroidXPositive.x, 0.0f);
}

TEST_F(SimCalcMeshTest, CornersOnThePlane) {
    // Distance to (0, 0, -1, 0) is -z: z = -1 is in front, z = +1 behind.
    const SFloat3 p[5] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, -1}, {0, 1, 0}};
    const int32_t dropped[3] = {0, 1, 2};  // one corner on the plane, two behind
    const int32_t crossed[3] = {0, 3, 2};  // on, in front, behind
    const int32_t inPlane[3] = {0, 4, 0};
    CSimCalcMesh a(3, p, 5, dropped), b(3, p, 5, crossed), c(3, p, 5, inPlane);
    std::unique_ptr<CSimCalcMesh> cutA(a.CutByPlane({0, 0, -1, 0}, nullptr));
    EXPECT_EQ(cutA->triangleCount, 0);
    CItemArray<SCalcSegment> segments;
    std::unique_ptr<CSimCalcMesh> cutB(b.CutByPlane({0, 0, -1, 0}, &segments));
    ASSERT_EQ(cutB->triangleCount, 1);
    ASSERT_EQ(segments.count, 1);
    // The crossing on the edge towards the corner on the plane is that corner.
    EXPECT_EQ(segments[0].p2.x, 0.0f);
    EXPECT_EQ(segments[0].p2.z, 0.0f);
    std::unique_ptr<CSimCalcMesh> cutC(c.CutByPlane({0, 0, -1, 0}, nullptr));
    EXPECT_EQ(cutC->triangleCount, 0);
}

TEST_F(SimCalcMeshTest, MeshWhollyInFrontIsCopiedAndEmptyMeshesStayEmpty) {
    Cube cube;
    CSimCalcMesh mesh(36, cube.positions, 8, cube.indices);
    std::unique_ptr<CSimCalcMesh> copy(mesh.CutByPlane({0, 0, -1, 10}, nullptr));
    EXPECT_EQ(copy->triangleCount, 12);
    EXPECT_EQ(copy->vertexCount, 8);
    int32_t indices[36];
    copy->GetIndices(indices);
    EXPECT_EQ(indices[0], 0); // renumbered in order of first use
    EXPECT_EQ(indices[1], 1);

    CSimCalcMesh empty(2, cube.positions, 8, cube.indices);
    EXPECT_EQ(empty.GetIndexCount(), 0);
    std::unique_ptr<CSimCalcMesh> cut(empty.CutByPlane({0, 0, -1, 0}, nullptr));
    float out[6] = {1, 1, 1, 1, 1, 1};
    cut->CalcPressureForce(out, 1024);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

} // namespace
