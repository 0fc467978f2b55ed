// Code page conversion: the 1252 table, UTF-8, buffer sizing and the default-character report.
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using namespace platform;

std::u16string Decode(uint32_t codePage, const std::string& bytes) {
    CodePageResult size = MultiByteToWide(codePage, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(size_t(size.count), u'\0');
    MultiByteToWide(codePage, bytes.data(), int(bytes.size()), out.data(), size.count);
    return out;
}

std::string Encode(uint32_t codePage, const std::u16string& text, bool* usedDefault) {
    CodePageResult size = WideToMultiByte(codePage, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size.count), '\0');
    WideToMultiByte(codePage, text.data(), int(text.size()), out.data(), size.count, nullptr, usedDefault);
    return out;
}

TEST(CodePage, Cp1252RoundTripsEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(char(b));
    std::u16string wide = Decode(1252, all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
    EXPECT_EQ(wide[0x81 - 1], u'\u0081') << "unassigned bytes map to the control of the same value";
    EXPECT_EQ(wide[0x9F - 1], u'\u0178');
    bool usedDefault = true;
    EXPECT_EQ(Encode(1252, wide, &usedDefault), all);
    EXPECT_FALSE(usedDefault);
}

TEST(CodePage, Cp1252ReportsUnmappableCharacters) {
    bool usedDefault = false;
    EXPECT_EQ(Encode(1252, u"a\u0100b\u4E2D", &usedDefault), "a?b?");
    EXPECT_TRUE(usedDefault);
    char dest[4];
    const char star = '*';
    CodePageResult r = WideToMultiByte(1252, u"\u0100", 1, dest, 4, &star, &usedDefault);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(dest[0], '*');
}

TEST(CodePage, Utf8BothWaysWithReplacementForBrokenInput) {
    EXPECT_EQ(Decode(65001, "\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Decode(65001, "a\xC0\xAF" "b"), u"a\uFFFD\uFFFDb");
    EXPECT_EQ(Decode(65001, "\xE2\x82"), u"\uFFFD\uFFFD") << "a cut sequence never reads past the end";
    EXPECT_EQ(Encode(65001, u"\u20AC\U0001F600", nullptr), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// System names take the same conversion as code page 65001, up to the first zero unit.
TEST(CodePage, WellFormedUtf8IsRecognised) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"R\xC3\xB6" "d", true},
        {"\xEF\xBF\xBD", true},         // U+FFFD as written
        {"\xF0\x9F\x98\x80", true},     // beyond the basic plane
        {"R\xF6" "d", false},             // code page 1252
        {"\xC3", false},                  // cut short
        {"\xC0\xAF", false},              // overlong
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // beyond U+10FFFF
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(IsWellFormedUtf8(bytes.data(), bytes.size()), expected) << bytes;
}

TEST(CodePage, ZeroTerminatedUtf8ForSystemNames) {
    EXPECT_EQ(Utf16ToUtf8(u"\u20AC\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b") << "an unpaired surrogate";
    EXPECT_EQ(Utf8ToUtf16("a\xC0\xAF" "b"), u"a\uFFFD\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
    EXPECT_EQ(Utf8ToUtf16(nullptr), u"");
}

TEST(CodePage, OtherCodePagesGoThroughTheSystemConverter) {
    EXPECT_EQ(Decode(850, "\x82"), u"\u00E9");
    EXPECT_EQ(Decode(1, "\x82"), u"\u00E9") << "OEM is code page 850";
    EXPECT_EQ(Decode(1251, "\xC0"), u"\u0410");
    bool usedDefault = false;
    EXPECT_EQ(Encode(1251, u"\u0410\u20AC\u4E2D", &usedDefault), "\xC0\x88?");
    EXPECT_TRUE(usedDefault);
}

TEST(CodePage, SizingAndErrors) {
    CodePageResult r = MultiByteToWide(1252, "abc", -1, nullptr, 0);
    EXPECT_EQ(r.count, 4) << "length -1 counts the terminator";
    char16_t small[2];
    r = MultiByteToWide(1252, "abc", 3, small, 2);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.error, kErrorInsufficientBuffer);
    EXPECT_EQ(MultiByteToWide(1252, "abc", 0, nullptr, 0).error, kErrorInvalidParameter);
    EXPECT_EQ(MultiByteToWide(999999, "abc", 3, nullptr, 0).error, kErrorInvalidParameter);
    EXPECT_FALSE(IsValidCodePage(999999));
    EXPECT_TRUE(IsValidCodePage(1252));
}

} // namespace
