// Shared pieces of the design mesh tests: vertices, faces, flag checks and a visual built from
// plain values.
#pragma once

#include "Sim/Mesh/SimDsgnMesh.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace dsgntest {

inline SMeshVertex V(float x, float y, float z, float u = 0, float v = 0) {
    SMeshVertex out = {};
    out.position = {x, y, z};
    out.normal = {0, 0, 1};
    out.u = u;
    out.v = v;
    return out;
}

inline SDsgnMeshFace F(uint32_t a, uint32_t b, uint32_t c, int32_t material = 0) { return {{a, b, c}, material}; }

inline void Fill(CSimDsgnMeshLOD* level, const std::vector<SMeshVertex>& vertices,
                 const std::vector<SDsgnMeshFace>& faces) {
    level->SetGeometry(vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()));
}

// Forgets the rebuild and modified marks so that a test sees only what its step sets.
inline void ClearMarks(CSimDsgnMeshVisual& visual) {
    visual.rebuildFlags = 0;
    visual.stateFlags &= ~(kVisualChanged | kVisualBoundsStale | kVisualGlobalCentreStale);
}

inline bool BoundsStale(const CSimDsgnMeshVisual& visual) { return (visual.stateFlags & kVisualBoundsStale) != 0; }

inline std::vector<int32_t> Materials(CSimDsgnMeshLOD* level) {
    std::vector<int32_t> out(size_t(level->GetFaceCount()));
    level->GetFaceMaterials(out.data());
    return out;
}

// A unit square of two faces in the z = 0 plane with texture coordinates equal to x and y.
inline std::vector<SMeshVertex> Square() { return {V(0, 0, 0, 0, 0), V(1, 0, 0, 1, 0), V(1, 1, 0, 1, 1), V(0, 1, 0, 0, 1)}; }

} // namespace dsgntest
