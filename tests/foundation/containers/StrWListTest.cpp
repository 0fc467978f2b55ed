// CStrWList and CSortedStrWList: name order, duplicates, counts, owned objects and memory size.
#include "foundation/containers/StrWList.h"

#include "foundation/core/ErrorCodes.h"

#include "support/StartedLibrary.h"
#include "support/TrackedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every member of the kinds of lists the library makes must compile.
template class CStrWList<void>;
template class CStrWList<const void>;
template class CStrWList<double>;
template class CSortedStrWList<void>;
template class CSortedStrWList<const void>;
template class CSortedStrWList<double>;
// A class derived from CObject, so the lists are also compiled for elements that are objects and
// not only for raw blocks and doubles.
struct StrWListTestObject : CObject {};
template class CStrWList<StrWListTestObject>;
template class CSortedStrWList<StrWListTestObject>;

namespace {

using StrWListTest = StartedLibrary;

// Takes the stored length and not the first zero unit, so a list that records a wrong length fails
// the comparisons below.
std::u16string Text(const StrW& s) { return std::u16string(s.chars, size_t(s.length)); }

// Reads the names in index order up to count, so one comparison with a vector checks order,
// contents and number together. It takes the base class so that it serves the sorted list too.
template <typename T>
std::vector<std::u16string> Names(const CStrWList<T>& list) {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < list.count; ++i)
        names.push_back(Text(list.Name(i)));
    return names;
}

using OwnedObjectsTest = TrackedDeathsTest;

// The result is exactly -1, 0 or 1 and compares unsigned code units, not alphabetical order: B
// (0x42) and Z (0x5A) come before a (0x61). The last pair guards against signed units, where
// 0xFFFF would be -1 and come before 0x0100. A prefix comes before the longer name.
TEST_F(StrWListTest, CompareIsOrdinalByCodeUnit) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t expected;
    };
    const Case cases[] = {{u"B", u"a", -1}, {u"Z", u"a", -1},   {u"a", u"a", 0},          {u"ab", u"a", 1},
                          {u"", u"a", -1},  {u"\xE9", u"z", 1}, {u"\xFFFF", u"\x0100", 1}};
    for (const Case& c : cases) {
        StrW a(c.a), b(c.b);
        EXPECT_EQ(StrWListCompare(&a, &b), c.expected) << Text(a).size() << " " << Text(b).size();
        // Swapping the arguments must flip the sign; a comparer that broke this would let the
        // place found for a name depend on the argument order.
        EXPECT_EQ(StrWListCompare(&b, &a), -c.expected);
    }
}

// A new sorted list takes equal names. Add returns the index the name received, or -1 when
// allowDuplicates is off and the name is present; a refusal leaves count as it was.
TEST_F(StrWListTest, SortedListAcceptsDuplicatesUntilTheOwnerRefusesThem) {
    CSortedStrWList<void> list;
    EXPECT_EQ(list.Add(StrW(u"b"), nullptr), 0);
    EXPECT_EQ(list.Add(StrW(u"b"), nullptr), 0) << "in front of the equal name met";
    EXPECT_EQ(list.count, 2);
    list.allowDuplicates = false;
    EXPECT_EQ(list.Add(StrW(u"b"), nullptr), -1);
    EXPECT_EQ(list.count, 2);
    // B (0x42) goes before both b entries, at 0. The a (0x61) then falls between B and the first
    // b, at 1.
    EXPECT_EQ(list.Add(StrW(u"B"), nullptr), 0);
    EXPECT_EQ(list.Add(StrW(u"a"), nullptr), 1);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"B", u"a", u"b", u"b"}));
    int32_t index = -1;
    EXPECT_TRUE(list.Find(StrW(u"a"), &index));
    EXPECT_EQ(index, 1);
    // A miss still sets the index, to the place where the name would go: c comes after the second
    // b, so that is 4, which equals count.
    EXPECT_FALSE(list.Find(StrW(u"c"), &index));
    EXPECT_EQ(index, 4);
}

// An orderSign of -1 reverses the comparison: z (0x7A), m (0x6D), a (0x61), M (0x4D). It is set
// while the list is empty, so all four names are placed under the same order.
TEST_F(StrWListTest, DescendingOrderAndAddingByCharactersAppends) {
    CSortedStrWList<void> list;
    list.orderSign = -1;
    for (const char16_t* name : {u"m", u"a", u"z", u"M"})
        list.Add(StrW(name), nullptr);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"z", u"m", u"a", u"M"}));
    // Through the base class, as the library's callers reach the list.
    CStrWList<void>& base = list;
    // Among z, m, a, M the q belongs after z, so the index is 1. A non-virtual Add would have
    // appended it at 4 and broken the order.
    EXPECT_EQ(base.Add(StrW(u"q"), nullptr), 1) << "the by-name Add is virtual";
    // Five names are present, so appending gives 5; in descending order zzz would have gone to
    // index 0. A caller that adds by characters has to accept that the list is no longer in order.
    EXPECT_EQ(base.Add(u"zzz", 3, nullptr), 5) << "by characters appends, out of order";
    EXPECT_EQ(Text(list.Name(5)), u"zzz");
}

// The length argument decides how much is taken: the second Add stores two of the four characters.
// Changing text afterwards must not show in the list.
TEST_F(StrWListTest, NamesAreOwnedCopies) {
    char16_t text[] = u"keel";
    CStrWList<void> list;
    list.Add(text, 4, nullptr);
    list.Add(text, 2, nullptr);
    list.Add(u"", 0, nullptr);
    text[0] = u'X';
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"keel", u"ke", u""}));
    // Index 2 is the unit just behind "ke". Without a terminator there, code that reads the name
    // as a plain string would run on.
    EXPECT_EQ(list.Name(1).chars[2], 0) << "copies are terminated";
}

// Growing from 1 to 5 gives the four new slots an empty name and a null object, so they can be
// read at once. The capacity becomes the count asked for, with no spare slots.
TEST_F(StrWListTest, SetCountGrowsWithEmptyNamesAndCapacityExactly) {
    CStrWList<void> list;
    list.Add(u"a", 1, nullptr);
    list.SetCount(5);
    EXPECT_EQ(list.capacity, 5);
    for (int32_t i = 1; i < 5; ++i) {
        EXPECT_EQ(list.Name(i).length, 0);
        EXPECT_EQ(list.Object(i), nullptr);
    }
    list.SetCount(1);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"a"}));
    // A capacity below the count drops the entries that no longer fit; at 0 the array itself is
    // given back and items becomes null.
    list.SetCapacity(0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST_F(StrWListTest, GetMemSizeCountsSlotsAndNames) {
    CStrWList<void> list;
    EXPECT_EQ(list.GetMemSize(false), 0u);
    EXPECT_EQ(list.GetMemSize(true), sizeof(CStrWList<void>));
    // Taken before the sorted list exists, so that the difference below is the memory of that list
    // alone.
    int64_t before = MemMgrLiveBytes();
    {
        CSortedStrWList<void> sorted;
        sorted.Add(StrW(u"abc"), nullptr);
        sorted.Add(StrW(u""), nullptr);
        // Two entries occupy an array of four slots, and the spare slots count as well. Each name
        // adds its StrW record and its characters with a terminator: four units for "abc" and one
        // for the empty name.
        size_t expected =
            4 * sizeof(CStrWListItem<void>) + 2 * sizeof(StrW) + 4 * sizeof(char16_t) + 1 * sizeof(char16_t);
        EXPECT_EQ(sorted.GetMemSize(false), expected);
        // With true the size of the list object is added, and it must be that of the sorted class,
        // not of the base.
        EXPECT_EQ(sorted.GetMemSize(true), expected + sizeof(CSortedStrWList<void>));
        // The list object is a local variable, so the heap holds just the slots and names. That is
        // the figure given for false.
        EXPECT_EQ(int64_t(expected), MemMgrLiveBytes() - before) << "what the heap holds for the list";
    }
}

// Added entries get name copies of their own but share the object pointers. These lists do not own
// their objects, which is why two of them may point into the weights array.
TEST_F(StrWListTest, AddListCopiesNamesAndRemoveAtClosesTheGap) {
    double weights[] = {1.5, 2.5};
    CStrWList<double> list, other;
    other.Add(u"fore", 4, &weights[0]);
    other.Add(u"aft", 3, &weights[1]);
    list.Add(u"mid", 3, nullptr);
    list.AddList(other);
    EXPECT_EQ(list.capacity, 4) << "room enough: unchanged";
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"mid", u"fore", u"aft"}));
    EXPECT_NE(list.items[1].name, other.items[0].name);
    EXPECT_EQ(list.Object(2), &weights[1]);
    // Adding a list to itself must take the count before appending: 3 + 3 = 6. A loop that tested
    // the growing count would never reach its end.
    list.AddList(list);
    EXPECT_EQ(list.count, 6);
    EXPECT_EQ(list.capacity, 6) << "raised once, exactly";
    // After the first removal the list is fore, aft, mid, fore, aft, so index 4 is now the last
    // aft. Indexes behind a removed entry move down by one.
    list.RemoveAt(0);
    list.RemoveAt(4);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"fore", u"aft", u"mid", u"fore"}));
    EXPECT_EQ(other.count, 2);
}

// RemoveAt(1) deletes object 1. The list then holds 0, 2, 3 and a null object, so SetCount(1)
// deletes 2 and 3 and passes over the null. Object 0 goes with the list.
TEST_F(OwnedObjectsTest, OwningListDeletesObjectsInAscendingOrder) {
    auto* list = new CStrWList<Tracked>(true);
    for (int i = 0; i < 4; ++i)
        list->Add(u"x", 1, new Tracked(i));
    list->Add(u"none", 4, nullptr);
    list->RemoveAt(1);
    list->SetCount(1);
    EXPECT_EQ(deaths, (std::vector<int>{1, 2, 3}));
    ObjectDestroy(list); // through CObject, as ObjectDelete does
    EXPECT_EQ(deaths, (std::vector<int>{1, 2, 3, 0}));
}

// Covers both ways an entry can leave: SetCount(0) and the end of the list with one entry inside.
// The deaths are checked while a is still in scope, before its own end.
TEST_F(OwnedObjectsTest, NonOwningListLeavesObjectsAlive) {
    Tracked a(1);
    {
        CSortedStrWList<Tracked> list;
        list.Add(StrW(u"a"), &a);
        list.SetCount(0);
        list.Add(StrW(u"a"), &a);
    }
    EXPECT_TRUE(deaths.empty());
}

TEST_F(StrWListTest, OwnedBlocksAndDoublesAreFreed) {
    CStrWList<void> blocks(true);
    CStrWList<const void> constBlocks(true);
    CStrWList<double> doubles(true);
    for (int i = 0; i < 3; ++i) {
        blocks.Add(u"b", 1, MemMgrHeapAllocOrThrow(24));
        constBlocks.Add(u"c", 1, MemMgrHeapAllocOrThrow(8));
        // The double is built inside a block of the memory manager, because an owning list gives
        // the block back there.
        doubles.Add(u"d", 1, new (MemMgrHeapAllocOrThrow(sizeof(double))) double(i));
    }
    doubles.RemoveAt(0);
    // The fixture finds any block these lists fail to free.
}

TEST_F(StrWListTest, ConstructorWithCapacityAllocatesExactly) {
    // The typed argument selects the constructor that takes a capacity, not the one whose bool
    // sets ownership.
    CStrWList<void> list(int32_t(6));
    EXPECT_EQ(list.capacity, 6);
    EXPECT_FALSE(list.ownsObjects);
    EXPECT_EQ(list.compare, StrWListCompare);
    // A capacity of zero allocates nothing, so items stays null.
    CStrWList<void> none(int32_t(0));
    EXPECT_EQ(none.items, nullptr);
}

TEST_F(StrWListTest, FailedAllocationsLeaveTheListIntact) {
    // Four names fill the four slots, so the next Add has to enlarge the array as well as copy the
    // name.
    CSortedStrWList<void> list;
    for (const char16_t* name : {u"a", u"c", u"e", u"g"})
        list.Add(StrW(name), nullptr);
    // Built before the failure is armed; otherwise the key would use up the failure and Add would
    // succeed.
    StrW key(u"d");
    int64_t bytes = MemMgrLiveBytes();
    MemMgrFailNextAllocations(1);
    EXPECT_ANY_THROW(list.Add(key, nullptr));
    // Armed again, since the failed Add used up the first failure.
    MemMgrFailNextAllocations(1);
    EXPECT_ANY_THROW(list.SetCount(9)); // a full list cannot take its new slots either
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"a", u"c", u"e", u"g"}));
    // No half-made name or array may stay behind, so the live bytes are back at their earlier
    // figure.
    EXPECT_EQ(MemMgrLiveBytes(), bytes);
}

// A total past the int32 range used to leave the old text in place without a word. The entry's
// length is raised only in its record: the sum is refused before any character is read.
TEST_F(StrWListTest, JoinedLinesBeyondTheInt32RangeAreReported) {
    CStrWList<void> list;
    list.Add(u"ab", 2, nullptr);
    list.Add(u"c", 1, nullptr);
    StrW text(u"old");
    // A line break follows the last line too, and the earlier text is replaced, not extended.
    EXPECT_EQ(StrWListJoinLines(list, text), 0);
    EXPECT_EQ(text, StrW(u"ab\r\nc\r\n"));
    int32_t saved = list.items[0].name->length;
    list.items[0].name->length = INT32_MAX - 4; // with "c" and both line breaks: 2^31 + 1 units
    EXPECT_EQ(StrWListJoinLines(list, text), kErrorOverflow);
    // The true length goes back before the list is destroyed, so its clean-up never sees the false
    // one.
    list.items[0].name->length = saved;
    // The join before this had filled text, so a length of 0 shows that an overflow empties the
    // result.
    EXPECT_EQ(text.length, 0);
}

} // namespace

