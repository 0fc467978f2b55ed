// The object-id tables of the structured-file reader and writer: every id entered stays findable
// through the table's growth, the first entry of an id wins, and the writer's address map gives an
// object's smallest id.
#include "kdqfile/KDQIdTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ids of every length up to 300 units (the empty one too), many sharing a prefix, so that the
// table grows several times and a reader's id block moves while ids are in it.
std::vector<StrW> IdTableIds() {
    std::vector<StrW> out;
    for (int32_t i = 0; i < 700; ++i) {
        std::u16string text(size_t(i % 300), u'x');
        text += std::u16string(u"#") + char16_t(u'A' + i % 26) + char16_t(u'a' + i / 26);
        out.emplace_back(text.c_str(), int32_t(text.size()));
    }
    out.emplace_back();
    return out;
}

TEST(KDQIdTable, EveryIdStaysFoundThroughGrowthAndTheFirstEntryWins) {
    int objects[800];
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "writer" : "reader");
        CKDQIdTable table(writer);
        const std::vector<StrW> ids = IdTableIds();
        for (size_t i = 0; i < ids.size(); ++i) {
            StrW taken = ids[i];
            ASSERT_TRUE(i % 2 ? table.Add(ids[i], &objects[i]) : table.Take(taken, &objects[i]));
            EXPECT_EQ(taken.length, i % 2 ? ids[i].length : 0); // Take leaves its id empty
        }
        EXPECT_EQ(table.Count(), int32_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
            StrW again = ids[i];
            EXPECT_FALSE(table.Take(again, &objects[799]));
            EXPECT_FALSE(table.Add(ids[i], &objects[799]));
            const void* found = nullptr;
            ASSERT_TRUE(table.Lookup(ids[i].chars, ids[i].length, &found)) << i;
            EXPECT_EQ(found, &objects[i]);
        }
        const StrW absent(u"#Aa#");
        const void* found = nullptr;
        EXPECT_FALSE(table.Lookup(absent.chars, absent.length, &found));
        EXPECT_FALSE(table.Lookup(ids[5].chars, ids[5].length - 1, &found)); // a prefix is another id
    }
}

TEST(KDQIdTable, TheWritersAddressMapGivesTheSmallestId) {
    CKDQIdTable table(true);
    int object = 0;
    ASSERT_TRUE(table.Add(StrW(u"CFrame7"), &object));
    ASSERT_TRUE(table.Add(StrW(u"CFrame12"), &object));
    ASSERT_TRUE(table.Add(StrW(u"CFrame3"), &object));
    const StrW* id = table.IdOf(&object);
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(id->Equals(StrW(u"CFrame12")));
    EXPECT_EQ(CKDQIdTable(false).IdOf(&object), nullptr);
}

} // namespace
