// CItemArray, CHeapBuffer and CSortedArray: growth, exact sizes, zero fill and sorted insertion.
#include "foundation/containers/HeapBuffer.h"
#include "foundation/containers/ItemArray.h"
#include "foundation/containers/SortedArray.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ItemArrayTest = StartedLibrary;

// Checks three containers through their public fields and methods: a growing array, a fixed-size
// heap buffer and a sorted array. The cases assert count, capacity and the data pointer directly,
// so the allocation pattern is part of what they pin down, not only the stored values. Two cases
// make the next allocation fail and then look at what the container still holds. Point pairs a
// double with an int so that copying and zeroing are seen on an element with more than one field.
struct Point {
    double x;
    int32_t tag;
};

TEST_F(ItemArrayTest, AddGrowsByTheRuleAndCopiesElements) {
    CItemArray<Point> array;
    // Holds the distinct capacities in order of appearance. Thirty items pass 28, so the last
    // growth gives 44 and the list ends there.
    std::vector<int32_t> capacities;
    for (int i = 0; i < 30; ++i) {
        array.Add(Point{i * 0.5, i});
        if (capacities.empty() || capacities.back() != array.capacity)
            capacities.push_back(array.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44}));
    EXPECT_EQ(array.count, 30);
    EXPECT_EQ(array[29].tag, 29);
    EXPECT_EQ(array[7].x, 3.5);
}

// Regression: adding an element of the array itself while it grows read the freed block.
TEST_F(ItemArrayTest, AddingItsOwnElementSurvivesTheMove) {
    CItemArray<Point> array;
    // Four items fill the first capacity of 4, so the next Add has to move the block while its
    // argument still refers to element 2 inside it.
    for (int i = 0; i < 4; ++i)
        array.Add(Point{1.0, i});
    array.Add(array[2]);
    EXPECT_EQ(array[4].tag, 2);
}

TEST_F(ItemArrayTest, SetCountZeroFillsAndSetCapacityKeepsTheLeadingElements) {
    CItemArray<Point> array;
    array.Add(Point{2.0, 7});
    // SetCount allocates exactly what is asked: going from capacity 4 to 6 gives 6, where growth
    // through Add would have given 8.
    array.SetCount(6);
    EXPECT_EQ(array.capacity, 6);
    EXPECT_EQ(array[0].tag, 7);
    for (int32_t i = 1; i < 6; ++i) {
        EXPECT_EQ(array[i].x, 0.0);
        EXPECT_EQ(array[i].tag, 0);
    }
    // Dirties the last slot before shrinking. The block stays at 6, so the later regrowth reuses
    // this memory and must zero it again rather than rely on a fresh allocation.
    array[5].tag = 9;
    array.SetCount(2);
    EXPECT_EQ(array.capacity, 6) << "shrinking only lowers the count";
    array.SetCount(6);
    EXPECT_EQ(array[5].tag, 0) << "regrown elements are zero again";
    // A capacity below the count cuts the count down with it, here from 6 to 1.
    array.SetCapacity(1);
    EXPECT_EQ(array.count, 1);
    EXPECT_EQ(array[0].tag, 7);
    array.Clear();
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.data, nullptr);
}

TEST_F(ItemArrayTest, AssignCopiesWithAnExactCapacity) {
    CItemArray<int> source, target;
    for (int i = 0; i < 5; ++i)
        source.Add(i * i);
    // The target starts larger than the source, so a capacity of 5 afterwards shows that Assign
    // shrinks as well as grows.
    target.SetCapacity(20);
    target.Assign(source);
    EXPECT_EQ(target.capacity, 5);
    EXPECT_EQ(target.count, 5);
    EXPECT_EQ(target[4], 16);
    CItemArray<int> empty;
    target.Assign(empty);
    EXPECT_EQ(target.capacity, 0);
    EXPECT_EQ(target.data, nullptr);
}

TEST_F(ItemArrayTest, FailedGrowthLeavesTheArrayIntact) {
    CItemArray<int> array;
    for (int i = 0; i < 4; ++i)
        array.Add(i);
    // The array is full at 4 of 4, so the next Add must allocate and meets the forced failure.
    MemMgrFailNextAllocations(1);
    EXPECT_ANY_THROW(array.Add(4));
    EXPECT_EQ(array.count, 4);
    EXPECT_EQ(array.capacity, 4);
    EXPECT_EQ(array[3], 3);
}

TEST_F(ItemArrayTest, HeapBufferKeepsContentsOnlyForTheSameSize) {
    CHeapBuffer<int32_t> buffer(5);
    ASSERT_NE(buffer.data, nullptr);
    buffer.Fill(42);
    // Remembers the address to show that setting the same size neither reallocates nor clears.
    int32_t* block = buffer.data;
    buffer.SetSize(5);
    EXPECT_EQ(buffer.data, block);
    EXPECT_EQ(buffer[4], 42);
    buffer.SetSize(0);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.count, 0);
    // A negative size is stored in count as given while data is null, so code that reads count
    // must allow for values below zero.
    buffer.SetSize(-3);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.count, -3);
    buffer.Fill(1); // nothing to fill
    CHeapBuffer<int32_t> none(0);
    EXPECT_EQ(none.data, nullptr);
}

TEST_F(ItemArrayTest, HeapBufferFillReachesEveryElement) {
    // The sizes include 1 and values on both sides of 8. Tagging with n lets a failure name the
    // buffer and the element that was missed.
    for (int32_t n : {1, 2, 3, 7, 8, 9, 1000, 1023}) {
        CHeapBuffer<Point> buffer(n);
        buffer.Fill(Point{-1.5, n});
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(buffer[i].tag, n) << "count " << n << " element " << i;
        EXPECT_EQ(buffer[n - 1].x, -1.5);
    }
}

TEST_F(ItemArrayTest, HeapBufferThatCannotAllocateIsEmpty) {
    CHeapBuffer<int32_t> buffer(4);
    MemMgrFailNextAllocations(1);
    // Unlike the growing array, the buffer does not keep its old contents when resizing fails: the
    // four elements are gone and count is 0, matching the null data.
    EXPECT_ANY_THROW(buffer.SetSize(8));
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.count, 0);
}

// Compares instead of subtracting, because the difference of two 64-bit values need not fit the
// int32_t result and could lose its sign.
int32_t CompareAddresses(const uint64_t* a, const uint64_t* b) { return *a < *b ? -1 : (*a > *b ? 1 : 0); }

TEST_F(ItemArrayTest, SortedArrayInsertsInOrderAndRefusesDuplicatesWhenAsked) {
    CSortedArray<uint64_t> array(CompareAddresses);
    array.allowDuplicates = false;
    // Add returns the insertion index: 0x7000 goes to 0, 0x1000 in front of it to 0, 0xF000 at the
    // end to 2, 0x4000 between the first two to 1, and the second 0x1000 is refused with -1.
    const uint64_t values[] = {0x7000, 0x1000, 0xF000, 0x4000, 0x1000};
    std::vector<int32_t> results;
    for (uint64_t v : values)
        results.push_back(array.Add(v));
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 2, 1, -1}));
    EXPECT_EQ(array.count, 4);
    int32_t index = -1;
    EXPECT_TRUE(array.FindSorted(0x7000, &index));
    EXPECT_EQ(index, 2);
    // On a miss, index receives the place where the key would go: 0x5000 belongs before 0x7000, at
    // 2.
    EXPECT_FALSE(array.FindSorted(0x5000, &index));
    EXPECT_EQ(index, 2);

    CSortedArray<uint64_t> descending(CompareAddresses);
    // The same compare function serves both directions; orderSign turns its result around.
    // Duplicates are left at their default here, so both 0x1000 entries stay and end up last.
    descending.orderSign = -1;
    for (uint64_t v : values)
        descending.Add(v);
    EXPECT_EQ(descending.count, 5);
    EXPECT_EQ(descending[0], 0xF000u);
    EXPECT_EQ(descending[4], 0x1000u);
    EXPECT_EQ(descending[3], 0x1000u);
}

TEST_F(ItemArrayTest, SortedArrayGrowsAndClears) {
    CSortedArray<uint64_t> array(CompareAddresses);
    // Values fall from 100 to 88, so each one is inserted at the front and shifts the rest. The
    // thirteenth exceeds capacity 12 and brings it to 28.
    for (uint64_t v = 0; v < 13; ++v)
        array.Add(100 - v);
    EXPECT_EQ(array.capacity, 28);
    EXPECT_EQ(array[0], 88u);
    array.SetCount(30);
    EXPECT_EQ(array.capacity, 30);
    EXPECT_EQ(array[12], 100u);
    EXPECT_EQ(array[13], 0u);
    EXPECT_EQ(array[29], 0u);
    array.Clear();
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.capacity, 0);
}

} // namespace
