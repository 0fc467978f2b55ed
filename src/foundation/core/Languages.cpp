// Language table and the two language globals of the process.
#include "foundation/core/Languages.h"

namespace {

// Holds a fixed table of eight languages and the process's two settings, the available set and the
// current language. Ids start at 1, so language id sits in row id - 1 and is bit id - 1 of a set.
// Lookups scan the table or index it after a range check. The setters work together to keep the
// current language inside the available set, and text lookups fall back to the English entry.
struct LanguageRecord {
    const char16_t* code;
    const char16_t* name;
    const char16_t* localName;
    uint16_t windowsId;
};

constexpr LanguageRecord kLanguages[kLanguageCount] = {
    {u"en", u"English", u"English", 1033},      {u"nl", u"Dutch", u"Nederlands", 1043},
    {u"de", u"German", u"Deutsch", 1031},       {u"fr", u"French", u"Fran\u00e7ais", 1036},
    {u"es", u"Spanish", u"Espa\u00f1ol", 1034}, {u"it", u"Italian", u"Italiano", 1040},
    {u"dk", u"Danish", u"Dansk", 1030},         {u"se", u"Swedish", u"Svenska", 1053},
};
constexpr uint16_t kLangIdNeutral = 1024;
// One bit for each of the eight table rows; higher bits name no language.
constexpr LanguageSet kMeaningfulBits = 0xFF;

// Plain globals: set on the host's main thread, normally at start or in a language dialog. They keep
// their values across the library's end and a later start.
LanguageSet availableLanguages = 1;
Language currentLanguage = kLanguageEnglish;

bool IsValid(Language id) {
    return id >= 1 && id <= kLanguageCount;
}

// The smallest id in the set: 6 (binary 110) holds ids 2 and 3 and gives 2.
Language LowestOf(LanguageSet set) {
    for (Language id = 1; id <= kLanguageCount; ++id)
        if (InLanguages(id, set))
            return id;
    return kLanguageEnglish;
}

char16_t FoldAsciiCase(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool EqualsIgnoringAsciiCase(const StrW& text, const char16_t* code) {
    int32_t i = 0;
    for (; i < text.length && code[i]; ++i)
        if (FoldAsciiCase(text.chars[i]) != FoldAsciiCase(code[i]))
            return false;
    // Both texts must end together, so neither "n" nor "nlx" matches "nl".
    return i == text.length && code[i] == 0;
}

} // namespace

uint32_t GetAvailableLanguages() {
    return availableLanguages;
}

int32_t GetAvailableLanguageCount() {
    int32_t count = 0;
    for (Language id = 1; id <= kLanguageCount; ++id)
        count += InLanguages(id, availableLanguages) ? 1 : 0;
    return count;
}

void SetAvailableLanguages(uint32_t set) {
    // A set without any meaningful bit would leave no language to fall back to.
    if ((set & kMeaningfulBits) == 0)
        set = 1;
    if (set == availableLanguages)
        return;
    // Must be stored before the call below, because SetCurrentLanguage checks against this
    // variable. With English current and a new set of 6, bit 0 is clear, so the current language
    // becomes 2, Dutch.
    availableLanguages = set;
    if (!InLanguages(currentLanguage, set))
        SetCurrentLanguage(LowestOf(set));
}

int32_t GetCurrentLanguage() {
    return currentLanguage;
}

void SetCurrentLanguage(int32_t id) {
    // "None" is taken as a request for English, which must still pass the availability test below:
    // with the set 6 the result is Dutch.
    if (id == kLanguageNone)
        id = kLanguageEnglish;
    if (!InLanguages(id, availableLanguages))
        id = LowestOf(availableLanguages);
    currentLanguage = id;
}

bool InLanguages(int32_t id, uint32_t set) {
    // The range check comes first, since it keeps the shift count between 0 and 7. For id 3 and
    // set 6, 6 >> 2 is 1, so the language is in the set.
    return IsValid(id) && (set >> (id - 1)) & 1;
}

Language LanguageIDToLanguage(const StrW& code) {
    for (Language id = 1; id <= kLanguageCount; ++id)
        if (EqualsIgnoringAsciiCase(code, kLanguages[id - 1].code))
            return id;
    return kLanguageNone;
}

Language StrToLanguage(const StrW& englishName) {
    for (Language id = kLanguageCount; id >= 1; --id)
        if (englishName.EqualsChars(kLanguages[id - 1].name) &&
            englishName.length == StrWLengthOf(kLanguages[id - 1].name))
            return id;
    return kLanguageNone;
}

const char16_t* LanguageToLanguageID(int32_t id) {
    return IsValid(id) ? kLanguages[id - 1].code : u"";
}
const char16_t* LanguageToStr(int32_t id) {
    return IsValid(id) ? kLanguages[id - 1].name : u"";
}
const char16_t* LanguageToStrLocal(int32_t id) {
    return IsValid(id) ? kLanguages[id - 1].localName : u"";
}
uint16_t LanguageToLangID(Language id) {
    return IsValid(id) ? kLanguages[id - 1].windowsId : kLangIdNeutral;
}

const char16_t* LangTextChars(const LangText& text, Language id) {
    // The id is checked before it is used as an index; 0 or 9 would read outside the array.
    if (!IsValid(id) || text.text[id - 1][0] == 0)
        return text.text[0];
    return text.text[id - 1];
}

StrW LangTextToStr(const LangText& text, Language id) {
    return StrW(LangTextChars(text, id));
}

StrW LangTextToStrCurrent(const LangText& text) {
    return LangTextToStr(text, currentLanguage);
}
