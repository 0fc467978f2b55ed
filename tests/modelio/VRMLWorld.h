// The triangles of a loaded frame tree in world space, and their measures, for comparisons with
// other readers.
#pragma once

#include "Sim/Frame/SimFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"
#include "foundation/maths/Matrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using WorldTriangle = std::array<std::array<double, 3>, 3>;

// Positions times each frame's matrix up to and including the root's.
inline void CollectWorldTriangles(CSimFrame* frame, const SDouble4x4& parent, std::vector<WorldTriangle>& out) {
    SDouble4x4 m;
    // Row-vector convention: the frame's own matrix stands left of its parent's, so a point is
    // moved by the innermost frame first. Swapping the two would be wrong as soon as rotations or
    // scales are involved.
    MatrixMultiply_d4x4(*frame->GetEffectiveMatrix(), parent, m);
    for (int32_t v = 0; v < frame->GetVisualCount(); ++v) {
        auto* visual = dynamic_cast<CSimDsgnMeshVisual*>(frame->GetVisual(v));
        // Visuals of other kinds, and meshes without any level, add no triangles.
        if (!visual || visual->GetLODCount() == 0)
            continue;
        // Only level 0 is read; adding the others would count the same surface more than once.
        CSimDsgnMeshLOD* level = visual->GetLOD(0);
        const SMeshVertex* vertices = level->GetVertices();
        for (int32_t f = 0; f < level->GetFaceCount(); ++f) {
            WorldTriangle t;
            for (int32_t k = 0; k < 3; ++k) {
                // Positions are floats, but the products run in double. Row 3 of the matrix holds
                // the translation and is added unscaled.
                const SFloat3& p = vertices[level->GetFaces()[f].index[k]].position;
                for (int32_t c = 0; c < 3; ++c)
                    t[k][c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
            }
            out.push_back(t);
        }
    }
    // The combined matrix becomes the parent of the next level, so matrices build up down the
    // tree.
    for (int32_t i = 0; i < frame->GetChildCount(); ++i)
        CollectWorldTriangles(SimFrameOf(frame->GetChild(i)), m, out);
}

inline std::vector<WorldTriangle> WorldTriangles(CSimFrame* root) {
    SDouble4x4 identity;
    MatrixIdentity_d4x4(identity);
    std::vector<WorldTriangle> out;
    CollectWorldTriangles(root, identity, out);
    return out;
}

// Bounding box, total area and signed volume (the divergence sum over the triangles' facing).
struct MeshMeasures {
    size_t triangles = 0;
    // The limits start reversed so that the first point replaces both. An empty list leaves lo
    // above hi.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    double area = 0, volume = 0;
};

inline MeshMeasures Measure(const std::vector<WorldTriangle>& tris) {
    MeshMeasures m;
    m.triangles = tris.size();
    for (const WorldTriangle& t : tris) {
        for (const auto& p : t)
            for (int32_t c = 0; c < 3; ++c) {
                m.lo[c] = std::min(m.lo[c], p[c]);
                m.hi[c] = std::max(m.hi[c], p[c]);
            }
        double u[3], v[3];
        for (int32_t c = 0; c < 3; ++c) {
            u[c] = t[1][c] - t[0][c];
            v[c] = t[2][c] - t[0][c];
        }
        // Cross product of two edges, whose length is twice the triangle's area.
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        m.area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        // Signed volume of the tetrahedron from the origin to the triangle. For corners (1,0,0),
        // (0,1,0), (0,0,1) the normal is (1,1,1), giving 1/6. Over a closed mesh the parts outside
        // cancel, so the origin's place doesn't matter; reversed winding turns the sign.
        m.volume += (t[0][0] * n[0] + t[0][1] * n[1] + t[0][2] * n[2]) / 6;
    }
    return m;
}
