// CKDQFileReader: the text body, read at a cursor over the whole body in memory.
#include "kdqfile/KDQFileReader.h"

#include "kdqfile/KDQText.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr KDQIntRange kInt8Range{-128, 127, u"-128..127"};
constexpr KDQIntRange kInt16Range{-32768, 32767, u"-32768..32767"};
constexpr KDQIntRange kInt32Range{INT32_MIN, INT32_MAX, u"-2147483648..2147483647"};
constexpr KDQIntRange kInt64Range{INT64_MIN, INT64_MAX, u""};
constexpr KDQIntRange kUInt8Range{0, 255, u"0..255"};
constexpr KDQIntRange kUInt16Range{0, 65535, u"0..65535"};
constexpr KDQIntRange kUInt32Range{0, 4294967295ll, u"0..4294967295"};

// Copies bytes, because the target may be unaligned: TxtReadRecord packs a record's members
// without gaps.
template <typename T>
void Store(void* target, T value) {
    std::memcpy(target, &value, sizeof value);
}

// Refusing units below 0x20 also makes the scan of a link stop at the zero that ends the body.
// Backslash and colon are allowed.
bool IsFileLinkUnit(char16_t c) {
    return c >= 0x20 && c != u'"' && c != u'*' && c != u'/' && c != u'<' && c != u'>' && c != u'?' && c != u'|';
}

// A number or a special name at the cursor; `value` is set only on success. A written "-0" keeps
// its sign, which the number parse drops.
template <typename T>
bool ParseReal(const char16_t*& cursor, T& value, bool (*parse)(const char16_t*&, T&),
               T (*special)(FloatSpecialKind)) {
    const char16_t* start = cursor;
    T v;
    FloatSpecialKind kind;
    // The special name is tried at the same cursor, so this relies on a failed number parse
    // leaving the cursor where it was.
    if (parse(cursor, v)) {
        if (v == 0 && *start == u'-')
            v = -T(0);
    } else if (ParseFloatSpecialKind(cursor, kind)) {
        v = special(kind);
    } else {
        return false;
    }
    value = v;
    return true;
}

} // namespace

// Sets up the rule that the other methods keep: between tokens the cursor rests on the next token
// and not on white space, so a single look at `*cursor` can decide what follows.
void CKDQFileReader::TxtStart() { TxtSkip(); }

void CKDQFileReader::TxtSkip() {
    // The ending zero is not white space, so this loop cannot run past the body.
    while (KDQIsWhiteSpace(*cursor))
        ++cursor;
}

StrW CKDQFileReader::TxtPositionPrefix() const {
    // Counted on from the last error's position: callers that probe names at many places would
    // otherwise count the whole text again each time.
    if (!lineAt || cursor < lineAt) {
        lineAt = text;
        lineNumber = 2;
        columnNumber = 1;
    }
    for (; lineAt < cursor; ++lineAt) {
        if (*lineAt == u'\r') {
            ++lineNumber;
            columnNumber = 1;
        } else if (*lineAt != u'\n') {
            ++columnNumber;
        }
    }
    return u"Error in line " + IntToStr(lineNumber) + u", " + IntToStr(columnNumber) + u": ";
}

// Takes one punctuation unit and the white space after it. On a mismatch the cursor stays in front
// of the unit that was found.
bool CKDQFileReader::TxtExpect(char16_t c, int32_t* error) {
    if (*cursor != c)
        return Fail(u"'" + StrW(c) + u"' expected.", error);
    ++cursor;
    TxtSkip();
    return true;
}

// Gives a span inside the body's own text instead of a copy, so it stays usable while the cursor
// moves on, as TxtReadHeader needs. Returns false without an error and without moving when no
// identifier starts here.
bool CKDQFileReader::TxtIdentSpan(const char16_t** start, int32_t* length) {
    if (!KDQIsIdentStart(*cursor))
        return false;
    *start = cursor;
    while (KDQIsIdentChar(*cursor))
        ++cursor;
    *length = int32_t(cursor - *start);
    // The length has to be taken before this skip, or it would include the white space.
    TxtSkip();
    return true;
}

bool CKDQFileReader::TxtIdent(StrW* ident) {
    const char16_t* start;
    int32_t length;
    if (!TxtIdentSpan(&start, &length))
        return false;
    ident->Assign(start, length);
    return true;
}

bool CKDQFileReader::TxtIdentOrFail(StrW* ident, int32_t* error) {
    return TxtIdent(ident) || Fail(u"Identifier expected.", error);
}

// What stands at the cursor, for the "expected but ... found" messages.
StrW CKDQFileReader::TxtFoundToken() {
    const char16_t* save = cursor;
    StrW ident;
    if (TxtIdent(&ident)) {
        cursor = save;
        return ident;
    }
    return *cursor ? StrW(*cursor) : StrW(u"end of text");
}

// Every signed type and the unsigned ones up to 32 bits are parsed as int64 and then held against
// their range, so the caller's narrowing cast loses nothing. With the int64 range the comparison
// cannot fail. `value` is set only on success.
bool CKDQFileReader::TxtInt(const KDQIntRange& range, int64_t* value, int32_t* error) {
    int64_t v;
    if (!ParseInt64(cursor, v))
        return Fail(u"Integer value expected.", error);
    if (v < range.min || v > range.max) {
        return Fail(u"Integer value out of range (" + StrW(range.text) + u").", error);
    }
    *value = v;
    TxtSkip();
    return true;
}

// Has its own parser because the upper half of the range does not fit the int64 that TxtInt works
// with. It runs on a copy of the cursor, so a failure leaves the cursor in front of the number.
bool CKDQFileReader::TxtUInt64(uint64_t* value, int32_t* error) {
    const char16_t* p = cursor;
    if (*p == u'+')
        ++p;
    if (*p < u'0' || *p > u'9')
        return Fail(u"Integer value expected.", error);
    uint64_t v = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        const uint64_t digit = uint64_t(*p - u'0');
        // Tests before multiplying, so v cannot wrap. With v at 1844674407370955161 a next digit 5
        // passes, since (UINT64_MAX - 5) / 10 is that same number; a 6 lowers the limit by one and
        // fails.
        if (v > (UINT64_MAX - digit) / 10)
            return Fail(u"Integer value out of range (0..18446744073709551615).", error);
        v = v * 10 + digit;
    }
    cursor = p;
    *value = v;
    TxtSkip();
    return true;
}

bool CKDQFileReader::TxtDouble(double* value, int32_t* error) {
    if (!ParseReal(cursor, *value, ParseDouble, KDQSpecialDouble))
        return Fail(u"Floating-point value expected.", error);
    TxtSkip();
    return true;
}

bool CKDQFileReader::TxtFloat(float* value, int32_t* error) {
    if (!ParseReal(cursor, *value, ParseFloat, KDQSpecialFloat))
        return Fail(u"Floating-point value expected.", error);
    TxtSkip();
    return true;
}

// "(" then n values separated by commas, then ")".
template <typename T, typename ReadOne>
bool CKDQFileReader::TxtTuple(T* values, int32_t n, ReadOne readOne, int32_t* error) {
    if (!TxtExpect(u'(', error))
        return false;
    // A comma is asked for before every value but the first, so neither a trailing comma nor a
    // missing value is accepted. Values read before a failure have already been written to the
    // array.
    for (int32_t i = 0; i < n; ++i)
        if ((i > 0 && !TxtExpect(u',', error)) || !readOne(values + i))
            return false;
    return TxtExpect(u')', error);
}

// Reads one or more literals standing next to each other and joins them: "ab" "cd" gives abcd.
// Each literal is scanned twice, first for its end and then to decode it. `value` changes only
// when all of them were read.
bool CKDQFileReader::TxtString(StrW* value, int32_t* error) {
    if (*cursor != u'"')
        return Fail(u"String expression expected.", error);
    StrW collected;
    while (*cursor == u'"') {
        const char16_t* start = cursor + 1;
        // The literal's end and an upper bound of its units, before anything is allocated.
        int32_t room = 0;
        const char16_t* p = start;
        // An escape's backslash and the unit after it count as one, so an escaped quote does not
        // end the literal. For \x0041 this counts five units where decoding yields one, so `room`
        // may be too large but not too small.
        for (; *p != u'"'; ++p, ++room) {
            if (*p == 0) {
                cursor = p;
                return Fail(u"'\"' expected.", error);
            }
            // A backslash right before the ending zero is not skipped over, so the next round
            // finds the zero and reports the missing quote.
            if (*p == u'\\' && p[1] != 0)
                ++p;
        }
        const char16_t* end = p;
        StrW piece;
        piece.SetLength(room, false);
        int32_t n = 0;
        for (p = start; p < end;) {
            char16_t c = *p++;
            if (c == u'\\') {
                const char16_t* escape = p - 1;
                // Cannot read past the literal: a \x escape cut short meets the closing quote,
                // which is no hex digit.
                if (!TxtEscape(p, &c)) {
                    // Back to the backslash, so that the cursor marks the broken escape and not
                    // the start of the literal.
                    cursor = escape;
                    return Fail(c ? u"Integer value expected." : u"Character expression expected.", error);
                }
            }
            piece.chars[n++] = c;
        }
        // Cuts the buffer's unused tail, which escapes leave behind.
        piece.KeepLeft(n);
        cursor = end + 1;
        TxtSkip();
        // A text of one literal, the usual case, is that literal's buffer.
        if (collected.length == 0 && *cursor != u'"') {
            KDQSwapTexts(*value, piece);
            return true;
        }
        // Another literal follows or an earlier one left text, so the pieces have to be put
        // together by copying.
        collected += piece;
    }
    *value = collected;
    return true;
}

// The unit of the escape at p (after the backslash); p moves past it. On failure c tells the kind:
// 1 for a broken \x escape, 0 for an unknown one.
bool CKDQFileReader::TxtEscape(const char16_t*& p, char16_t* c) {
    static constexpr char16_t kShort[] = u"0abtnvfr";
    static constexpr char16_t kUnits[] = {0, 7, 8, 9, 10, 11, 12, 13};
    const char16_t e = *p++;
    // The two arrays run in parallel: n stands at index 4 of the first and gives 10, the line
    // feed. The limit of 8 leaves out the terminating zero of `kShort`.
    for (int k = 0; k < 8; ++k)
        if (e == kShort[k]) {
            *c = kUnits[k];
            return true;
        }
    if (e == u'"' || e == u'\'' || e == u'\\') {
        *c = e;
        return true;
    }
    if (e != u'x') {
        *c = 0;
        return false;
    }
    uint32_t v = 0;
    // Takes exactly four digits; a fifth is ordinary text, so \x00412 gives A followed by 2. p
    // moves past the digits only when all four are good.
    for (int k = 0; k < 4; ++k) {
        const int32_t digit = HexDigitValue(p[k]);
        if (digit < 0) {
            *c = 1;
            return false;
        }
        v = v * 16 + uint32_t(digit);
    }
    p += 4;
    *c = char16_t(v);
    return true;
}

bool CKDQFileReader::TxtDate(double* value, int32_t* error) {
    static constexpr KDQIntRange kDay{1, 31, u"1..31"}, kMonth{1, 12, u"1..12"}, kYear{0, INT32_MAX, u"0.."};
    int64_t day = 0, month = 0, year = 0;
    // The order is day, month, year with dashes between, as in 31-12-2024. TxtInt checks each part
    // on its own; whether the day exists in that month is left to EncodeDateTry.
    if (!TxtInt(kDay, &day, error) || !TxtExpect(u'-', error) || !TxtInt(kMonth, &month, error) ||
        !TxtExpect(u'-', error) || !TxtInt(kYear, &year, error))
        return false;
    DateTime date;
    // The year is tested before the cast, which would turn 65536 into 0.
    if (year > 65535 || !EncodeDateTry(uint16_t(year), uint16_t(month), uint16_t(day), date))
        return Fail(u"Invalid date.", error);
    *value = date;
    return true;
}

bool CKDQFileReader::TxtTime(double* value, int32_t* error) {
    static constexpr KDQIntRange kHour{0, 23, u"0..23"}, kMinute{0, 59, u"0..59"}, kMilli{0, 999, u"0..999"};
    int64_t hour = 0, minute = 0, second = 0, milli = 0;
    if (!TxtInt(kHour, &hour, error) || !TxtExpect(u':', error) || !TxtInt(kMinute, &minute, error))
        return false;
    // Seconds are optional, and milliseconds may follow only after them: 12:30, 12:30:15 and
    // 12:30:15:250 are all read, and a missing part stays 0. If there was no colon here, the next
    // test finds none either. Seconds share the minute's range.
    if (*cursor == u':' && !(TxtExpect(u':', error) && TxtInt(kMinute, &second, error)))
        return false;
    if (*cursor == u':' && !(TxtExpect(u':', error) && TxtInt(kMilli, &milli, error)))
        return false;
    DateTime time;
    if (!EncodeTimeTry(uint16_t(hour), uint16_t(minute), uint16_t(second), uint16_t(milli), time))
        return Fail(u"Invalid time.", error);
    *value = time;
    return true;
}

// Reads one value of the type `code` and writes it at `value`, which must point to room for that
// type, or to a live StrW for strings and file links. The target is written only after the whole
// value was read, so a failure leaves it unchanged. Array, struct and single-value reads all come
// through here.
bool CKDQFileReader::TxtReadOne(uint8_t code, void* value, int32_t* error) {
    int64_t i;
    switch (code) {
    case kKDQInt8: return TxtInt(kInt8Range, &i, error) && (Store(value, int8_t(i)), true);
    case kKDQInt16: return TxtInt(kInt16Range, &i, error) && (Store(value, int16_t(i)), true);
    case kKDQInt32: return TxtInt(kInt32Range, &i, error) && (Store(value, int32_t(i)), true);
    case kKDQInt64: return TxtInt(kInt64Range, &i, error) && (Store(value, i), true);
    case kKDQUInt8: return TxtInt(kUInt8Range, &i, error) && (Store(value, uint8_t(i)), true);
    case kKDQUInt16: return TxtInt(kUInt16Range, &i, error) && (Store(value, uint16_t(i)), true);
    case kKDQUInt32: return TxtInt(kUInt32Range, &i, error) && (Store(value, uint32_t(i)), true);
    case kKDQUInt64: {
        uint64_t u;
        return TxtUInt64(&u, error) && (Store(value, u), true);
    }
    case kKDQFloat: {
        float f;
        return TxtFloat(&f, error) && (Store(value, f), true);
    }
    case kKDQDouble: {
        double d;
        return TxtDouble(&d, error) && (Store(value, d), true);
    }
    case kKDQFloat2:
    case kKDQFloat3:
    case kKDQFloat4:
    case kKDQFloat4x4: {
        // Gathered in a local array first, because TxtTuple may fail after some elements.
        float v[16];
        // Counts on the codes for two, three and four elements being consecutive: the code after
        // kKDQFloat2 gives 1 + 2 = 3.
        const int32_t n = code == kKDQFloat4x4 ? 16 : code - kKDQFloat2 + 2;
        if (!TxtTuple(v, n, [&](float* f) { return TxtFloat(f, error); }, error))
            return false;
        std::memcpy(value, v, size_t(n) * 4);
        return true;
    }
    case kKDQDouble2:
    case kKDQDouble3:
    case kKDQDouble4:
    case kKDQDouble4x4:
    case kKDQGeo2:
    case kKDQGeo3: {
        double v[16];
        // The geo types need cases of their own, as the subtraction holds only for the run of
        // codes that starts at kKDQDouble2.
        const int32_t n = code == kKDQDouble4x4 ? 16 : code == kKDQGeo2 ? 2 : code == kKDQGeo3 ? 3 : code - kKDQDouble2 + 2;
        if (!TxtTuple(v, n, [&](double* d) { return TxtDouble(d, error); }, error))
            return false;
        std::memcpy(value, v, size_t(n) * 8);
        return true;
    }
    case kKDQDate: {
        double d;
        return TxtDate(&d, error) && (Store(value, d), true);
    }
    case kKDQTime: {
        double t;
        return TxtTime(&t, error) && (Store(value, t), true);
    }
    case kKDQDateTime: {
        double d, t;
        // No separator is asked for: TxtDate has already skipped the white space before the time.
        if (!TxtDate(&d, error) || !TxtTime(&t, error))
            return false;
        // Date and time are kept in one double as their sum.
        Store(value, d + t);
        return true;
    }
    case kKDQBool: {
        StrW ident;
        if (!TxtIdentOrFail(&ident, error))
            return false;
        if (ident != u"true" && ident != u"false")
            return Fail(u"'false' or 'true' expected.", error);
        Store(value, uint8_t(ident == u"true"));
        return true;
    }
    case kKDQStr: return TxtString(static_cast<StrW*>(value), error);
    case kKDQGuid: {
        if (*cursor != u'{')
            return Fail(u"'{' expected.", error);
        const char16_t* start = cursor++;
        // Only finds the closing brace; the grouping of the digits is checked by StrToGUIDTry,
        // which gets the text with both braces.
        while (HexDigitValue(*cursor) >= 0 || *cursor == u'-')
            ++cursor;
        if (*cursor != u'}')
            return Fail(u"'}' expected.", error);
        ++cursor;
        GUID guid;
        if (!StrToGUIDTry(StrW(start, int32_t(cursor - start)), guid)) {
            cursor = start;
            return Fail(u"GUID value expected.", error);
        }
        TxtSkip();
        Store(value, guid);
        return true;
    }
    case kKDQVersion: {
        const KDQIntRange& range = kUInt8Range;
        int64_t part;
        uint32_t version = 0;
        if (!TxtInt(range, &part, error))
            return false;
        version = uint32_t(part) << 24;
        for (int shift = 16; shift >= 0 && *cursor == u'.'; shift -= 8) {
            if (!TxtExpect(u'.', error) || !TxtInt(range, &part, error))
                return false;
            version |= uint32_t(part) << shift;
        }
        Store(value, version);
        return true;
    }
    case kKDQPoint: {
        int32_t v[2];
        const KDQIntRange& range = kInt32Range;
        if (!TxtTuple(v, 2, [&](int32_t* p) { return TxtInt(range, &i, error) && (*p = int32_t(i), true); }, error))
            return false;
        std::memcpy(value, v, 8);
        return true;
    }
    case kKDQArgb: {
        uint32_t argb;
        if (*cursor != u'$')
            return Fail(u"Color value expected.", error);
        ++cursor;
        if (!ParseHex(cursor, argb)) {
            // Steps back over the dollar sign, so the cursor marks the start of the value.
            --cursor;
            return Fail(u"Color value expected.", error);
        }
        TxtSkip();
        Store(value, argb);
        return true;
    }
    case kKDQFileLink: {
        if (*cursor != u'<')
            return Fail(u"'<' expected.", error);
        // The start is taken after the bracket, so the stored link has no brackets. White space
        // inside them is kept, since nothing is skipped before the closing one.
        const char16_t* start = ++cursor;
        while (IsFileLinkUnit(*cursor))
            ++cursor;
        if (*cursor != u'>')
            return Fail(u"File link expected.", error);
        static_cast<StrW*>(value)->Assign(start, int32_t(cursor - start));
        ++cursor;
        TxtSkip();
        return true;
    }
    case kKDQObjRef: {
        // A lone 0 is the null reference. It cannot clash with an id, because an identifier does
        // not start with a digit; 0a is not taken as null and fails as an identifier below.
        if (*cursor == u'0' && !KDQIsIdentChar(cursor[1])) {
            ++cursor;
            TxtSkip();
            Store(value, static_cast<void*>(nullptr));
            return true;
        }
        StrW id;
        void* object;
        if (!TxtIdentOrFail(&id, error) || !ResolveId(id, &object, error))
            return false;
        Store(value, object);
        return true;
    }
    default: return Fail(u"Type identifier expected.", error);
    }
}

// Reads what precedes a value: name, colon, type, an optional count in brackets, and the equals
// sign. `code` must match exactly, array flag included, so a single value is not accepted for an
// array or the reverse. A caller that accepts structs passes `def` pointing to a null pointer,
// which is filled in when a struct type is found; with a null `def` struct names are not looked
// up.
bool CKDQFileReader::TxtReadHeader(const StrW& name, uint8_t code, int32_t* count, const SKDQStructDef** def,
                                   int32_t* error) {
    // The name is compared where it stands and the type name is built once: a typed read makes
    // no string for what it only checks.
    const char16_t* start;
    int32_t length;
    if (!TxtIdentSpan(&start, &length))
        return Fail(u"Identifier expected.", error);
    const auto sameUnits = [&](const char16_t* units, int32_t unitCount) {
        return unitCount == length && std::equal(start, start + length, units);
    };
    // Tested before the name, so the reserved word is refused even when the caller asks for a
    // property called object.
    if (sameUnits(u"object", 6)) {
        // The span has already moved the cursor past the word; it goes back so that the word
        // itself is marked.
        cursor = start;
        return Fail(u"Property name: " + name + u" expected but reserved word 'Object' found.", error);
    }
    if (!sameUnits(name.chars, name.length)) {
        const StrW found(start, length);
        cursor = start;
        return Fail(u"Property name '" + name + u"' expected but '" + found + u"' found.", error);
    }
    const char16_t* typeStart;
    int32_t typeLength;
    if (!TxtExpect(u':', error))
        return false;
    if (!TxtIdentSpan(&typeStart, &typeLength))
        return Fail(u"Identifier expected.", error);
    const StrW typeName(typeStart, typeLength);
    uint8_t foundCode = KDQTypeCodeFromName(typeName);
    if (foundCode == 0 && def) {
        // Searched from the newest definition back, so of two with the same name the later one
        // counts. Built-in type names were tried first and cannot be replaced by a struct.
        for (int32_t i = structDefs.count - 1; i >= 0 && foundCode == 0; --i)
            if (structDefs[i]->name.Equals(typeName)) {
                *def = structDefs[i];
                foundCode = kKDQStruct;
            }
    }
    if (foundCode == 0)
        return Fail(u"Type identifier expected.", error);
    *count = 1;
    if (*cursor == u'[') {
        // The struct definition goes along because the size of its records decides which counts
        // are possible.
        if (!TxtReadCount(foundCode, def ? *def : nullptr, count, error))
            return false;
        foundCode |= kKDQArray;
    }
    if (foundCode != code)
        return Fail(u"Property type '" + KDQTypeDisplayName(code) + u"' expected but '" +
                        KDQTypeDisplayName(foundCode) + u"' found.",
                    error);
    return TxtExpect(u'=', error);
}

namespace {

// The fewest units one value of a type takes in a text body, so that a count can be checked against
// the text that is left before anything is allocated.
int64_t MinUnits(uint8_t code, const SKDQStructDef* def) {
    switch (code) {
    // A tuple of n values takes at least n digits, n - 1 commas and two parentheses, or 2n + 1
    // units: (0,0) is 5, and a 4x4 matrix is 33.
    case kKDQFloat2: case kKDQDouble2: case kKDQGeo2: case kKDQPoint: return 5;
    case kKDQFloat3: case kKDQDouble3: case kKDQGeo3: return 7;
    case kKDQFloat4: case kKDQDouble4: return 9;
    case kKDQFloat4x4: case kKDQDouble4x4: return 33;
    case kKDQDate: return 5;
    case kKDQTime: return 3;
    case kKDQDateTime: return 8;
    case kKDQBool: return 4;
    case kKDQStr: case kKDQFileLink: case kKDQGuid: case kKDQArgb: return 2;
    case kKDQStruct: {
        // Two parentheses, and for each member at least one unit of name, the equals sign and the
        // semicolon. A struct with a single bool needs 2 + 3 + 4 = 9 units, as in (a=true;).
        int64_t units = 2;
        for (int32_t i = 0; def && i < def->memberTypes.count; ++i)
            units += 3 + MinUnits(def->memberTypes.data[i], nullptr);
        return units;
    }
    default: return 1;
    }
}

} // namespace

// Keeps a damaged or huge count from causing a large allocation. Three bools need 3 x 5 - 1 = 14
// units: with 14 left the test is 15 > 15 and passes, with 13 left it is 15 > 14 and fails. The
// text left still includes the closing bracket and the equals sign, so the test is a little
// generous. Zero is allowed.
bool CKDQFileReader::TxtReadCount(uint8_t code, const SKDQStructDef* def, int32_t* count, int32_t* error) {
    int64_t n;
    if (!TxtExpect(u'[', error) || !TxtInt(kInt32Range, &n, error))
        return false;
    if (n < 0)
        return Fail(u"Negative count " + Int64ToStr(n) + u".", error);
    // Values are separated by commas: n values need n x (least units + 1) - 1 units.
    if (n * (MinUnits(code, def) + 1) > text + textSize - cursor + 1)
        return Fail(u"Count " + Int64ToStr(n) + u" goes beyond the end of the file.", error);
    if (!TxtExpect(u']', error))
        return false;
    *count = int32_t(n);
    return true;
}

bool CKDQFileReader::TxtReadValue(const StrW& name, uint8_t code, void* value, int32_t* error) {
    int32_t count;
    // The steps depend on their order: each starts where the one before left the cursor, and the
    // chain stops at the first failure.
    return TxtReadHeader(name, code, &count, nullptr, error) && TxtReadOne(code, value, error) &&
           TxtExpect(u';', error);
}

// The elements are packed into the reader's `elementBuffer`, and the caller gets a pointer into
// it, not a copy. TxtReadStructArray uses the same buffer, so use or copy the elements before the
// next array read. `count` and `elements` are set only on success.
bool CKDQFileReader::TxtReadArray(const StrW& name, uint8_t code, int32_t* count, void** elements, int32_t* error) {
    int32_t n;
    if (!TxtReadHeader(name, code | kKDQArray, &n, nullptr, error))
        return false;
    // An object reference is stored as a pointer, so its element size is that of the platform's
    // pointer.
    const int64_t size = code == kKDQObjRef ? int64_t(sizeof(void*)) : KDQTypeInfo(code).size;
    if (!ReserveElements(n * size, error))
        return false;
    for (int32_t i = 0; i < n; ++i)
        if ((i > 0 && !TxtExpect(u',', error)) || !TxtReadOne(code, elementBuffer + i * size, error))
            return false;
    if (!TxtExpect(u';', error))
        return false;
    *count = n;
    *elements = elementBuffer;
    return true;
}

bool CKDQFileReader::TxtReadStrings(const StrW& name, uint8_t code, CStrWList<void>* list, int32_t* error) {
    int32_t n;
    if (!TxtReadHeader(name, code | kKDQArray, &n, nullptr, error))
        return false;
    // The items must exist before the loop, which reads straight into the StrW that each item's
    // `name` points to. After a failure the list keeps its n items, and the ones not reached were
    // not read.
    list->SetCount(n);
    for (int32_t i = 0; i < n; ++i)
        if ((i > 0 && !TxtExpect(u',', error)) || !TxtReadOne(code, list->items[i].name, error))
            return false;
    return TxtExpect(u';', error);
}

// `message` is the start of the error text, up to the word before the token found. The cursor is
// put back before TxtFoundToken looks at it, as TxtIdent may have consumed a different word.
bool CKDQFileReader::TxtKeyword(const char16_t* keyword, const char16_t* message, int32_t* error) {
    const char16_t* start = cursor;
    StrW found;
    if (TxtIdent(&found) && found == keyword)
        return true;
    cursor = start;
    return Fail(message + TxtFoundToken() + u" found.", error);
}

// Reads the word object, the id, a colon, the class name and the opening brace. The properties are
// left to the caller, which ends the object with TxtReadObjectEnd.
bool CKDQFileReader::TxtReadObjectHeader(StrW* id, StrW* className, int32_t* error) {
    return TxtKeyword(u"object", u"'Object' expected but ", error) && TxtIdentOrFail(id, error) &&
           TxtExpect(u':', error) && TxtIdentOrFail(className, error) && TxtExpect(u'{', error);
}

bool CKDQFileReader::TxtReadObjectEnd(int32_t* error) { return TxtExpect(u'}', error); }

bool CKDQFileReader::TxtReadStructDefBody(SKDQStructDef* def, int32_t* error) {
    // Ends at a cut-off text as well: the zero is not a brace, so the loop goes on to ask for an
    // identifier and fails.
    while (*cursor != u'}') {
        StrW member, typeName;
        if (!TxtIdentOrFail(&member, error) || !TxtExpect(u':', error) || !TxtIdentOrFail(&typeName, error))
            return false;
        const uint8_t code = KDQTypeCodeFromName(typeName);
        // Members need a fixed size because TxtReadRecord finds each one by adding up the sizes of
        // those before it.
        if (!KDQIsStructMemberType(code))
            return Fail(u"Structure member of type '" + typeName + u"' is not a fixed-size value.", error);
        if (!TxtExpect(u';', error))
            return false;
        // Added one by one in the order written, which fixes the layout of the record. A later
        // failure leaves the members added so far in `def`.
        def->AddMember(member, code);
    }
    return TxtExpect(u'}', error);
}

bool CKDQFileReader::TxtReadStructDef(const StrW& name, SKDQStructDef** def, int32_t* error) {
    StrW found;
    if (!TxtKeyword(u"struct", u"'Struct' expected but ", error) || !TxtIdentOrFail(&found, error))
        return false;
    // An empty `name` accepts whatever struct comes next.
    if (name.length > 0 && !found.Equals(name))
        return Fail(u"Property name '" + name + u"' expected but '" + found + u"' found.", error);
    if (!TxtExpect(u'{', error))
        return false;
    *def = KDQNewStructDef(found, nullptr, structDefs.count);
    // `*def` is already set when the body is read, so after a failure there the caller still holds
    // a partly filled definition. If the name or the opening brace fails, `*def` is not touched.
    // The new definition is not added to `structDefs` here.
    return TxtReadStructDefBody(*def, error);
}

// `record` must have room for the sizes of all the definition's members. Values are placed by
// position in the definition, and a failure leaves the members read before it in the record.
bool CKDQFileReader::TxtReadRecord(const SKDQStructDef& def, uint8_t* record, int32_t* error) {
    if (!TxtExpect(u'(', error))
        return false;
    int32_t offset = 0;
    StrW member;
    for (int32_t i = 0; i < def.memberTypes.count; ++i) {
        const uint8_t code = def.memberTypes.data[i];
        if (!TxtIdentOrFail(&member, error) || !TxtExpect(u'=', error) || !TxtReadOne(code, record + offset, error) ||
            !TxtExpect(u';', error))
            return false;
        // No padding is added: an 8-bit member followed by a double puts the double at offset 1.
        offset += KDQTypeInfo(code).size;
    }
    return TxtExpect(u')', error);
}

bool CKDQFileReader::TxtReadStruct(const StrW& name, const SKDQStructMember* members, void* record, int32_t* error) {
    int32_t count;
    const SKDQStructDef* def = nullptr;
    if (!TxtReadHeader(name, kKDQStruct, &count, &def, error))
        return false;
    // The member tables are compared by address, so the definition has to be linked to the very
    // table the caller passes; one with equal contents is not enough.
    if (!def || def->members != members)
        return Fail(u"Expected structure definition not found.", error);
    return TxtReadRecord(*def, static_cast<uint8_t*>(record), error) && TxtExpect(u';', error);
}

bool CKDQFileReader::TxtReadStructArray(const StrW& name, const SKDQStructMember* members, int32_t* count,
                                        void** records, int32_t* error) {
    int32_t n;
    const SKDQStructDef* def = nullptr;
    if (!TxtReadHeader(name, kKDQStruct | kKDQArray, &n, &def, error))
        return false;
    if (!def || def->members != members)
        return Fail(u"Expected structure definition not found.", error);
    if (!TxtReadRecords(*def, n, error))
        return false;
    *count = n;
    *records = elementBuffer;
    return true;
}

bool CKDQFileReader::TxtReadRecords(const SKDQStructDef& def, int32_t n, int32_t* error) {
    // The product is formed in 64 bits, since a count and a record size that each fit 32 bits may
    // not do so together.
    if (!ReserveElements(int64_t(n) * def.size, error))
        return false;
    for (int32_t i = 0; i < n; ++i)
        if ((i > 0 && !TxtExpect(u',', error)) || !TxtReadRecord(def, elementBuffer + int64_t(i) * def.size, error))
            return false;
    return n == 0 || TxtExpect(u';', error);
}
