// Fills scenery tiles for tests and benchmarks (the library itself never fills one): triangles give
// the bounds, the heap copies for picking, the device buffers when a device is given, and a height
// quadtree whose leaves list every triangle crossing their square. Also random terrains.
#pragma once

#include "Sim/Scenery/SimHeightTree.h"
#include "Sim/Scenery/SimSceneryTile.h"

#include "Q3D/Q3DDevice.h"
#include "foundation/core/MemMgr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace scenerybuild {

struct Terrain {
    std::vector<STerrainVertex> vertices;
    std::vector<int32_t> indices; // three per triangle
};

// A terrain over [0, size] x [0, size] from an n x n grid of cells, heights in [-depth, rise]; inner
// points are jittered by up to a quarter cell and each cell is cut along a random diagonal, so that
// edges run in many directions.
inline Terrain RandomTerrain(uint32_t seed, int32_t n, float size, float depth = 20, float rise = 30) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    Terrain t;
    const float cell = size / float(n);
    for (int32_t i = 0; i <= n; ++i)
        for (int32_t j = 0; j <= n; ++j) {
            float x = float(i) * cell, y = float(j) * cell;
            if (i > 0 && i < n)
                x += (unit(random) - 0.5f) * 0.5f * cell;
            if (j > 0 && j < n)
                y += (unit(random) - 0.5f) * 0.5f * cell;
            const float z = -depth + unit(random) * (depth + rise);
            t.vertices.push_back({x, y, z, 0, 0, 1, x / size, y / size, 0, 1});
        }
    auto at = [n](int32_t i, int32_t j) { return i * (n + 1) + j; };
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const int32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            // Counter-clockwise seen from above.
            if (unit(random) < 0.5f)
                t.indices.insert(t.indices.end(), {a, b, c, a, c, d});
            else
                t.indices.insert(t.indices.end(), {a, b, d, b, c, d});
        }
    return t;
}

namespace detail {

struct Box {
    float minX, minY, maxX, maxY;
};

// Separating axes of a triangle and an axis-aligned square, closed on both: the square's axes and the
// triangle's edge normals.
inline bool TriangleMeetsSquare(const Terrain& t, int32_t tri, const Box& square) {
    double px[3], py[3];
    for (int k = 0; k < 3; ++k) {
        const STerrainVertex& v = t.vertices[size_t(t.indices[size_t(3 * tri + k)])];
        px[k] = v.x;
        py[k] = v.y;
    }
    if (std::max({px[0], px[1], px[2]}) < square.minX || std::min({px[0], px[1], px[2]}) > square.maxX ||
        std::max({py[0], py[1], py[2]}) < square.minY || std::min({py[0], py[1], py[2]}) > square.maxY)
        return false;
    const double cx[4] = {square.minX, square.maxX, square.maxX, square.minX};
    const double cy[4] = {square.minY, square.minY, square.maxY, square.maxY};
    for (int e = 0; e < 3; ++e) {
        const int f = (e + 1) % 3, g = (e + 2) % 3;
        const double nx = py[f] - py[e], ny = px[e] - px[f];
        const double own = nx * (px[g] - px[e]) + ny * (py[g] - py[e]);
        bool separated = true;
        for (int k = 0; k < 4 && separated; ++k) {
            const double side = nx * (cx[k] - px[e]) + ny * (cy[k] - py[e]);
            separated = own > 0 ? side < 0 : side > 0;
        }
        if (separated)
            return false;
    }
    return true;
}

inline Box TriangleBox(const Terrain& t, int32_t tri) {
    Box b{1e30f, 1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 3; ++k) {
        const STerrainVertex& v = t.vertices[size_t(t.indices[size_t(3 * tri + k)])];
        b.minX = std::min(b.minX, v.x);
        b.minY = std::min(b.minY, v.y);
        b.maxX = std::max(b.maxX, v.x);
        b.maxY = std::max(b.maxY, v.y);
    }
    return b;
}

struct Builder {
    const Terrain& terrain;
    std::vector<Box> boxes;
    CSimHeightTree* tree;
    std::vector<int32_t> pool;
    int32_t maxLeaf;
    int32_t maxDepth;

    // The node covers [cx - s/2, cx + s/2] in x and y, closed, so that triangles on a centre line go
    // to both sides.
    void Fill(SHeightTreeNode* node, float cx, float cy, float s, const std::vector<int32_t>& tris, int32_t depth) {
        if (int32_t(tris.size()) <= maxLeaf || depth >= maxDepth) {
            node->run = int32_t(pool.size());
            node->triangleCount = int32_t(tris.size());
            pool.insert(pool.end(), tris.begin(), tris.end());
            return;
        }
        node->triangleCount = int32_t(tris.size());
        const float q = s * 0.25f;
        const float centres[4][2] = {{cx + q, cy - q}, {cx + q, cy + q}, {cx - q, cy - q}, {cx - q, cy + q}};
        // The four children are made side by side before any is filled, so that a descent reads
        // neighbouring nodes.
        std::vector<int32_t> inside[4];
        for (int c = 0; c < 4; ++c) {
            const float ccx = centres[c][0], ccy = centres[c][1], h = s * 0.25f;
            const Box square{ccx - h, ccy - h, ccx + h, ccy + h};
            for (int32_t tri : tris)
                if (TriangleMeetsSquare(terrain, tri, square))
                    inside[c].push_back(tri);
            if (!inside[c].empty())
                node->children[c] = tree->NewNode();
        }
        for (int c = 0; c < 4; ++c)
            if (node->children[c])
                Fill(node->children[c], centres[c][0], centres[c][1], s * 0.5f, inside[c], depth + 1);
    }
};

} // namespace detail

// A height tree over the terrain's triangles.
inline CSimHeightTree* BuildHeightTree(const Terrain& t, int32_t maxLeaf = 8, int32_t maxDepth = 12) {
    auto* tree = new CSimHeightTree;
    const int32_t triangles = int32_t(t.indices.size() / 3);
    detail::Box all{1e30f, 1e30f, -1e30f, -1e30f};
    detail::Builder b{t, {}, tree, {}, maxLeaf, maxDepth};
    for (int32_t k = 0; k < triangles; ++k) {
        b.boxes.push_back(detail::TriangleBox(t, k));
        all = {std::min(all.minX, b.boxes.back().minX), std::min(all.minY, b.boxes.back().minY),
               std::max(all.maxX, b.boxes.back().maxX), std::max(all.maxY, b.boxes.back().maxY)};
    }
    tree->centreX = (all.minX + all.maxX) * 0.5f;
    tree->centreY = (all.minY + all.maxY) * 0.5f;
    tree->size = std::max(all.maxX - all.minX, all.maxY - all.minY) * 1.001f;
    tree->vertices.SetSize(int32_t(t.vertices.size()));
    for (size_t k = 0; k < t.vertices.size(); ++k) {
        const STerrainVertex& v = t.vertices[k];
        tree->vertices.data[k] = {v.x, v.y, v.z, v.nx, v.ny, v.nz};
    }
    tree->triangles.SetSize(triangles);
    for (int32_t k = 0; k < triangles; ++k)
        tree->triangles.data[k] = {{t.indices[size_t(3 * k)], t.indices[size_t(3 * k + 1)], t.indices[size_t(3 * k + 2)]}};
    std::vector<int32_t> every(static_cast<size_t>(triangles));
    for (int32_t k = 0; k < triangles; ++k)
        every[size_t(k)] = k;
    if (triangles > 0)
        b.Fill(&tree->root, tree->centreX, tree->centreY, tree->size, every, 0);
    else
        tree->root.run = 0;
    tree->leafIndices.SetSize(int32_t(b.pool.size()));
    if (!b.pool.empty())
        std::memcpy(tree->leafIndices.data, b.pool.data(), b.pool.size() * sizeof(int32_t));
    return tree;
}

// Bounds, copies, height tree and, with a device, the terrain buffers (16- or 32-bit indices).
inline void FillTile(CSimSceneryTile* tile, const Terrain& t, CQ3DDevice* device = nullptr, int32_t maxLeaf = 8) {
    STerrainBounds b{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (const STerrainVertex& v : t.vertices) {
        b.minX = std::min(b.minX, v.x);
        b.minY = std::min(b.minY, v.y);
        b.minZ = std::min(b.minZ, v.z);
        b.maxX = std::max(b.maxX, v.x);
        b.maxY = std::max(b.maxY, v.y);
        b.maxZ = std::max(b.maxZ, v.z);
    }
    tile->bounds = b;
    tile->vertexCount = int32_t(t.vertices.size());
    tile->indexCount = int32_t(t.indices.size());
    tile->vertices = MemMgrAllocArray<STerrainVertex>(t.vertices.size());
    std::memcpy(tile->vertices, t.vertices.data(), t.vertices.size() * sizeof(STerrainVertex));
    tile->indices = MemMgrAllocArray<int32_t>(t.indices.size());
    std::memcpy(tile->indices, t.indices.data(), t.indices.size() * sizeof(int32_t));
    tile->heightTree = BuildHeightTree(t, maxLeaf);
    if (!device)
        return;
    CQ3DBufferManager* buffers = device->bufferManager;
    tile->vertexBuffer = buffers->CreateVertexBuffer(uint32_t(t.vertices.size()), sizeof(STerrainVertex), false);
    std::memcpy(tile->vertexBuffer->buffer->Lock(0, 0, 0), t.vertices.data(), t.vertices.size() * sizeof(STerrainVertex));
    tile->vertexBuffer->buffer->Unlock();
    const bool wide = t.vertices.size() > 65535;
    tile->indexBuffer = buffers->CreateIndexBuffer(uint32_t(t.indices.size()), wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, false);
    void* out = tile->indexBuffer->buffer->Lock(0, 0, 0);
    for (size_t k = 0; k < t.indices.size(); ++k) {
        if (wide)
            static_cast<uint32_t*>(out)[k] = uint32_t(t.indices[k]);
        else
            static_cast<uint16_t*>(out)[k] = uint16_t(t.indices[k]);
    }
    tile->indexBuffer->buffer->Unlock();
}

// The height of the first triangle (in index order) whose x-y projection holds the point, edges
// included: the weights' numerators in long double, compared by sign, so that a point on an edge is
// never rounded out.
inline bool BruteForceHeight(const Terrain& t, double x, double y, double* height) {
    using L = long double;
    for (size_t k = 0; k + 2 < t.indices.size(); k += 3) {
        const STerrainVertex& a = t.vertices[size_t(t.indices[k])];
        const STerrainVertex& b = t.vertices[size_t(t.indices[k + 1])];
        const STerrainVertex& c = t.vertices[size_t(t.indices[k + 2])];
        const L det = (L(b.x) - a.x) * (L(c.y) - a.y) - (L(b.y) - a.y) * (L(c.x) - a.x);
        const L nu = (L(x) - a.x) * (L(c.y) - a.y) - (L(y) - a.y) * (L(c.x) - a.x);
        const L nv = (L(b.x) - a.x) * (L(y) - a.y) - (L(b.y) - a.y) * (L(x) - a.x);
        const L nw = det - nu - nv;
        const bool inside = det > 0 ? nu >= 0 && nv >= 0 && nw >= 0 : det < 0 && nu <= 0 && nv <= 0 && nw <= 0;
        if (!inside)
            continue;
        *height = double((nw * a.z + nu * b.z + nv * c.z) / det);
        return true;
    }
    return false;
}

} // namespace scenerybuild
