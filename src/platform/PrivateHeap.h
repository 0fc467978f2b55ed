// The library's private heap: growable, thread-safe, counting its live blocks and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace platform {

// Stand-in for a private Win32 heap. Blocks carry a small header with their size so that the
// heap can report how much is live, which tests use to find leaks.
class PrivateHeap {
public:
    // Null when the system has no memory (or a test made this allocation fail).
    void* Alloc(size_t size) noexcept;
    // Null on failure; the old block then stays valid. A null block allocates.
    void* Realloc(void* block, size_t size) noexcept;
    void Free(void* block) noexcept;
    // True for a live block of this heap. Reads the 16 bytes before `block`, so it is meant for
    // blocks a host hands in, whose neighbourhood is the host's own mapped memory.
    bool Owns(const void* block) const noexcept;

    int64_t LiveBytes() const noexcept;
    int64_t LiveBlocks() const noexcept;
};

// The one heap of the library; exists from load to unload.
PrivateHeap& LibraryHeap() noexcept;

// Advice for a block of several megabytes that is about to be filled: 2 MiB pages where the system
// allows them, so that the first touch faults once per 2 MiB instead of once per page.
void AdviseLargeBlock(void* block, size_t size) noexcept;

// Gives the freed large blocks that the heap keeps for reuse back to the system (at the library's
// end, and before an allocation is refused).
void HeapReleaseCache() noexcept;

// Blocks of the C allocator that pass through the heap's keep of freed large blocks without being
// the heap's: not counted, not failed by the test hook, never owned. For memory the library frees
// and takes again in large sizes outside its heap (the software device's vertex and index buffers),
// which would otherwise come back as fresh zero pages faulted in one by one.
void* ReusedBlockAlloc(size_t size) noexcept;
void ReusedBlockFree(void* block) noexcept;

template <class T>
struct ReusedBlockAllocator {
    using value_type = T;

    ReusedBlockAllocator() = default;
    template <class U>
    ReusedBlockAllocator(const ReusedBlockAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        void* block = n <= SIZE_MAX / sizeof(T) ? ReusedBlockAlloc(n * sizeof(T)) : nullptr;
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) noexcept { ReusedBlockFree(p); }

    template <class U>
    bool operator==(const ReusedBlockAllocator<U>&) const noexcept {
        return true;
    }
};

// Test hook: the next `count` allocations and reallocations fail as if memory were exhausted.
void HeapFailNextAllocations(int count) noexcept;

} // namespace platform
