// CSimHeightTree: the quadtree over a tile's terrain triangles that answers ground-height queries.
#pragma once

#include "foundation/containers/HeapBuffer.h"
#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

struct SHeightTreeNode {
    int32_t triangleCount;
    int32_t run; // first entry of the leaf's run in the leaf index pool; -1 for an inner node
    // Right-low (x > cx, y <= cy), right-high, left-low (x <= cx, y <= cy), left-high; null where empty.
    SHeightTreeNode* children[4];
};

struct SHeightTreeVertex {
    float x, y, z; // tile frame
    float nx, ny, nz;
};
static_assert(sizeof(SHeightTreeVertex) == 24);

struct SHeightTreeTriangle {
    int32_t v[3];
};

// Nodes come from chained blocks that are freed together; whoever builds the tree sets the root
// square, the vertices, the triangles, the leaf index pool and the nodes (the library itself never
// fills a tree).
class CSimHeightTree : public CObject {
public:
    CSimHeightTree() = default;
    ~CSimHeightTree() override;
    CSimHeightTree(const CSimHeightTree&) = delete;
    CSimHeightTree& operator=(const CSimHeightTree&) = delete;

    // A zeroed node (no children, inner) owned by the tree.
    SHeightTreeNode* NewNode();
    // False where no leaf triangle holds the point; a point on a centre line goes left or low, and
    // of the triangles that hold it the first in the leaf's run gives the height.
    bool GetHeight(const SFloat2& point, float* height) const;

    CHeapBuffer<int32_t> leafIndices;
    CHeapBuffer<SHeightTreeTriangle> triangles;
    struct SNodeBlock;
    SNodeBlock* blocks = nullptr;
    float centreX = 0, centreY = 0;
    SHeightTreeNode root{0, -1, {}};
    float size = 0;
    CHeapBuffer<SHeightTreeVertex> vertices;
};
