// Choosing a text's entry by language.
#include "LangText.h"

namespace velquist {

QString Pick(const LangText& text, int language) {
    const char* entry = language >= 1 && language <= 8 ? text[language - 1] : nullptr;
    if (entry == nullptr || *entry == 0)
        entry = text[0];
    return QString::fromUtf8(entry ? entry : "");
}

} // namespace velquist
