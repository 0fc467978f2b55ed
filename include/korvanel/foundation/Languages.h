/* The program's user-interface languages: ids, the available set and the current language. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* Language ids: 1 English, 2 Dutch, 3 German, 4 French, 5 Spanish, 6 Italian, 7 Danish, 8 Swedish;
 * 0 = none. A language set is a mask with bit (id - 1) set for each member. The texts returned as
 * pointers are constants of the library: never change or free them. */

KORVANEL_BEGIN_DECLS

/* The set of languages the program offers; never empty (English only at load). */
KORVANEL_API uint32_t GetAvailableLanguages(void);
/* The number of ids 1 to 8 in the available set. */
KORVANEL_API int32_t GetAvailableLanguageCount(void);
/* 0 means English only. A current language outside the new set becomes the set's lowest id. */
KORVANEL_API void SetAvailableLanguages(uint32_t languageSet);
KORVANEL_API int32_t GetCurrentLanguage(void);
/* 0 means English; an id that is not available becomes the lowest available id. */
KORVANEL_API void SetCurrentLanguage(int32_t language);
/* False for 0 and for ids outside 1 to 8. */
KORVANEL_API bool InLanguages(int32_t language, uint32_t languageSet);
/* The id of a code ("en", "nl", "de", "fr", "es", "it", "dk", "se"), A to Z compared without case;
 * 0 for no match or a null argument. */
KORVANEL_API int32_t LanguageIDToLanguage(const StrW* code);
/* The code of an id; "" for ids outside 1 to 8. */
KORVANEL_API const char16_t* LanguageToLanguageID(int32_t language);
/* The English name ("Dutch"); "" for ids outside 1 to 8. */
KORVANEL_API const char16_t* LanguageToStr(int32_t language);
/* The language's own name ("Nederlands"); "" for ids outside 1 to 8. */
KORVANEL_API const char16_t* LanguageToStrLocal(int32_t language);
/* The id whose English name equals the text exactly; 0 for no match or a null argument. */
KORVANEL_API int32_t StrToLanguage(const StrW* englishName);

KORVANEL_END_DECLS
