// Terrain from geo-object files: heights bent onto the earth sphere, model materials becoming detail
// materials, and files refused before anything changes.
#include "SimDsgn/Scenery/DsgnSceneryDesignFixture.h"

#include "Sim/Mesh/SimDsgnMesh.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/core/ErrorCodes.h"
#include "support/Utf8.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace {

using namespace dsgnscenerydesign;

struct SModelFace {
    uint32_t a, b, c;
    int32_t material;
};

class DsgnSceneryImport : public DsgnSceneryDesignTest {
protected:
    // A geo-object file at `geo` whose frame carries one design mesh: the vertices' x, y, z and the
    // faces with their material numbers, materials "m0", "m1", ... .
    void WriteModel(const std::string& name, const SDouble3& geo, const std::vector<SFloat3>& points,
                    const std::vector<SModelFace>& faces, int32_t materialCount) {
        auto* frame = new CSimGlobalFrame(kGUIDNull, kGUIDNull, nullptr, 0, 0);
        frame->SetGeoPosition(&geo);
        auto* visual = new CSimDsgnMeshVisual(nullptr);
        StrW meshName(u"Land");
        visual->SetName(meshName);
        for (int32_t m = 0; m < materialCount; ++m)
            visual->AddMaterial()->SetName(Wide("m" + std::to_string(m)));
        std::vector<SMeshVertex> vertices(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            vertices[k].position = points[k];
            vertices[k].normal = {0, 0, 1};
            vertices[k].u = float(k);
            vertices[k].extra[1] = 1;
        }
        std::vector<SDsgnMeshFace> records;
        for (const SModelFace& f : faces)
            records.push_back({{f.a, f.b, f.c}, f.material});
        visual->AddLOD()->SetGeometry(vertices.data(), int32_t(vertices.size()), records.data(),
                                      int32_t(records.size()));
        frame->AddVisual(visual);
        int32_t error = -1;
        SimFrameSaveMVGEOOBJ(frame, Path(name), false, &error);
        delete frame;
        ASSERT_EQ(error, 0);
    }
    int32_t Import(const std::string& name, bool replace) {
        int32_t error = -1;
        const StrW path = Path(name);
        scenery->ImportTerrain(&path, replace, &error);
        return error;
    }
    // The terrain's vertices and faces, the detail materials and the origin, as text.
    std::string Terrain() {
        CItemArray<IOVertexStruct> vertices;
        CItemArray<IOFaceStruct> faces;
        IDsgnSceneryMesh* mesh = scenery->GetTerrainMesh();
        mesh->GetMeshData(&vertices, &faces, nullptr);
        std::ostringstream out;
        out.precision(17);
        const SDouble3* o = scenery->GetOrigin();
        out << "origin " << o->x << ' ' << o->y << ' ' << o->z << '\n';
        for (int32_t k = 0; k < vertices.count; ++k)
            out << "v " << vertices[k].Pos.x << ' ' << vertices[k].Pos.z << ' ' << vertices[k].Material
                << '\n';
        for (int32_t k = 0; k < faces.count; ++k)
            out << "f " << faces[k].I0 << faces[k].I1 << faces[k].I2 << '\n';
        for (int32_t k = 0; k < mesh->GetDetailMaterialCount(); ++k)
            out << "material " << ToUtf8(*mesh->GetDetailMaterial(k)->GetName()) << '\n';
        return out.str();
    }
    // One face over two triangles' worth of points, material as given.
    void WriteTriangle(const std::string& name, int32_t material, int32_t materialCount) {
        WriteModel(name, {0.1, 0.2, 0}, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2, material}},
                   materialCount);
    }
};

TEST_F(DsgnSceneryImport, HeightsDropWithTheEarthsCurvatureAwayFromTheModelsPosition) {
    WriteModel("hill.gobj", {0.9, 0.1, 0}, {{0, 0, 5}, {1000, 0, 5}, {0, 1000, 0}}, {{0, 1, 2, 0}}, 1);
    ASSERT_EQ(Import("hill.gobj", false), 0);
    EXPECT_EQ(scenery->GetOrigin()->x, 0.9);
    EXPECT_EQ(scenery->GetOrigin()->y, 0.1);
    CItemArray<IOVertexStruct> vertices;
    CItemArray<IOFaceStruct> faces;
    scenery->GetTerrainMesh()->GetMeshData(&vertices, &faces, nullptr);
    ASSERT_EQ(vertices.count, 3);
    const double r = 6371007.181;
    const double drop = r - std::sqrt(r * r - 1000.0 * 1000.0); // about 0.078 m
    EXPECT_EQ(vertices[0].Pos.z, 5.0);
    EXPECT_NEAR(vertices[1].Pos.z, 5.0 - drop, 1e-6);
    EXPECT_NEAR(vertices[2].Pos.z, -drop, 1e-6);
    EXPECT_NEAR(drop, 0.078, 0.0005);
    EXPECT_EQ(vertices[1].Material, -1);
    EXPECT_EQ(scenery->GetTerrainMesh()->GetDetailMaterialCount(), 0);
}

TEST_F(DsgnSceneryImport, AVertexTakesTheHighestMaterialOfItsFaces) {
    // Vertex 1 lies on a face of material 2 and one of material 3: it names model material 3.
    WriteModel("two.gobj", {0, 0, 0}, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, {20, 0, 0}},
               {{0, 1, 2, 2}, {1, 3, 4, 3}}, 4);
    ASSERT_EQ(Import("two.gobj", false), 0);
    EXPECT_EQ(Terrain(), "origin 0 0 0\n"
                         "v 0 0 0\nv 10 -7.8482553362846375e-06 1\nv 0 -7.8482553362846375e-06 0\n"
                         "v 10 -1.5696510672569275e-05 1\nv 20 -3.1392090022563934e-05 1\n"
                         "f 012\nf 134\nmaterial m2\nmaterial m3\n");
}

TEST_F(DsgnSceneryImport, AModelDrawnWithItsBaseAloneAddsNoMaterials) {
    scenery->GetTerrainMesh()->AddDetailMaterial()->SetName(StrW(u"Kept"));
    WriteTriangle("flat.gobj", 0, 3);
    ASSERT_EQ(Import("flat.gobj", false), 0);
    const std::string terrain = Terrain();
    EXPECT_NE(terrain.find("v 10 -7.8482553362846375e-06 -1\n"), std::string::npos) << terrain;
    EXPECT_NE(terrain.find("material Kept\n"), std::string::npos) << terrain;
    EXPECT_EQ(scenery->GetTerrainMesh()->GetDetailMaterialCount(), 1);
}

TEST_F(DsgnSceneryImport, ARefusedModelChangesNothing) {
    // Something to keep: a terrain and an origin from an earlier import.
    WriteTriangle("first.gobj", 1, 2);
    ASSERT_EQ(Import("first.gobj", false), 0);
    WriteModel("far.gobj", {0.5, 0.5, 0}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, 3);
    std::vector<SFloat3> corners;
    std::vector<SModelFace> manyFaces;
    // Vertex k carries model material k + 1: the names m2 to m17 beside the terrain's m1.
    for (uint32_t m = 1; m <= 17; ++m) {
        corners.push_back({float(m), 0, 0});
        manyFaces.push_back({0, 0, m - 1, int32_t(m)});
    }
    WriteModel("many.gobj", {0.5, 0.5, 0}, corners, manyFaces, 18);
    struct Case {
        const char* file;
        int32_t error;
    };
    const Case cases[] = {
        {"far.gobj", kErrorFileFormat}, // the mesh reader refuses a face of material 3 in a model of three
        {"many.gobj", 0x1F0000},        // seventeen materials
        {"missing.gobj", 2},
    };
    const std::string before = Terrain();
    for (const Case& c : cases)
        for (bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (replace ? " replacing" : ""));
            const int32_t error = Import(c.file, replace);
            if (c.error == 2)
                EXPECT_NE(error, 0);
            else
                EXPECT_EQ(error, c.error);
            EXPECT_EQ(Terrain(), before);
        }
    // A frame without a design mesh visual.
    auto* frame = new CSimGlobalFrame(kGUIDNull, kGUIDNull, nullptr, 0, 0);
    int32_t error = -1;
    SimFrameSaveMVGEOOBJ(frame, Path("empty.gobj"), false, &error);
    delete frame;
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Import("empty.gobj", true), 7);
    EXPECT_EQ(Terrain(), before);
    // A visual made in memory reaches the import's own check.
    CSimDsgnMeshVisual visual(nullptr);
    for (int m = 0; m < 3; ++m)
        visual.AddMaterial();
    SMeshVertex vertices[3]{};
    vertices[1].position.x = 1;
    vertices[2].position.y = 1;
    const SDsgnMeshFace faces[2] = {{{0, 1, 2}, 2}, {{0, 1, 2}, 3}};
    visual.AddLOD()->SetGeometry(vertices, 3, faces, 2);
    for (bool replace : {false, true}) {
        error = -1;
        scenery->ImportTerrainVisual(&visual, {0.5, 0.5, 0}, replace, &error);
        EXPECT_EQ(error, 0x1F0001);
        EXPECT_EQ(Terrain(), before);
    }
}

TEST_F(DsgnSceneryImport, ReplacingEmptiesTheTerrainFirst) {
    WriteTriangle("a.gobj", 1, 2);
    ASSERT_EQ(Import("a.gobj", false), 0);
    ASSERT_EQ(Import("a.gobj", false), 0);
    ASSERT_EQ(Import("a.gobj", true), 0);
    const std::string terrain = Terrain();
    EXPECT_EQ(std::count(terrain.begin(), terrain.end(), 'f'), 1) << terrain;
    // The name the terrain has already maps to its material.
    EXPECT_EQ(scenery->GetTerrainMesh()->GetDetailMaterialCount(), 1);
}

} // namespace
