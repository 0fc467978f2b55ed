// Code page conversion: an exact table of our own for 1252, our own UTF-8, ICU for the rest.
#include "platform/CodePage.h"

#include <unicode/ucnv.h>

#include <array>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Windows code page 1252, bytes 0x80 to 0x9F; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned and map
// to the C1 control of the same value, as the system converter does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// One entry for each byte from 0x80 to 0x9F; Cp1252ToWide indexes by byte - 0x80 and relies on
// this size.
static_assert(kCp1252High.size() == 0xA0 - 0x80);

// Outside 0x80 to 0x9F a byte equals its code point, so 0xE9 gives U+00E9, while 0x80 goes through
// the table to U+20AC.
char16_t Cp1252ToWide(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte);
}

// -1 when the character has no byte in code page 1252.
int WideToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The reverse search also finds the five unassigned bytes: U+0081 sits at index 1 and returns
    // 0x81, so every byte survives a round trip.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

// Turns the two default identifiers into real code pages, 0 into 1252 and 1 into 850; other
// numbers pass unchanged. DecodeAll and EncodeAll compare against real numbers, so this has to
// come first.
uint32_t Resolve(uint32_t codePage) {
    if (codePage == kCodePageAnsiDefault)
        return kCodePageAnsi;
    if (codePage == kCodePageOemDefault)
        return kCodePageOem;
    return codePage;
}

// Builds the name under which ICU is asked for a code page. A number outside the listed cases and
// ranges becomes "cp" and the number, as 850 becomes "cp850"; whether it exists shows only when
// the converter is opened.
std::string IcuName(uint32_t codePage) {
    switch (codePage) {
    case 20127: return "US-ASCII";
    case 28591: return "ISO-8859-1";
    case 65000: return "UTF-7";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    default: break;
    }
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + std::to_string(codePage);
    // The part number is the distance from 28590: 28592 is ISO-8859-2 and 28605 is ISO-8859-15.
    if (codePage >= 28592 && codePage <= 28605)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    return "cp" + std::to_string(codePage);
}

// Owns one ICU converter for a scope. A failed open leaves the pointer null, which users must test
// before converting.
struct IcuConverter {
    UConverter* converter = nullptr;
    explicit IcuConverter(uint32_t codePage) {
        UErrorCode status = U_ZERO_ERROR;
        converter = ucnv_open(IcuName(codePage).c_str(), &status);
        if (U_FAILURE(status))
            converter = nullptr;
    }
    ~IcuConverter() {
        if (converter)
            ucnv_close(converter);
    }
    // A copy would close the same converter twice.
    IcuConverter(const IcuConverter&) = delete;
    IcuConverter& operator=(const IcuConverter&) = delete;
};

// Decodes one UTF-8 sequence at `s` (with `n` bytes left); returns the code point or 0xFFFD and
// advances `used` by the bytes consumed (an invalid lead or broken sequence consumes one byte).
char32_t DecodeUtf8(const unsigned char* s, int n, int& used) {
    unsigned char b = s[0];
    // Set before any check, so that every early return consumes one byte and the caller's loop
    // moves on.
    used = 1;
    if (b < 0x80)
        return b;
    // F5 to FF lead nothing: each stands alone as a broken byte.
    int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    // With n bytes left, at most n - 1 can follow the lead; a sequence cut off by the end counts
    // as broken.
    if (extra < 0 || extra >= n)
        return 0xFFFD;
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes. For E2 82 AC the value runs 0x2, 0x82, 0x20AC.
    char32_t cp = b & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Two-byte forms need no test, since C0 and C1 are already refused as leads. E0 80 80 would
    // give 0 and is refused here.
    bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    used = extra + 1;
    return cp;
}

// Above U+FFFF the 20 bits left after subtracting 0x10000 are split in two halves: U+1F600 leaves
// 0xF600, which gives D83D and DE00. The input must not exceed U+10FFFF.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

// Takes the shortest form that holds the code point, six bits to each following byte: U+20AC
// becomes E2 82 AC. Surrogates are not checked here; EncodeUtf8All replaces them first.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

void DecodeUtf8All(const unsigned char* bytes, int length, std::u16string& out) {
    for (int i = 0; i < length;) {
        int used = 1;
        AppendUtf16(out, DecodeUtf8(bytes + i, length - i, used));
        i += used;
    }
}

// Joins surrogate pairs before encoding. A surrogate without its partner, also a high one as the
// last unit, becomes U+FFFD and consumes one unit, so the character after it is kept.
void EncodeUtf8All(const char16_t* source, int length, std::string& out) {
    for (int i = 0; i < length; ++i) {
        char32_t c = source[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && source[i + 1] >= 0xDC00 && source[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
}

// Appends the converted text to `out`; false means that ICU has no such converter or the
// conversion failed. The code page must already be resolved, or 0 and 1 would be looked up in ICU
// as they stand.
bool DecodeAll(uint32_t codePage, const char* source, int length, std::u16string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    if (codePage == kCodePageAnsi) {
        for (int i = 0; i < length; ++i)
            out.push_back(Cp1252ToWide(bytes[i]));
        return true;
    }
    if (codePage == kCodePageUtf8) {
        DecodeUtf8All(bytes, length, out);
        return true;
    }
    IcuConverter icu(codePage);
    if (!icu.converter)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // A first pass without a buffer only measures. It reports an overflow by design, so the status
    // is reset before the real pass.
    int32_t needed = ucnv_toUChars(icu.converter, nullptr, 0, source, length, &status);
    status = U_ZERO_ERROR;
    std::u16string decoded(size_t(needed), u'\0');
    ucnv_toUChars(icu.converter, decoded.data(), needed, source, length, &status);
    // The buffer has exactly the needed size with no room for ICU's terminator, which ICU reports
    // with this warning.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return false;
    out += decoded;
    return true;
}

// Appends to `out` and only ever sets `usedDefault`, so the caller must start it at false. In code
// page 1252 each UTF-16 unit is converted alone, so a surrogate pair yields two default
// characters; on the ICU path it yields one.
bool EncodeAll(uint32_t codePage, const char16_t* source, int length, char defaultChar, std::string& out,
               bool& usedDefault) {
    if (codePage == kCodePageAnsi) {
        for (int i = 0; i < length; ++i) {
            int b = WideToCp1252(source[i]);
            usedDefault |= b < 0;
            out.push_back(b < 0 ? defaultChar : char(b));
        }
        return true;
    }
    if (codePage == kCodePageUtf8) {
        EncodeUtf8All(source, length, out);
        return true;
    }
    IcuConverter icu(codePage);
    if (!icu.converter)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // ICU would otherwise put in its own substitute without failing, and neither the caller's
    // default nor `usedDefault` would come into play.
    ucnv_setFromUCallBack(icu.converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // One character at a time so that each unmappable one is replaced by the caller's default.
    for (int i = 0; i < length; ++i) {
        // Only a real pair goes as one; a lone high surrogate must not swallow the character after it.
        int units = (source[i] >= 0xD800 && source[i] < 0xDC00 && i + 1 < length && source[i + 1] >= 0xDC00 &&
                     source[i + 1] < 0xE000)
                        ? 2
                        : 1;
        char buffer[16];
        status = U_ZERO_ERROR;
        int32_t n = ucnv_fromUChars(icu.converter, buffer, sizeof buffer, source + i, units, &status);
        // No output counts as unmappable too, so a character never vanishes silently.
        if (U_FAILURE(status) || n <= 0) {
            usedDefault = true;
            out.push_back(defaultChar);
        } else {
            out.append(buffer, size_t(n));
        }
        ucnv_reset(icu.converter);
        // The loop adds one itself; a pair skips its second unit here.
        i += units - 1;
    }
    return true;
}

template <typename Unit>
int TerminatedLength(const Unit* s) {
    int n = 0;
    while (s[n])
        ++n;
    return n + 1; // the terminator is converted too
}

// Applies the Windows length rules to a finished conversion. A buffer that is too small gets
// nothing, not a cut-off text: 5 units into room for 4 give count 0 and error 122.
template <typename Out, typename Unit>
CodePageResult Deliver(const Out& converted, Unit* dest, int destLength) {
    int needed = int(converted.size());
    if (!dest || destLength == 0)
        return {needed, 0};
    if (destLength < needed)
        return {0, kErrorInsufficientBuffer};
    std::memcpy(dest, converted.data(), converted.size() * sizeof(Unit));
    return {needed, 0};
}

} // namespace

// Opens an ICU converter just to see whether it exists and closes it at once.
bool IsValidCodePage(uint32_t codePage) {
    codePage = Resolve(codePage);
    if (codePage == kCodePageAnsi || codePage == kCodePageUtf8)
        return true;
    return IcuConverter(codePage).converter != nullptr;
}

CodePageResult MultiByteToWide(uint32_t codePage, const char* source, int sourceLength, char16_t* dest,
                               int destLength) {
    // Only -1 stands for a terminated source; an explicit length of 0 is an error, not an empty
    // result.
    if (!source || sourceLength < -1 || sourceLength == 0 || destLength < 0)
        return {0, kErrorInvalidParameter};
    if (sourceLength == -1)
        sourceLength = TerminatedLength(source);
    std::u16string converted;
    if (!DecodeAll(Resolve(codePage), source, sourceLength, converted))
        return {0, kErrorInvalidParameter};
    return Deliver(converted, dest, destLength);
}

CodePageResult WideToMultiByte(uint32_t codePage, const char16_t* source, int sourceLength, char* dest,
                               int destLength, const char* defaultChar, bool* usedDefault) {
    // Cleared before the checks, so a call with invalid parameters also reports false.
    if (usedDefault)
        *usedDefault = false;
    if (!source || sourceLength < -1 || sourceLength == 0 || destLength < 0)
        return {0, kErrorInvalidParameter};
    if (sourceLength == -1)
        sourceLength = TerminatedLength(source);
    std::string converted;
    bool defaulted = false;
    if (!EncodeAll(Resolve(codePage), source, sourceLength, defaultChar ? *defaultChar : '?', converted, defaulted))
        return {0, kErrorInvalidParameter};
    // Set before delivery, so a length query or a buffer that is too small still tells whether a
    // default was needed.
    if (usedDefault)
        *usedDefault = defaulted;
    return Deliver(converted, dest, destLength);
}

bool IsWellFormedUtf8(const char* bytes, size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // A broken sequence decodes to U+FFFD from one byte; a written U+FFFD takes three.
        int used = 0;
        const size_t left = length - i;
        // No sequence is longer than four bytes, so capping the rest at 4 loses nothing and keeps
        // a large length from overflowing the int.
        if (DecodeUtf8(s + i, left > 4 ? 4 : int(left), used) == 0xFFFD && used == 1)
            return false;
        i += size_t(used);
    }
    return true;
}

// The length excludes the terminator, so the result holds the text alone, unlike a conversion with
// length -1 above.
std::string Utf16ToUtf8(const char16_t* text) {
    std::string out;
    if (text)
        EncodeUtf8All(text, int(std::char_traits<char16_t>::length(text)), out);
    return out;
}

std::u16string Utf8ToUtf16(const char* text) {
    std::u16string out;
    if (text)
        DecodeUtf8All(reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)), out);
    return out;
}

} // namespace platform
