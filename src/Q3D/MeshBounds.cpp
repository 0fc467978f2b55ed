// Mesh bounds and the material-value conversion.
#include "Q3D/MeshBounds.h"

#include <cmath>

SMeshBounds MeshCalcBounds(const float* vertices, int32_t vertexCount) {
    SMeshBounds bounds = {};
    if (vertexCount <= 0)
        return bounds;
    for (int axis = 0; axis < 3; ++axis)
        bounds.box[axis] = bounds.box[axis + 3] = vertices[axis];
    for (int32_t i = 1; i < vertexCount; ++i) {
        const float* p = vertices + int64_t(i) * kMeshVertexFloats;
        for (int axis = 0; axis < 3; ++axis) {
            if (p[axis] > bounds.box[axis + 3])
                bounds.box[axis + 3] = p[axis];
            else if (p[axis] < bounds.box[axis])
                bounds.box[axis] = p[axis];
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        bounds.centre[axis] = (bounds.box[axis] + bounds.box[axis + 3]) * 0.5f;
    for (int32_t i = 0; i < vertexCount; ++i) {
        const float* p = vertices + int64_t(i) * kMeshVertexFloats;
        const float dx = p[0] - bounds.centre[0], dy = p[1] - bounds.centre[1], dz = p[2] - bounds.centre[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance > bounds.radius)
            bounds.radius = distance;
    }
    return bounds;
}

float SqrtOfExcessOverOneF(float x) {
    const float excess = x - 1 > 0 ? x - 1 : 0;
    return std::sqrt(excess / 100);
}
