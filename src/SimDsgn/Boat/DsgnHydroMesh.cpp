// Checking, keeping and building hydro meshes.
#include "SimDsgn/Boat/DsgnHydroMesh.h"

bool DsgnHydroMeshValid(int32_t vertexCount, const uint32_t* indices, int32_t indexCount) {
    if (vertexCount < 0 || indexCount < 0 || indexCount % 3 != 0)
        return false;
    // The largest index, without an early exit, so that the loop runs in vector registers.
    uint32_t highest = 0;
    for (int32_t i = 0; i < indexCount; ++i)
        highest = indices[i] > highest ? indices[i] : highest;
    return indexCount == 0 || highest < uint32_t(vertexCount);
}

bool CDsgnHydroMesh::Set(const StrW* newSourceName, const SFloat3* newVertices, int32_t vertexCount,
                         const uint32_t* newIndices, int32_t indexCount) {
    if ((vertexCount > 0 && !newVertices) || (indexCount > 0 && !newIndices) ||
        !DsgnHydroMeshValid(vertexCount, newIndices, indexCount))
        return false;
    CHeapBuffer<SFloat3> vertexCopy;
    CHeapBuffer<uint32_t> indexCopy;
    if (vertexCount > 0 && indexCount > 0) {
        vertexCopy.Assign(newVertices, vertexCount);
        indexCopy.Assign(newIndices, indexCount);
    }
    return Take(newSourceName ? *newSourceName : StrW(), vertexCopy, indexCopy);
}

bool CDsgnHydroMesh::Take(const StrW& newSourceName, CHeapBuffer<SFloat3>& newVertices,
                          CHeapBuffer<uint32_t>& newIndices) {
    if (!DsgnHydroMeshValid(newVertices.count, newIndices.data, newIndices.count))
        return false;
    sourceName = newSourceName;
    if (newVertices.count == 0 || newIndices.count == 0) {
        vertices.SetSize(0);
        indices.SetSize(0);
    } else {
        vertices.Swap(newVertices);
        indices.Swap(newIndices);
    }
    built = false;
    if (handedOut)
        Simulated();
    return true;
}

CSimHydro* CDsgnHydroMesh::Simulated() {
    handedOut = true;
    if (!built) {
        // Every index is below an int32 count, so the signed view reads the same values.
        hydro.SetMesh(vertices.data, vertices.count, reinterpret_cast<const int32_t*>(indices.data), indices.count);
        built = true;
    }
    return &hydro;
}
