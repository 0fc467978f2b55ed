// Closed hulls for the floater tests: boxes whose faces are cut into quads at given levels, so that
// a waterline at one of the levels crosses no triangle.
#pragma once

#include "SimDsgn/Floater/DsgnFloater.h"

#include <cstdint>
#include <vector>

struct FloaterHull {
    std::vector<SFloat3> vertices;
    std::vector<uint32_t> indices;

    void SetOn(CDsgnFloater& floater) const {
        floater.SetCalcMesh(vertices.data(), int32_t(vertices.size()), indices.data(), int32_t(indices.size()));
    }
};

// The box between the levels' first and last values on each axis (x, y, z), every face divided at all
// the levels of its two axes; triangles face outwards.
inline FloaterHull FloaterLevelBox(const std::vector<float> levels[3]) {
    FloaterHull hull;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            const float at = side ? levels[axis].back() : levels[axis].front();
            for (size_t i = 0; i + 1 < levels[u].size(); ++i)
                for (size_t j = 0; j + 1 < levels[v].size(); ++j) {
                    const uint32_t first = uint32_t(hull.vertices.size());
                    const float us[4] = {levels[u][i], levels[u][i + 1], levels[u][i + 1], levels[u][i]};
                    const float vs[4] = {levels[v][j], levels[v][j], levels[v][j + 1], levels[v][j + 1]};
                    for (int k = 0; k < 4; ++k) {
                        float p[3];
                        p[axis] = at;
                        p[u] = us[k];
                        p[v] = vs[k];
                        hull.vertices.push_back({p[0], p[1], p[2]});
                    }
                    // (u, v) turns positively about the axis: the quad faces +axis as listed.
                    const uint32_t order[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
                    for (uint32_t k : order[side])
                        hull.indices.push_back(first + k);
                }
        }
    }
    return hull;
}

// The 2 x 1 x 1 m box about the origin.
inline FloaterHull FloaterBox() {
    const std::vector<float> levels[3] = {{-1, 1}, {-0.5f, 0.5f}, {-0.5f, 0.5f}};
    return FloaterLevelBox(levels);
}
