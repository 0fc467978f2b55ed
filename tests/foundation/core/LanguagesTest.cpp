// Language set, current language, language table lookups and localized texts.
#include "foundation/core/Languages.h"

#include <gtest/gtest.h>

namespace {

// The two globals outlive the library; every test starts from the load-time state and restores it.
class Languages : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The order matters: a language outside the available set cannot become current. All eight
    // bits are opened first, so that English is accepted even after a test that left only Dutch,
    // and then the set is narrowed to English.
    static void Reset() {
        SetAvailableLanguages(0xFF);
        SetCurrentLanguage(kLanguageEnglish);
        SetAvailableLanguages(1);
    }
};

TEST_F(Languages, AvailableSetKeepsCurrentLanguageInside) {
    // Bit n-1 stands for language n. An empty set is replaced by 1, which is English alone.
    SetAvailableLanguages(0);
    EXPECT_EQ(GetAvailableLanguages(), 1u);
    EXPECT_EQ(GetAvailableLanguageCount(), 1);

    // 0x06 has bits 1 and 2, so Dutch (2) and German (3). English is no longer a member, and the
    // current language moves to Dutch, the lower of the two.
    SetAvailableLanguages(0x06);
    EXPECT_EQ(GetCurrentLanguage(), kLanguageDutch);
    EXPECT_EQ(GetAvailableLanguageCount(), 2);

    // 0x03 holds English and Dutch. French would need bit 3, so the request ends at English.
    SetAvailableLanguages(0x03);
    SetCurrentLanguage(kLanguageFrench);
    EXPECT_EQ(GetCurrentLanguage(), kLanguageEnglish);

    // With Dutch as the only member, the ids 0 and 9, both outside 1 to 8, end at Dutch and not at
    // English.
    SetAvailableLanguages(0x02);
    SetCurrentLanguage(0);
    EXPECT_EQ(GetCurrentLanguage(), kLanguageDutch);
    SetCurrentLanguage(9);
    EXPECT_EQ(GetCurrentLanguage(), kLanguageDutch);
}

// A set without any of the eight language bits would leave nothing to fall back to.
TEST_F(Languages, SetWithoutLanguageBitsMeansEnglish) {
    // 0x100 is bit 8, one past the bit of language 8, so this set counts as empty although its
    // value is not zero.
    SetAvailableLanguages(0x100);
    EXPECT_EQ(GetAvailableLanguages(), 1u);
    EXPECT_EQ(GetCurrentLanguage(), kLanguageEnglish);
}

TEST_F(Languages, Membership) {
    // The id is limited to 1 to 8 whatever the mask holds: 9 is refused even with all 32 bits set.
    // Language 8 maps to 1 << 7, which is 0x80.
    EXPECT_FALSE(InLanguages(0, 0xFFFFFFFF));
    EXPECT_TRUE(InLanguages(8, 0x80));
    EXPECT_FALSE(InLanguages(7, 0x80));
    EXPECT_FALSE(InLanguages(9, 0xFFFFFFFF));
    EXPECT_FALSE(InLanguages(-1, 0xFFFFFFFF));
}

TEST_F(Languages, TableLookups) {
    struct Row {
        Language id;
        const char16_t* code;
        const char16_t* name;
        const char16_t* local;
        uint16_t windowsId;
    };
    const Row rows[] = {
        {1, u"en", u"English", u"English", 1033}, {2, u"nl", u"Dutch", u"Nederlands", 1043},
        {3, u"de", u"German", u"Deutsch", 1031},  {4, u"fr", u"French", u"Français", 1036},
        {5, u"es", u"Spanish", u"Español", 1034}, {6, u"it", u"Italian", u"Italiano", 1040},
        {7, u"dk", u"Danish", u"Dansk", 1030},    {8, u"se", u"Swedish", u"Svenska", 1053},
    };
    // Each row is checked in both directions, so the id survives the trip through its code and
    // through its English name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(StrW(LanguageToLanguageID(row.id)), row.code);
        EXPECT_EQ(StrW(LanguageToStr(row.id)), row.name);
        EXPECT_EQ(StrW(LanguageToStrLocal(row.id)), row.local);
        EXPECT_EQ(LanguageToLangID(row.id), row.windowsId);
        EXPECT_EQ(LanguageIDToLanguage(StrW(row.code)), row.id);
        EXPECT_EQ(StrToLanguage(StrW(row.name)), row.id);
    }
    // Ids outside the table give empty texts, not null pointers, since the first character is read
    // here, and the fixed number 1024.
    for (Language outside : {0, 9, -3}) {
        EXPECT_EQ(LanguageToLanguageID(outside)[0], 0);
        EXPECT_EQ(LanguageToStr(outside)[0], 0);
        EXPECT_EQ(LanguageToStrLocal(outside)[0], 0);
        EXPECT_EQ(LanguageToLangID(outside), 1024);
    }
}

TEST_F(Languages, CodesIgnoreCaseNamesDoNot) {
    // Case is ignored, but the whole code must match: neither the longer "nl-NL" nor the prefix
    // "n" finds Dutch.
    EXPECT_EQ(LanguageIDToLanguage(StrW(u"NL")), kLanguageDutch);
    EXPECT_EQ(LanguageIDToLanguage(StrW(u"nl-NL")), kLanguageNone);
    EXPECT_EQ(LanguageIDToLanguage(StrW(u"n")), kLanguageNone);
    EXPECT_EQ(LanguageIDToLanguage(StrW()), kLanguageNone);
    EXPECT_EQ(StrToLanguage(StrW(u"Dutch")), kLanguageDutch);
    EXPECT_EQ(StrToLanguage(StrW(u"dutch")), kLanguageNone);
    EXPECT_EQ(StrToLanguage(StrW(u"Nederlands")), kLanguageNone);
    // The explicit length 7 keeps the embedded zero and the x in the string. A comparison that
    // stopped at the first zero would wrongly find Dutch.
    EXPECT_EQ(StrToLanguage(StrW(u"Dutch\0x", 7)), kLanguageNone);
}

TEST_F(Languages, LocalizedTextFallsBackToEnglish) {
    // The texts stand in id order, so language n is at index n-1. Spanish (5) has an empty text
    // and yields "Day"; German (3) has "Tag" at index 2.
    const LangText text = {{u"Day", u"Dag", u"Tag", u"", u"", u"", u"", u""}};
    SetAvailableLanguages(0xFF);
    SetCurrentLanguage(kLanguageSpanish);
    EXPECT_EQ(LangTextToStrCurrent(text), u"Day");
    SetCurrentLanguage(kLanguageGerman);
    EXPECT_EQ(LangTextToStrCurrent(text), u"Tag");
    EXPECT_EQ(LangTextToStr(text, kLanguageDutch), u"Dag");
    // Id 0 names no language and also gets the English text.
    EXPECT_EQ(StrW(LangTextChars(text, 0)), u"Day");
}

} // namespace
