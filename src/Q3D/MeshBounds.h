// Two numeric helpers of the mesh files: the bounds of a vertex list and the conversion of one
// stored material value.
#pragma once

#include <cstdint>

// Mesh vertices are 19 floats (76 bytes); the first three are the position.
inline constexpr int32_t kMeshVertexFloats = 19;

struct SMeshBounds {
    float box[6];      // min x, min y, min z, max x, max y, max z
    float centre[3];   // the box's centre
    float radius;      // the greatest distance from the centre to a vertex
};

// All zero for no vertices.
SMeshBounds MeshCalcBounds(const float* vertices, int32_t vertexCount);
// sqrt(max(x - 1, 0) / 100).
float SqrtOfExcessOverOneF(float x);
