// The D3DX mesh of a design level: made on the owner's device, filled and read back.
#include "Sim/Mesh/SimDsgnMeshDevice.h"

#include "Q3D/Q3DDevice.h"
#include "dxwrap/D3DWrappers.h"
#include "foundation/core/Exception.h"

#include <cstring>
#include <vector>

namespace {
// Carries one design level into a D3DX mesh and back, so that a mesh-library step can work on it.
// The constructor makes the mesh on the owner's device, Fill writes vertices, indices and face
// materials into its buffers, and ReadBack replaces the level's arrays with what the buffers then
// hold. The options chosen at construction set the index width that Fill writes, while ReadBack is
// told the width by its caller, so the two must agree.
constexpr uint32_t kHardwareTransformAndLight = 0x10000; // D3DDEVCAPS_HWTRANSFORMANDLIGHT
}

SDsgnD3DXMesh::SDsgnD3DXMesh(CSimDsgnMeshVisual* owner, int32_t vertexCount, int32_t faceCount, bool index32) {
    CQ3DDevice* device = owner->manager ? owner->manager->GetDevice() : nullptr;
    if (!device || !device->deviceWrapper)
        throw CException(u"CSimDsgnMeshLOD: the mesh has no 3D device.");
    options = D3DXMESH_SYSTEMMEM | D3DXMESH_DYNAMIC | (index32 ? D3DXMESH_32BIT : 0);
    if (!(device->caps.DevCaps & kHardwareTransformAndLight))
        options |= D3DXMESH_SOFTWAREPROCESSING;
    mesh = device->deviceWrapper->CreateMesh(uint32_t(vertexCount), uint32_t(faceCount), options);
}

SDsgnD3DXMesh::~SDsgnD3DXMesh() {
    if (mesh)
        mesh->Release();
}

bool SDsgnD3DXMesh::Fill(CSimDsgnMeshLOD& level) {
    const bool index32 = (options & D3DXMESH_32BIT) != 0;
    void* data = nullptr;
    if (D3DFailed(mesh->LockVertexBuffer(D3DLOCK_DISCARD, &data)))
        return false;
    if (level.vertices.count > 0)
        std::memcpy(data, level.vertices.data, size_t(level.vertices.count) * sizeof(SMeshVertex));
    mesh->UnlockVertexBuffer();
    if (D3DFailed(mesh->LockIndexBuffer(D3DLOCK_DISCARD, &data)))
        return false;
    // The buffer was sized for the width chosen at creation; 32-bit indices written into a 16-bit
    // buffer would run past its end.
    if (index32)
        level.GetIndices32(static_cast<uint32_t*>(data));
    else
        level.GetIndices16(static_cast<uint16_t*>(data));
    mesh->UnlockIndexBuffer();
    uint32_t* attributes = nullptr;
    if (D3DFailed(mesh->LockAttributeBuffer(D3DLOCK_DISCARD, &attributes)))
        return false;
    // The attribute buffer holds one 32-bit number per face, so a material number goes in bit for
    // bit and ReadBack casts it back, negative numbers included.
    level.GetFaceMaterials(reinterpret_cast<int32_t*>(attributes));
    mesh->UnlockAttributeBuffer();
    return true;
}

bool SDsgnD3DXMesh::ReadBack(CSimDsgnMeshLOD& level, bool index32, ID3DXMesh* from) {
    ID3DXMesh* source = from ? from : mesh;
    const uint32_t vertexCount = source->GetNumVertices();
    const uint32_t faceCount = source->GetNumFaces();
    // Both arrays are gathered here first and stored after the last lock has succeeded, so a
    // failure halfway cannot leave new vertices with old faces.
    std::vector<SMeshVertex> vertices(vertexCount);
    std::vector<SDsgnMeshFace> faces(faceCount);
    void* data = nullptr;
    if (D3DFailed(source->LockVertexBuffer(D3DLOCK_READONLY, &data)))
        return false;
    if (vertexCount > 0)
        std::memcpy(static_cast<void*>(vertices.data()), data, size_t(vertexCount) * sizeof(SMeshVertex));
    source->UnlockVertexBuffer();
    if (D3DFailed(source->LockIndexBuffer(D3DLOCK_READONLY, &data)))
        return false;
    // Corner k of face f lies at 3 * f + k: face 2, corner 1 is index 7.
    for (uint32_t f = 0; f < faceCount; ++f)
        for (int k = 0; k < 3; ++k)
            faces[f].index[k] = index32 ? static_cast<const uint32_t*>(data)[3 * f + k]
                                        : static_cast<const uint16_t*>(data)[3 * f + k];
    source->UnlockIndexBuffer();
    uint32_t* attributes = nullptr;
    if (D3DFailed(source->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)))
        return false;
    for (uint32_t f = 0; f < faceCount; ++f)
        faces[f].material = int32_t(attributes[f]);
    source->UnlockAttributeBuffer();
    // Stored directly: the callers mark the owner themselves and keep their own sorted flag.
    ItemArrayCopy(level.vertices, vertices.data(), int32_t(vertexCount));
    ItemArrayCopy(level.faces, faces.data(), int32_t(faceCount));
    return true;
}
