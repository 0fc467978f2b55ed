// The run-time mesh: materials, levels and the upload into the device's shared buffers.
#include "Sim/Mesh/SimMesh.h"

#include "Sim/Mesh/SimMeshManager.h"

#include "Q3D/MeshBounds.h"
#include "Q3D/Picking.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DBuffers.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/io/Files.h"
#include "fx/FXLighting.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

// Holds a finished mesh for drawing and uploads all its levels into one vertex and one index
// buffer. The constructor takes over levels and materials, loads the textures, settles one vertex
// format for the whole mesh and checks the device limits before the upload. The upload records in
// each level where its vertices and indices begin, and the draw methods depend on those offsets.
// The draw queue collects instances per level; its Render draws a lone instance the ordinary way
// and larger groups by hardware instancing. A mesh over the device limits gets no buffers, and its
// draw methods return at once.
void MeshVertexClearExtras(SMeshVertex& v) {
    const uint8_t none[4] = {0, 0, 0, 0};
    MeshVertexSetBlendIndices(v, none);
    float* w = MeshVertexWeights(v);
    w[0] = 1;
    w[1] = w[2] = w[3] = 0;
    v.tangent = {0, 0, 0};
    v.binormal = {0, 0, 0};
}

// ---- material

CSimMeshMaterial::CSimMeshMaterial(const StrW& nameValue, const SFloat3& ambientValue, const SFloat4& diffuseValue,
                                   const SFloat3& emissiveValue, float glossinessValue, const SFloat3& specularValue,
                                   float specularLevelValue, float heightFactorValue, const StrW& diffuseFileValue,
                                   const StrW& bumpFileValue, const StrW& lightFileValue)
    : name(nameValue), bumpFile(bumpFileValue), diffuseFile(diffuseFileValue), lightFile(lightFileValue) {
    ambient = ambientValue;
    diffuse = diffuseValue;
    emissive = emissiveValue;
    glossiness = glossinessValue;
    heightFactor = heightFactorValue;
    specular = specularValue;
    specularLevel = specularLevelValue;
    // The flags say that a file is named, not that its texture was loaded. The mesh constructor
    // reads the bump flag to choose its vertex format.
    if (diffuseFile.length > 0)
        textureFlags |= kMaterialHasDiffuse;
    if (bumpFile.length > 0)
        textureFlags |= kMaterialHasBump;
    if (lightFile.length > 0)
        textureFlags |= kMaterialHasLight;
}

CSimMeshMaterial::~CSimMeshMaterial() { ReleaseTextures(); }

void CSimMeshMaterial::ReleaseTextures() {
    // Textures are held only while a device is set, so without one there is nothing to give back.
    if (!device)
        return;
    CQ3DTextureManager* textures = device->GetTextureManager();
    for (CQ3DTexture** slot : {&bumpTexture, &diffuseTexture, &lightTexture}) {
        textures->ReleaseTexture(*slot);
        *slot = nullptr;
    }
}

void CSimMeshMaterial::SetDevice(CQ3DDevice* newDevice) {
    // Must come before the device is replaced, because the textures go back to the manager of the
    // device that loaded them. A null device thus simply releases everything.
    ReleaseTextures();
    device = newDevice;
    if (!device)
        return;
    CQ3DTextureManager* textures = device->GetTextureManager();
    const struct {
        CQ3DTexture** slot;
        const StrW* file;
    } order[] = {{&bumpTexture, &bumpFile}, {&diffuseTexture, &diffuseFile}, {&lightTexture, &lightFile}};
    // A slot without a file name stays null, as ReleaseTextures left it.
    for (const auto& t : order)
        if (t.file->length > 0)
            *t.slot = textures->LoadTexture(*t.file, D3DFMT_UNKNOWN, 3, 0, true);
}

namespace {

// Turns the error code into an exception that carries the path and the line number given by the
// caller, so TexturesMatch needs no error handling of its own.
StrW StampOrThrow(const StrW& path, int32_t line) {
    int32_t error = 0;
    StrW stamp = files::FileGetStampStr(path, &error);
    if (error != 0)
        throw CException(error, ErrorToStrFileLine(error, path, u"MvSimMesh", line));
    return stamp;
}

} // namespace

// Compares each named texture with its counterpart in another folder by file stamp, and stops at
// the first difference. A stamp that cannot be read throws instead of counting as a mismatch.
bool CSimMeshMaterial::TexturesMatch(const StrW& meshFolder, const StrW& otherFolder) const {
    const struct {
        const StrW* file;
        int32_t line;
    } order[] = {{&bumpFile, 135}, {&diffuseFile, 145}, {&lightFile, 155}};
    for (const auto& t : order) {
        if (t.file->length == 0)
            continue;
        const StrW own = StampOrThrow(*t.file, t.line);
        // The mesh folder's length is cut off the front and the other folder put in its place:
        // with a/b/ and c/, a/b/wood.png becomes c/wood.png. Only the length is used, so the path
        // is assumed to begin with the folder; the minimum keeps the cut inside a shorter path.
        const int32_t cut = std::min(meshFolder.length, t.file->length);
        const StrW other = otherFolder + t.file->Mid(cut, t.file->length - cut);
        // The second number differs by 2, so the exception tells which of the two files failed.
        if (StampOrThrow(other, t.line + 2).NotEquals(own))
            return false;
    }
    return true;
}

// ---- level of detail

CSimMeshLOD::CSimMeshLOD(const SMeshVertex* vertexList, int32_t vertexCount, const uint32_t* indexList,
                         int32_t indexCount, const SMeshSubset* subsetList, int32_t subsetCount, int32_t size)
    : sizeInPixels(size) {
    // The arrays are copied, so the caller keeps its own and may free them afterwards.
    ItemArrayCopy(vertices, vertexList, vertexCount);
    ItemArrayCopy(indices, indexList, indexCount);
    ItemArrayCopy(subsets, subsetList, subsetCount);
}

int32_t MeshVertexStride(uint32_t vertexFormat) {
    // The sizes follow from the parts: 32 bytes alone, 32 + 24 = 56 with the tangent frame, 32 +
    // 20 = 52 with blend data, and 76 with both. The table must agree with what FillBuffers writes
    // and with the bit values of the two format flags.
    static constexpr int32_t kStrides[4] = {32, 56, 52, 76};
    return kStrides[vertexFormat & 3];
}

// Writes one level behind those already written and moves both offsets on for the next. The
// offsets count vertices and indices, not bytes.
void CSimMeshLOD::FillBuffers(uint32_t vertexFormat, uint8_t* vertexData, int32_t& vertexOffset, void* indexData,
                              int32_t& indexOffset, bool index32, int32_t& highestBlendIndex) {
    // The indices are stored unchanged and this base is added when drawing: after a level of 100
    // vertices, index 5 of the next level means vertex 105.
    baseVertex = vertexOffset;
    int32_t running = indexOffset;
    for (int32_t i = 0; i < subsets.count; ++i) {
        // Replaces the subset's offset with its place in the shared buffer, taking the subsets as
        // consecutive. From 300, subsets of 60 and 30 indices begin at 300 and 360.
        subsets[i].indexOffset = running;
        running += subsets[i].indexCount;
    }
    if (index32) {
        // An empty list may have no data pointer, which must not reach memcpy.
        if (indices.count > 0)
            std::memcpy(static_cast<uint32_t*>(indexData) + indexOffset, indices.data, size_t(indices.count) * 4);
    } else {
        uint16_t* out = static_cast<uint16_t*>(indexData) + indexOffset;
        // The narrowing loses nothing for valid indices, since Upload picks 16 bits only when the
        // whole mesh has at most 65535 vertices.
        for (int32_t i = 0; i < indices.count; ++i)
            out[i] = uint16_t(indices.data[i]);
    }
    indexOffset += indices.count;

    // Layouts: Pos, Normal, Tex (32 bytes), then the blend data (20 bytes) and the tangent frame (24).
    const int32_t stride = MeshVertexStride(vertexFormat);
    // Widened before multiplying, so a large buffer does not overflow 32 bits.
    uint8_t* out = vertexData + int64_t(vertexOffset) * stride;
    for (int32_t i = 0; i < vertices.count; ++i, out += stride) {
        const SMeshVertex& v = vertices.data[i];
        const auto* raw = reinterpret_cast<const uint8_t*>(&v);
        // The copies rely on the layout of SMeshVertex: 32 plain bytes, 20 of blend data at 32,
        // then 24 of tangent frame at 52. Reordering its members would break the buffers.
        std::memcpy(out, raw, 32);
        int32_t at = 32;
        if (vertexFormat & kMeshBlendData) {
            std::memcpy(out + at, raw + 32, 20);
            // The tangent frame is written right after what came before it: at byte 52 with blend
            // data, at 32 without.
            at += 20;
            uint8_t blend[4];
            MeshVertexGetBlendIndices(v, blend);
            // A running maximum over all levels, since the caller passes the same variable each
            // time.
            for (uint8_t b : blend)
                highestBlendIndex = std::max<int32_t>(highestBlendIndex, b);
        }
        if (vertexFormat & kMeshTangentFrame)
            std::memcpy(out + at, raw + 52, 24);
    }
    vertexOffset += vertices.count;
}

void CSimMeshLOD::Pick(const SSimPickRay* ray, int32_t kind, CSimVisual* visual, int32_t level,
                       CQ3DPickedFaceArray* faces) {
    const SPickRay pickRay = {ray->origin, ray->direction, ray->values[0], ray->values[1], ray->values[2], ray->flag};
    // Every triangle hit is added, not just the nearest, going from the last triangle to the
    // first. Leftover indices after the last full triangle are ignored.
    for (int32_t t = indices.count / 3 - 1; t >= 0; --t) {
        const uint32_t* tri = indices.data + 3 * t;
        // One index out of range drops the triangle, as its corners could not be read.
        if (tri[0] >= uint32_t(vertices.count) || tri[1] >= uint32_t(vertices.count) ||
            tri[2] >= uint32_t(vertices.count))
            continue;
        const SFloat3& a = vertices.data[tri[0]].position;
        const SFloat3& b = vertices.data[tri[1]].position;
        const SFloat3& c = vertices.data[tri[2]].position;
        SPickHit hit;
        // The level number is stored in the pointer argument as a plain value and must be cast
        // back to an integer, never dereferenced.
        if (IntersectRayAndTriangleF(pickRay, a, b, c, &hit))
            AddFace(faces, visual, reinterpret_cast<void*>(intptr_t(level)), hit.t, hit.distance, kind, t, hit.u,
                    hit.v, a, b, c, ray->flag);
    }
}

// ---- drawing

namespace {

IDirect3DDevice9* Direct3D(CQ3DDevice* device) { return device->Direct3DDevice(); }

// The rigid layouts read the tangent frame at byte 32, where a mesh with blend data keeps its blend
// indices: such a mesh drawn rigidly binds the plain layout, and its bump maps go flat.
bool RigidTangents(uint32_t vertexFormat) {
    return (vertexFormat & (kMeshTangentFrame | kMeshBlendData)) == kMeshTangentFrame;
}

void SetFrequency(CQ3DDevice* device, uint32_t stream, uint32_t setting) {
    Direct3D(device)->SetStreamSourceFreq(stream, setting);
}

void SetDeclaration(CQ3DDevice* device, SQ3DVertexDeclaration* declaration) {
    Direct3D(device)->SetVertexDeclaration(declaration->declaration->declaration);
}

SMeshInstance MakeInstance(const SDouble4x4& m, const SFloat3& dirFromLight, const SFloat3& dirFromSky,
                           const SFloat3& cameraPos, const SFloat3& groundLight, float emissiveFactor) {
    SMeshInstance instance;
    // Only three columns are kept, with the translation from row 3 in their last component. The
    // dropped fourth column has to be (0, 0, 0, 1), or InstanceMatrix cannot restore the matrix.
    for (int k = 0; k < 3; ++k)
        instance.columns[k] = {float(m.m[0][k]), float(m.m[1][k]), float(m.m[2][k]), float(m.m[3][k])};
    instance.dirFromLight = dirFromLight;
    instance.dirFromSky = dirFromSky;
    instance.cameraPos = cameraPos;
    instance.groundLight = groundLight;
    instance.emissiveFactor = emissiveFactor;
    return instance;
}

// Column k of the record becomes column k of the matrix; the fourth column is (0, 0, 0, 1).
SDouble4x4 InstanceMatrix(const SMeshInstance& instance) {
    SDouble4x4 m{};
    for (int k = 0; k < 3; ++k) {
        const SFloat4& c = instance.columns[k];
        m.m[0][k] = c.x;
        m.m[1][k] = c.y;
        m.m[2][k] = c.z;
        m.m[3][k] = c.w;
    }
    m.m[3][3] = 1;
    return m;
}

} // namespace

// Reads the owner's device and levels, so the mesh must have both before it makes its queue. There
// is one instance list per level, empty or not, so a level number serves directly as the list
// index.
CSimMeshDrawQueue::CSimMeshDrawQueue(CSimMesh* owner) : device(owner->device), mesh(owner) {
    instanceLists.ownsItems = true;
    for (int32_t i = 0; i < mesh->levels.count; ++i)
        instanceLists.Append(new SMeshInstanceList);
    instanceBuffer = device->bufferManager->CreateVertexBuffer(uint32_t(kMeshInstanceChunk),
                                                               uint32_t(sizeof(SMeshInstance)), true);
}

void CSimMeshDrawQueue::Release() {
    if (instanceBuffer)
        device->bufferManager->ReleaseBuffer(instanceBuffer);
    // Cleared so that a second call does not release the buffer twice.
    instanceBuffer = nullptr;
    instanceLists.Clear();
    holdsInstances = false;
}

// Only stores a copy of the values; drawing waits for Render. The matrix is reduced to floats on
// the way.
void CSimMeshDrawQueue::AddInstance(int32_t level, const SDouble4x4& objToCamera, const SFloat3& dirFromLight,
                                    const SFloat3& dirFromSky, const SFloat3& cameraPos, const SFloat3& groundLight,
                                    float emissiveFactor) {
    assert(level >= 0 && level < instanceLists.count && "level out of range");
    instanceLists[level]->Add(MakeInstance(objToCamera, dirFromLight, dirFromSky, cameraPos, groundLight, emissiveFactor));
    holdsInstances = true;
}

void CSimMeshDrawQueue::Render(CFXMesh* effect) {
    SQ3DVertexDeclaration* declaration =
        RigidTangents(mesh->vertexFormat) ? effect->bumpInstancedDeclaration : effect->plainInstancedDeclaration;
    // Stream 0 carries the mesh's vertices and stream 1 the per-instance records, which the
    // instanced declaration reads together.
    device->SetIndices(mesh->indexBuffer);
    device->SetStreamSource(mesh->vertexBuffer, 0);
    device->SetStreamSource(instanceBuffer, 1);
    SetDeclaration(device, declaration);
    for (int32_t level = 0; level < instanceLists.count; ++level) {
        SMeshInstanceList& list = *instanceLists[level];
        if (list.count == 1) {
            // A frequency of 1 on both streams turns instancing off for the ordinary draw.
            SetFrequency(device, 0, 1);
            SetFrequency(device, 1, 1);
            const SMeshInstance& one = list.data[0];
            // The records hold no opacity, so a lone instance is drawn fully opaque.
            mesh->Draw(effect, level, InstanceMatrix(one), one.dirFromLight, one.dirFromSky, one.cameraPos,
                       one.groundLight, one.emissiveFactor, 1.0f);
            // Draw has bound its own declaration and instancing is off. DrawInstanced sets the
            // frequency of stream 0 only, so stream 1 and the instanced declaration must be put
            // back before the next level.
            SetFrequency(device, 1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
            SetDeclaration(device, declaration);
        } else if (list.count > 1) {
            mesh->DrawInstanced(effect, level, list);
        }
        // Each level's list is emptied once drawn, so an instance appears in one Render only.
        list.count = 0;
    }
    holdsInstances = false;
}

void CSimMesh::Draw(CFXMesh* effect, int32_t level, const SDouble4x4& objToCamera, const SFloat3& dirFromLight,
                    const SFloat3& dirFromSky, const SFloat3& cameraPos, const SFloat3& groundLight,
                    float emissiveFactor, float opacity) {
    // Such a mesh was never uploaded and has no buffers to bind.
    if (tooLarge)
        return;
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    SetDeclaration(device, RigidTangents(vertexFormat) ? effect->bumpDeclaration : effect->plainDeclaration);
    CSimMeshLOD* lod = levels[level];
    for (int32_t i = lod->subsets.count - 1; i >= 0; --i) {
        const SMeshSubset& subset = lod->subsets[i];
        if (subset.materialIndex >= uint32_t(materials.count))
            continue; // meshes made from data are not checked as files are
        // The index offset is already absolute in the shared buffer, while the indices are
        // relative to the level's base vertex. The last argument counts triangles.
        effect->Render(*materials[int32_t(subset.materialIndex)], transparencyType, objToCamera, dirFromLight,
                       dirFromSky, cameraPos, groundLight, emissiveFactor, opacity, lod->baseVertex,
                       lod->vertices.count, subset.indexOffset, subset.indexCount / 3);
    }
}

void CSimMesh::DrawInstanced(CFXMesh* effect, int32_t level, const SMeshInstanceList& instances) {
    if (tooLarge || !drawQueue->instanceBuffer->buffer)
        return;
    CSimMeshLOD* lod = levels[level];
    CD3DVertexBuffer* buffer = drawQueue->instanceBuffer->buffer;
    // The instance buffer holds one chunk, so longer lists take several passes: for a chunk of
    // 100, 250 instances are drawn as 100, 100 and 50.
    for (int32_t first = 0; first < instances.count; first += kMeshInstanceChunk) {
        const int32_t k = std::min(kMeshInstanceChunk, instances.count - first);
        // In Direct3D 9 this setting on stream 0 gives the number of instances, so it has to
        // follow the size of each chunk.
        SetFrequency(device, 0, D3DSTREAMSOURCE_INDEXEDDATA | uint32_t(k));
        const uint32_t bytes = uint32_t(k) * uint32_t(sizeof(SMeshInstance));
        // Discarding hands out fresh memory, so chunks already submitted keep their data while
        // this one is written.
        std::memcpy(buffer->Lock(0, bytes, D3DLOCK_DISCARD), instances.data + first, bytes);
        buffer->Unlock();
        for (int32_t i = lod->subsets.count - 1; i >= 0; --i) {
            const SMeshSubset& subset = lod->subsets[i];
            if (subset.materialIndex >= uint32_t(materials.count))
                continue;
            // No matrix or light is passed, because those values come from stream 1.
            effect->RenderInstanced(*materials[int32_t(subset.materialIndex)], transparencyType, lod->baseVertex,
                                    lod->vertices.count, subset.indexOffset, subset.indexCount / 3);
        }
    }
}

void CSimMesh::DrawBlended(CFXMeshBlended* effect, int32_t level, const SDouble4x4& objToCamera, int32_t blendCount,
                           const SDouble4x4* blendMatrices, const SFloat3& dirFromLight, const SFloat3& dirFromSky,
                           const SFloat3& cameraPos, const SFloat3& groundLight, float emissiveFactor,
                           float opacity) {
    if (tooLarge)
        return;
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    // Unlike the rigid draws, the tangent flag alone decides here: the blended layouts expect the
    // blend data in front of the tangent frame.
    SetDeclaration(device, (vertexFormat & kMeshTangentFrame) ? effect->bumpDeclaration : effect->plainDeclaration);
    CSimMeshLOD* lod = levels[level];
    for (int32_t i = lod->subsets.count - 1; i >= 0; --i) {
        const SMeshSubset& subset = lod->subsets[i];
        if (subset.materialIndex >= uint32_t(materials.count))
            continue; // meshes made from data are not checked as files are
        effect->Render(*materials[int32_t(subset.materialIndex)], objToCamera, blendCount, blendMatrices, dirFromLight,
                       dirFromSky, cameraPos, groundLight, emissiveFactor, opacity, lod->baseVertex,
                       lod->vertices.count, subset.indexOffset, subset.indexCount / 3);
    }
}

// ---- mesh

CSimMesh::CSimMesh(const StrW& folderValue, CSimMeshManager* managerValue, const StrW& key,
                   CPtrList<CSimMeshLOD>& levelList, CPtrList<CSimMeshMaterial>& materialList, int32_t type,
                   bool blended)
    : folder(folderValue), manager(managerValue), cacheKey(key), device(managerValue->device),
      transparencyType(type) {
    levels.ownsItems = true;
    materials.ownsItems = true;
    // The pointers move into this mesh's owning lists, and the caller's lists are emptied below so
    // that they no longer refer to them.
    for (int32_t i = 0; i < materialList.count; ++i)
        materials.Append(materialList[i]);
    for (int32_t i = 0; i < levelList.count; ++i)
        levels.Append(levelList[i]);
    materialList.SetCount(0);
    levelList.SetCount(0);
    for (int32_t i = 0; i < materials.count; ++i) {
        materials[i]->SetDevice(device);
        // One bump-mapped material is enough to give every vertex a tangent frame, as all levels
        // share one buffer and one stride. The format must be final before Upload.
        if (materials[i]->textureFlags & kMaterialHasBump)
            vertexFormat |= kMeshTangentFrame;
    }
    if (blended)
        vertexFormat |= kMeshBlendData;
    // Summed in 64 bits so that many large levels cannot wrap around before the limits are
    // checked.
    int64_t vertexTotal = 0, indexTotal = 0;
    for (int32_t i = 0; i < levels.count; ++i) {
        vertexTotal += levels[i]->vertices.count;
        indexTotal += levels[i]->indices.count;
    }
    const D3DCAPS9& caps = device->caps;
    // The limits are applied to the totals of all levels, not to each one.
    tooLarge = indexTotal / 3 > int64_t(caps.MaxPrimitiveCount) || vertexTotal > int64_t(caps.MaxPrimitiveCount) ||
               vertexTotal > int64_t(caps.MaxVertexIndex);
    if (tooLarge)
        return;
    Upload(vertexTotal, indexTotal);
    // Made only after the levels are in place, since the queue creates one list for each.
    drawQueue = new CSimMeshDrawQueue(this);
    // The first level alone gives the box and sphere; if it has no vertices they keep their
    // initial values.
    if (levels.count > 0 && levels[0]->vertices.count > 0) {
        const SMeshBounds b = MeshCalcBounds(&levels[0]->vertices.data[0].position.x, levels[0]->vertices.count);
        boxMin = {b.box[0], b.box[1], b.box[2]};
        boxMax = {b.box[3], b.box[4], b.box[5]};
        sphereCentre = {b.centre[0], b.centre[1], b.centre[2]};
        sphereRadius = b.radius;
    }
}

void CSimMesh::Upload(int64_t vertexTotal, int64_t indexTotal) {
    // With 65535 vertices the highest index is 65534 and fits 16 bits; from 65536 vertices on,
    // 32-bit indices are used.
    const bool index32 = vertexTotal > 65535;
    CQ3DBufferManager* buffers = device->bufferManager;
    // A buffer of no elements cannot be made; an empty mesh still gets one element so that it has both.
    indexBuffer = buffers->CreateIndexBuffer(uint32_t(std::max<int64_t>(indexTotal, 1)),
                                             index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, false);
    vertexBuffer = buffers->CreateVertexBuffer(uint32_t(std::max<int64_t>(vertexTotal, 1)),
                                               uint32_t(MeshVertexStride(vertexFormat)), false);
    // A size of 0 locks the whole buffer. Both stay locked while all levels are written one behind
    // the other.
    auto* vertexData = static_cast<uint8_t*>(vertexBuffer->buffer->Lock(0, 0, 0));
    void* indexData = indexBuffer->buffer->Lock(0, 0, 0);
    int32_t vertexOffset = 0, indexOffset = 0;
    for (int32_t i = 0; i < levels.count; ++i)
        levels[i]->FillBuffers(vertexFormat, vertexData, vertexOffset, indexData, indexOffset, index32,
                               highestBlendIndex);
    vertexBuffer->buffer->Unlock();
    indexBuffer->buffer->Unlock();
}

CSimMesh::~CSimMesh() {
    // The queue points back at this mesh, so it goes before anything it refers to.
    delete drawQueue;
    if (device) {
        device->bufferManager->ReleaseBuffer(vertexBuffer);
        device->bufferManager->ReleaseBuffer(indexBuffer);
    }
    // Each material gives back its textures when destroyed, so the device must still be alive
    // here.
    materials.SetCount(0);
    levels.SetCount(0);
}

int32_t CSimMesh::SelectLOD(float sizeInPixels) const {
    // The comparison is strict: with sizes 512, 128 and 32, a request for 32 passes over level 2
    // and gives level 1. It needs the levels in descending order and gives 0 when none qualifies.
    for (int32_t i = levels.count - 1; i >= 1; --i)
        if (float(levels[i]->sizeInPixels) > sizeInPixels)
            return i;
    return 0;
}

bool CSimMesh::TexturesMatch(const StrW& otherFolder) const {
    // A mesh without materials matches any folder. An unreadable texture file ends the check with
    // an exception from StampOrThrow.
    for (int32_t i = materials.count - 1; i >= 0; --i)
        if (!materials[i]->TexturesMatch(folder, otherFolder))
            return false;
    return true;
}
