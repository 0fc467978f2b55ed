// The run-time mesh: materials with their textures on a device, levels of detail, and the mesh that
// uploads all its levels into one vertex buffer and one index buffer of the device.
#pragma once

#include "Sim/Frame/SimVisual.h"

#include "fx/FXMaterial.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/MemMgr.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>
#include <cstring>

class CFXMesh;
class CFXMeshBlended;
class CQ3DDevice;
class CQ3DIndexBuffer;
class CQ3DTexture;
class CQ3DVertexBuffer;
class CSimMesh;
class CSimMeshManager;

// The blend data of a mesh vertex sits in SMeshVertex::extra: four index bytes, then four weights.
inline void MeshVertexGetBlendIndices(const SMeshVertex& v, uint8_t indices[4]) { std::memcpy(indices, &v.extra[0], 4); }
inline void MeshVertexSetBlendIndices(SMeshVertex& v, const uint8_t indices[4]) { std::memcpy(&v.extra[0], indices, 4); }
inline float* MeshVertexWeights(SMeshVertex& v) { return &v.extra[1]; }
// Replaces the array's elements with a copy of n elements in one block (no zero fill first).
template <class T>
void ItemArrayCopy(CItemArray<T>& array, const T* source, int32_t n) {
    array.SetCount(0);
    array.SetCapacity(n);
    if (n > 0)
        std::memcpy(static_cast<void*>(array.data), source, size_t(n) * sizeof(T));
    array.count = n;
}

// Case-insensitive comparison of file names, folders and extensions.
bool MeshPathEquals(const StrW& a, const StrW& b);

// Indices 0, 0, 0, 0, weights (1, 0, 0, 0), no tangent frame.
void MeshVertexClearExtras(SMeshVertex& v);

// A range of a level's index list drawn with one material.
struct SMeshSubset {
    uint32_t materialIndex; // position in the mesh's material list
    int32_t indexOffset;    // within the level's index list; within the shared index buffer once uploaded
    int32_t indexCount;     // three per triangle
};
static_assert(sizeof(SMeshSubset) == 12);

enum : int32_t {
    kMeshOpaque = 0,
    kMeshCutOut = 1,
    kMeshTransparent = 2,
};

// Bits of CSimMeshMaterial::textureFlags (the effects' render-flag bits).
enum : uint32_t { kMaterialHasDiffuse = 1, kMaterialHasBump = 2, kMaterialHasLight = 4 };
// Bits of CSimMesh::vertexFormat.
enum : uint32_t { kMeshTangentFrame = 1, kMeshBlendData = 2 };

// The values the lit effects read sit in the SFXMaterial base, so a material is handed to them as
// it is; this class adds its name, its device and the texture files.
class CSimMeshMaterial : public CObject, public SFXMaterial {
public:
    CSimMeshMaterial(const StrW& name, const SFloat3& ambient, const SFloat4& diffuse, const SFloat3& emissive,
                     float glossiness, const SFloat3& specular, float specularLevel, float heightFactor,
                     const StrW& diffuseFile, const StrW& bumpFile, const StrW& lightFile);
    ~CSimMeshMaterial() override;

    // Releases the textures held on the old device, then loads the named ones (shared) on the new
    // one: bump, diffuse, light. A null device leaves the material without textures.
    void SetDevice(CQ3DDevice* newDevice);
    // Every named texture has the same file stamp at the same path relative to otherFolder as below
    // meshFolder. Throws when a stamp cannot be taken.
    bool TexturesMatch(const StrW& meshFolder, const StrW& otherFolder) const;

    StrW name;
    CQ3DDevice* device = nullptr; // not owned
    StrW bumpFile;                // full path, or empty; its texture is held through the device's texture manager
    StrW diffuseFile;
    StrW lightFile;

private:
    void ReleaseTextures();
};

class CSimMeshLOD : public CObject {
public:
    CSimMeshLOD(const SMeshVertex* vertices, int32_t vertexCount, const uint32_t* indexList, int32_t indexCount,
                const SMeshSubset* subsetList, int32_t subsetCount, int32_t sizeInPixels);
    ~CSimMeshLOD() override = default;

    virtual const uint32_t* GetIndices() { return indices.data; }
    virtual int32_t GetIndexCount() { return indices.count; }
    virtual int32_t GetVertexCount() { return vertices.count; }
    virtual const SMeshVertex* GetVertices() { return vertices.data; }

    // Copies the level into locked buffers at the running offsets and advances them; subset offsets
    // become positions in the shared index buffer. Tracks the highest blend index for blend layouts.
    void FillBuffers(uint32_t vertexFormat, uint8_t* vertexData, int32_t& vertexOffset, void* indexData,
                     int32_t& indexOffset, bool index32, int32_t& highestBlendIndex);
    // Ray in level coordinates; hits from the last triangle to the first.
    void Pick(const SSimPickRay* ray, int32_t kind, CSimVisual* visual, int32_t level, CQ3DPickedFaceArray* faces);

    CItemArray<uint32_t> indices;
    CItemArray<SMeshSubset> subsets;
    int32_t sizeInPixels; // drawn while the on-screen size is below this
    CItemArray<SMeshVertex> vertices;
    int32_t baseVertex = 0; // first vertex in the shared vertex buffer once uploaded
};

// The too-large test and the upload layout, shared with the benchmark.
int32_t MeshVertexStride(uint32_t vertexFormat);

// One queued instance; also the layout of stream 1 of the mesh effect's instanced declarations.
struct SMeshInstance {
    SFloat4 columns[3];   // columns 0-2 of the object-to-camera matrix; the fourth is (0, 0, 0, 1)
    SFloat3 dirFromLight; // object coordinates
    SFloat3 dirFromSky;   // object coordinates: the frame's down direction
    SFloat3 cameraPos;    // object coordinates
    SFloat3 groundLight;
    float emissiveFactor;
};
static_assert(sizeof(SMeshInstance) == 100);

// Instances drawn by one instanced draw per subset at most; also the instance buffer's size.
inline constexpr int32_t kMeshInstanceChunk = 1000;

struct SMeshInstanceList : CItemArray<SMeshInstance> {
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }
};

// The instances of one mesh in one render pass, one list per level, drawn instanced after the
// pass's visuals. Owned by its mesh; made only for meshes that got device buffers.
//
// Render pass protocol of a view that draws objects with instancing:
// 1. empty its list of queues (the list does not own them);
// 2. call each visible visual's Render with that list: a mesh visual appends its mesh's queue when the
//    queue does not hold instances yet, then adds an instance;
// 3. set stream 1's frequency to D3DSTREAMSOURCE_INSTANCEDATA | 1 and call Render with the scene's
//    CFXMesh for each queue in the list, in the order they were listed;
// 4. set the frequencies of streams 0 and 1 back to 1.
class CSimMeshDrawQueue {
public:
    // One empty list per level the mesh has now; the instance buffer from the device's buffer
    // manager (dynamic). Throws when the buffer cannot be made.
    explicit CSimMeshDrawQueue(CSimMesh* mesh);
    ~CSimMeshDrawQueue() { Release(); }
    CSimMeshDrawQueue(const CSimMeshDrawQueue&) = delete;
    CSimMeshDrawQueue& operator=(const CSimMeshDrawQueue&) = delete;
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    bool HoldsInstances() const { return holdsInstances; }
    // Returns the instance buffer to the buffer manager and deletes the lists.
    void Release();
    void AddInstance(int32_t level, const SDouble4x4& objToCamera, const SFloat3& dirFromLight,
                     const SFloat3& dirFromSky, const SFloat3& cameraPos, const SFloat3& groundLight,
                     float emissiveFactor);
    // Draws and empties every level's list: one instance through CSimMesh::Draw, more in chunks of
    // 1000 through CSimMesh::DrawInstanced. Throws when the instance buffer cannot be locked.
    void Render(CFXMesh* effect);

    bool holdsInstances = false; // set by the first instance of a pass, cleared when drawn
    CQ3DVertexBuffer* instanceBuffer = nullptr; // 1000 records of 100 bytes
    CPtrList<SMeshInstanceList> instanceLists;  // owning; one per level, in level order; keep their capacity
    CQ3DDevice* device;                         // the mesh's; not owned
    CSimMesh* mesh;                             // the owner
};

class CSimMesh : public CObject {
public:
    // Takes over the items of both lists (the caller's lists must not own them). Throws when a buffer
    // cannot be made or locked.
    CSimMesh(const StrW& folder, CSimMeshManager* manager, const StrW& cacheKey, CPtrList<CSimMeshLOD>& levelList,
             CPtrList<CSimMeshMaterial>& materialList, int32_t transparencyType, bool blended);
    ~CSimMesh() override;

    virtual CSimMeshLOD* GetLOD(int32_t index) { return levels[index]; }
    virtual CSimMeshMaterial* GetMaterial(int32_t index) { return materials[index]; }

    // The coarsest level whose threshold is above the size; 0 when none is.
    int32_t SelectLOD(float sizeInPixels) const;
    bool TexturesMatch(const StrW& otherFolder) const;
    // The three ways to draw a level; a too-large mesh draws nothing through any of them. Subsets
    // are drawn from the last to the first. Directions and the camera position are in object
    // coordinates, the direction from the sky pointing down.
    void Draw(CFXMesh* effect, int32_t level, const SDouble4x4& objToCamera, const SFloat3& dirFromLight,
              const SFloat3& dirFromSky, const SFloat3& cameraPos, const SFloat3& groundLight, float emissiveFactor,
              float opacity);
    // The caller has bound the index buffer, both streams and the instanced declaration.
    void DrawInstanced(CFXMesh* effect, int32_t level, const SMeshInstanceList& instances);
    // At most 30 blend matrices (the blended effect's limit).
    void DrawBlended(CFXMeshBlended* effect, int32_t level, const SDouble4x4& objToCamera, int32_t blendCount,
                     const SDouble4x4* blendMatrices, const SFloat3& dirFromLight, const SFloat3& dirFromSky,
                     const SFloat3& cameraPos, const SFloat3& groundLight, float emissiveFactor, float opacity);

    CSimMeshDrawQueue* drawQueue = nullptr; // owned; null when too large
    SFloat3 boxMin = {0, 0, 0}, boxMax = {0, 0, 0};
    SFloat3 sphereCentre = {0, 0, 0};
    float sphereRadius = 0;
    StrW folder;                           // with its final separator; empty for a mesh made from data
    CQ3DIndexBuffer* indexBuffer = nullptr; // null when too large
    CPtrList<CSimMeshLOD> levels;          // owning; finest first
    CPtrList<CSimMeshMaterial> materials;  // owning
    int32_t highestBlendIndex = 0;
    CSimMeshManager* manager; // not owned
    bool tooLarge = false;
    StrW cacheKey;            // file stamp; empty for a mesh made from data
    int32_t referenceCount = 0;
    CQ3DDevice* device;       // the manager's; not owned
    int32_t transparencyType;
    CQ3DVertexBuffer* vertexBuffer = nullptr; // null when too large
    uint32_t vertexFormat = 0;

private:
    void Upload(int64_t vertexTotal, int64_t indexTotal);
};
