// A closed box whose six faces are grids of quads with vertices of their own, so that every vertex's
// normal is its face's; triangles are wound so that (p1 - p0) x (p2 - p0) points out. n[k]: the
// divisions along axis k. Mesh is any type with `vertices` of SFloat3 and integer `indices`; the
// header needs only the public vector types, so host programs use it too.
#pragma once

#include "korvanel/foundation/Vectors.h"

namespace testmesh {

template <typename Mesh>
Mesh GridBox(SFloat3 lo, SFloat3 hi, const int (&n)[3]) {
    using Index = typename decltype(Mesh::indices)::value_type;
    Mesh m;
    const float a[2][3] = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // u, v: the face's two other axes, ordered so that u x v points out of the box.
            const int u = side ? (axis + 1) % 3 : (axis + 2) % 3;
            const int v = side ? (axis + 2) % 3 : (axis + 1) % 3;
            const Index base = Index(m.vertices.size());
            for (int j = 0; j <= n[v]; ++j)
                for (int i = 0; i <= n[u]; ++i) {
                    float p[3];
                    p[axis] = a[side][axis];
                    p[u] = a[0][u] + (a[1][u] - a[0][u]) * float(i) / float(n[u]);
                    p[v] = a[0][v] + (a[1][v] - a[0][v]) * float(j) / float(n[v]);
                    m.vertices.push_back({p[0], p[1], p[2]});
                }
            const Index row = Index(n[u] + 1);
            for (int j = 0; j < n[v]; ++j)
                for (int i = 0; i < n[u]; ++i) {
                    const Index q = Index(base + Index(j) * row + Index(i));
                    m.indices.insert(m.indices.end(), {q, Index(q + 1), Index(q + row + 1), q, Index(q + row + 1),
                                                       Index(q + row)});
                }
        }
    return m;
}

} // namespace testmesh
