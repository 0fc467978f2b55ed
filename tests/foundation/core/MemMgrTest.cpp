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

bool RecordingCallback(void* context, size_t size) {
    auto* log = static_cast<CallbackLog*>(context);
    ++log->calls;
    log->lastSize = size;
    return log->answer;
}

// The started library installs the out-of-memory reaction; these tests look at the heap before it.
class WithoutReaction : public MemMgr {
protected:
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
    EXPECT_EQ(MemMgrHeapRealloc(block, 0), nullptr);
    EXPECT_EQ(MemMgrLiveBlocks(), before);
    MemMgrHeapFree(nullptr);
}

TEST_F(MemMgr, ReallocKeepsContents) {
    auto* block = static_cast<char*>(MemMgrHeapAlloc(4));
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(MemMgrHeapRealloc(block, 4096));
    EXPECT_STREQ(block, "abc");
    MemMgrHeapFree(block);
}

TEST_F(CallbackInstalled, RefusingCallbackYieldsNullAndIsAskedOnce) {
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(MemMgrHeapAlloc(100), nullptr);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.lastSize, 100u);
}

TEST_F(CallbackInstalled, RetryingCallbackGetsTheBlockOnceMemoryReturns) {
    log.answer = true;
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
    EXPECT_EQ(MemMgrHeapRealloc(block, 1 << 20), nullptr);
    EXPECT_EQ(log.lastSize, size_t(1) << 20);
    EXPECT_EQ(std::memcmp(block, "intact", 6), 0);
    MemMgrHeapFree(block);
}

TEST_F(WithoutReaction, WithoutCallbackAFailedAllocationIsNull) {
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(MemMgrHeapAlloc(10), nullptr);
}

struct Probe : CObject {
    explicit Probe(int* destroyed) : destroyed(destroyed) {}
    ~Probe() override { ++*destroyed; }
    int* destroyed;
};

TEST_F(MemMgr, ObjectsLiveOnTheLibraryHeapAndDieThroughTheRoot) {
    int destroyed = 0;
    int64_t before = MemMgrLiveBlocks();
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
    EXPECT_THROW(new Probe(&destroyed), std::bad_alloc);
}

} // namespace
