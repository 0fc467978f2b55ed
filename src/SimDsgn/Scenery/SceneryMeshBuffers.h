// The design terrain's render buffers: one base pass over every face, then one additive pass per
// visible detail material over the faces that touch it, from the last material of the list to the
// first; and the same split in memory for the scenery package's tile file.
#pragma once

#include "Sim/Scenery/SceneryEffects.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"

#include <cstdint>

class CDsgnSceneryDetailMaterial;
class CDsgnSceneryMesh;
class CQ3DDevice;
class CQ3DIndexBuffer;
class CQ3DVertexBuffer;
struct SSceneryMeshFace;
struct SSceneryMeshVertex;
struct SSceneryTileMesh;
struct SViewDrawContext;

// 40 bytes a vertex of the base pass: detail factor DetailSize / FadePixelSize and base weight 0 where
// a shown detail material covers the vertex, else 0 and 1.
struct SSceneryBaseVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float detailFactor;
    float baseWeight;
};
static_assert(sizeof(SSceneryBaseVertex) == 40);

// 32 bytes a vertex of a detail pass: weight 1 where the vertex's own material is the pass's.
struct SSceneryDetailVertex {
    float x, y, z;
    float nx, ny, nz;
    float detailFactor;
    float weight;
};
static_assert(sizeof(SSceneryDetailVertex) == 32);

// Numbers every detail material by its index in the list (the masks below use these bits).
void NumberDetailMaterials(const CPtrList<CDsgnSceneryDetailMaterial>& materials);
// Vertices the detail passes need: per bit of a visible material, the vertices that carry it or share
// a face with one that does. A vertex of no face still counts for its own material (written as zero
// after the last pass). Uses the vertices' scratch values; numbers the materials first.
int32_t CountDetailVertices(SSceneryMeshVertex* firstVertex, const SSceneryMeshFace* firstFace,
                            const CPtrList<CDsgnSceneryDetailMaterial>& materials);
// Three indices per face for each visible material on its corners (once per face).
int32_t CountDetailIndices(const SSceneryMeshFace* firstFace, const CPtrList<CDsgnSceneryDetailMaterial>& materials);

struct SSceneryMeshBuffers {
    SSceneryMeshBuffers(CQ3DDevice* device, CDsgnSceneryMesh* mesh) : device(device), mesh(mesh) {}
    ~SSceneryMeshBuffers() { Release(); }
    SSceneryMeshBuffers(const SSceneryMeshBuffers&) = delete;
    SSceneryMeshBuffers& operator=(const SSceneryMeshBuffers&) = delete;

    // Everything again from the lists; a mesh without vertices or faces leaves no buffers. Device
    // failures throw.
    void Build(SSceneryMeshVertex* firstVertex, int32_t vertexCount, const SSceneryMeshFace* firstFace,
               int32_t faceCount, const CPtrList<CDsgnSceneryDetailMaterial>& materials);
    // The base pass, then the detail passes when the mesh shows details; nothing without buffers or
    // terrain effect.
    void Draw(const SViewDrawContext* context);
    // The four buffers through the device's buffer manager, and the ranges.
    void Release();

    CQ3DDevice* device; // not owned
    CQ3DIndexBuffer* detailIndexBuffer = nullptr;
    CQ3DIndexBuffer* baseIndexBuffer = nullptr;
    int32_t baseIndexCount = 0;
    CItemArray<SSceneryDetailRange> detailRanges; // in pass order
    // The design material of each range: its run-time material is read again at every draw, since a
    // build that fails drops it without a rebuild of the buffers.
    CItemArray<CDsgnSceneryDetailMaterial*> rangeMaterials;
    CDsgnSceneryMesh* mesh;                       // the owner; not owned
    CQ3DVertexBuffer* baseVertexBuffer = nullptr;
    CQ3DVertexBuffer* detailVertexBuffer = nullptr;
    int32_t baseVertexCount = 0;
};

// The terrain's tile record: base vertices with each material's compact number (used materials
// counted from the last of the list, -1 for none), 32-bit indices, and the detail passes with their
// materials' list indices. A mesh without faces records no vertices either.
void SceneryTileMeshFill(SSceneryTileMesh* tile, CDsgnSceneryMesh* mesh);
// Frees the record's arrays and empties it.
void SceneryTileMeshClear(SSceneryTileMesh* tile);
// Frees a record of CDsgnSceneryMesh::CreateTileMesh; null is ignored.
void SceneryTileMeshFree(SSceneryTileMesh* tile);
