// Library start and end: order of finalizers, restart, and the state of the start-up tables.
#include "foundation/core/LibInit.h"

#include "foundation/containers/Growth.h"
#include "foundation/core/MemMgr.h"
#include "geodesy/Geodetics.h"
#include "geodesy/MagneticModelTables.h"
#include "modelio/SketchUpReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Finalizers take no argument, so their log has to be a global. Each one adds its own number,
// which makes the order of the calls visible.
std::vector<int> finalizerLog;
void FinalizerA() { finalizerLog.push_back(1); }
void FinalizerB() { finalizerLog.push_back(2); }
void FinalizerC() { finalizerLog.push_back(3); }

class LibInit : public testing::Test {
protected:
    void SetUp() override { finalizerLog.clear(); }
    // Ends the library even when an assertion leaves a test early. After a test that has already
    // called LibEnd this does nothing.
    void TearDown() override { LibEnd(); }
};

TEST_F(LibInit, EndRunsEachFinalizerOnceLastRegisteredFirst) {
    LibStart();
    LibFinalizerAdd(FinalizerA);
    LibFinalizerAdd(FinalizerB);
    LibFinalizerAdd(FinalizerC);
    LibEnd();
    EXPECT_EQ(finalizerLog, (std::vector<int>{3, 2, 1}));
    LibEnd();
    EXPECT_EQ(finalizerLog.size(), 3u) << "a second end runs nothing";
}

TEST_F(LibInit, SecondStartChangesNothing) {
    LibStart();
    // The start registers finalizers of its own. A second start that repeated its steps would
    // raise this count or replace the globals.
    int32_t count = LibFinalizerCount();
    CGeodetics* globals = GeodeticsGetGlobals();
    LibStart();
    EXPECT_EQ(LibFinalizerCount(), count);
    EXPECT_EQ(GeodeticsGetGlobals(), globals);
}

TEST_F(LibInit, StartAfterEndStartsAgainAndTheHeapReturnsToItsLevel) {
    // Taken before the start, so the comparison after LibEnd also covers what the start itself
    // allocated.
    int64_t before = MemMgrLiveBytes();
    LibStart();
    int32_t count = LibFinalizerCount();
    ASSERT_TRUE(LibIsStarted());
    ASSERT_NE(MemMgrHeapGet(), nullptr);
    LibEnd();
    EXPECT_FALSE(LibIsStarted());
    EXPECT_EQ(MemMgrHeapGet(), nullptr);
    EXPECT_EQ(GeodeticsGetGlobals(), nullptr);
    EXPECT_EQ(MemMgrLiveBytes(), before);
    LibStart();
    // An equal count shows that LibEnd emptied the list; leftover entries would add to those of
    // the second start.
    EXPECT_EQ(LibFinalizerCount(), count);
    EXPECT_NE(GeodeticsGetGlobals(), nullptr);
}

TEST_F(LibInit, NeighbourFinalizersReleaseTheirGlobals) {
    LibStart();
    // Gives the finalizer a real heap block to release. The block's contents are never filled in;
    // only the pointer in the table matters here.
    MagneticModelTables[1] = static_cast<SMagneticModelSet*>(MemMgrHeapAlloc(sizeof(SMagneticModelSet)));
    LibEnd();
    for (SMagneticModelSet* table : MagneticModelTables)
        EXPECT_EQ(table, nullptr);
    EXPECT_EQ(SketchUpReaderModule(), nullptr);
    EXPECT_EQ(SketchUpReaderGetApplicationFunc(), nullptr);
}

TEST_F(LibInit, FinalizerListGrowsByTheCommonRule) {
    LibStart();
    // Notes each new capacity while the list fills up to 96 entries. Growth that happened during
    // LibStart is not seen.
    std::vector<int32_t> capacities;
    while (LibFinalizerCount() < 96) {
        int32_t before = LibFinalizerCapacity();
        LibFinalizerAdd(FinalizerA);
        if (LibFinalizerCapacity() != before)
            capacities.push_back(LibFinalizerCapacity());
    }
    std::vector<int32_t> expected;
    for (int32_t c = GrowCapacity(0); c <= LibFinalizerCapacity(); c = GrowCapacity(c))
        expected.push_back(c);
    // The start steps filled the first slots, so compare the tail of the rule's sequence.
    ASSERT_LE(capacities.size(), expected.size());
    // Compares from the last capacity backwards. If the start had used 10 slots, the capacity
    // would already be 12 and the log would run from 28 to 118, matching the end of 4, 8, 12, 28
    // and so on. The size check above keeps the third iterator inside expected.
    EXPECT_TRUE(std::equal(capacities.rbegin(), capacities.rend(), expected.rbegin()));
}

TEST(GrowthRule, CapacitiesFromEmpty) {
    std::vector<int32_t> seen;
    // The steps seen are 4 up to capacity 12, then 16 up to 76, then a quarter rounded down: 76 +
    // 19 = 95 and 95 + 23 = 118.
    for (int32_t c = 0; seen.size() < 12;) {
        c = GrowCapacity(c);
        seen.push_back(c);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}));
    EXPECT_EQ(GrowCapacity(64), 80);
}

} // namespace
