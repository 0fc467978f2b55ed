#include "Sim/Sea/SimHydro.h"

#include "Sim/Sea/SeaFixtures.h"

#include "foundation/core/MemMgr.h"
#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace seatest;

// A unit cube centred at the origin, 8 shared corners, outward faces.
void UnitCube(std::vector<SFloat3>& v, std::vector<int32_t>& idx) {
    v.clear();
    for (int i = 0; i < 8; ++i)
        v.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
    idx = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
}

class SimHydroTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        scene.waveEngine = &sea;
        MatrixIdentity_d4x4(horToGlb);
    }
    // The frame's global matrix: the pose in the horizontal frame, which here is the global one.
    void Place(CSimHydro& hydro, const SDouble4x4& pose, const SDouble4x4* previous = nullptr) {
        if (previous) {
            hydro.TransformPoints(previous);
            hydro.StorePreviousPoints();
        }
        hydro.TransformPoints(&pose);
        if (!previous)
            hydro.StorePreviousPoints();
        MatrixInvert_d4x4(pose, glbToFrame);
    }
    SHydroForceInput Input(bool water = true) {
        return {&scene, &horToGlb, &glbToFrame, 10.0f, 1025.0f, 0.8f, 0.004f, water, true, nullptr};
    }
    FakeWaveEngine sea; // flat water at height 0
    FakeScene scene;
    SDouble4x4 horToGlb, glbToFrame;
};

TEST_F(SimHydroTest, SetMeshKeepsTheMeshAndMergesEqualPositions) {
    std::vector<SFloat3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // The last vertex differs from the second only in the last bit of x.
    v.push_back({std::nextafter(1.0f, 2.0f), 0, 0});
    std::vector<int32_t> idx = {0, 1, 2, 3, 4, 5, 6, 5, 4};
    CSimHydro hydro;
    hydro.SetMesh(v.data(), int32_t(v.size()), idx.data(), int32_t(idx.size()));
    EXPECT_EQ(hydro.GetVertexCount(), 7);
    EXPECT_EQ(hydro.pointCount, 5);
    EXPECT_EQ(hydro.vertices[1].point, hydro.vertices[3].point);
    EXPECT_NE(hydro.vertices[1].point, hydro.vertices[6].point);
    ASSERT_EQ(hydro.GetIndexCount(), 9);
    std::vector<int32_t> indices(9);
    std::vector<SFloat3> vertices(7);
    hydro.GetIndices(indices.data());
    hydro.GetVertices(vertices.data());
    EXPECT_EQ(indices, idx);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(std::memcmp(&vertices[i], &v[i], sizeof(SFloat3)), 0);
    // Three triangles of area 0.5 in the z = 0 plane, one facing down.
    EXPECT_FLOAT_EQ(hydro.meshArea.area, 1.5f);
    EXPECT_FLOAT_EQ(hydro.meshArea.projected[2], 1.5f);
    EXPECT_EQ(hydro.meshArea.projected[0], 0.0f);
    EXPECT_EQ(hydro.meshArea.centroidX.y, 0.0f);
    EXPECT_EQ(hydro.triangles[0].normal.z, 1.0f);
    EXPECT_EQ(hydro.triangles[1].normal.z, -1.0f);
}

TEST_F(SimHydroTest, MeshesThatCannotBeReadAreEmpty) {
    const std::vector<SFloat3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* what;
        std::vector<int32_t> indices;
        int32_t triangles;
    } cases[] = {
        {"no indices", {}, 0},
        {"index past the vertices", {0, 1, 3}, 0},
        {"negative index", {0, -1, 2}, 0},
        {"incomplete last triangle", {0, 1, 2, 2, 1}, 1},
    };
    for (const Case& c : cases) {
        CSimHydro hydro;
        hydro.SetMesh(v.data(), 3, c.indices.data(), int32_t(c.indices.size()));
        EXPECT_EQ(hydro.triangleCount, c.triangles) << c.what;
        SHydroArea wetted;
        SimForceValues pressure;
        MatrixIdentity_d4x4(glbToFrame);
        hydro.CalcForces(&wetted, &pressure, nullptr, nullptr, Input());
        if (c.triangles == 0) {
            EXPECT_EQ(hydro.meshArea.area, 0.0f) << c.what;
            EXPECT_EQ(pressure[2], 0.0f) << c.what;
        }
    }
}

TEST_F(SimHydroTest, EqualMeshesShareTheirRecordsAndEachKeepsItsOwnState) {
    std::vector<SFloat3> v;
    std::vector<int32_t> idx;
    UnitCube(v, idx);
    const int64_t blocksBefore = MemMgrLiveBlocks();
    auto first = std::make_unique<CSimHydro>();
    first->SetMesh(v.data(), 8, idx.data(), int32_t(idx.size()));
    CSimHydro same, moved;
    same.SetMesh(v.data(), 8, idx.data(), int32_t(idx.size()));
    EXPECT_EQ(same.triangles, first->triangles) << "one record set for one mesh";
    EXPECT_EQ(same.vertexWeights, first->vertexWeights);
    EXPECT_NE(same.points, first->points) << "the water state is each object's own";
    EXPECT_EQ(same.vertices[5].point, &same.points[5]);
    // One bit off in one corner is another mesh.
    std::vector<SFloat3> w = v;
    w[7].z = std::nextafter(w[7].z, 1.0f);
    moved.SetMesh(w.data(), 8, idx.data(), int32_t(idx.size()));
    EXPECT_NE(moved.triangles, first->triangles);
    EXPECT_NE(moved.vertexWeights[7].moment.x, same.vertexWeights[7].moment.x);

    // The records outlive the object that made them, and the last holder frees them.
    const SHydroTriangle kept = same.triangles[11];
    first.reset();
    EXPECT_EQ(std::memcmp(&kept, &same.triangles[11], sizeof kept), 0);
    SDouble4x4 down;
    MatrixIdentity_d4x4(down);
    down.m[3][2] = -3;
    Place(same, down);
    SHydroArea wetted;
    SimForceValues pressure;
    same.CalcForces(&wetted, &pressure, nullptr, nullptr, Input());
    EXPECT_NEAR(pressure[2], 1025.0f * 9.80665f, 0.05f);
    same.SetMesh(v.data(), 0, idx.data(), 0);
    moved.SetMesh(v.data(), 0, idx.data(), 0);
    EXPECT_EQ(MemMgrLiveBlocks(), blocksBefore);
}

TEST_F(SimHydroTest, ASubmergedCubeFeelsItsDisplacedWeight) {
    std::vector<SFloat3> v;
    std::vector<int32_t> idx;
    UnitCube(v, idx);
    CSimHydro hydro;
    hydro.SetMesh(v.data(), 8, idx.data(), int32_t(idx.size()));
    EXPECT_EQ(hydro.pointCount, 8);
    // Turned and 3 m down; still.
    SDouble4x4 pose;
    MatrixRotationAxis_d4x4_d3({1, 2, 3}, std::sin(0.4), std::cos(0.4), pose);
    pose.m[3][0] = 5;
    pose.m[3][2] = -3;
    Place(hydro, pose);
    SHydroArea wetted;
    SimForceValues pressure, drag, friction;
    hydro.CalcForces(&wetted, &pressure, &drag, &friction, Input());
    // rho g V straight up (global z), in frame axes; no moment about the centre.
    SFloat3 up;
    VecRotate_f3_d4x4({0, 0, 1}, glbToFrame, up);
    const float lift = 1025.0f * 9.80665f;
    EXPECT_NEAR(pressure[0], lift * up.x, 0.05f);
    EXPECT_NEAR(pressure[1], lift * up.y, 0.05f);
    EXPECT_NEAR(pressure[2], lift * up.z, 0.05f);
    for (int i = 3; i < 6; ++i)
        EXPECT_NEAR(pressure[i], 0.0f, 0.05f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(drag[i], 0.0f);
        EXPECT_EQ(friction[i], 0.0f);
    }
    EXPECT_NEAR(wetted.area, 6.0f, 1e-5f);
    EXPECT_EQ(hydro.waterlineCount, 0);
}

TEST_F(SimHydroTest, AHalfImmersedCubeIsCutAtTheWaterline) {
    std::vector<SFloat3> v;
    std::vector<int32_t> idx;
    UnitCube(v, idx);
    CSimHydro hydro;
    hydro.SetMesh(v.data(), 8, idx.data(), int32_t(idx.size()));
    // Upright, its centre 0.25 m under water: 0.75 m^3 displaced, centroid 0.125 m under the centre.
    SDouble4x4 pose = Translation(0, 0, -0.25);
    Place(hydro, pose);
    SHydroArea wetted;
    SimForceValues pressure;
    hydro.CalcForces(&wetted, &pressure, nullptr, nullptr, Input());
    EXPECT_NEAR(pressure[2], 0.75f * 1025.0f * 9.80665f, 0.05f);
    EXPECT_NEAR(pressure[0], 0.0f, 0.05f);
    // Wetted: the bottom and three quarters of each side.
    EXPECT_NEAR(wetted.area, 1 + 4 * 0.75f, 1e-5f);
    EXPECT_NEAR(wetted.centroid.z, (-0.5f * 1 + 4 * 0.75f * -0.125f) / 4, 1e-5f);
    // Every side triangle crosses the waterline once: eight crossings at z = 0.25 in frame coordinates.
    ASSERT_EQ(hydro.waterlineCount, 8);
    for (int32_t i = 0; i < hydro.waterlineCount; ++i)
        for (const SFloat3& p : hydro.waterlines[i].points)
            EXPECT_NEAR(p.z, 0.25f, 1e-6f);

    // Heeled by 0.3 rad about x: the same volume, the centroid moves off the centre line.
    SDouble4x4 heeled;
    MatrixRotationX_d4x4(std::cos(0.3), std::sin(0.3), heeled);
    heeled.m[3][2] = -0.25;
    Place(hydro, heeled);
    hydro.CalcForces(&wetted, &pressure, nullptr, nullptr, Input());
    SFloat3 up;
    VecRotate_f3_d4x4({0, 0, 1}, glbToFrame, up);
    const float force = std::sqrt(pressure[0] * pressure[0] + pressure[1] * pressure[1] + pressure[2] * pressure[2]);
    EXPECT_NEAR(pressure[1] / force, up.y, 1e-5f);
    EXPECT_GT(std::fabs(pressure[3]), 10.0f);
}

TEST_F(SimHydroTest, TrianglesOnTheSurface) {
    // Points on the surface have side 0: alone they add nothing, with one below the triangle is whole.
    const std::vector<SFloat3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    const std::vector<int32_t> flat = {0, 2, 1}, dipping = {0, 1, 3};
    SDouble4x4 identity;
    MatrixIdentity_d4x4(identity);
    SHydroArea wetted;
    SimForceValues pressure;
    CSimHydro hydro;
    hydro.SetMesh(v.data(), 4, flat.data(), 3);
    Place(hydro, identity);
    hydro.CalcForces(&wetted, &pressure, nullptr, nullptr, Input());
    EXPECT_EQ(wetted.area, 0.0f);
    EXPECT_EQ(pressure[2], 0.0f);
    hydro.SetMesh(v.data(), 4, dipping.data(), 3);
    Place(hydro, identity);
    hydro.CalcForces(&wetted, &pressure, nullptr, nullptr, Input());
    EXPECT_FLOAT_EQ(wetted.area, 0.5f);
    EXPECT_EQ(hydro.waterlineCount, 0);
    // Pressure 0, 0 and rho g at the corners: the mean is a third of rho g, pushing against the
    // normal (+y).
    EXPECT_NEAR(pressure[1], -0.5f * 1025.0f * 9.80665f / 3, 0.01f);
}

TEST_F(SimHydroTest, TrianglesOnlyTouchingTheSurfaceAddNoLoadsBesideAWetOne) {
    // The wet triangle's corners 0 and 1 lie on the surface, where drag and friction are not zero;
    // the triangles beside it share their points but have no corner under water. They take vertices
    // of their own (3 to 6) so that the wet triangle's vertex normals stay the same.
    const std::vector<SFloat3> v = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 0},
                                    {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    const std::vector<int32_t> wet = {0, 1, 2};
    struct Case {
        const char* what;
        std::vector<int32_t> beside;
    };
    const Case cases[] = {{"flat on the surface", {3, 5, 4}},
                          {"one corner up", {4, 5, 6}},
                          {"both", {3, 5, 4, 4, 5, 6}}};
    const SDouble4x4 before = Translation(-0.1, 0.15, 0), now = Translation(0, 0, 0);
    const auto loads = [&](const std::vector<int32_t>& indices, SimForceValues out[3], SHydroArea& wetted) {
        CSimHydro hydro;
        hydro.SetMesh(v.data(), int32_t(v.size()), indices.data(), int32_t(indices.size()));
        Place(hydro, now, &before);
        hydro.CalcForces(&wetted, &out[0], &out[1], &out[2], Input());
    };
    SimForceValues alone[3];
    SHydroArea aloneArea;
    loads(wet, alone, aloneArea);
    ASSERT_GT(std::fabs(alone[1][0]) + std::fabs(alone[1][1]), 1.0f);
    ASSERT_GT(std::fabs(alone[2][0]) + std::fabs(alone[2][1]), 1e-3f);
    for (const Case& c : cases) {
        std::vector<int32_t> indices = wet;
        indices.insert(indices.end(), c.beside.begin(), c.beside.end());
        SimForceValues with[3];
        SHydroArea area;
        loads(indices, with, area);
        EXPECT_EQ(area.area, aloneArea.area) << c.what;
        for (int q = 0; q < 3; ++q)
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(with[q][i], alone[q][i], 1e-5f * (1 + std::fabs(alone[q][i])))
                    << c.what << ": load " << q << ", value " << i;
    }
}

TEST_F(SimHydroTest, MovingThroughStillWaterDragsAndRubs) {
    std::vector<SFloat3> v;
    std::vector<int32_t> idx;
    UnitCube(v, idx);
    CSimHydro hydro;
    hydro.SetMesh(v.data(), 8, idx.data(), int32_t(idx.size()));
    // Moving along x at 2 m/s (0.2 m in a tenth of a second), 3 m down, one way then the other.
    SimForceValues drag[2], friction[2];
    for (int way = 0; way < 2; ++way) {
        const double dx = way == 0 ? 0.2 : -0.2;
        const SDouble4x4 before = Translation(0, 0, -3), now = Translation(dx, 0, -3);
        Place(hydro, now, &before);
        SHydroArea wetted;
        SimForceValues pressure;
        hydro.CalcForces(&wetted, &pressure, &drag[way], &friction[way], Input());
    }
    // Both resist the motion, and both are quadratic in the flow: reversing it reverses them.
    EXPECT_LT(drag[0][0], -100.0f);
    EXPECT_LT(friction[0][0], 0.0f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(drag[1][i], -drag[0][i], 1e-3f) << i;
        EXPECT_NEAR(friction[1][i], -friction[0][i], 1e-5f) << i;
    }
}

TEST_F(SimHydroTest, GroundModeWithoutGroundAddsNothing) {
    std::vector<SFloat3> v;
    std::vector<int32_t> idx;
    UnitCube(v, idx);
    CSimHydro hydro;
    hydro.SetMesh(v.data(), 8, idx.data(), int32_t(idx.size()));
    const SDouble4x4 pose = Translation(0, 0, -3);
    Place(hydro, pose);
    SHydroArea wetted;
    SimForceValues pressure;
    hydro.CalcForces(&wetted, &pressure, nullptr, nullptr, Input(false));
    EXPECT_EQ(pressure[2], 0.0f);
    EXPECT_EQ(wetted.area, 0.0f);
}

} // namespace
