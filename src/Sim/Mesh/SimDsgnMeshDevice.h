// A D3DX mesh holding one design level, for the steps that the device's mesh library does: tangent
// frames and the vertex-cache reorder.
#pragma once

#include "Sim/Mesh/SimDsgnMesh.h"

#include "platform/d3d9/D3DX9.h"

#include <cstdint>

struct SDsgnD3DXMesh {
    // On the owner's device with the design vertex declaration, in system memory and dynamic, with
    // software processing when the device has no hardware transform. Throws CException without a
    // device or when the mesh cannot be made.
    SDsgnD3DXMesh(CSimDsgnMeshVisual* owner, int32_t vertexCount, int32_t faceCount, bool index32);
    ~SDsgnD3DXMesh();
    SDsgnD3DXMesh(const SDsgnD3DXMesh&) = delete;
    SDsgnD3DXMesh& operator=(const SDsgnD3DXMesh&) = delete;

    // The level's vertices, indices and face materials into the buffers; false when a lock fails.
    bool Fill(CSimDsgnMeshLOD& level);
    // The vertices and faces of `from` (this mesh when null) into the level; false, with the level
    // unchanged, when a lock fails.
    bool ReadBack(CSimDsgnMeshLOD& level, bool index32, ID3DXMesh* from = nullptr);

    ID3DXMesh* mesh = nullptr;
    uint32_t options = 0;
};
