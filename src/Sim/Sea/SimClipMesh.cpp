/*
 * Loads a mesh file and keeps only what is needed to draw its first level as a plain shape:
 * positions and 16-bit indices in device buffers. The constructor does all the work and reports
 * through its error argument, and the destructor hands the buffers back. Both counts stay 0 unless
 * the buffers were filled.
 */
#include "Sim/Sea/SimClipMesh.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/PtrList.h"

#include <cstring>

SMeshBuffers::SMeshBuffers(const StrW& name, CQ3DDevice* q3dDevice, CSimFrame* meshFrame, int32_t* error)
    : frame(meshFrame), fileName(name), device(q3dDevice) {
    // The lists own what the loader puts in them, so each return below frees the levels and
    // materials.
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    levels.ownsItems = true;
    materials.ownsItems = true;
    StrW meshName;
    int32_t transparency = 0;
    *error = 0;
    MeshFileLoad(fileName, &meshName, levels, materials, &transparency, error);
    if (*error != 0)
        return;
    // A file can load without error and still hold no level.
    if (levels.count == 0) {
        *error = kErrorMeshFormat;
        return;
    }
    CSimMeshLOD* level = levels[0];
    const int32_t vertices = level->GetVertexCount(), indices = level->GetIndexCount();
    // Truncated 16-bit indices would draw other vertices than the file names.
    if (vertices > 65536) {
        *error = kErrorClipMeshTooLarge;
        return;
    }
    // Without a device (a manager made without a 3D root) nothing draws it: the file is checked alone.
    if (vertices == 0 || indices == 0 || !device)
        return;
    CQ3DBufferManager* buffers = device->bufferManager;
    indexBuffer = buffers->CreateIndexBuffer(uint32_t(indices), D3DFMT_INDEX16, false);
    auto* outIndices = static_cast<uint16_t*>(indexBuffer->buffer->Lock(0, 0, 0));
    // The narrowing loses nothing for indices within the level, as 65536 vertices end at index
    // 65535.
    const uint32_t* source = level->GetIndices();
    for (int32_t i = 0; i < indices; ++i)
        outIndices[i] = uint16_t(source[i]);
    indexBuffer->buffer->Unlock();
    indexCount = indices;
    vertexBuffer = buffers->CreateVertexBuffer(uint32_t(vertices), sizeof(SFloat3), false);
    auto* outVertices = static_cast<SFloat3*>(vertexBuffer->buffer->Lock(0, 0, 0));
    const SMeshVertex* sourceVertices = level->GetVertices();
    for (int32_t i = 0; i < vertices; ++i)
        outVertices[i] = sourceVertices[i].position;
    vertexBuffer->buffer->Unlock();
    vertexCount = vertices;
}

SMeshBuffers::~SMeshBuffers() {
    // Without a device no buffer was ever made.
    if (device) {
        device->bufferManager->ReleaseBuffer(indexBuffer);
        device->bufferManager->ReleaseBuffer(vertexBuffer);
    }
}
