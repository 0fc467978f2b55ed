// Exports: languages (the others are the operations themselves, in foundation/Languages.cpp).
#include "korvanel/foundation/Languages.h"

#include "foundation/core/Languages.h"

int32_t LanguageIDToLanguage(const StrW* code) {
    return code ? LanguageIDToLanguage(*code) : 0;
}
int32_t StrToLanguage(const StrW* englishName) {
    return englishName ? StrToLanguage(*englishName) : 0;
}
