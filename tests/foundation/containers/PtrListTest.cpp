// CPtrList: growth, sorted insertion, removal by identity, counts, update brackets, owning and sort.
#include "foundation/containers/PtrList.h"

#include "foundation/core/Object.h"
#include "support/StartedLibrary.h"
#include "support/TrackedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using PtrListTest = StartedLibrary;

// Checks a list of pointers in its unsorted, sorted and owning forms. Sorted lists take a compare
// function, and Add places an item by searching, while Append inside an update bracket leaves it
// at the end until the outermost EndUpdate sorts the tail and merges it into the ordered head. The
// list stores addresses, so the ints behind them must outlive it, and several cases compare
// addresses because equal keys look the same by value. Owning lists are checked by the order in
// which their items die. The last group compares Sort with the standard library and with a
// reference quicksort.
int32_t CompareInts(const int* a, const int* b) { return *a < *b ? -1 : (*a > *b ? 1 : 0); }

// Compares with the widest results a compare function may give, to catch an overflowing sign flip.
int32_t CompareIntsWide(const int* a, const int* b) {
    return *a < *b ? INT32_MIN : (*a > *b ? INT32_MAX : 0);
}

// Only sets fields and does not reorder anything, so it is called while the list is still empty.
void MakeSorted(CPtrList<int>& list, bool duplicates, bool descending = false) {
    list.sorted = true;
    list.compare = CompareInts;
    list.allowDuplicates = duplicates;
    list.sortDescending = descending;
}

// Follows every pointer, so the list must not hold null slots when this is called.
std::vector<int> Values(const CPtrList<int>& list) {
    std::vector<int> values;
    for (int32_t i = 0; i < list.count; ++i)
        values.push_back(*list.items[i]);
    return values;
}

// Adds `head` to a sorted list, appends `tail` inside an update bracket and closes it; returns the
// error that closing gave.
int32_t AddThenAppendInBracket(CPtrList<int>& list, std::vector<int>& head, std::vector<int>& tail) {
    // Iterates by reference because the list keeps the addresses of the vector's elements. Neither
    // vector may be resized or destroyed while the list is still read.
    for (int& v : head)
        list.Add(&v);
    list.BeginUpdate();
    for (int& v : tail)
        list.Append(&v);
    // Starts at a value that is not success, so a result of 0 shows that EndUpdate really wrote
    // it.
    int32_t err = -1;
    list.EndUpdate(&err);
    return err;
}

class OwningListTest : public TrackedDeathsTest {
protected:
    // Ids equal the insertion index, so the recorded deaths read directly as positions. The items
    // come from new and the list becomes responsible for deleting them.
    void Fill(CPtrList<Tracked>& list, int n) {
        list.ownsItems = true;
        for (int i = 0; i < n; ++i)
            list.Add(new Tracked(i));
    }
};

TEST_F(PtrListTest, CapacityFollowsTheGrowthRule) {
    CPtrList<int> list;
    int item = 0;
    std::vector<int32_t> capacities;
    EXPECT_EQ(list.Add(&item), 0);
    capacities.push_back(list.capacity);
    // Stops at 118 items, which fill the capacity of 118 exactly; the Add after the loop is the
    // one that forces 147. The late steps match adding a quarter, rounded down: 76 + 19 = 95, 95 +
    // 23 = 118, 118 + 29 = 147.
    for (int i = 1; i < 118; ++i) {
        EXPECT_EQ(list.Add(&item), i);
        if (list.capacity != capacities.back())
            capacities.push_back(list.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    list.Add(&item);
    EXPECT_EQ(list.capacity, 147);
}

TEST_F(PtrListTest, SortedWithoutDuplicatesRefusesAnEqualKey) {
    // The list goes 5; 1 5; 1 4 5; 1 2 4 5; 1 2 3 4 5, which gives the indexes 0, 0, 1, 1, 2. The
    // second 4 is refused with -1 and the list is unchanged.
    std::vector<int> values = {5, 1, 4, 2, 3, 4};
    CPtrList<int> list;
    MakeSorted(list, false);
    std::vector<int32_t> results;
    for (int& v : values)
        results.push_back(list.Add(&v));
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 1, 1, 2, -1}));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(PtrListTest, DuplicateGoesInFrontOfTheEqualItemTheSearchMet) {
    int a = 2, b = 2, c = 2, d = 2;
    CPtrList<int> list;
    MakeSorted(list, true);
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 0); // probe 0 meets a
    EXPECT_EQ(list.Add(&c), 0); // probe 0 meets b
    EXPECT_EQ(list.Add(&d), 1); // count 3: probe 1 meets b
    // The order c, d, b, a is neither insertion order nor its reverse. It follows from which equal
    // item the binary search meets first, so a change to the probe changes it.
    EXPECT_EQ(list.items[0], &c);
    EXPECT_EQ(list.items[1], &d);
    EXPECT_EQ(list.items[2], &b);
    EXPECT_EQ(list.items[3], &a);
}

TEST_F(PtrListTest, DescendingListKeepsTheLargestFirst) {
    std::vector<int> values = {3, 9, 1, 7};
    // Runs the same checks with results of INT32_MIN and INT32_MAX. INT32_MIN has no positive
    // counterpart in int32_t, so descending order cannot be had by simply negating the result.
    for (auto compare : {CompareInts, CompareIntsWide}) {
        CPtrList<int> list;
        MakeSorted(list, true, true);
        list.compare = compare;
        for (int& v : values)
            list.Add(&v);
        EXPECT_EQ(Values(list), (std::vector<int>{9, 7, 3, 1}));
        int32_t index = -1;
        int key = 7;
        EXPECT_TRUE(list.FindSorted(&key, &index));
        EXPECT_EQ(index, 1);
        // 5 is absent and belongs between 7 and 3 in 9, 7, 3, 1, so the miss reports index 2.
        key = 5;
        EXPECT_FALSE(list.FindSorted(&key, &index));
        EXPECT_EQ(index, 2);
    }
}

TEST_F(PtrListTest, RemoveFindsThePointerNotTheKey) {
    int one = 1, two = 2, twin = 2, absent = 9;
    CPtrList<int> unsorted;
    unsorted.Add(&one);
    unsorted.Add(&two);
    EXPECT_EQ(unsorted.Remove(&absent), -1);
    EXPECT_EQ(unsorted.Remove(&two), 1);
    EXPECT_EQ(unsorted.count, 1);

    CPtrList<int> unique;
    MakeSorted(unique, false);
    unique.Add(&one);
    unique.Add(&two);
    // The compare function calls twin and two equal, so a search by key alone would remove the
    // wrong item.
    EXPECT_EQ(unique.Remove(&twin), -1) << "an equal but different item is not the one asked for";
    EXPECT_EQ(unique.Remove(&absent), -1);
    EXPECT_EQ(unique.Remove(&two), 1);
    EXPECT_EQ(unique.count, 1);
}

TEST_F(PtrListTest, RemoveScansBothWaysThroughARunOfEqualKeys) {
    // Nine equal keys between 1 and 8 leave the search landing somewhere inside the run, from
    // where the wanted pointer may lie on either side.
    std::vector<int> run(9, 5);
    int low = 1, high = 8, stranger = 5;
    CPtrList<int> list;
    MakeSorted(list, true);
    list.Add(&low);
    list.Add(&high);
    for (int& v : run)
        list.Add(&v);
    // The stranger has the run's key but was never added, so the scan must end at both edges of
    // the run and report -1.
    EXPECT_EQ(list.Remove(&stranger), -1);
    // Every member of the run is found, whichever side of the probe it lies on.
    for (int& v : run) {
        int32_t before = list.count;
        // The index is at least 1 because low stays at position 0 throughout. The exact index
        // depends on how ties were placed, so it is not asserted.
        EXPECT_GE(list.Remove(&v), 1);
        EXPECT_EQ(list.count, before - 1);
    }
    EXPECT_EQ(Values(list), (std::vector<int>{1, 8}));
}

TEST_F(PtrListTest, SetCountAndSetCapacityAreExact) {
    int item = 0;
    CPtrList<int> list;
    list.Add(&item);
    // Raises the capacity from 4 to exactly 10 and fills the new slots with null, which an owning
    // list must then cope with.
    list.SetCount(10);
    EXPECT_EQ(list.capacity, 10);
    EXPECT_EQ(list.count, 10);
    EXPECT_EQ(list.items[0], &item);
    for (int32_t i = 1; i < 10; ++i)
        EXPECT_EQ(list.items[i], nullptr);
    list.SetCount(2);
    EXPECT_EQ(list.capacity, 10) << "shrinking the count keeps the slots";
    // Lowering the capacity below the count drops the items that no longer fit.
    list.SetCapacity(1);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.capacity, 1);
    list.SetCapacity(0);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.count, 0);
    list.Clear(); // nothing to release
    // Growing from no storage at all gives the first step of 4.
    list.Grow();
    EXPECT_EQ(list.capacity, 4);
    list.Clear();
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST_F(OwningListTest, SetCountDeletesFromTheLastDown) {
    CPtrList<Tracked> list;
    Fill(list, 5);
    // Deletes ids 4, 3 and 2, the last slot first, and keeps 0 and 1.
    list.SetCount(2);
    EXPECT_EQ(deaths, (std::vector<int>{4, 3, 2}));
    list.SetCount(4); // null slots are skipped when they go
    list.SetCount(0);
    EXPECT_EQ(deaths, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST_F(OwningListTest, DeleteRemoveAndClearDeleteOwnedItems) {
    {
        CPtrList<Tracked> list;
        Fill(list, 4);
        // Removes id 1 and leaves 0, 2, 3. The Remove that follows takes id 0 from the front, and
        // the destructor then deletes the remaining two from the end, 3 before 2.
        list.Delete(1);
        EXPECT_EQ(list.Remove(list.items[0]), 0);
        EXPECT_EQ(deaths, (std::vector<int>{1, 0}));
        EXPECT_EQ(list.count, 2);
    } // the destructor clears
    EXPECT_EQ(deaths, (std::vector<int>{1, 0, 3, 2}));
}

TEST_F(OwningListTest, NonOwningListLeavesItemsAlive) {
    // These live on the stack and outlive the list, so deleting them through it would be an error.
    // Both ways of dropping items are tried: SetCount(0) and the list's destructor.
    Tracked a(1), b(2);
    {
        CPtrList<Tracked> list;
        list.Add(&a);
        list.Add(&b);
        list.SetCount(0);
        list.Add(&a);
    }
    EXPECT_TRUE(deaths.empty());
}

TEST_F(PtrListTest, OwningListsFreePlainRecordsAndBlocks) {
    struct Record {
        double x;
        int n;
    };
    CPtrList<Record> records;
    records.ownsItems = true;
    CPtrList<void> blocks;
    blocks.ownsItems = true;
    for (int i = 0; i < 10; ++i) {
        // The record is built in a block from the same allocator that serves the void list. It has
        // no destructor work to do, so freeing the block is the whole cleanup.
        records.Add(new (MemMgrHeapAllocOrThrow(sizeof(Record))) Record{1.0, i});
        blocks.Add(MemMgrHeapAllocOrThrow(16));
    }
    // An owning list may hold a null entry, and its cleanup has to get past it.
    records.Add(nullptr);
    // The fixture finds any block these lists fail to free.
}

TEST_F(PtrListTest, UpdateBracketSortsAndMergesAppendedItems) {
    std::vector<int> head = {10, 20, 30, 40};
    // Deliberately out of order. Closing the bracket has to sort these to 5, 15, 25, 35, 45 before
    // they can be merged with the head.
    std::vector<int> tail = {35, 5, 45, 25, 15};
    CPtrList<int> list;
    MakeSorted(list, false);
    EXPECT_EQ(AddThenAppendInBracket(list, head, tail), 0);
    EXPECT_EQ(Values(list), (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45}));
    // Both bracket fields are back at 0, so the next BeginUpdate starts from a fresh boundary.
    EXPECT_EQ(list.countAtUpdateStart, 0);
    EXPECT_EQ(list.updateCount, 0);
}

TEST_F(PtrListTest, DuplicatesInABracketKeepBothItemsAndReportError4) {
    struct Case {
        const char* what;
        std::vector<int> head;
        std::vector<int> tail;
        std::vector<int> result;
    };
    // Unlike Add, which refuses an equal key, a bracket has already taken the items by the time
    // they are compared. Closing it keeps both and only reports the clash, whether the equal pair
    // spans head and tail or lies wholly in the tail.
    const Case cases[] = {
        {"tail equals a head item", {1, 3, 5}, {3, 0}, {0, 1, 3, 3, 5}},
        {"equal tail items after the head run", {1}, {7, 7}, {1, 7, 7}},
        {"equal tail items with nothing before", {}, {4, 2, 4}, {2, 4, 4}},
        // Regression: 1, 1 merged in front of 5 went unreported.
        {"equal tail items merged before the head", {5}, {1, 1}, {1, 1, 5}},
        {"equal tail items between head items", {1, 9}, {4, 4}, {1, 4, 4, 9}},
    };
    for (const Case& c : cases) {
        // The list takes pointers to non-const int, so the const case data is copied first. The
        // copies are declared before the list and outlive it.
        std::vector<int> head = c.head, tail = c.tail;
        CPtrList<int> list;
        MakeSorted(list, false);
        EXPECT_EQ(AddThenAppendInBracket(list, head, tail), kErrorListDuplicate) << c.what;
        EXPECT_EQ(Values(list), c.result) << c.what;
    }
    EXPECT_EQ(std::u16string(ErrorToStrIn(kErrorListDuplicate, kLanguageEnglish)),
              u"A duplicate was added to a list that supports no duplicates");
}

// Head a1, a2 and appended a3, all equal, came out a1 a2 a3: every equal head item went first.
TEST_F(PtrListTest, EqualKeysMergeHeadItemThenTailItemAtOnce) {
    for (bool duplicates : {true, false}) {
        int a1 = 1, a2 = 1, a3 = 1, b = 2;
        CPtrList<int> list;
        MakeSorted(list, duplicates);
        list.allowDuplicates = true; // lets the head hold two equal items
        list.Add(&b);
        list.Add(&a1);
        list.Add(&a2);
        // Records the head order as the list chose it. a2 is inserted in front of a1, because the
        // search meets a1 at probe 0, so before holds a2, a1, b and the merge gives a2, a3, a1, b.
        std::vector<int*> before(list.items, list.items + list.count);
        list.allowDuplicates = duplicates;
        list.BeginUpdate();
        list.Append(&a3);
        int32_t err = -1;
        list.EndUpdate(&err);
        ASSERT_EQ(list.count, 4);
        EXPECT_EQ(list.items[0], before[0]);
        EXPECT_EQ(list.items[1], &a3) << "the tail item right after the first equal head item";
        EXPECT_EQ(list.items[2], before[1]);
        EXPECT_EQ(list.items[3], &b);
        // The flag as it stands when the bracket closes decides whether equal keys are reported;
        // the resulting order is the same either way.
        EXPECT_EQ(err, duplicates ? 0 : kErrorListDuplicate);
    }
}

TEST_F(PtrListTest, NestedBracketsMergeOnlyAtTheOutermostEnd) {
    int a = 3, b = 1, c = 2;
    CPtrList<int> list;
    MakeSorted(list, true);
    list.Add(&a);
    list.BeginUpdate();
    list.Add(&b); // inside a bracket Add appends
    list.BeginUpdate();
    list.Append(&c);
    int32_t err = -1;
    // Closes only the inner bracket: it reports success but leaves 3, 1, 2 as appended. The
    // boundary stays at 1, set by the outer BeginUpdate, so b and c both count as tail.
    list.EndUpdate(&err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Values(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(list.countAtUpdateStart, 1);
    list.EndUpdate(&err);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
}

TEST_F(PtrListTest, RemovingInsideABracketKeepsTheOrderedHeadRight) {
    std::vector<int> values = {1, 2, 3, 0};
    CPtrList<int> list;
    MakeSorted(list, false);
    for (int i = 0; i < 3; ++i)
        list.Add(&values[i]);
    list.BeginUpdate();
    list.Append(&values[3]);
    // Takes an item out of the ordered head, which shrinks from three items to two. If the
    // boundary stayed at 3, the appended 0 would be counted as already in order and would not be
    // merged to the front.
    EXPECT_EQ(list.Remove(&values[1]), 1);
    int32_t err = -1;
    list.EndUpdate(&err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 3}));
}

TEST_F(PtrListTest, AddListSetsAnExactCapacityAndMergesIntoASortedList) {
    std::vector<int> mine = {2, 4, 6}, theirs = {5, 1, 4};
    CPtrList<int> list, other;
    MakeSorted(list, false);
    for (int& v : mine)
        list.Add(&v);
    for (int& v : theirs)
        other.Add(&v);
    int32_t err = 0;
    // Three items plus three give a capacity of exactly 6, where step-wise growth from 4 would
    // give 8. The second 4 is kept and reported, as when a bracket closes, and the unsorted source
    // is left as it was.
    list.AddList(other, &err);
    EXPECT_EQ(err, kErrorListDuplicate);
    EXPECT_EQ(list.capacity, 6);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 4, 4, 5, 6}));
    EXPECT_EQ(Values(other), (std::vector<int>{5, 1, 4}));

    CPtrList<int> plain;
    plain.Add(&mine[0]);
    // Source and target are the same list, so the number of items to copy must be fixed before
    // appending: one item becomes two. err still holds the duplicate error from above, so the 0
    // shows it is written on success too.
    plain.AddList(plain, &err); // a list may take its own items
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Values(plain), (std::vector<int>{2, 2}));
}

TEST_F(PtrListTest, FailedAllocationsLeaveTheListIntact) {
    std::vector<int> values = {4, 3, 2, 1, 0};
    CPtrList<int> list;
    MakeSorted(list, true);
    for (int i = 0; i < 4; ++i)
        list.Add(&values[i]);
    // The list is full at 4 of 4, so the fifth Add needs a larger block and fails. The items must
    // still be in order and complete afterwards.
    MemMgrFailNextAllocations(1);
    EXPECT_ANY_THROW(list.Add(&values[4]));
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.capacity, 4);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));

    list.BeginUpdate();
    list.Append(&values[4]);
    // The Append above has already grown the list, so this failure hits the memory that closing
    // the bracket needs for itself.
    MemMgrFailNextAllocations(1);
    int32_t err = 0;
    EXPECT_ANY_THROW(list.EndUpdate(&err));
    EXPECT_EQ(list.updateCount, 1) << "the bracket stays open for another try";
    // Only one allocation was set to fail, so the second attempt completes. It can do so because
    // the failed one lost no item and kept the bracket open.
    list.EndUpdate(&err);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4}));
}

class PtrListSortTest : public StartedLibrary {
protected:
    static constexpr int kCount = 100000;

    // Takes the values by copy, so the addresses in the list stay valid for the whole check and
    // the caller can reuse its vector for the next direction.
    void ExpectSorts(const char* what, std::vector<int> values, bool descending) {
        CPtrList<int> list;
        MakeSorted(list, true, descending);
        list.SetCapacity(int32_t(values.size()));
        // Append does not place items even though the list is marked sorted, which is how unsorted
        // input reaches Sort.
        for (int& v : values)
            list.Append(&v);
        // Both bounds are inclusive indexes.
        list.Sort(0, list.count - 1);
        std::vector<int> sorted = Values(list);
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        if (descending)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << what << (descending ? " descending" : "");
        // Equal values could hide an item that was stored twice in place of another. Sorting the
        // addresses and looking for equal neighbours catches this.
        std::vector<const int*> pointers(list.items, list.items + list.count);
        std::sort(pointers.begin(), pointers.end());
        EXPECT_TRUE(std::adjacent_find(pointers.begin(), pointers.end()) == pointers.end())
            << what << ": every item exactly once";
    }
};

TEST_F(PtrListSortTest, OrdersLargeInputsOfEveryShape) {
    std::vector<int> ascending(kCount);
    std::iota(ascending.begin(), ascending.end(), 0);
    std::vector<int> reversed(ascending.rbegin(), ascending.rend());
    std::vector<int> equal(kCount, 7);
    std::vector<int> shuffled = ascending;
    // The fixed seed makes the generator produce the same sequence on each run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
    std::vector<int> fewKeys(kCount);
    // 7919 leaves remainder 4 when divided by 5, so the keys cycle 0, 4, 3, 2, 1. The largest
    // product is about 792 million and fits an int.
    for (int i = 0; i < kCount; ++i)
        fewKeys[i] = (i * 7919) % 5;
    for (bool descending : {false, true}) {
        ExpectSorts("ascending", ascending, descending);
        ExpectSorts("reversed", reversed, descending);
        ExpectSorts("all equal", equal, descending);
        ExpectSorts("shuffled", shuffled, descending);
        ExpectSorts("few keys", fewKeys, descending);
    }
}

// The middle pivot makes an organ pipe the quadratic case, so it runs at a size that stays quick.
TEST_F(PtrListSortTest, OrdersAnOrganPipe) {
    constexpr int kPipe = 3000;
    std::vector<int> organPipe(kPipe);
    // Rises from 0 to 1499, then falls from 1500 to 1. The first middle index is 1499, whose value
    // is the second largest, so the first split is very uneven.
    for (int i = 0; i < kPipe; ++i)
        organPipe[i] = i < kPipe / 2 ? i : kPipe - i;
    for (bool descending : {false, true})
        ExpectSorts("organ pipe", organPipe, descending);
}

// Hoare's partition around the middle item, written out as the list's order of equal items is
// defined: stored palettes depend on where ties land.
void ReferenceQuickSort(std::vector<int*>& items, int first, int last, int sign) {
    while (first < last) {
        // Copies the pointer, not the index, because the swaps below may move the pivot item to
        // another slot.
        const int* pivot = items[size_t(first + (last - first) / 2)];
        int i = first;
        int j = last;
        do {
            // The strict comparison also stops at items equal to the pivot, so ties are swapped
            // rather than skipped. Three equal items a, b, c come out as c, b, a: the ends are
            // exchanged and b is swapped with itself. Using <= here would change where ties land.
            while (sign * CompareInts(items[size_t(i)], pivot) < 0)
                ++i;
            while (sign * CompareInts(items[size_t(j)], pivot) > 0)
                --j;
            // Includes i == j, so that both indexes step past a shared item and the loop can end.
            if (i <= j) {
                std::swap(items[size_t(i)], items[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurses into the left part and continues the outer loop with the right part. Items
        // between j and i are already in their final place.
        if (first < j)
            ReferenceQuickSort(items, first, j, sign);
        first = i;
    }
}

TEST_F(PtrListSortTest, EqualItemsLandWhereTheMiddlePivotQuicksortPutsThem) {
    std::mt19937 random(2024);
    for (int round = 0; round < 200; ++round) {
        const int n = 2 + int(random() % 400);
        // One to six different keys over 2 to 401 items make ties frequent, and ties are what this
        // case is about.
        const int keys = 1 + int(random() % 6);
        std::vector<int> values(size_t(n), 0);
        for (int& v : values)
            v = int(random() % unsigned(keys));
        for (bool descending : {false, true}) {
            CPtrList<int> list;
            MakeSorted(list, true, descending);
            std::vector<int*> expected;
            for (int& v : values) {
                list.Append(&v);
                expected.push_back(&v);
            }
            list.Sort(0, list.count - 1);
            ReferenceQuickSort(expected, 0, n - 1, descending ? -1 : 1);
            // Compares addresses, so two equal values in exchanged places count as a difference.
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), list.items))
                << "round " << round << (descending ? " descending" : "");
        }
    }
}

TEST_F(PtrListSortTest, SortsOnlyTheGivenRange) {
    std::vector<int> values = {9, 5, 3, 4, 1, 0};
    CPtrList<int> list;
    MakeSorted(list, true);
    for (int& v : values)
        list.Append(&v);
    // Sorts 5, 3, 4, 1 at indexes 1 to 4 into 1, 3, 4, 5. The 9 and 0 outside the range stay put
    // although they are out of order.
    list.Sort(1, 4);
    EXPECT_EQ(Values(list), (std::vector<int>{9, 1, 3, 4, 5, 0}));
    // A range of one item and one whose end lies before its start both leave the list unchanged.
    list.Sort(2, 2);
    list.Sort(3, 2);
    EXPECT_EQ(Values(list), (std::vector<int>{9, 1, 3, 4, 5, 0}));
}

} // namespace
