// The library's private heap over the C allocator.
#include "platform/PrivateHeap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANEL_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANEL_HEAP_ASAN 1
#endif
#endif
#ifdef KORVANEL_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace platform {
namespace {

// 16 bytes keep the payload as aligned as malloc's own blocks. The tag tells the heap's own live
// blocks from memory that a host handed in as if it were one.
struct alignas(16) BlockHeader {
    size_t size;
    uint64_t tag;
};
static_assert(sizeof(BlockHeader) == 16);

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> liveBlocks{0};
std::atomic<int> failuresPending{0};

bool ConsumeInjectedFailure() noexcept {
    int pending = failuresPending.load(std::memory_order_relaxed);
    while (pending > 0) {
        if (failuresPending.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

BlockHeader* HeaderOf(void* block) noexcept { return static_cast<BlockHeader*>(block) - 1; }

constexpr uint64_t kLiveTag = 0x4B764865617042ULL;
uint64_t TagOf(const BlockHeader* header) noexcept { return kLiveTag ^ reinterpret_cast<uintptr_t>(header); }
// Size and tag of a block handed out.
void Stamp(BlockHeader* header, size_t size) noexcept {
    header->size = size;
    header->tag = TagOf(header);
}

// Blocks of several megabytes (mesh vertices, arrays of large files) are first touched page by page.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeAdviceFrom = 4 * kHugePage;

// Freed blocks of 32 KiB and more wait here for the next request of about their size, up to
// kCacheBytes in all, oldest given back first. Imports and mesh builds free and take again blocks
// of the same sizes, and the C allocator would hand such blocks back to the system: the large ones
// at once (above its mapping threshold), the middle ones (a figure's index arrays and buffers) as
// soon as enough lies free at the top of its heap. Fresh pages, zeroed and faulted in one by one,
// cost far more than the reuse, in a virtual machine tens of microseconds each. A figure's mesh
// leaves about six such blocks, so a crew's fit among the slots. A cached block is poisoned for the
// address sanitizer.
constexpr size_t kCacheMin = size_t(32) << 10;
constexpr size_t kCacheBytes = size_t(128) << 20;
constexpr int kCacheSlots = 64;

struct BlockCache {
    std::mutex lock;
    BlockHeader* blocks[kCacheSlots] = {}; // oldest first
    size_t capacities[kCacheSlots] = {};   // payload bytes each block can hold
    int count = 0;
    size_t bytes = 0;
};

// Never destroyed: blocks may still be freed while the program's statics go away.
BlockCache& Cache() noexcept {
    static BlockCache* cache = new BlockCache;
    return *cache;
}

size_t CapacityOf(BlockHeader* header) noexcept { return malloc_usable_size(header) - sizeof(BlockHeader); }

void Poison([[maybe_unused]] BlockHeader* header, [[maybe_unused]] size_t capacity, [[maybe_unused]] bool poison) {
#ifdef KORVANEL_HEAP_ASAN
    if (poison)
        ASAN_POISON_MEMORY_REGION(header + 1, capacity);
    else
        ASAN_UNPOISON_MEMORY_REGION(header + 1, capacity);
#endif
}

// Removes entry i; the caller holds the lock.
BlockHeader* TakeEntry(BlockCache& cache, int i) noexcept {
    BlockHeader* header = cache.blocks[i];
    cache.bytes -= cache.capacities[i];
    for (int j = i + 1; j < cache.count; ++j) {
        cache.blocks[j - 1] = cache.blocks[j];
        cache.capacities[j - 1] = cache.capacities[j];
    }
    --cache.count;
    return header;
}

// The smallest cached block that holds size bytes without wasting more than half of them; null when none.
BlockHeader* TakeCached(size_t size) noexcept {
    if (size < kCacheMin)
        return nullptr;
    BlockCache& cache = Cache();
    BlockHeader* header = nullptr;
    size_t capacity = 0;
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        int best = -1;
        for (int i = 0; i < cache.count; ++i)
            if (cache.capacities[i] >= size && cache.capacities[i] - size <= size / 2 &&
                (best < 0 || cache.capacities[i] < cache.capacities[best]))
                best = i;
        if (best < 0)
            return nullptr;
        capacity = cache.capacities[best];
        header = TakeEntry(cache, best);
    }
    Poison(header, capacity, false);
    return header;
}

// False when the block is not kept: the caller frees it.
bool KeepFreed(BlockHeader* header) noexcept {
    const size_t capacity = CapacityOf(header);
    if (capacity < kCacheMin || capacity > kCacheBytes)
        return false;
    BlockHeader* dropped[kCacheSlots];
    int droppedCount = 0;
    BlockCache& cache = Cache();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        while (cache.count == kCacheSlots || cache.bytes + capacity > kCacheBytes)
            dropped[droppedCount++] = TakeEntry(cache, 0);
        Poison(header, capacity, true);
        cache.blocks[cache.count] = header;
        cache.capacities[cache.count] = capacity;
        ++cache.count;
        cache.bytes += capacity;
    }
    for (int i = 0; i < droppedCount; ++i) {
        Poison(dropped[i], CapacityOf(dropped[i]), false);
        std::free(dropped[i]);
    }
    return true;
}

} // namespace

void HeapReleaseCache() noexcept {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    while (cache.count > 0) {
        const size_t capacity = cache.capacities[0];
        BlockHeader* header = TakeEntry(cache, 0);
        Poison(header, capacity, false);
        std::free(header);
    }
}

void AdviseLargeBlock(void* block, size_t size) noexcept {
    if (size < kHugeAdviceFrom)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE); // advice only: failure is harmless
}

// A freed block that fits, else a new one from the system; null when the system has none.
static BlockHeader* CachedOrNewBlock(size_t size) noexcept {
    if (auto* header = TakeCached(size))
        return header;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header) {
        // The cached blocks go back to the system before the request is refused.
        HeapReleaseCache();
        header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    }
    if (header)
        AdviseLargeBlock(header, sizeof(BlockHeader) + size);
    return header;
}

void* PrivateHeap::Alloc(size_t size) noexcept {
    if (ConsumeInjectedFailure() || size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = CachedOrNewBlock(size);
    if (!header)
        return nullptr;
    Stamp(header, size);
    liveBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return header + 1;
}

void* PrivateHeap::Realloc(void* block, size_t size) noexcept {
    if (!block)
        return Alloc(size);
    if (ConsumeInjectedFailure() || size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    BlockHeader* old = HeaderOf(block);
    size_t oldSize = old->size;
    BlockHeader* header = nullptr;
    // Growth past the block's room moves into a cached block where one fits.
    if (size > oldSize && size > CapacityOf(old)) {
        header = TakeCached(size);
        if (header) {
            std::memcpy(header + 1, block, oldSize);
            old->tag = 0;
            if (!KeepFreed(old))
                std::free(old);
        }
    }
    if (!header) {
        header = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
        if (!header) {
            HeapReleaseCache();
            header = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
        }
        if (!header)
            return nullptr;
    }
    Stamp(header, size);
    if (size > oldSize) // a list grown by doubling touches its new pages next
        AdviseLargeBlock(header, sizeof(BlockHeader) + size);
    liveBytes.fetch_add(static_cast<int64_t>(size) - static_cast<int64_t>(oldSize), std::memory_order_relaxed);
    return header + 1;
}

void PrivateHeap::Free(void* block) noexcept {
    if (!block)
        return;
    BlockHeader* header = HeaderOf(block);
    header->tag = 0;
    liveBytes.fetch_sub(static_cast<int64_t>(header->size), std::memory_order_relaxed);
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    if (!KeepFreed(header))
        std::free(header);
}

// The header words before a foreign block are some other memory of the caller's: read them without
// the address sanitizer's checks.
__attribute__((no_sanitize("address"))) bool PrivateHeap::Owns(const void* block) const noexcept {
    if (!block || reinterpret_cast<uintptr_t>(block) % alignof(BlockHeader) != 0)
        return false;
    const BlockHeader* header = static_cast<const BlockHeader*>(block) - 1;
    return header->tag == TagOf(header);
}

void* ReusedBlockAlloc(size_t size) noexcept {
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = CachedOrNewBlock(size);
    if (!header)
        return nullptr;
    header->size = size;
    header->tag = 0; // never a live block of the heap's
    return header + 1;
}

void ReusedBlockFree(void* block) noexcept {
    if (!block)
        return;
    BlockHeader* header = HeaderOf(block);
    if (!KeepFreed(header))
        std::free(header);
}

int64_t PrivateHeap::LiveBytes() const noexcept { return liveBytes.load(std::memory_order_relaxed); }
int64_t PrivateHeap::LiveBlocks() const noexcept { return liveBlocks.load(std::memory_order_relaxed); }

PrivateHeap& LibraryHeap() noexcept {
    static PrivateHeap heap;
    return heap;
}

void HeapFailNextAllocations(int count) noexcept {
    failuresPending.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

} // namespace platform
