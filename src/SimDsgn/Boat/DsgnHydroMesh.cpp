// Checking, keeping and building hydro meshes.
#include "SimDsgn/Boat/DsgnHydroMesh.h"

bool DsgnHydroMeshValid(int32_t vertexCount, const uint32_t* indices, int32_t indexCount) {
    if (vertexCount < 0 || indexCount < 0 || indexCount % 3 != 0)
        return false;
    for (int32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= uint32_t(vertexCount))
            return false;
    return true;
}

bool CDsgnHydroMesh::Set(const StrW* newSourceName, const SFloat3* newVertices, int32_t vertexCount,
                         const uint32_t* newIndices, int32_t indexCount) {
    if ((vertexCount > 0 && !newVertices) || (indexCount > 0 && !newIndices) ||
        !DsgnHydroMeshValid(vertexCount, newIndices, indexCount))
        return false;
    std::vector<uint32_t> copy;
    if (vertexCount > 0)
        copy.assign(newIndices, newIndices + indexCount);
    return Take(newSourceName ? *newSourceName : StrW(), newVertices, vertexCount, std::move(copy));
}

bool CDsgnHydroMesh::Take(const StrW& newSourceName, const SFloat3* newVertices, int32_t vertexCount,
                          std::vector<uint32_t>&& newIndices) {
    const int32_t indexCount = int32_t(newIndices.size());
    if ((vertexCount > 0 && !newVertices) || !DsgnHydroMeshValid(vertexCount, newIndices.data(), indexCount))
        return false;
    sourceName = newSourceName;
    if (vertexCount == 0 || indexCount == 0) {
        vertices.clear();
        indices.clear();
    } else {
        vertices.assign(newVertices, newVertices + vertexCount);
        indices = std::move(newIndices);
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
        hydro.SetMesh(vertices.data(), VertexCount(), reinterpret_cast<const int32_t*>(indices.data()),
                      int32_t(indices.size()));
        built = true;
    }
    return &hydro;
}
