// The memory manager: every engine object, string buffer and list lives on the library heap.
#pragma once

#include <cstddef>
#include <cstdint>

// Asked when the heap cannot satisfy a request; true means "try again".
using MemMgrOutOfMemoryCallback = bool (*)(void* context, size_t size);

namespace platform {
class PrivateHeap;
}

// The library heap record; one instance, created at load.
struct MemMgrHeap {
    platform::PrivateHeap* heap;
    MemMgrOutOfMemoryCallback onOutOfMemory; // null when none
    void* onOutOfMemoryContext;
};

// The record as every allocation reaches it: null before the library start and after its end.
MemMgrHeap* MemMgrHeapGet() noexcept;
void MemMgrHeapPublish() noexcept;
// Also drops the out-of-memory callback, whose context dies with the library start.
void MemMgrHeapWithdraw() noexcept;
void MemMgrSetOutOfMemoryCallback(MemMgrOutOfMemoryCallback callback, void* context) noexcept;

// Allocate-and-retry: null only when the callback is missing or answers false. A size of 0 is taken
// as 1. Whatever the callback throws leaves through these calls.
void* MemMgrHeapAlloc(size_t size);
// Null block: allocates. Size 0: frees and returns null. On failure the old block stays valid.
void* MemMgrHeapRealloc(void* block, size_t size);
void MemMgrHeapFree(void* block) noexcept;
// True for a live block of the library heap; false for null and for memory a host made itself. For
// records a host hands in: it reads the 16 bytes before the block.
bool MemMgrHeapOwns(const void* block) noexcept;
// One attempt without the out-of-memory reaction: null when the heap has nothing. For the builders
// of the reaction's own exception, which must not call the reaction again.
void* MemMgrHeapTryAlloc(size_t size) noexcept;

// As MemMgrHeapAlloc, but a null result (no out-of-memory reaction installed) throws std::bad_alloc,
// for the places that cannot go on without the block.
void* MemMgrHeapAllocOrThrow(size_t size);
void* MemMgrHeapReallocOrThrow(void* block, size_t size);

// Bytes and blocks currently allocated from the library heap; tests use them to find leaks.
int64_t MemMgrLiveBytes() noexcept;
int64_t MemMgrLiveBlocks() noexcept;

// Test hook: the next `count` heap requests fail as if memory were exhausted.
void MemMgrFailNextAllocations(int count) noexcept;

template <typename T>
T* MemMgrAllocArray(size_t count) {
    return static_cast<T*>(MemMgrHeapAllocOrThrow(count * sizeof(T)));
}
