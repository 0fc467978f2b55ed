// The hydrofoil's mesh: cutting by a plane with a closing cap, the box and flow points it derives,
// and the restart of a running foil whose mesh is replaced.
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace refboat;

class PhysHydroFoilTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        owner = std::make_unique<ReferenceBoat>();
        foil = owner->keelPhys;
    }
    void TearDown() override {
        owner.reset();
        StartedLibrary::TearDown();
    }
    // Volume by the divergence theorem: right only for a closed, outward-wound mesh.
    static double SignedVolume(CSimHydro& hydro) {
        std::vector<SFloat3> v(size_t(hydro.GetVertexCount()));
        std::vector<int32_t> idx(size_t(hydro.GetIndexCount()));
        hydro.GetVertices(v.data());
        hydro.GetIndices(idx.data());
        double volume = 0;
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {
            const SFloat3 &a = v[size_t(idx[t])], &b = v[size_t(idx[t + 1])], &c = v[size_t(idx[t + 2])];
            volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                       double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                       double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
        }
        return volume;
    }
    void SetPlate(const SHydroClipPlane* plane) {
        foil->SetHydroMesh(plate.vertices.data(), int32_t(plate.vertices.size()), plate.indices.data(),
                           int32_t(plate.indices.size()), plane);
    }
    std::unique_ptr<ReferenceBoat> owner;
    ReferenceBoat& boat() { return *owner; }
    CPhysHydroFoil* foil = nullptr;
    Mesh plate = BoxMesh({-0.2f, -0.01f, -0.6f}, {0.2f, 0.01f, 0});
};

TEST_F(PhysHydroFoilTest, FlowPointsLieAQuarterOfTheMeanChordEitherSideOfTheCentroid) {
    SetPlate(nullptr);
    EXPECT_FLOAT_EQ(foil->BoxMin.z, -0.6f);
    EXPECT_FLOAT_EQ(foil->BoxMax.x, 0.2f);
    EXPECT_NEAR(foil->QuarterChordPoint.x, 0.1f, 1e-6f);
    EXPECT_NEAR(foil->ThreeQuarterChordPoint.x, -0.1f, 1e-6f);
    EXPECT_NEAR(foil->QuarterChordPoint.z, -0.3f, 1e-6f);
    // A mesh of no height keeps both points at the centroid.
    const Mesh flat = {{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 1}};
    foil->SetHydroMesh(flat.vertices.data(), 3, flat.indices.data(), 6, nullptr);
    EXPECT_EQ(foil->QuarterChordPoint.x, foil->ThreeQuarterChordPoint.x);
}

TEST_F(PhysHydroFoilTest, APlaneKeepingAllCopiesTheMeshAndOneKeepingNothingEmptiesIt) {
    SHydroClipPlane plane = {boat().simHull, {0, 0, 1}, {0, 0, -1}};
    SetPlate(&plane);
    EXPECT_EQ(foil->Hydro.GetVertexCount(), 8);
    EXPECT_EQ(foil->Hydro.GetIndexCount(), 36) << "no cap";
    EXPECT_NEAR(SignedVolume(foil->Hydro), 0.4 * 0.02 * 0.6, 1e-7);
    EXPECT_EQ(foil->MeshVertices.count, 8) << "the uncut mesh is kept";
    plane.normal = {0, 0, 1};
    SetPlate(&plane);
    EXPECT_EQ(foil->Hydro.GetIndexCount(), 0);
    EXPECT_EQ(foil->BoxMin.z, 0.0f);
    EXPECT_EQ(foil->BoxMax.z, 0.0f);
    EXPECT_EQ(foil->QuarterChordPoint.x, 0.0f);
    // Without a plane the copies go and the mesh is taken as given.
    SetPlate(nullptr);
    EXPECT_EQ(foil->MeshVertices.count, 0);
    EXPECT_EQ(foil->ClipPlane.frame, nullptr);
}

TEST_F(PhysHydroFoilTest, ACutMeshIsClosedByItsCap) {
    // Slanted through the plate: the kept part is a closed wedge of half the volume (the plane passes
    // through the plate's centre).
    const SHydroClipPlane plane = {boat().simHull, {0, 0, -0.3f}, {0.3f, 0.2f, -1}};
    SetPlate(&plane);
    EXPECT_GT(foil->Hydro.GetIndexCount(), 36);
    EXPECT_NEAR(SignedVolume(foil->Hydro), 0.4 * 0.02 * 0.6 / 2, 1e-6);
    EXPECT_LT(foil->BoxMax.z, -0.15f);
    // A plane given in the hull frame follows the foil's place under the hull.
    const SDouble4x4 lowered = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.5, 1}}};
    boat().keel->SetMatrix(&lowered);
    foil->ClipMesh();
    EXPECT_NEAR(SignedVolume(foil->Hydro), 0.0, 1e-7) << "the plate now lies above the plane";
}

TEST_F(PhysHydroFoilTest, ANewMeshRestartsARunningFoil) {
    boat().Place(-0.2f);
    ASSERT_TRUE(foil->started);
    const Mesh deeper = BoxMesh({-0.2f, -0.01f, -1.6f}, {0.2f, 0.01f, -1.0f});
    foil->SetHydroMesh(deeper.vertices.data(), 8, deeper.indices.data(), 36, nullptr);
    EXPECT_TRUE(foil->started);
    SDouble3 expected;
    VecTransform_f3_d4x4_d3(foil->QuarterChordPoint, *boat().keel->GetGlobalMatrix(), expected);
    EXPECT_NEAR(foil->PointsGlobal[0].z, expected.z, 1e-6);
    EXPECT_NEAR(foil->QuarterChordPoint.z, -1.3f, 1e-6f);
}

TEST_F(PhysHydroFoilTest, AFoilOutOfTheWaterFeelsOnlyItsWeight) {
    foil->massRecord.AddPointMass(20, {0, 0, -0.3f});
    boat().Place(3.0f);
    boat().Frame();
    const SimForceValues& f = foil->forceRecord.Values();
    const SFloat3& down = *boat().keel->GetDownDirection();
    EXPECT_NEAR(f[0], 20 * 9.80665f * down.x, 1e-3f);
    EXPECT_NEAR(f[1], 20 * 9.80665f * down.y, 1e-3f);
    EXPECT_NEAR(f[2], 20 * 9.80665f * down.z, 1e-3f);
}

} // namespace
