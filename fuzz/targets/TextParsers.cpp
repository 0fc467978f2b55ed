// Arbitrary UTF-16 text through the parsers of typed-in values: numbers, versions, GUIDs, units and
// angles. Input: byte 0 picks the angle range (bits 0-1), the locale (bit 2) and the flags of the
// flagged number parse (bits 3-4); the rest is the text as UTF-16LE (a last odd byte is dropped).
#include "foundation/core/LibInit.h"
#include "foundation/text/AngleText.h"
#include "foundation/text/Guid.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/Units.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    // A zero-terminated copy of its own size, so that a read past the end is seen.
    std::u16string text((size - 1) / 2, u'\0');
    std::memcpy(text.data(), data + 1, text.size() * 2);
    const char16_t* units = text.c_str();

    int32_t i32;
    int64_t i64;
    uint32_t u32;
    double d;
    float f;
    bool separator;
    StrToIntTry(units, i32);
    StrToInt64Try(units, i64);
    StrToHexTry(units, u32);
    StrToDoubleTry(units, d);
    StrToDoubleFlagsTry(units, d, separator, (choice >> 3) & 3);
    StrToFloatTry(units, f);
    StrToFloatNoExpTry(units, f, separator);
    StrToVersionTry(units, u32);

    GUID guid;
    StrToGUIDTry(StrW(units), guid);
    UnitCode unit;
    StrToUnitTry(units, unit);
    const int32_t locale = (choice & 4) ? kLocaleUser : kLocaleFixed;
    StrToAngleTry(d, units, u'N', u'S', choice & 3, locale);
    return 0;
}
