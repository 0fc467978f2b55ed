// The design terrain's tile record for the scenery package.
#include "SimDsgn/Scenery/SceneryMeshBuffers.h"

#include "SimDsgn/Scenery/DsgnSceneryLinks.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"
#include "SimDsgn/Scenery/SceneryDetailPasses.h"

#include "Sim/Scenery/SceneryTileFile.h"

#include "foundation/core/MemMgr.h"

#include <cstring>
#include <new>

namespace {

// Fills raw bytes and runs no constructors, so T must be a plain record for which all-zero bytes
// are a valid state.
template <typename T>
T* NewZeroedArray(int32_t count) {
    T* data = MemMgrAllocArray<T>(size_t(count));
    std::memset(static_cast<void*>(data), 0, sizeof(T) * size_t(count));
    return data;
}

} // namespace

// Leaves baseMaterial and the matrix as they are; only the arrays, their counts and the ranges go.
void SceneryTileMeshClear(SSceneryTileMesh* tile) {
    MemMgrHeapFree(tile->indices);
    MemMgrHeapFree(tile->detailIndices);
    MemMgrHeapFree(tile->vertices);
    MemMgrHeapFree(tile->detailVertices);
    tile->indices = tile->detailIndices = nullptr;
    tile->vertices = nullptr;
    tile->detailVertices = nullptr;
    tile->indexCount = tile->detailIndexCount = tile->vertexCount = tile->detailVertexCount = 0;
    tile->ranges.Clear();
}

// The record's destructor is called by hand and its memory goes back to the heap manager, so such
// a record must not be passed to delete.
void SceneryTileMeshFree(SSceneryTileMesh* tile) {
    if (!tile)
        return;
    SceneryTileMeshClear(tile);
    tile->~SSceneryTileMesh();
    MemMgrHeapFree(tile);
}

void SceneryTileMeshFill(SSceneryTileMesh* tile, CDsgnSceneryMesh* mesh) {
    SceneryTileMeshClear(tile);
    // Set before the early return, so that a mesh without faces still names its base material.
    tile->baseMaterial = mesh->baseMaterial;
    if (mesh->vertexCount == 0 || mesh->faceCount == 0)
        return;
    tile->vertexCount = mesh->vertexCount;
    tile->indexCount = mesh->faceCount * 3;
    const CPtrList<CDsgnSceneryDetailMaterial>& materials = mesh->detailMaterials;
    // Compact numbers: used materials counted from the last of the list.
    int32_t next = 0;
    // With use counts 2, 0 and 5 the numbers become 1, -1 and 0. Visibility plays no part here: a
    // hidden material in use still gets a number.
    for (int32_t k = materials.count - 1; k >= 0; --k)
        materials[k]->workingNumber = materials[k]->useCount > 0 ? next++ : -1;

    tile->vertices = NewZeroedArray<SSceneryTileVertex>(tile->vertexCount);
    int32_t running = 0;
    // Reads the compact numbers and leaves each vertex's array position in scratch for the index
    // loop. Both values last only until the detail counts below.
    for (SSceneryMeshVertex* v = mesh->firstVertex; v; v = v->next) {
        tile->vertices[running] = {float(v->position.x), float(v->position.y), float(v->position.z), v->normal.x,
                                   v->normal.y, v->normal.z, v->baseTex.x, v->baseTex.y,
                                   v->detailMaterial ? v->detailMaterial->workingNumber : -1};
        v->scratch = running++;
    }
    tile->indices = NewZeroedArray<uint32_t>(tile->indexCount);
    uint32_t* index = tile->indices;
    for (const SSceneryMeshFace* f = mesh->firstFace; f; f = f->next)
        for (const SSceneryMeshVertex* c : f->corners)
            *index++ = uint32_t(c->scratch);

    // From here on workingNumber is the list index again and scratch holds masks, so the base
    // vertices and indices must be complete by now.
    const int32_t detailVertices = CountDetailVertices(mesh->firstVertex, mesh->firstFace, materials);
    const int32_t detailIndices = CountDetailIndices(mesh->firstFace, materials);
    // The base arrays stay in the record; only the detail part is left empty.
    if (detailVertices == 0 || detailIndices == 0)
        return;
    tile->detailVertexCount = detailVertices;
    tile->detailIndexCount = detailIndices;
    // Zeroed: the two unused floats and the surplus vertices after the last pass carry nothing.
    tile->detailVertices = NewZeroedArray<SSceneryTileDetailVertex>(detailVertices);
    tile->detailIndices = NewZeroedArray<uint32_t>(detailIndices);
    SSceneryTileDetailVertex* passVertices = tile->detailVertices;
    uint32_t* detailIndex = tile->detailIndices;
    // The ranges store counts but no start positions, because the passes lie one behind the other:
    // passes of 6 and 9 vertices start at vertices 0 and 6.
    WalkDetailPasses(
        mesh->firstVertex, mesh->firstFace, materials,
        [&](const SSceneryMeshVertex& v, const CDsgnSceneryDetailMaterial& m, int32_t passVertex) {
            SSceneryTileDetailVertex& out = passVertices[passVertex];
            out.x = float(v.position.x), out.y = float(v.position.y), out.z = float(v.position.z);
            out.nx = v.normal.x, out.ny = v.normal.y, out.nz = v.normal.z;
            out.weight = v.detailMaterial == &m ? 1.0f : 0.0f;
        },
        [&](int32_t passVertex) { *detailIndex++ = uint32_t(passVertex); },
        [&](CDsgnSceneryDetailMaterial&, int32_t listIndex, int32_t passIndexCount, int32_t passVertexCount) {
            if (passVertexCount > 0)
                tile->ranges.Add({passIndexCount, passVertexCount, listIndex});
            // Moved only when the pass is complete, because the vertex callback counts from the
            // start of its own pass.
            passVertices += passVertexCount;
        });
}
