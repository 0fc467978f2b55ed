// The terrain's node pools.
#include "SimDsgn/Scenery/SceneryNodePool.h"

#include "foundation/core/MemMgr.h"

#include <algorithm>

namespace {

// Blocks keep their link in a header as large as the strictest alignment of the nodes.
constexpr size_t kPoolBlockHeader = alignof(std::max_align_t);

} // namespace

SSceneryNodePool::SSceneryNodePool(size_t bytes, int32_t perBlock)
    : nodesPerBlock(perBlock), nodeBytes((std::max(bytes, sizeof(void*)) + alignof(double) - 1) & ~(alignof(double) - 1)) {}

SSceneryNodePool::~SSceneryNodePool() {
    while (blocks) {
        void* next = *static_cast<void**>(blocks);
        MemMgrHeapFree(blocks);
        blocks = next;
    }
}

void* SSceneryNodePool::Take() {
    if (firstFree) {
        void* node = firstFree;
        firstFree = *static_cast<void**>(node);
        --freeCount;
        return node;
    }
    // Fresh nodes come from the newest block in order: its memory is first touched by their owners.
    if (unusedInBlock == 0) {
        auto* block =
            static_cast<uint8_t*>(MemMgrHeapAllocOrThrow(kPoolBlockHeader + nodeBytes * size_t(nodesPerBlock)));
        *reinterpret_cast<void**>(block) = blocks;
        blocks = block;
        nextUnused = block + kPoolBlockHeader;
        unusedInBlock = nodesPerBlock;
        freeCount += nodesPerBlock;
    }
    void* node = nextUnused;
    nextUnused += nodeBytes;
    --unusedInBlock;
    --freeCount;
    return node;
}

void SSceneryNodePool::Give(void* node) {
    *static_cast<void**>(node) = firstFree;
    firstFree = node;
    ++freeCount;
}
