// GUID text and creation.
#include "foundation/text/Guid.h"

#include "foundation/core/Exception.h"
#include "foundation/text/NumberText.h"
#include "platform/LocaleInfo.h"

#include <cstring>

namespace {

// Converts GUID records to and from braced text by way of a 16-byte array in text order.
// Formatting, parsing and creation share that array, so ToTextBytes and FromTextBytes must stay
// exact inverses. Parsing writes the caller's GUID only on success, and StrToGUID turns a failure
// into an exception.
constexpr char16_t kHexUpper[] = u"0123456789ABCDEF";

// Byte order of the text: data1, data2 and data3 as numbers, then data4 byte by byte.
void ToTextBytes(const GUID& guid, uint8_t bytes[16]) {
    // Shifting the value instead of copying memory gives the same text on any byte order:
    // 0x12345678 becomes 12 34 56 78.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(guid.data1 >> (24 - 8 * i));
    bytes[4] = uint8_t(guid.data2 >> 8);
    bytes[5] = uint8_t(guid.data2);
    bytes[6] = uint8_t(guid.data3 >> 8);
    bytes[7] = uint8_t(guid.data3);
    std::memcpy(bytes + 8, guid.data4, 8);
}

GUID FromTextBytes(const uint8_t bytes[16]) {
    GUID guid;
    // The casts come before the shifts because a byte of 0x80 or more, promoted to a signed int,
    // would reach the sign bit.
    guid.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid.data4, bytes + 8, 8);
    return guid;
}

// Positions count the opening brace as 0, so the first dash follows eight digits at 9.
bool IsDashPosition(int i) { return i == 9 || i == 14 || i == 19 || i == 24; }

} // namespace

// Comparing raw memory relies on a record without padding, which fields of 4, 2, 2 and 8 bytes
// give.
bool GUIDEquals(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

StrW GUIDToStr(const GUID& guid) {
    uint8_t bytes[16];
    ToTextBytes(guid, bytes);
    // Two braces, 32 digits and four dashes fill the array exactly; there is no terminator, so the
    // length is passed on.
    char16_t text[38];
    int n = 0;
    text[n++] = u'{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[n++] = u'-';
        text[n++] = kHexUpper[bytes[i] >> 4];
        text[n++] = kHexUpper[bytes[i] & 15];
    }
    text[n++] = u'}';
    return StrW(text, n);
}

bool StrToGUIDTry(const StrW& text, GUID& guid) {
    if (text.length == 0) {
        guid = kGUIDNull;
        return true;
    }
    if (text.length != 38 || text.chars[0] != u'{' || text.chars[37] != u'}')
        return false;
    uint8_t bytes[16];
    int byte = 0;
    // The groups have an even number of digits, so a pair does not straddle a dash, and the last
    // pair sits at 35 and 36, before the closing brace.
    for (int i = 1; i < 37;) {
        if (IsDashPosition(i)) {
            if (text.chars[i++] != u'-')
                return false;
            continue;
        }
        int high = HexDigitValue(text.chars[i]), low = HexDigitValue(text.chars[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[byte++] = uint8_t(high << 4 | low);
        i += 2;
    }
    guid = FromTextBytes(bytes);
    return true;
}

GUID StrToGUID(const StrW& text) {
    GUID guid;
    if (!StrToGUIDTry(text, guid))
        throw CException(u"StrToGUID: invalid GUID");
    return guid;
}

GUID GUIDCreateNew() {
    uint8_t bytes[16];
    // The generated bytes are taken in text order, so byte 6 becomes the high byte of data3.
    platform::GuidGenerate(bytes);
    return FromTextBytes(bytes);
}
