// Terrain from a geo-object file: the model's first mesh, its heights bent onto the earth sphere
// around its position, its materials becoming detail materials.
#include "SimDsgn/Scenery/DsgnScenery.h"

#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"

#include "foundation/containers/StrWList.h"
#include "foundation/core/ErrorCodes.h"
#include "modelio/FrameTreeFile.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kImportTerrainNoVisual = 7;
constexpr int32_t kImportTerrainMaterialMissing = 0x1F0001;

// The records handed to the terrain; a vertex's Material indexes `names`.
struct SImportedTerrain {
    std::vector<IOVertexStruct> vertices;
    std::vector<IOFaceStruct> faces;
    CStrWList<void> names{false};
};

// Vertices and faces of the level; a vertex takes the highest material of its faces, less one (model
// material 0 is the base). error: 0x1F0001 for a face material the model lacks, 0x1001F for a
// corner outside the vertices.
bool GatherImportedTerrain(CSimDsgnMeshVisual& visual, const SDouble3& origin, SImportedTerrain* out,
                           int32_t* error) {
    CSimDsgnMeshLOD* lod = visual.GetLOD(0);
    const int32_t vertexCount = lod->GetVertexCount();
    const int32_t faceCount = lod->GetFaceCount();
    const SMeshVertex* vertices = lod->GetVertices();
    const SDsgnMeshFace* faces = lod->GetFaces();
    const double radius = kSceneryEarthRadius + origin.z;
    out->vertices.resize(size_t(vertexCount));
    for (int32_t k = 0; k < vertexCount; ++k) {
        const SMeshVertex& v = vertices[k];
        const float offset[2] = {v.position.x, v.position.y};
        out->vertices[size_t(k)] = {
            {v.position.x, v.position.y, v.position.z + SimEarthCurvatureDrop(&radius, offset)},
            v.normal,
            {v.u, v.v},
            -1};
    }
    const int32_t materialCount = visual.GetMaterialCount();
    out->faces.resize(size_t(faceCount));
    for (int32_t k = 0; k < faceCount; ++k) {
        const SDsgnMeshFace& f = faces[k];
        for (uint32_t index : f.index)
            if (index >= uint32_t(vertexCount)) {
                *error = kErrorFileFormat;
                return false;
            }
        out->faces[size_t(k)] = {int32_t(f.index[0]), int32_t(f.index[1]), int32_t(f.index[2])};
        for (uint32_t index : f.index) {
            int32_t& material = out->vertices[index].Material;
            material = std::max(material, f.material - 1);
            if (material >= materialCount - 1) {
                *error = kImportTerrainMaterialMissing;
                return false;
            }
        }
    }
    // Only the materials some vertex carries become names: a model drawn with its base alone adds none.
    std::vector<int32_t> compact(size_t(std::max(materialCount - 1, 0)), -1);
    for (const IOVertexStruct& v : out->vertices)
        if (v.Material >= 0)
            compact[size_t(v.Material)] = 0;
    for (size_t m = 0; m < compact.size(); ++m)
        if (compact[m] == 0) {
            compact[m] = out->names.count;
            out->names.Add(*visual.GetMaterial(int32_t(m) + 1)->GetName(), nullptr);
        }
    for (IOVertexStruct& v : out->vertices)
        if (v.Material >= 0)
            v.Material = compact[size_t(v.Material)];
    return true;
}

// The detail materials the terrain would hold after taking the names.
int32_t DetailMaterialCountAfter(CDsgnSceneryMesh& mesh, const CStrWList<void>& names) {
    int32_t count = mesh.GetDetailMaterialCount();
    for (int32_t k = 0; k < names.count; ++k) {
        bool known = mesh.FindDetailMaterial(names.Name(k), nullptr);
        for (int32_t j = 0; j < k && !known; ++j)
            known = names.Name(j) == names.Name(k);
        if (!known)
            ++count;
    }
    return count;
}

} // namespace

void CDsgnScenery::ImportTerrain(const StrW* fileName, bool replace, int32_t* error) {
    int32_t spare = 0;
    if (!error)
        error = &spare;
    *error = 0;
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    // Deleting the frame deletes whatever the load attached to it.
    std::unique_ptr<CSimGlobalFrame> frame(new CSimGlobalFrame(kGUIDNull, kGUIDNull, manager, 0, 0));
    SimFrameLoadMVGEOOBJ(frame.get(), *fileName, false, true, error);
    if (*error != 0)
        return;
    auto* visual =
        frame->GetVisualCount() > 0 ? dynamic_cast<CSimDsgnMeshVisual*>(frame->GetVisual(0)) : nullptr;
    if (!visual || visual->GetLODCount() == 0) {
        *error = kImportTerrainNoVisual;
        return;
    }
    ImportTerrainVisual(visual, *frame->GetGeoPosition(), replace, error);
}

void CDsgnScenery::ImportTerrainVisual(CSimDsgnMeshVisual* visual, const SDouble3& origin, bool replace,
                                       int32_t* error) {
    *error = 0;
    SImportedTerrain terrain;
    if (!GatherImportedTerrain(*visual, origin, &terrain, error))
        return;
    if (DetailMaterialCountAfter(*terrainMesh, terrain.names) > kDsgnSceneryMaxDetailMaterials) {
        *error = kErrorMaxMaterialCount;
        return;
    }
    if (replace)
        terrainMesh->Clear(true);
    SetOrigin(&origin);
    terrainMesh->AddGeometry(terrain.vertices.data(), int32_t(terrain.vertices.size()), terrain.faces.data(),
                             int32_t(terrain.faces.size()), &terrain.names, error);
}
