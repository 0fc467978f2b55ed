// Quadtree descent and the barycentric height of the leaf triangle under a point.
#include "Sim/Scenery/SimHeightTree.h"

#include "foundation/core/MemMgr.h"

#include <cstring>

// A block keeps its address for the life of the tree, so child pointers to its nodes stay valid
// while more nodes are added.
struct CSimHeightTree::SNodeBlock {
    static constexpr int32_t kNodes = 256;
    SNodeBlock* next;
    int32_t used;
    SHeightTreeNode nodes[kNodes];
};

CSimHeightTree::~CSimHeightTree() {
    while (blocks) {
        SNodeBlock* next = blocks->next;
        MemMgrHeapFree(blocks);
        blocks = next;
    }
}

// Only the newest block, at the head of the chain, has free nodes; the 257th call starts a second
// block.
SHeightTreeNode* CSimHeightTree::NewNode() {
    if (!blocks || blocks->used == SNodeBlock::kNodes) {
        auto* block = static_cast<SNodeBlock*>(MemMgrHeapAllocOrThrow(sizeof(SNodeBlock)));
        block->next = blocks;
        block->used = 0;
        blocks = block;
    }
    SHeightTreeNode* node = &blocks->nodes[blocks->used++];
    *node = SHeightTreeNode{0, -1, {}};
    return node;
}

bool CSimHeightTree::GetHeight(const SFloat2& p, float* height) const {
    const SHeightTreeNode* node = &root;
    float cx = centreX, cy = centreY, s = size;
    while (node->run < 0) {
        const float q = s * 0.25f;
        const bool right = p.x > cx, high = p.y > cy;
        // In a square of size 100 centred on (0, 0), the point (30, -10) goes to child 0, whose
        // centre is (25, -25) and size 50. A point outside the root square is not refused here; it
        // ends at an empty child or fails the triangle tests.
        const int child = right ? (high ? 1 : 0) : (high ? 3 : 2);
        cx += right ? q : -q;
        cy += high ? q : -q;
        s *= 0.5f;
        node = node->children[child];
        if (!node)
            return false;
    }
    const int32_t* run = leafIndices.data + node->run;
    for (int32_t k = 0; k < node->triangleCount; ++k) {
        const SHeightTreeTriangle& t = triangles.data[run[k]];
        const SHeightTreeVertex& a = vertices.data[t.v[0]];
        const SHeightTreeVertex& b = vertices.data[t.v[1]];
        const SHeightTreeVertex& c = vertices.data[t.v[2]];
        // Float differences and their products are exact in double, so a point on an edge gets a
        // weight of exactly 0 and stays inside (the float form rounds some of them out).
        const double e1x = double(b.x) - a.x, e1y = double(b.y) - a.y;
        const double e2x = double(c.x) - a.x, e2y = double(c.y) - a.y;
        const double qx = double(p.x) - a.x, qy = double(p.y) - a.y;
        const double det = e1x * e2y - e1y * e2x;
        const double nu = qx * e2y - qy * e2x;
        const double nv = e1x * qy - e1y * qx;
        const double nw = det - nu - nv;
        // The sign of det depends on the triangle's winding, and both windings are accepted. A
        // triangle without area has det 0 and is skipped.
        const bool inside = det > 0 ? (nu >= 0 && nv >= 0 && nw >= 0) : (det < 0 && nu <= 0 && nv <= 0 && nw <= 0);
        if (inside) {
            *height = float((nw * a.z + nu * b.z + nv * c.z) / det);
            return true;
        }
    }
    return false;
}
