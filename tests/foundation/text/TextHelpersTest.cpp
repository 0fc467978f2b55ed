// TextHelpersText helpers: paths, GUID text, code pages, sizes, words, trailing numbers and cursor scanners.
#include "foundation/text/TextHelpers.h"

#include "foundation/core/Exception.h"
#include "foundation/text/Guid.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/MultiByteBuf.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TextHelpersTest = StartedLibrary;

std::u16string TextHelpersText(const StrW& s) {
    return std::u16string(s.chars, size_t(s.length));
}
// Read from the user's locale at run time, so the expected size texts hold whether the machine
// writes 1.50 or 1,50.
std::u16string Sep() { return GetLocaleSettings(kLocaleUser).decimalSeparator; }

TEST_F(TextHelpersTest, PathPieces) {
    struct Case {
        const char16_t* path;
        const char16_t* ext;
        const char16_t* changed; // with ".txt"
        const char16_t* fileName;
        const char16_t* dir;
    };
    // A dot counts only after the last separator, so data.dir supplies no extension. For .hidden
    // PathGetExt reports none, yet PathChangeExt replaces from that leading dot and leaves just
    // .txt. In C:file the colon ends the directory part.
    const Case cases[] = {
        {u"C:\\data\\file.tar.gz", u".gz", u"C:\\data\\file.tar.txt", u"file.tar.gz", u"C:\\data\\"},
        {u"C:\\data.dir\\file", u"", u"C:\\data.dir\\file.txt", u"file", u"C:\\data.dir\\"},
        {u".hidden", u"", u".txt", u".hidden", u""},
        {u"C:file", u"", u"C:file.txt", u"file", u"C:"},
        {u"", u"", u".txt", u"", u""},
        {u"dir\\", u"", u"dir\\.txt", u"", u"dir\\"},
        {u"a.b", u".b", u"a.txt", u"a.b", u""},
    };
    for (const Case& c : cases) {
        StrW path(c.path);
        // Standard streams cannot print a u16string, so the path length identifies the failing
        // case.
        EXPECT_EQ(TextHelpersText(PathGetExt(path)), c.ext) << TextHelpersText(path).size();
        EXPECT_EQ(TextHelpersText(PathChangeExt(path, StrW(u".txt"))), c.changed);
        EXPECT_EQ(TextHelpersText(PathGetFileName(path)), c.fileName);
        EXPECT_EQ(TextHelpersText(PathGetDir(path)), c.dir);
    }
    // Empty stays empty, because a lone backslash would name the root of the current drive.
    EXPECT_EQ(TextHelpersText(PathAddBackslash(StrW())), u"");
    EXPECT_EQ(TextHelpersText(PathAddBackslash(StrW(u"a"))), u"a\\");
    EXPECT_EQ(TextHelpersText(PathAddBackslash(StrW(u"a\\"))), u"a\\");
    // Only one backslash goes, even when the text ends in two.
    EXPECT_EQ(TextHelpersText(PathRemoveBackslash(StrW(u"a\\\\"))), u"a\\");
    EXPECT_EQ(TextHelpersText(PathRemoveBackslash(StrW(u"a"))), u"a");
}

TEST_F(TextHelpersTest, GuidText) {
    // The last eight bytes are split in the text: the first two form the group 0123 and the other
    // six the final group.
    const GUID guid = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    StrW text = GUIDToStr(guid);
    EXPECT_EQ(TextHelpersText(text), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    EXPECT_TRUE(GUIDEquals(StrToGUID(StrW(u"{12345678-9abc-def0-0123-456789abcdef}")), guid));
    // Empty text means the null GUID, while other malformed text throws, as checked further down.
    EXPECT_TRUE(GUIDEquals(StrToGUID(StrW()), kGUIDNull));
    // In order: no braces, a G that is no hex digit, a plus in place of a dash, a character after
    // the closing brace, and text of another shape altogether.
    const char16_t* bad[] = {u"12345678-9ABC-DEF0-0123-456789ABCDEF", u"{12345678-9ABC-DEF0-0123-456789ABCDEG}",
                             u"{12345678+9ABC-DEF0-0123-456789ABCDEF}", u"{12345678-9ABC-DEF0-0123-456789ABCDEF}x",
                             u"not a guid"};
    for (const char16_t* text : bad) {
        // Starts from a non-null value, so a cleared or partly parsed result would show.
        GUID out = guid;
        EXPECT_FALSE(StrToGUIDTry(StrW(text), out));
        EXPECT_TRUE(GUIDEquals(out, guid)) << "output untouched";
    }
    try {
        StrToGUID(StrW(u"not a guid"));
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"StrToGUID: invalid GUID");
    }
    GUID a = GUIDCreateNew(), b = GUIDCreateNew();
    EXPECT_FALSE(GUIDEquals(a, b));
    // The version is held in the top four bits of data3, so a value such as 0x4ABC shifted right
    // by 12 gives 4.
    EXPECT_EQ(a.data3 >> 12, 4) << "version 4";
    EXPECT_TRUE(GUIDEquals(StrToGUID(GUIDToStr(a)), a));
}

TEST_F(TextHelpersTest, CodePage1252RoundTripAndDefaultCharacter) {
    // Every byte of the code page converts to UTF-16 and back to itself without defaults.
    char bytes[256];
    // Index 0 holds 1, so the buffer contains no zero byte.
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i == 0 ? 1 : i);
    char16_t wide[256];
    // A null target with capacity 0 asks only for the number of characters needed.
    ASSERT_EQ(CodePageToUnicode(nullptr, 0, bytes, 256, 1252), 256);
    ASSERT_EQ(CodePageToUnicode(wide, 256, bytes, 256, 1252), 256);
    EXPECT_EQ(wide[0x80], u'\u20AC');
    char back[256];
    // Starts true, so the check below proves that the call itself clears the flag.
    bool usedDefault = true;
    ASSERT_EQ(UnicodeToCodePage(back, 256, &usedDefault, wide, 256, 1252), 256);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(std::string(back, 256), std::string(bytes, 256));

    // The middle character is absent from code page 1252 and takes three bytes in UTF-8. The same
    // three characters therefore need 3 bytes in one code page and 1 + 3 + 1 = 5 in the other.
    const char16_t* text = u"a\u4E2Db";
    // The sizing call reports the replacement too, so a caller can learn of the loss before
    // allocating.
    EXPECT_EQ(UnicodeToCodePage(nullptr, 0, &usedDefault, text, 3, 1252), 3);
    EXPECT_TRUE(usedDefault);
    char out[4] = {};
    usedDefault = false;
    // Three characters and the terminator fill out exactly, which lets it be read as a C string
    // below.
    EXPECT_EQ(UnicodeToCodePage(out, 4, &usedDefault, text, -1, 1252), 4) << "-1 counts the terminator";
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(std::string(out), "a?b");
    usedDefault = true;
    EXPECT_EQ(UnicodeToCodePage(out, 4, &usedDefault, text, 0, 1252), 0);
    EXPECT_FALSE(usedDefault) << "cleared first";
    // Too little room gives 0 and not a partial count. Empty input gives 0 as well, so the return
    // value alone does not tell the two apart.
    EXPECT_EQ(UnicodeToCodePage(out, 1, &usedDefault, text, 3, 1252), 0) << "buffer too small";
    EXPECT_EQ(UnicodeToCodePage(out, 4, &usedDefault, text, 3, 65001), 0) << "no room for three UTF-8 bytes";
    char utf8[8];
    usedDefault = true;
    EXPECT_EQ(UnicodeToCodePage(utf8, 8, &usedDefault, text, 3, 65001), 5);
    EXPECT_FALSE(usedDefault) << "no report for UTF-8";
    EXPECT_EQ(CodePageToUnicode(wide, 8, utf8, 5, 65001), 3);
    EXPECT_EQ(std::u16string(wide, 3), text);
    EXPECT_EQ(CodePageToUnicode(wide, 8, "x", 1, 99999), 0) << "unknown code page";
}

TEST_F(TextHelpersTest, MultiByteBufFromText) {
    MultiByteBuf plain = StrWToMultiByteBuf(StrW(u"caf\u00E9"), 1252);
    // The length leaves out the terminator, but bytes still has one, since the next check reads it
    // as a C string.
    EXPECT_EQ(plain.byteLength, 4);
    EXPECT_EQ(std::string(plain.bytes), "caf\xE9");
    EXPECT_FALSE(plain.usedDefaultChar);
    MultiByteBuf lossy = StrWToMultiByteBuf(StrW(u"\u4E2D"), 1252);
    EXPECT_TRUE(lossy.usedDefaultChar);
    EXPECT_EQ(std::string(lossy.bytes), "?");
    MultiByteBuf empty = StrWToMultiByteBuf(StrW(), 65001);
    EXPECT_EQ(empty.byteLength, 0);
    EXPECT_EQ(empty.bytes[0], 0);
    EXPECT_EQ(empty.codePage, 65001u);
}

TEST_F(TextHelpersTest, Sizes) {
    struct Case {
        int64_t size;
        uint32_t mask;
        int32_t decimals;
        bool showNonZero;
        std::u16string expected;
    };
    // Mask 0 picks the unit by magnitude, and a set mask limits the choice: without GB, 5 << 30
    // becomes 5 * 1024 = 5120 MB. 100 bytes are about 0.0001 MB and round to 0.00, which
    // showNonZero raises to the smallest visible step, 0.01.
    const Case cases[] = {
        {1023, 0, 2, false, u"1023 Bytes"},
        {1024, 0, 2, false, u"1" + Sep() + u"00 KB"},
        {1536, 0, 2, false, u"1" + Sep() + u"50 KB"},
        {0, 0, 2, false, u"0 Bytes"},
        {5LL << 30, 0, 2, false, u"5" + Sep() + u"00 GB"},
        {3LL << 40, 0, 1, false, u"3" + Sep() + u"0 TB"},
        {100, 4, 2, true, u"0" + Sep() + u"01 MB"},
        {100, 4, 2, false, u"0" + Sep() + u"00 MB"},
        {5LL << 30, 2 | 4, 0, false, u"5120 MB"},
        {-5, 0, 2, false, u"-5 Bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextHelpersText(SizeToStr(c.size, c.mask, c.decimals, c.showNonZero)), c.expected)
            << c.size << " " << c.mask;
}

TEST_F(TextHelpersTest, WordsAndTrailingNumbers) {
    // Each word starts after a space or tab, the run of two spaces is kept, and the lowering also
    // covers letters beyond ASCII.
    EXPECT_EQ(TextHelpersText(StrCapitalizeFirstChars(StrW(u"hELLO  wORLD\t\u00E9T\u00C9"))),
              u"Hello  World\t\u00E9t\u00C9");
    int32_t index = 99;
    // Blanks after the digits are passed over, and index receives the position of the first digit,
    // 5 here, or -1 when there is none.
    EXPECT_EQ(StrFindTrailingNumber(StrW(u"Tile 12  "), index), 12);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(StrFindTrailingNumber(StrW(u"abc"), index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(StrFindTrailingNumber(StrW(u"x99999999999999999999999"), index), INT64_MAX) << "saturates";

    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t expected;
    };
    // The text before the number decides first, so b1 follows a10. Equal prefixes compare by
    // value: 9 is below 10 although the character 9 sorts after 1, and 01 equals 1.
    const Case cases[] = {{u"item9", u"item10", -1}, {u"item01", u"item1", 0}, {u"item10", u"item9", 1},
                          {u"a5", u"b5", -1},         {u"abc", u"abcd", -1},     {u"abc", u"abc", 0},
                          {u"x2", u"x", 1},           {u"b1", u"a10", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(StrCompareByTrailingNumber(StrW(c.a), StrW(c.b)), c.expected)
            << std::u16string(c.a).size() << "/" << std::u16string(c.b).size();
}

TEST_F(TextHelpersTest, CursorScanners) {
    const char16_t* cursor = u"a\r\nb";
    StrW line;
    ASSERT_TRUE(ParseLine(line, cursor));
    EXPECT_EQ(TextHelpersText(line), u"a");
    // The carriage return and line feed were consumed as one break, otherwise an empty line would
    // come back here.
    ASSERT_TRUE(ParseLine(line, cursor));
    EXPECT_EQ(TextHelpersText(line), u"b");
    EXPECT_FALSE(ParseLine(line, cursor));

    cursor = u"one\u2028two\n\nthree";
    ParseLine(line, cursor);
    EXPECT_EQ(TextHelpersText(line), u"one");
    ParseLine(line, cursor);
    EXPECT_EQ(TextHelpersText(line), u"two");
    // Two line feeds in a row enclose an empty line, which is returned and not skipped.
    ParseLine(line, cursor);
    EXPECT_EQ(TextHelpersText(line), u"");

    cursor = u"skip\rnext";
    SkipLine(cursor);
    EXPECT_EQ(std::u16string(cursor), u"next");

    // The paragraph separator and the control character 1 count as white space too. The return
    // value tells whether the cursor moved, so the second call gives false.
    const char16_t* text = u" \t\u2029\x01x";
    cursor = text;
    EXPECT_TRUE(SkipWhiteSpace(cursor));
    EXPECT_EQ(*cursor, u'x');
    EXPECT_FALSE(SkipWhiteSpace(cursor));
    const char16_t* end = u"  ";
    cursor = end;
    SkipWhiteSpace(cursor);
    EXPECT_EQ(cursor, end + 2) << "the terminator is never skipped";

    cursor = u"_id9-rest";
    StrW identifier;
    ASSERT_TRUE(ParseIdentifier(identifier, cursor));
    EXPECT_EQ(TextHelpersText(identifier), u"_id9");
    const char16_t* digitFirst = u"9a";
    // A digit may follow but not lead, and a refused identifier must leave the cursor where it
    // was.
    cursor = digitFirst;
    EXPECT_FALSE(ParseIdentifier(identifier, cursor));
    EXPECT_EQ(cursor, digitFirst);

    cursor = u"abc";
    EXPECT_FALSE(MatchChars(cursor, u"abd", 3));
    // This match succeeds only if the failed one before it left the cursor on a. Success moves it
    // by the two matched characters.
    EXPECT_TRUE(MatchChars(cursor, u"abd", 2));
    EXPECT_EQ(*cursor, u'c');
    const char16_t* shortText = u"a";
    cursor = shortText;
    // The text's terminator equals the zero inside the pattern, so a plain comparison would go on
    // to index 2, outside the two-element array.
    EXPECT_FALSE(MatchChars(cursor, u"a\0b", 3)) << "never matches past the end";
}

} // namespace
