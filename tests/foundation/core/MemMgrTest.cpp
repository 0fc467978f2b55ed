// The library heap: allocation rules, the out-of-memory callback and object deletion.
#include "foundation/core/MemMgr.h"
#include "foundation/core/Object.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using MemMgr = StartedLibrary;

struct CallbackLog {
    int calls = 0;
    size_t lastSize = 0;
    bool answer = false;
};

// The returned value decides what the heap does next: true makes it try the allocation again,
// false makes it give up and return null.
bool RecordingCallback(void* context, size_t size) {
    auto* log = static_cast<CallbackLog*>(context);
    ++log->calls;
    log->lastSize = size;
    return log->answer;
}

// The started library installs the out-of-memory reaction; these tests look at the heap before it.
class WithoutReaction : public MemMgr {
protected:
    // Has to follow the base SetUp, because starting the library installs its own callback and
    // would overwrite this one.
    void SetUp() override {
        MemMgr::SetUp();
        MemMgrSetOutOfMemoryCallback(nullptr, nullptr);
    }
};

class CallbackInstalled : public MemMgr {
protected:
    void SetUp() override {
        MemMgr::SetUp();
        MemMgrSetOutOfMemoryCallback(RecordingCallback, &log);
    }
    // Each test gets a new fixture object and so a log starting at zero. As a member it stays
    // valid through TearDown, while the heap still holds its address.
    CallbackLog log;
};

TEST_F(MemMgr, SizeZeroGivesAUsableBlock) {
    void* block = MemMgrHeapAlloc(0);
    ASSERT_NE(block, nullptr);
    *static_cast<char*>(block) = 'x';
    MemMgrHeapFree(block);
}

TEST_F(MemMgr, ReallocOfNullAllocatesAndToZeroFrees) {
    int64_t before = MemMgrLiveBlocks();
    void* block = MemMgrHeapRealloc(nullptr, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemMgrLiveBlocks(), before + 1);
    // A resize to zero frees the block, so null is the normal result here and the old pointer must
    // not be used again.
    EXPECT_EQ(MemMgrHeapRealloc(block, 0), nullptr);
    EXPECT_EQ(MemMgrLiveBlocks(), before);
    MemMgrHeapFree(nullptr);
}

TEST_F(MemMgr, ReallocKeepsContents) {
    auto* block = static_cast<char*>(MemMgrHeapAlloc(4));
    // The four bytes include the terminating zero, which the string comparison below relies on.
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(MemMgrHeapRealloc(block, 4096));
    EXPECT_STREQ(block, "abc");
    MemMgrHeapFree(block);
}

// Large blocks are kept when freed and serve the next request of about their size: repeated
// imports then find their pages already there.
TEST_F(MemMgr, AFreedLargeBlockServesTheNextRequestOfItsSize) {
    // 2 MiB. The second request is 4096 bytes smaller and still gets the kept block, while a
    // quarter of the size, 512 KiB, does not.
    constexpr size_t kLarge = size_t(2) << 20;
    void* first = MemMgrHeapAlloc(kLarge);
    ASSERT_NE(first, nullptr);
    MemMgrHeapFree(first);
    void* again = MemMgrHeapAlloc(kLarge - 4096);
    EXPECT_EQ(again, first);
    // A much smaller request does not take it.
    void* small = MemMgrHeapAlloc(kLarge / 4);
    EXPECT_NE(small, first);
    MemMgrHeapFree(small);
    MemMgrHeapFree(again);
}

TEST_F(MemMgr, GrowthIntoAKeptBlockKeepsContentsAndCounts) {
    void* kept = MemMgrHeapAlloc(size_t(4) << 20);
    ASSERT_NE(kept, nullptr);
    MemMgrHeapFree(kept);
    // Taken after the free, so the kept 4 MiB block is not part of the live totals.
    const int64_t bytes = MemMgrLiveBytes(), blocks = MemMgrLiveBlocks();
    constexpr size_t kFirst = size_t(1) << 20;
    auto* block = static_cast<uint8_t*>(MemMgrHeapAlloc(kFirst));
    ASSERT_NE(block, nullptr);
    // The pattern runs through all 256 byte values before it repeats, so lost or shifted bytes
    // show up after the move.
    for (size_t i = 0; i < kFirst; ++i)
        block[i] = uint8_t(i * 7);
    block = static_cast<uint8_t*>(MemMgrHeapRealloc(block, size_t(3) << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(block), kept);
    size_t wrong = 0;
    for (size_t i = 0; i < kFirst; ++i)
        wrong += block[i] != uint8_t(i * 7);
    EXPECT_EQ(wrong, 0u);
    // The total rises by the 3 MiB asked for, not by the 4 MiB of the block that serves the
    // request, and the moved block counts once.
    EXPECT_EQ(MemMgrLiveBytes(), bytes + (int64_t(3) << 20));
    EXPECT_EQ(MemMgrLiveBlocks(), blocks + 1);
    MemMgrHeapFree(block);
    EXPECT_EQ(MemMgrLiveBytes(), bytes);
}

// The heap knows its own live blocks, also after they moved or came from the kept ones, and nothing
// else: memory of the caller's, a block's inside and a freed block.
TEST_F(MemMgr, OwnsItsLiveBlocksOnly) {
    void* small = MemMgrHeapAlloc(24);
    void* large = MemMgrHeapAlloc(size_t(1) << 20);
    EXPECT_TRUE(MemMgrHeapOwns(small));
    EXPECT_TRUE(MemMgrHeapOwns(large));
    small = MemMgrHeapRealloc(small, 100000);
    EXPECT_TRUE(MemMgrHeapOwns(small));
    // The alignment makes the foreign addresses look like heap blocks: own + 8 is 16 bytes further
    // and also aligned. Alignment alone therefore cannot explain the refusals.
    alignas(16) char16_t own[16] = u"host";
    EXPECT_FALSE(MemMgrHeapOwns(own));
    EXPECT_FALSE(MemMgrHeapOwns(own + 8));
    EXPECT_FALSE(MemMgrHeapOwns(static_cast<char*>(large) + 16));
    EXPECT_FALSE(MemMgrHeapOwns(nullptr));
    MemMgrHeapFree(large);
    EXPECT_FALSE(MemMgrHeapOwns(large)) << "a freed block that the heap keeps for reuse";
    // Slightly smaller than the freed megabyte, so the kept block can serve it; a block handed out
    // again must count as owned again.
    void* again = MemMgrHeapAlloc((size_t(1) << 20) - 64);
    EXPECT_TRUE(MemMgrHeapOwns(again));
    MemMgrHeapFree(again);
    MemMgrHeapFree(small);
}

TEST_F(CallbackInstalled, RefusingCallbackYieldsNullAndIsAskedOnce) {
    // One forced failure and a refusal: the heap passes on the requested size and returns null
    // without a second question.
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(MemMgrHeapAlloc(100), nullptr);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.lastSize, 100u);
}

TEST_F(CallbackInstalled, RetryingCallbackGetsTheBlockOnceMemoryReturns) {
    log.answer = true;
    // Each of the three forced failures leads to one callback that asks for a retry, so the fourth
    // attempt succeeds after three calls.
    MemMgrFailNextAllocations(3);
    void* block = MemMgrHeapAlloc(8);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(log.calls, 3);
    MemMgrHeapFree(block);
}

TEST_F(CallbackInstalled, FailedResizeLeavesTheOldBlockIntact) {
    auto* block = static_cast<char*>(MemMgrHeapAlloc(6));
    std::memcpy(block, "intact", 6);
    MemMgrFailNextAllocations(1);
    // Null means that only the resize failed. The old block still belongs to the caller, who has
    // to free it, and the callback was told the new size, not the old one.
    EXPECT_EQ(MemMgrHeapRealloc(block, 1 << 20), nullptr);
    EXPECT_EQ(log.lastSize, size_t(1) << 20);
    EXPECT_EQ(std::memcmp(block, "intact", 6), 0);
    MemMgrHeapFree(block);
}

TEST_F(WithoutReaction, WithoutCallbackAFailedAllocationIsNull) {
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(MemMgrHeapAlloc(10), nullptr);
}

// Counts in a variable outside the object, so the destructor call can still be checked once the
// memory is gone.
struct Probe : CObject {
    explicit Probe(int* destroyed) : destroyed(destroyed) {}
    ~Probe() override { ++*destroyed; }
    int* destroyed;
};

TEST_F(MemMgr, ObjectsLiveOnTheLibraryHeapAndDieThroughTheRoot) {
    int destroyed = 0;
    int64_t before = MemMgrLiveBlocks();
    // Held as a CObject pointer on purpose: destruction has to reach Probe's destructor through
    // the base and give the block back to the library heap.
    CObject* object = ObjectCreate<Probe>(&destroyed);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(MemMgrLiveBlocks(), before + 1);
    ObjectDestroy(object);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(MemMgrLiveBlocks(), before);
    ObjectDestroy(nullptr);
}

TEST_F(WithoutReaction, CreationYieldsNullWhenTheHeapHasNothing) {
    int destroyed = 0;
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(ObjectCreate<Probe>(&destroyed), nullptr);
}

TEST_F(WithoutReaction, PlainNewOfAnObjectThrowsInsteadOfReturningNull) {
    int destroyed = 0;
    MemMgrFailNextAllocations(1);
    // The forced failure reaches a plain new as well, but the outcome differs from ObjectCreate:
    // callers of new get an exception and no null to test for. The allocation fails before the
    // constructor runs, so nothing is left to release.
    EXPECT_THROW(new Probe(&destroyed), std::bad_alloc);
}

} // namespace
