// Conversion between 8-bit code pages and UTF-16, with the Windows calling rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Code page identifiers as the engine names them.
inline constexpr uint32_t kCodePageAnsiDefault = 0; // the system's "ANSI" code page
inline constexpr uint32_t kCodePageOemDefault = 1;  // the system's "OEM" code page
inline constexpr uint32_t kCodePageAnsi = 1252;     // what "ANSI" means on this platform
inline constexpr uint32_t kCodePageOem = 850;       // what "OEM" means on this platform
inline constexpr uint32_t kCodePageUtf8 = 65001;

// Windows error numbers that these conversions report.
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;

struct CodePageResult {
    int count = 0;      // code units written (or needed when the destination is null); 0 on failure
    uint32_t error = 0; // Windows error number, 0 on success
};

// A source length of -1 converts up to and including the zero terminator. A null destination (or a
// destination length of 0) asks for the needed length. Bytes without a mapping become U+FFFD, except in
// code page 1252, whose five unassigned bytes map to the control characters of the same value.
CodePageResult MultiByteToWide(uint32_t codePage, const char* source, int sourceLength, char16_t* dest,
                               int destLength);

// As above in the other direction. Characters without a mapping become `defaultChar` ('?' when null),
// and `usedDefault`, when given, reports whether that happened.
CodePageResult WideToMultiByte(uint32_t codePage, const char16_t* source, int sourceLength, char* dest,
                               int destLength, const char* defaultChar, bool* usedDefault);

// True when the code page is known to the converter.
bool IsValidCodePage(uint32_t codePage);

// True when the bytes are well-formed UTF-8 throughout (no overlong form, surrogate or code point
// beyond U+10FFFF); plain ASCII is.
bool IsWellFormedUtf8(const char* bytes, size_t length);

// UTF-16 and UTF-8 for the platform's own texts (paths, names from the system): an unpaired surrogate
// or a broken sequence becomes U+FFFD, as in code page 65001 above. A zero unit ends the text; null
// gives an empty one.
std::string Utf16ToUtf8(const char16_t* text);
std::u16string Utf8ToUtf16(const char* text);

} // namespace platform
