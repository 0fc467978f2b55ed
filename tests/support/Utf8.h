// UTF-8 text of the engine's UTF-16 strings, for comparisons with system paths and plain literals.
#pragma once

#include "foundation/text/StrW.h"

#include <cstddef>
#include <string>

inline std::string ToUtf8(const char16_t* chars, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        char16_t c = chars[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline std::string ToUtf8(const StrW& text) { return ToUtf8(text.chars, size_t(text.length)); }

// A zero-terminated text, as the fixed-size name fields of the system records hold.
inline std::string ToUtf8(const char16_t* text) { return ToUtf8(text, std::char_traits<char16_t>::length(text)); }
