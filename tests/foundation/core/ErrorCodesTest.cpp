// The error catalogue, its lookup in the current language, Windows error translation and the
// source-position message.
#include "foundation/core/ErrorCatalogue.h"
#include "foundation/core/ErrorCodes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The language settings are shared by the whole process, so each test opens all the languages it
// may select and the tear-down restores the defaults for tests that run later.
class ErrorTexts : public testing::Test {
protected:
    void SetUp() override { SetAvailableLanguages(0xFF); }
    void TearDown() override {
        // English is selected while the wide set still holds, and the set is narrowed after that,
        // so the current language is never one that has just been closed.
        SetCurrentLanguage(kLanguageEnglish);
        SetAvailableLanguages(1);
    }
};

// Turns the text into a string object so that EXPECT_EQ compares characters; two plain pointers
// would be compared as addresses.
std::u16string ErrorCodesText(const char16_t* text) {
    return text;
}

// Category -> {codes, German, Italian, Danish, Swedish texts}.
struct CategoryCounts {
    int codes, de, it, dk, se;
    // Lets one EXPECT_EQ compare all five counts of a category.
    bool operator==(const CategoryCounts&) const = default;
};

// A code holds its category in the upper 16 bits: 0x10014 >> 16 is category 0x1. Adding or
// removing a catalogue entry or a translation means changing the table here, and the total too
// when the number of codes changes.
TEST(ErrorCatalogue, CountsPerCategoryAndLanguage) {
    const std::map<int32_t, CategoryCounts> expected = {
        {0x0, {42, 27, 26, 21, 21}}, {0x1, {38, 35, 35, 28, 28}}, {0x2, {6, 6, 6, 6, 6}},
        {0x3, {14, 14, 14, 14, 14}}, {0x4, {3, 0, 0, 0, 0}},      {0x6, {11, 11, 10, 0, 0}},
        {0x7, {3, 3, 3, 3, 3}},      {0x8, {9, 8, 9, 9, 9}},      {0x9, {23, 23, 23, 21, 21}},
        {0xb, {11, 10, 11, 11, 11}}, {0x11, {1, 1, 1, 1, 1}},     {0x14, {7, 5, 6, 0, 0}},
        {0x15, {1, 0, 1, 0, 0}},     {0x16, {1, 1, 1, 0, 0}},     {0x19, {4, 4, 4, 0, 0}},
        {0x1b, {13, 0, 0, 0, 0}},    {0x1c, {86, 0, 0, 0, 0}},    {0x1e, {11, 0, 0, 0, 0}},
        {0x1f, {2, 0, 0, 0, 0}},     {0x22, {3, 0, 0, 0, 0}},     {0x23, {2, 0, 0, 0, 0}},
        {0x24, {27, 0, 0, 0, 0}},    {0x25, {1, 0, 0, 0, 0}},     {0x26, {4, 0, 0, 0, 0}},
        {0x27, {18, 0, 0, 0, 0}},    {0x28, {2, 0, 0, 0, 0}},     {0x29, {1, 0, 0, 0, 0}},
        {0x2a, {26, 0, 0, 0, 0}},
    };
    std::map<int32_t, CategoryCounts> found;
    int total = 0;
    for (const ErrorCatalogueEntry* e = ErrorCatalogueBegin(); e != ErrorCatalogueEnd(); ++e) {
        // The first code of a category creates its entry with all counts at zero.
        CategoryCounts& c = found[e->code >> 16];
        ++c.codes;
        ++total;
        // The texts are indexed by the language number minus one, and a text whose first unit is
        // zero counts as absent.
        c.de += e->text.text[kLanguageGerman - 1][0] != 0;
        c.it += e->text.text[kLanguageItalian - 1][0] != 0;
        c.dk += e->text.text[kLanguageDanish - 1][0] != 0;
        c.se += e->text.text[kLanguageSwedish - 1][0] != 0;
        EXPECT_EQ(e->text.text[kLanguageFrench - 1][0], 0) << std::hex << e->code;
        EXPECT_EQ(e->text.text[kLanguageSpanish - 1][0], 0) << std::hex << e->code;
    }
    EXPECT_EQ(total, 370);
    // Checked before the loop, which walks just the expected categories and would pass over an
    // extra one. The subscript in the loop also inserts missing keys, which would change this
    // size.
    EXPECT_EQ(found.size(), 28u);
    for (const auto& [category, counts] : expected) {
        SCOPED_TRACE(testing::Message() << "category 0x" << std::hex << category);
        EXPECT_EQ(found[category], counts);
    }
}

// The results are compared as pointers, so the lookup must hand out the catalogue's own text and
// not a copy. French has no texts in the catalogue and therefore gives the English one.
TEST_F(ErrorTexts, EveryCodeHasItsEnglishAndDutchText) {
    for (const ErrorCatalogueEntry* e = ErrorCatalogueBegin(); e != ErrorCatalogueEnd(); ++e) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << e->code);
        ASSERT_NE(e->text.text[0][0], 0);
        ASSERT_NE(e->text.text[1][0], 0);
        SetCurrentLanguage(kLanguageEnglish);
        EXPECT_EQ(ErrorToStr(e->code), e->text.text[0]);
        SetCurrentLanguage(kLanguageDutch);
        EXPECT_EQ(ErrorToStr(e->code), e->text.text[1]);
        SetCurrentLanguage(kLanguageFrench);
        EXPECT_EQ(ErrorToStr(e->code), e->text.text[0]);
    }
}

TEST_F(ErrorTexts, KnownTextsGapsAndUnknownCodes) {
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0)), u"No error");
    EXPECT_EQ(ErrorCodesText(ErrorToStr(1)), u"Unknown error");
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0x10014)), u"Error durring finding of a file");
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0x32)),
              u"The system cannot find the server specified (\\\\<server>\\share\\path)");
    // The unknown values cover a gap within category 0, a category that does not exist, codes
    // missing from categories that do, and negative numbers.
    for (int32_t unknown : {0x13, 0x7fffffff, -1, INT32_MIN, 0x50000, 0x1c0039, 0x2a0001}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(ErrorCodesText(ErrorToStr(unknown)), u"Unspecified");
    }
    // The text for unknown codes follows the current language as well.
    SetCurrentLanguage(kLanguageDutch);
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0x13)), u"Niet gespecificeerd");
}

// The fallback is decided per code and not per language: German has a text for 0x9 but none for
// 0xc, and Swedish has one for 0x10005 but none for 0x6.
TEST_F(ErrorTexts, LanguageWithoutTextFallsBackToEnglish) {
    SetCurrentLanguage(kLanguageGerman);
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0xc)), u"A parameter that was specified is invalid");
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0x9)), u"Zugriff verweigert");
    SetCurrentLanguage(kLanguageSpanish);
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0x9)), u"Access denied");
    SetCurrentLanguage(kLanguageSwedish);
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0x6)), u"Out of memory");
    EXPECT_EQ(ErrorCodesText(ErrorToStr(0x10005)), u"Det går inte att läsa från den angivna filen");
}

// The value -77 is the default handed to the translation, so a row expecting it says that the
// Windows code has no mapping. Code 5 depends on the access kind: 0xa for reading, 0xb for writing
// and 0x9 otherwise, even for the unknown kind 7.
TEST(Win32ErrorTranslation, MappingAndAccessKinds) {
    struct Case {
        uint32_t windows;
        int32_t accessKind;
        int32_t expected;
    };
    const Case cases[] = {
        {5, kAccessRead, 0xa},
        {5, kAccessWrite, 0xb},
        {5, kAccessNeither, 0x9},
        {5, 7, 0x9},
        {0x80090010, kAccessRead, 0x9},
        {4, kAccessRead, -77},
        {4, kAccessWrite, -77},
        {2, 0, 0x10000},
        {3, 0, 0x15},
        {80, 0, 0x10017},
        {183, 0, 0x10017},
        {112, 0, 0x21},
        {145, 0, 0x1e},
        {1223, 0, 0x2},
        {1235, 0, 0x2},
        {1051, 0, 0x24001e},
        {1083, 0, 0x24001a},
        {1084, 0, -77},
        {0x80090001, 0, 0x220002},
        {0x8009001e, 0, 0x10016},
        {0x80090021, 0, 0x270011},
        {0x80090022, 0, -77},
        {0, 0, -77},
        {0xFFFFFFFF, 0, -77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.windows << " kind " << c.accessKind);
        EXPECT_EQ(Win32ErrorToError(c.windows, -77, c.accessKind), c.expected);
    }
    // Every code the translation gives has a text of its own.
    for (uint32_t w = 0; w < 2000; ++w)
        EXPECT_NE(ErrorCodesText(ErrorToStr(Win32ErrorToError(w, 0, 0))), u"Unspecified") << w;
    // The default of -1 reads as "Unspecified", so a code without a mapping fails here. The loop
    // above passes 0, whose text is "No error", and so accepts unmapped codes.
    for (uint32_t w = 0x80090001; w <= 0x80090021; ++w)
        EXPECT_NE(ErrorCodesText(ErrorToStr(Win32ErrorToError(w, -1, 0))), u"Unspecified") << std::hex << w;
}

// The form is name(line): text, followed by the extra text in brackets when there is one. Both
// kinds of slash end the directory part, so a path that ends in one leaves an empty name, and the
// line number is printed even when negative or zero.
TEST_F(ErrorTexts, FileLineMessage) {
    SetCurrentLanguage(kLanguageEnglish);
    EXPECT_EQ(ErrorToStrFileLine(0x10000, StrW(), u"C:\\src\\N.cpp", 51),
              u"N.cpp(51): The file could not be found");
    EXPECT_EQ(ErrorToStrFileLine(0x10000, StrW(), u"src/foundation/N.cpp", 51),
              u"N.cpp(51): The file could not be found");
    EXPECT_EQ(ErrorToStrFileLine(0x9, StrW(u"a.kdq"), u"Plain.cpp", -4),
              u"Plain.cpp(-4): Access denied (a.kdq)");
    SetCurrentLanguage(kLanguageDutch);
    EXPECT_EQ(ErrorToStrFileLine(0x9, StrW(), u"x\\", 0), u"(0): Toegang geweigerd");
}

TEST_F(ErrorTexts, FileLineMessageIsCutAt511Units) {
    StrW longName;
    longName.SetLength(600, false);
    for (int32_t i = 0; i < 600; ++i)
        longName.chars[i] = u'a';
    // The file name alone is longer than the limit, so the line number, the error text and the
    // extra text are all lost.
    StrW cut = ErrorToStrFileLine(1, StrW(u"extra"), longName.chars, 7);
    EXPECT_EQ(cut.length, 511);
    EXPECT_EQ(cut.chars[510], u'a');

    StrW extra;
    extra.SetLength(600, false);
    for (int32_t i = 0; i < 600; ++i)
        extra.chars[i] = u'x';
    StrW withExtra = ErrorToStrFileLine(1, extra, u"f.cpp", 7);
    EXPECT_EQ(withExtra.length, 511);
    // The part before the extra text takes 25 units, so 511 - 25 = 486 of the 600 x remain and the
    // closing bracket is cut off.
    EXPECT_EQ(withExtra.Left(28), u"f.cpp(7): Unknown error (xxx");
    EXPECT_EQ(withExtra.chars[510], u'x');
}

} // namespace
