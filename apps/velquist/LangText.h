// User-visible texts: one entry per language id 1 to 8, chosen by a language with English fallback.
#pragma once

#include <QString>

#include <array>

namespace velquist {

// Entries in id order: English, Dutch, German, French, Spanish, Italian, Danish, Swedish (UTF-8;
// null or "" falls back to English).
using LangText = std::array<const char*, 8>;

// The program's own texts fill English and Dutch only.
constexpr LangText EnNl(const char* english, const char* dutch) {
    return LangText{english, dutch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// The entry of `language`; English for an empty entry or an id outside 1 to 8.
QString Pick(const LangText& text, int language);

} // namespace velquist
