// The library's private heap over the C allocator.
#include "platform/PrivateHeap.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// 16 bytes keep the payload as aligned as malloc's own blocks.
struct alignas(16) BlockHeader {
    size_t size;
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

// Blocks of several megabytes (mesh vertices, arrays of large files) are first touched page by page.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeAdviceFrom = 4 * kHugePage;

} // namespace

void AdviseLargeBlock(void* block, size_t size) noexcept {
    if (size < kHugeAdviceFrom)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE); // advice only: failure is harmless
}

void* PrivateHeap::Alloc(size_t size) noexcept {
    if (ConsumeInjectedFailure() || size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header)
        return nullptr;
    header->size = size;
    AdviseLargeBlock(header, sizeof(BlockHeader) + size);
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
    auto* header = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
    if (!header)
        return nullptr;
    header->size = size;
    if (size > oldSize) // a list grown by doubling touches its new pages next
        AdviseLargeBlock(header, sizeof(BlockHeader) + size);
    liveBytes.fetch_add(static_cast<int64_t>(size) - static_cast<int64_t>(oldSize), std::memory_order_relaxed);
    return header + 1;
}

void PrivateHeap::Free(void* block) noexcept {
    if (!block)
        return;
    BlockHeader* header = HeaderOf(block);
    liveBytes.fetch_sub(static_cast<int64_t>(header->size), std::memory_order_relaxed);
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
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
