// A free list of fixed-size nodes taken from large blocks, so that a big terrain costs no heap
// allocation per vertex, face or face link. Nodes are plain records, never constructed one by one.
#pragma once

#include <cstddef>
#include <cstdint>

class SSceneryNodePool {
public:
    SSceneryNodePool(size_t nodeBytes, int32_t nodesPerBlock);
    // Frees every block, all nodes at once.
    ~SSceneryNodePool();
    SSceneryNodePool(const SSceneryNodePool&) = delete;
    SSceneryNodePool& operator=(const SSceneryNodePool&) = delete;

    // A node of uninitialised bytes; an empty pool first allocates one block (throws when memory ran
    // out).
    void* Take();
    // Back to the head of the free list.
    void Give(void* node);

    template <typename T>
    T* TakeNode() {
        static_assert(sizeof(T) >= sizeof(void*));
        return static_cast<T*>(Take());
    }

    int32_t freeCount = 0; // given back, and not yet handed out of the newest block
    void* firstFree = nullptr;
    uint8_t* nextUnused = nullptr; // the newest block's first node never handed out
    int32_t unusedInBlock = 0;
    void* blocks = nullptr; // each block starts with the link to the next
    int32_t nodesPerBlock;
    size_t nodeBytes;
};
