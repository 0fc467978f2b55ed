// Checking and storing hydro meshes.
#include "SimDsgn/Boat/DsgnHydroMesh.h"

#include "Sim/Sea/SimHydro.h"

bool DsgnHydroMeshValid(int32_t vertexCount, const uint32_t* indices, int32_t indexCount) {
    if (vertexCount < 0 || indexCount < 0 || indexCount % 3 != 0)
        return false;
    for (int32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= uint32_t(vertexCount))
            return false;
    return true;
}

bool DsgnSetHydroMesh(CSimHydro& hydro, StrW& sourceName, const StrW* newSourceName, const SFloat3* vertices,
                      int32_t vertexCount, const uint32_t* indices, int32_t indexCount) {
    if (!DsgnHydroMeshValid(vertexCount, indices, indexCount) || (vertexCount > 0 && !vertices) ||
        (indexCount > 0 && !indices))
        return false;
    sourceName = newSourceName ? *newSourceName : StrW();
    // Every index is below an int32 count, so the signed view reads the same values.
    hydro.SetMesh(vertices, vertexCount, reinterpret_cast<const int32_t*>(indices), indexCount);
    return true;
}

SDsgnHydroArrays DsgnHydroArraysOf(CSimHydro& hydro) {
    SDsgnHydroArrays arrays;
    arrays.indices.resize(size_t(hydro.GetIndexCount()));
    arrays.vertices.resize(size_t(hydro.GetVertexCount()));
    if (!arrays.indices.empty())
        hydro.GetIndices(reinterpret_cast<int32_t*>(arrays.indices.data()));
    if (!arrays.vertices.empty())
        hydro.GetVertices(arrays.vertices.data());
    return arrays;
}
