// Language ids, the process's language set and current language, and localized texts.
#pragma once

#include "korvanel/foundation/Languages.h"

#include "foundation/text/StrW.h"

#include <cstdint>

// 1 English, 2 Dutch, 3 German, 4 French, 5 Spanish, 6 Italian, 7 Danish, 8 Swedish; 0 = none.
using Language = int32_t;
// Bit (id - 1) set for each language of the set; only bits 0 to 7 mean anything.
using LanguageSet = uint32_t;

enum : Language {
    kLanguageNone = 0,
    kLanguageEnglish = 1,
    kLanguageDutch = 2,
    kLanguageGerman = 3,
    kLanguageFrench = 4,
    kLanguageSpanish = 5,
    kLanguageItalian = 6,
    kLanguageDanish = 7,
    kLanguageSwedish = 8,
};
inline constexpr int32_t kLanguageCount = 8;

// A localized text: one zero-terminated text per language, in id order. An empty entry means "not
// translated"; the English entry (index 0) is never empty. Entries are never null.
struct LangText {
    const char16_t* text[kLanguageCount];
};

// The exported functions (GetCurrentLanguage, SetAvailableLanguages, LanguageToStr, ...) are the
// operations themselves and engine code calls them directly; these overloads take StrW by reference.

// Code ("nl"), compared without regard to the case of A to Z; 0 when none matches.
Language LanguageIDToLanguage(const StrW& code);
// English name, compared exactly; 0 when none matches.
Language StrToLanguage(const StrW& englishName);
// The Windows language identifier (1033 for English); 1024 for ids outside 1 to 8.
uint16_t LanguageToLangID(Language id);

// The entry of `id`, or the English one when that entry is empty (or the id is outside 1 to 8).
const char16_t* LangTextChars(const LangText& text, Language id);
StrW LangTextToStr(const LangText& text, Language id);
StrW LangTextToStrCurrent(const LangText& text);
