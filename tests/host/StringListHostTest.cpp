// A host program's use of the exported string lists through libKorvanel.so.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A new list is made for each test and deleted after it, so the tests share no entries. Text goes
// in through SetText, which splits it into entries, or through StrWListAdd, which takes one entry
// as it is. Entries and GetText read the list back as separate copies and as joined text, so
// splitting and joining can be checked apart.
class HostStringLists : public HostStartedTest {
protected:
    void SetUp() override {
        HostStartedTest::SetUp();
        list = StrWListCreate();
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        ObjectDelete((KvObject*)list);
        HostStartedTest::TearDown();
    }

    std::vector<std::u16string> Entries() const {
        std::vector<std::u16string> entries;
        for (int32_t i = 0; i < StrWListGetCount(list); ++i) {
            const StrW* entry = StrWListGetStr(list, i);
            entries.emplace_back(entry->chars, size_t(entry->length));
        }
        return entries;
    }

    void SetText(const std::u16string& text) {
        // The record borrows the caller's characters for the length of the call. Several tests
        // pass a temporary string and read the entries after it is gone, so the list has to hold
        // its own copy.
        StrW record{int32_t(text.size()), const_cast<char16_t*>(text.c_str())};
        StrWListSetText(&record, list);
    }

    std::u16string GetText() const {
        // Starts with old text to show that the list replaces the contents: an empty list must
        // give an empty string, not "old".
        StrW* text = StrWCreate(u"old", 3);
        StrWListGetText(text, list);
        std::u16string result(text->chars, size_t(text->length));
        EXPECT_EQ(text->chars[text->length], 0);
        StrWDelete(text);
        return result;
    }

    KvStrWList* list = nullptr;
};

TEST_F(HostStringLists, AddKeepsOrderAndCopiesTheCharacters) {
    char16_t text[] = u"mainsheet";
    EXPECT_EQ(StrWListAdd(list, text, 4), 0);
    // A null pointer with length 0 is a valid empty entry and takes index 1.
    EXPECT_EQ(StrWListAdd(list, nullptr, 0), 1);
    EXPECT_EQ(StrWListAdd(list, text + 4, 5), 2);
    // Changing the source after the calls shows that the entries are copies.
    text[0] = u'X';
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"main", u"", u"sheet"}));
    EXPECT_EQ(StrWListGetStr(list, 0)->chars[4], 0) << "the copy is terminated";
    EXPECT_EQ(StrWListGetStr(list, 3), nullptr);
    EXPECT_EQ(StrWListGetStr(list, -1), nullptr);
    // A negative length is refused with -1 and adds nothing, so the count stays at 3.
    EXPECT_EQ(StrWListAdd(list, text, -1), -1);
    EXPECT_EQ(StrWListGetCount(list), 3);
    StrWListClear(list);
    EXPECT_EQ(StrWListGetCount(list), 0);
    EXPECT_EQ(GetText(), u"");
}

TEST_F(HostStringLists, LinesEndAtCarriageReturnsOnly) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> entries;
    };
    // A carriage return ends an entry and takes one directly following line feed with it; other
    // line feeds stay in the text. In the longest case the first return ends "x\n", the pair after
    // y ends "y", and the second line feed begins "\nz". An ending at the close of the text opens
    // no further entry.
    const Case cases[] = {
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\r\rb", {u"a", u"", u"b"}},
        {u"a\nb", {u"a\nb"}},
        {u"a\r\n", {u"a"}},
        {u"a\r", {u"a"}},
        {u"\r\n\r\n", {u"", u""}},
        {u"\n", {u"\n"}},
        {u"x\n\ry\r\n\nz", {u"x\n", u"y", u"\nz"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        // Left in on purpose: SetText must drop it, even when the new text is empty.
        StrWListAdd(list, u"stale", 5);
        SetText(c.text);
        EXPECT_EQ(Entries(), c.entries) << "text of " << c.text.size() << " units";
    }
}

TEST_F(HostStringLists, TextRoundTrips) {
    SetText(u"a\r\nb");
    EXPECT_EQ(GetText(), u"a\r\nb\r\n");
    // An empty entry and one with a line feed survive the round trip. An entry holding a carriage
    // return would come back split.
    const std::vector<std::u16string> entries = {u"Bowline", u"", u"line\nfeed", u"\x00E9t\x00E9"};
    StrWListClear(list);
    for (const std::u16string& e : entries)
        StrWListAdd(list, e.data(), int32_t(e.size()));
    std::u16string text = GetText();
    EXPECT_EQ(text, u"Bowline\r\n\r\nline\nfeed\r\n\x00E9t\x00E9\r\n");
    SetText(text);
    EXPECT_EQ(Entries(), entries);
}

TEST_F(HostStringLists, SetTextMayTakeOneOfTheListsOwnEntries) {
    SetText(u"first\rsecond");
    // The source text belongs to the list being refilled, so its characters must be read before
    // the old entries are released.
    StrWListSetText(StrWListGetStr(list, 1), list);
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"second"}));
}

} // namespace
