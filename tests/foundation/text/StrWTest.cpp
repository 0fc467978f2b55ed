// StrW: invariants, substrings, comparison, search and conversion from 8-bit text.
#include "foundation/text/StrW.h"

#include "foundation/text/MultiByteBuf.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using StrWTest = StartedLibrary;

// Copies by length instead of stopping at a terminator, so an embedded zero stays in the result
// and takes part in the comparison.
std::u16string StrWText(const StrW& s) {
    return std::u16string(s.chars, size_t(s.length));
}

// A null buffer ends this helper before it is indexed. ASSERT_NE returns only from the helper, so
// the calling test carries on after the failure is recorded.
void ExpectWellFormed(const StrW& s) {
    ASSERT_NE(s.chars, nullptr);
    EXPECT_EQ(s.chars[s.length], 0) << "terminator at index length";
}

TEST_F(StrWTest, EmptyStringIsReadableAndClearAllocatesNothing) {
    StrW empty;
    ExpectWellFormed(empty);
    EXPECT_EQ(empty.length, 0);
    // Sampled after construction, so only blocks that Clear allocates or frees can change the
    // count.
    int64_t blocks = MemMgrLiveBlocks();
    const char16_t* buffer = empty.chars;
    empty.Clear();
    EXPECT_EQ(empty.chars, buffer);
    EXPECT_EQ(MemMgrLiveBlocks(), blocks);
}

TEST_F(StrWTest, LeftRightMid) {
    const StrW abc(u"abc");
    struct Case {
        StrW result;
        std::u16string expected;
    };
    // The count is cut to what remains: Mid(1, 5) gives the two characters from index 1. A start
    // outside the text moves to the nearest character, so 7 becomes 2 and yields c, while -4
    // becomes 0 and still takes two characters.
    const Case cases[] = {
        {abc.Left(0), u""},     {abc.Left(-2), u""},     {abc.Left(5), u"abc"},  {abc.Left(2), u"ab"},
        {abc.Right(2), u"bc"},  {abc.Right(0), u""},     {abc.Right(9), u"abc"}, {abc.Mid(1, 5), u"bc"},
        {abc.Mid(7, 2), u"c"},  {abc.Mid(-4, 2), u"ab"}, {abc.Mid(1, -1), u""},  {abc.Mid(1, 1), u"b"},
        {StrW().Mid(0, 3), u""}};
    for (const Case& c : cases) {
        ExpectWellFormed(c.result);
        EXPECT_EQ(StrWText(c.result), c.expected);
    }
}

TEST_F(StrWTest, NoOpChangesKeepTheBuffer) {
    StrW s(u"abc");
    const char16_t* buffer = s.chars;
    // Each step asks for what the text already is: three characters, no outer blanks, the full
    // range. A step that reallocated anyway would change the pointer taken above.
    s.KeepLeft(3).KeepRight(7).Trim().MidInPlace(0, 3).SetLength(3, true);
    EXPECT_EQ(s.chars, buffer);
    StrW one(u'x');
    buffer = one.chars;
    // One character replaces another, so the length stays 1 and the existing buffer is enough.
    one.AssignChar(u'y');
    EXPECT_EQ(one.chars, buffer);
    EXPECT_EQ(StrWText(one), u"y");
}

TEST_F(StrWTest, TrimRemovesOnlyBlanks) {
    EXPECT_EQ(StrWText(StrW(u"   ").Trimmed()), u"");
    EXPECT_EQ(StrWText(StrW(u"  a b ").Trimmed()), u"a b");
    // Only the space counts as a blank here, so outer tabs survive.
    EXPECT_EQ(StrWText(StrW(u"\ta\t").Trimmed()), u"\ta\t");
}

TEST_F(StrWTest, EqualityAndOrdering) {
    EXPECT_FALSE(StrW(u"ab").Equals(StrW(u"abc")));
    EXPECT_TRUE(StrW(u"ab").EqualsChars(u"ab"));
    EXPECT_FALSE(StrW(u"ab").EqualsChars(u"abc"));
    EXPECT_EQ(StrW(u"Z").Compare(StrW(u"a")), -1) << "capital Z orders before small a";
    EXPECT_EQ(StrW(u"b").CompareChars(u"a"), 1);
    EXPECT_EQ(StrW(u"ab").Compare(StrW(u"ab")), 0);
    // Read as a signed 16-bit number, 0xFFFF would be -1 and sort before a.
    EXPECT_EQ(StrW(u"\xFFFF").Compare(StrW(u"a")), 1) << "code units compare unsigned";
    // Comparison stops at an embedded zero; the length test of Equals does not.
    const char16_t withZero[] = {u'a', 0, u'b'};
    // The array has no terminator of its own, so the length 3 must be passed.
    EXPECT_EQ(StrW(withZero, 3).Compare(StrW(u"a")), 0);
    EXPECT_FALSE(StrW(withZero, 3).Equals(StrW(u"a")));
}

TEST_F(StrWTest, Search) {
    EXPECT_EQ(StrW(u"abc").Find(StrW(u"abcd")), -1);
    EXPECT_EQ(StrW().FindChar(u'a'), -1);
    EXPECT_EQ(StrW(u"abcabc").Find(StrW(u"ca")), 2);
    // The result counts from the start of the whole text, not from the starting offset. From
    // offset 4 only bc is left, so the next search fails.
    EXPECT_EQ(StrW(u"abcabc").FindFrom(StrW(u"abc"), 1), 3);
    EXPECT_EQ(StrW(u"abcabc").FindFrom(StrW(u"abc"), 4), -1);
    EXPECT_EQ(StrW(u"abc").FindChar(u'c'), 2);
}

TEST_F(StrWTest, DeleteCharAndSlashes) {
    StrW s(u"abc");
    // Index 3 equals the length and names no character, so the text must stay as it is.
    s.DeleteChar(3);
    EXPECT_EQ(StrWText(s), u"abc");
    s.DeleteChar(0);
    EXPECT_EQ(StrWText(s), u"bc");
    ExpectWellFormed(s);
    StrW path(u"a/b/c");
    path.SlashesToBackslashes();
    EXPECT_EQ(StrWText(path), u"a\\b\\c");
}

TEST_F(StrWTest, AppendingToItselfDoublesIt) {
    StrW s(u"ab");
    // Source and target share one buffer. Append must read the old length and characters before
    // growth replaces them, or the second half would be lost.
    s.Append(s);
    EXPECT_EQ(StrWText(s), u"abab");
    ExpectWellFormed(s);
    s += u'!';
    s += u"?";
    EXPECT_EQ(StrWText(s), u"abab!?");
    // At least one operand of each + must be a StrW, since two raw character pointers cannot be
    // added.
    EXPECT_EQ(StrWText(u'<' + StrW(u"x") + u">"), u"<x>");
    EXPECT_EQ(StrWText(u"[" + StrW(u"x") + StrW(u"]")), u"[x]");
}

TEST_F(StrWTest, AssignmentCopiesAndIgnoresSelf) {
    StrW a(u"one"), b(u"two");
    a = b;
    EXPECT_NE(a.chars, b.chars);
    EXPECT_EQ(StrWText(a), u"two");
    a = a;
    // The argument points into the string's own buffer, so releasing that buffer before copying
    // would read freed memory.
    a.AssignChars(a.chars);
    EXPECT_EQ(StrWText(a), u"two");
    EXPECT_EQ(a.Assign(u"xyz", 2), 2);
    EXPECT_EQ(StrWText(a), u"xy");
}

TEST_F(StrWTest, SetLengthKeepsTheRequestedPrefix) {
    StrW s(u"abcdef");
    s.SetLength(3, true);
    EXPECT_EQ(StrWText(s), u"abc");
    s.SetLength(5, true);
    ASSERT_EQ(s.length, 5);
    // Growing from 3 to 5 promises only the old prefix, so the two new characters are not
    // compared.
    EXPECT_EQ(StrWText(s).substr(0, 3), u"abc");
    ExpectWellFormed(s);
}

TEST_F(StrWTest, ToUpperTouchesOnlyAsciiLetters) {
    EXPECT_EQ(StrWText(StrW(u"abz\u00e9_1").ToUpper()), u"ABZ\u00e9_1");
}

TEST_F(StrWTest, MultiByteConstruction) {
    EXPECT_EQ(StrW("abc", -1, 1252).length, 3);
    EXPECT_EQ(StrW("abc", 0, 1252).length, 0);
    // An explicit length of 4 carries the zero through, where -1 would stop at it. The expected
    // text needs its own count for the same reason.
    EXPECT_EQ(StrWText(StrW("ab\0c", 4, 1252)), std::u16string(u"ab\0c", 4));
    EXPECT_EQ(StrWText(StrW("\x80\xE9", -1, 1252)), u"\u20AC\u00E9");
    EXPECT_EQ(StrWText(StrW("\xE2\x82\xAC", -1, 65001)), u"\u20AC");
    EXPECT_EQ(StrWText(StrW("caf\xE9")), u"caf\u00E9") << "ANSI is code page 1252";
    MultiByteBuf buffer(2);
    buffer.bytes[0] = 'h';
    buffer.bytes[1] = 'i';
    StrW s(u"old");
    // The text shrinks from three characters to two, so nothing of the old content may remain
    // behind hi.
    s.AssignMultiByteBuf(buffer);
    EXPECT_EQ(StrWText(s), u"hi");
}

} // namespace
