// Checking, keeping and building hydro meshes.
#include "SimDsgn/Boat/DsgnHydroMesh.h"

#include "SimDsgn/Frame/DsgnFrame.h"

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
    for (int32_t i = 0; i < vertexCount; ++i)
        if (!DsgnFinite(&newVertices[i]))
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

bool CDsgnHydroMesh::InsideOut() const {
    if (vertices.count == 0 || indices.count < 3)
        return false;
    // Taken about the vertices' mean, so that a mesh left open at its deck still gives nearly its
    // true volume: the missing lid then lies close to the reference point.
    double c[3] = {0, 0, 0};
    for (int32_t i = 0; i < vertices.count; ++i) {
        c[0] += vertices.data[i].x;
        c[1] += vertices.data[i].y;
        c[2] += vertices.data[i].z;
    }
    for (double& axis : c)
        axis /= vertices.count;
    double volume = 0; // six times the enclosed volume
    for (int32_t t = 0; t + 2 < indices.count; t += 3) {
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            const SFloat3& v = vertices.data[indices.data[t + k]];
            p[k][0] = v.x - c[0];
            p[k][1] = v.y - c[1];
            p[k][2] = v.z - c[2];
        }
        volume += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                  p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                  p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
    }
    return volume < 0;
}
