// The reader's look-ahead: the next item's name and kind, with the cursor left where it was.
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "kdqfile/KDQTestSupport.h"

namespace {

// The entry with the empty name and kKDQStructDefEnd ends the table. The writer and the reader
// both get this one array, so the definition matches on the way back.
const SKDQStructMember kPeekPair[] = {{u"A", kKDQInt32}, {u"B", kKDQFloat}, {u"", kKDQStructDefEnd}};

// The parameter is the file mode, so the same sequence runs once on a binary and once on a text
// file.
class KDQPeek : public KDQTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(KDQPeek, NamesEachItemAndLeavesItUnread) {
    int object = 0;
    StrW path = Save("p.kdq", GetParam(), [&](CKDQFileWriter& w) {
        int32_t e;
        StrW text(u"x");
        StrW cls(u"CThing");
        CStrWList<void> list;
        EXPECT_TRUE(w.WriteStr(u"Name", &text, &e));
        EXPECT_TRUE(w.WriteStructDef(u"Pair", kPeekPair, &e));
        EXPECT_TRUE(w.WriteObjectBegin(&object, &cls, &e));
        EXPECT_TRUE(w.WriteStrArray(u"Groups", &list, &e));
        EXPECT_TRUE(w.WriteInt32(u"Count", 7, &e));
        EXPECT_TRUE(w.WriteObjectEnd(&e));
    });
    int32_t error = 0;
    CKDQFileReader reader(&path, false, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    StrW name;
    uint8_t code = 0;
    // An ASSERT in a lambda leaves just the lambda, so after a failed peek the test still goes on
    // to the typed read. That read must then succeed under the same name, which shows that the
    // peek did not move the cursor.
    auto expectNext = [&](const char16_t* expectedName, uint8_t expectedCode) {
        // Twice: a peek consumes nothing.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(reader.PeekItem(&name, &code, &error));
            EXPECT_TRUE(name == expectedName);
            EXPECT_EQ(code, expectedCode);
        }
    };
    StrW text;
    expectNext(u"Name", kKDQStr);
    ASSERT_TRUE(reader.ReadStr(u"Name", &text, &error));
    expectNext(u"Pair", kKDQStructDefBegin);
    ASSERT_TRUE(reader.ReadStructDef(u"Pair", kPeekPair, &error));
    // An object's item goes by its class, CThing, as WriteObjectBegin was given no property name.
    expectNext(u"CThing", kKDQObjectBegin);
    ASSERT_TRUE(reader.ReadObjectBegin(u"CThing", &error));
    ASSERT_TRUE(reader.RegisterObject(&object, &error));
    // An array's code is the element code with the kKDQArray bit added, here even for a list
    // without elements.
    expectNext(u"Groups", uint8_t(kKDQStr | kKDQArray));
    CStrWList<void> list;
    ASSERT_TRUE(reader.ReadStrArray(u"Groups", &list, &error));
    expectNext(u"Count", kKDQInt32);
    int32_t count = 0;
    ASSERT_TRUE(reader.ReadInt32(u"Count", &count, &error));
    EXPECT_EQ(count, 7);
    expectNext(u"", kKDQObjectEnd);
    ASSERT_TRUE(reader.ReadObjectEnd(&error));
    // Past the last item the peek fails like a read would.
    EXPECT_FALSE(reader.PeekItem(&name, &code, &error));
    EXPECT_NE(error, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, KDQPeek, ::testing::Values(int32_t(kKDQModeBinary), int32_t(kKDQModeText)));

} // namespace
