// Allocation with the out-of-memory retry rule.
#include "foundation/core/MemMgr.h"

#include "platform/PrivateHeap.h"

#include <new>

namespace {

// Made at first use: objects of other files that allocate while the program's statics are being
// made may come first.
MemMgrHeap& HeapRecord() noexcept {
    static MemMgrHeap record{&platform::LibraryHeap(), nullptr, nullptr};
    return record;
}
MemMgrHeap* publishedRecord = nullptr;

// Outside the started span the heap still exists (it lives from load to unload), so a stray call
// gets plain allocation without the reaction instead of a crash.
MemMgrHeap& Record() noexcept { return publishedRecord ? *publishedRecord : HeapRecord(); }

bool ShouldRetry(size_t size) {
    MemMgrHeap& record = Record();
    return record.onOutOfMemory && record.onOutOfMemory(record.onOutOfMemoryContext, size);
}

} // namespace

MemMgrHeap* MemMgrHeapGet() noexcept { return publishedRecord; }

void MemMgrHeapPublish() noexcept { publishedRecord = &HeapRecord(); }

void MemMgrHeapWithdraw() noexcept {
    platform::HeapReleaseCache();
    HeapRecord().onOutOfMemory = nullptr;
    HeapRecord().onOutOfMemoryContext = nullptr;
    publishedRecord = nullptr;
}

void MemMgrSetOutOfMemoryCallback(MemMgrOutOfMemoryCallback callback, void* context) noexcept {
    HeapRecord().onOutOfMemory = callback;
    HeapRecord().onOutOfMemoryContext = context;
}

void* MemMgrHeapAlloc(size_t size) {
    if (size == 0)
        size = 1;
    for (;;) {
        if (void* block = Record().heap->Alloc(size))
            return block;
        if (!ShouldRetry(size))
            return nullptr;
    }
}

void* MemMgrHeapRealloc(void* block, size_t size) {
    if (!block)
        return MemMgrHeapAlloc(size);
    if (size == 0) {
        MemMgrHeapFree(block);
        return nullptr;
    }
    for (;;) {
        if (void* moved = Record().heap->Realloc(block, size))
            return moved;
        if (!ShouldRetry(size))
            return nullptr;
    }
}

void MemMgrHeapFree(void* block) noexcept { Record().heap->Free(block); }

bool MemMgrHeapOwns(const void* block) noexcept { return Record().heap->Owns(block); }

void* MemMgrHeapTryAlloc(size_t size) noexcept { return Record().heap->Alloc(size == 0 ? 1 : size); }

void* MemMgrHeapAllocOrThrow(size_t size) {
    void* block = MemMgrHeapAlloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* MemMgrHeapReallocOrThrow(void* block, size_t size) {
    void* moved = MemMgrHeapRealloc(block, size);
    if (!moved && size != 0)
        throw std::bad_alloc();
    return moved;
}

int64_t MemMgrLiveBytes() noexcept { return HeapRecord().heap->LiveBytes(); }
int64_t MemMgrLiveBlocks() noexcept { return HeapRecord().heap->LiveBlocks(); }
void MemMgrFailNextAllocations(int count) noexcept { platform::HeapFailNextAllocations(count); }
