// CKDQFileWriter: value texts and layout of the text variant.
#include "kdqfile/KDQFileWriter.h"

#include "kdqfile/KDQText.h"

#include "foundation/text/DateTime.h"
#include "foundation/text/NumberText.h"

#include <cmath>
#include <cstring>

namespace {

// Characters per line before a long array or text goes on in the next line: 90 + 2 per level.
int32_t LineLimit(int32_t level) { return 90 + 2 * level; }

// Gives a double the text that reads back as the same value.
StrW DoubleText(double value) {
    // "0" would lose the sign of a negative zero, which a round trip must keep.
    if (value == 0 && std::signbit(value))
        return StrW(u"-0");
    // 17 significant digits tell any two finite doubles apart; with fewer, neighbouring values
    // could share one text.
    return FloatToStrDigits(17, value);
}

StrW FloatText(float value) {
    // Special values leave here under their own names, so the sign test and the digit formatting
    // below see finite numbers only.
    const FloatSpecialKind kind = KDQFloatKind(value);
    if (kind != kFloatFinite)
        return FloatSpecialKindToStr(kind);
    if (value == 0 && std::signbit(value))
        return StrW(u"-0");
    // Nine significant digits are enough to identify any finite float, as 17 are for a double.
    return FloatToStrDigits(9, value);
}

// Fills up with leading zeros but never cuts: 7 at width 3 gives "007", while 1234 at width 3
// stays "1234".
StrW Pad(uint32_t value, int32_t width) {
    StrW text = UIntToStr(value);
    while (text.length < width)
        text = u'0' + text;
    return text;
}

// Day, month and year go out in that order without padding, as in 5-3-2024. The weekday is decoded
// only because the call demands it.
StrW DateText(double value) {
    uint16_t year, month, day, weekday;
    DecodeDateAndWeekday(value, year, month, day, weekday);
    return UIntToStr(day) + u"-" + UIntToStr(month) + u"-" + UIntToStr(year);
}

StrW TimeText(double value) {
    // Floor rather than truncation keeps the time of day positive for values below zero: -1.25
    // becomes 0.75, where cutting off the whole part would leave -0.25.
    value -= std::floor(value);
    uint16_t hour, minute, second, millisecond;
    DecodeTime(value, hour, minute, second, millisecond);
    // A colon, not a point, stands before the milliseconds, and these take three digits: 9:05:07
    // and 40 ms give "09:05:07:040".
    return Pad(hour, 2) + u":" + Pad(minute, 2) + u":" + Pad(second, 2) + u":" + Pad(millisecond, 3);
}

// Short escapes of the units U+0007 to U+000D.
constexpr char16_t kControlEscapes[] = u"abtnvfr";

// Joins the elements as "(a, b, c)" using the formatter passed in, so float and double vectors
// share one layout. It never breaks the line.
template <typename T>
StrW Tuple(const T* values, int32_t count, StrW (*text)(T)) {
    StrW out(u"(");
    for (int32_t i = 0; i < count; ++i) {
        if (i)
            out += u", ";
        out += text(values[i]);
    }
    return out + u")";
}

} // namespace

// Starts a property line such as "sizes: int32[3] = " and raises the level, so that whatever
// continues on further lines is indented deeper. Whoever finishes the value must lower the level
// again: TxtEndProperty for plain values and arrays, the structure methods for records.
bool CKDQFileWriter::TxtPropertyHeader(const StrW& name, const StrW& typeName, uint8_t code, int32_t count,
                                       int32_t* error) {
    StrW header = Indentation(level) + name + u": " + typeName;
    // Without the array bit the count is ignored.
    header += (code & kKDQArray) ? u"[" + IntToStr(count) + u"] = " : StrW(u" = ");
    if (!WriteText(header, error))
        return false;
    ++level;
    return true;
}

bool CKDQFileWriter::TxtWriteString(const StrW& value, int32_t* error) {
    // The wrap rule needs the column before each unit, so the literal is built here with its own
    // column count and written once.
    StrW out(u"\"");
    // The opening quote already takes one column on the line that the header began.
    int32_t col = column + 1;
    const int32_t limit = LineLimit(level);
    const StrW indent = Indentation(level);
    for (int32_t i = 0; i < value.length; ++i) {
        // Tested before a unit is added, so an escape is never split, though it may run a few
        // columns past the limit. The break closes the literal and opens another on the next line,
        // which makes a long text a row of quoted pieces.
        if (col >= limit) {
            out += u"\"\r\n";
            out += indent;
            out += u'"';
            col = indent.length + 1;
        }
        // Short escapes are looked up by distance from 7: a line feed, 10, takes index 3, "n".
        // Other units below 0x20 get exactly four hex digits, 0x1F becoming \x001F, so a digit
        // that follows in the text is not taken for part of the escape.
        const char16_t c = value.chars[i];
        StrW piece;
        if (c == 0)
            piece = u"\\0";
        else if (c >= 7 && c <= 13)
            piece = StrW(u"\\") + StrW(kControlEscapes[c - 7]);
        else if (c == u'"' || c == u'\\')
            piece = StrW(u"\\") + StrW(c);
        else if (c < 0x20)
            piece = u"\\x" + IntToHexStr(c, 4);
        else
            piece = StrW(c);
        out += piece;
        col += piece.length;
    }
    out += u'"';
    return WriteText(out, error);
}

// Writes four rows of four, with a comma after each of the first three rows. The flag tells
// whether the pointer leads to 16 floats or 16 doubles.
bool CKDQFileWriter::TxtWriteMatrix(const double* values, bool isFloat, int32_t* error) {
    const float* floats = reinterpret_cast<const float*>(values);
    StrW out(u"(\r\n");
    const StrW indent = Indentation(level);
    for (int32_t row = 0; row < 4; ++row) {
        out += indent;
        for (int32_t col = 0; col < 4; ++col) {
            if (col)
                out += u", ";
            out += isFloat ? FloatText(floats[row * 4 + col]) : DoubleText(values[row * 4 + col]);
        }
        out += row < 3 ? u",\r\n" : u"\r\n";
    }
    // The header raised the level, so one level less puts the parenthesis under the start of the
    // property line.
    return WriteText(out + Indentation(level - 1) + u")", error);
}

namespace {

// Copies instead of dereferencing, because record members are packed without padding: an int32
// after an int8 lies at offset 1, where a typed pointer would be misaligned.
template <typename T>
T Load(const void* value) {
    T typed;
    std::memcpy(&typed, value, sizeof typed);
    return typed;
}


} // namespace

// Turns one value into text by its bare type code; a code with the array bit still set matches no
// case. The value is its binary image, except that strings and file links come as a pointer to a
// StrW and references as a pointer to an object pointer. Matrices, strings and references are
// written by their own methods and return at once; the other types share the write at the end.
bool CKDQFileWriter::TxtWriteOne(uint8_t code, const void* value, int32_t* error) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    StrW text;
    switch (code) {
    case kKDQInt8: text = IntToStr(Load<int8_t>(value)); break;
    case kKDQInt16: text = IntToStr(Load<int16_t>(value)); break;
    case kKDQInt32: text = IntToStr(Load<int32_t>(value)); break;
    case kKDQInt64: text = Int64ToStr(Load<int64_t>(value)); break;
    case kKDQUInt8: text = UIntToStr(Load<uint8_t>(value)); break;
    case kKDQUInt16: text = UIntToStr(Load<uint16_t>(value)); break;
    case kKDQUInt32: text = UIntToStr(Load<uint32_t>(value)); break;
    case kKDQUInt64: text = UInt64ToStr(Load<uint64_t>(value)); break;
    case kKDQFloat: text = FloatText(Load<float>(value)); break;
    case kKDQDouble: text = DoubleText(Load<double>(value)); break;
    case kKDQFloat2:
    case kKDQFloat3:
    case kKDQFloat4: {
        float v[4];
        // The vector codes are consecutive, so the distance from the first gives the element
        // count: float3 is 1 + 2 = 3 elements, 12 bytes.
        std::memcpy(v, value, size_t(code - kKDQFloat2 + 2) * 4);
        text = Tuple(v, code - kKDQFloat2 + 2, FloatText);
        break;
    }
    case kKDQDouble2:
    case kKDQDouble3:
    case kKDQDouble4:
    case kKDQGeo2:
    case kKDQGeo3: {
        // The geo codes lie outside the run of double codes, so their counts are named instead of
        // computed.
        const int32_t n = code == kKDQGeo2 ? 2 : code == kKDQGeo3 ? 3 : code - kKDQDouble2 + 2;
        double v[4];
        std::memcpy(v, value, size_t(n) * 8);
        text = Tuple(v, n, DoubleText);
        break;
    }
    case kKDQFloat4x4:
    case kKDQDouble4x4: {
        double v[16];
        std::memcpy(v, value, code == kKDQFloat4x4 ? 64 : 128);
        return TxtWriteMatrix(v, code == kKDQFloat4x4, error);
    }
    case kKDQDate: text = DateText(Load<double>(value)); break;
    case kKDQTime: text = TimeText(Load<double>(value)); break;
    case kKDQDateTime: text = DateText(Load<double>(value)) + u" " + TimeText(Load<double>(value)); break;
    // Any nonzero byte counts as true.
    case kKDQBool: text = bytes[0] ? StrW(u"true") : StrW(u"false"); break;
    case kKDQGuid: text = GUIDToStr(Load<GUID>(value)); break;
    case kKDQVersion: text = VersionToStr(Load<uint32_t>(value), 4); break;
    case kKDQPoint: {
        const SKDQPoint p = Load<SKDQPoint>(value);
        text = u"(" + IntToStr(p.x) + u", " + IntToStr(p.y) + u")";
        break;
    }
    case kKDQArgb: text = u"$" + IntToHexStr(Load<uint32_t>(value), 8); break;
    case kKDQStr: return TxtWriteString(*static_cast<const StrW*>(value), error);
    case kKDQFileLink: text = u"<" + *static_cast<const StrW*>(value) + u">"; break;
    case kKDQObjRef: return PutReference(Load<const void*>(value), error);
    default: return Fail61(u"Value of an unknown type.", error);
    }
    return WriteText(text, error);
}

// Lowers the level that TxtPropertyHeader raised, so it must run exactly once per header.
bool CKDQFileWriter::TxtEndProperty(int32_t* error) {
    --level;
    return WriteChars(u";\r\n", 3, error);
}

bool CKDQFileWriter::TxtWriteValue(uint8_t code, const void* value, int32_t* error) {
    return TxtWriteOne(code, value, error) && TxtEndProperty(error);
}

// The elements come in three forms: a string list for strings and file links, an array of object
// pointers for references, and packed binary values for the rest. An empty array writes just the
// closing semicolon.
bool CKDQFileWriter::TxtWriteArrayValues(uint8_t code, int32_t count, const void* elements, int32_t* error) {
    // Usable for packed values only: the table gives 0 for strings and 4 for references, which is
    // not the size of a pointer in a 64-bit process.
    const int32_t size = KDQTypeInfo(code).size;
    const auto* bytes = static_cast<const uint8_t*>(elements);
    const auto* list = static_cast<const CStrWList<void>*>(elements);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (!WriteChars(u", ", 2, error))
                return false;
            // Lines break only between elements, after the comma. At level 1 the limit is 92
            // columns.
            if (column >= LineLimit(level) && !WriteText(u"\r\n" + Indentation(level), error))
                return false;
        }
        bool ok;
        if (code == kKDQStr || code == kKDQFileLink)
            ok = TxtWriteOne(code, &list->Name(i), error);
        else if (code == kKDQObjRef)
            ok = TxtWriteOne(code, static_cast<void* const*>(elements) + i, error);
        else
            ok = TxtWriteOne(code, bytes + int64_t(i) * size, error);
        if (!ok)
            return false;
    }
    return TxtEndProperty(error);
}

// Writes the opening parenthesis and one "name = value;" line per member. The closing one is left
// to the caller, since a single record ends differently from one inside an array.
bool CKDQFileWriter::TxtWriteRecord(const SKDQStructDef& def, const uint8_t* record, int32_t* error) {
    if (!WriteChars(u"(\r\n", 3, error))
        return false;
    int32_t offset = 0;
    for (int32_t i = 0; i < def.memberTypes.count; ++i) {
        const uint8_t code = def.memberTypes.data[i];
        if (!WriteText(Indentation(level) + def.memberNames.Name(i) + u" = ", error) ||
            !TxtWriteOne(code, record + offset, error) || !WriteChars(u";\r\n", 3, error))
            return false;
        // Members follow each other without alignment gaps, so the caller's record must be packed
        // the same way.
        offset += KDQTypeInfo(code).size;
    }
    return true;
}

// Outside the text variant the record goes out as its raw image; in text, the property header must
// already have raised the level.
bool CKDQFileWriter::WriteStructValue(const SKDQStructDef& def, const void* record, int32_t* error) {
    if (mode != kKDQModeText)
        return Put(record, def.size, error);
    if (!TxtWriteRecord(def, static_cast<const uint8_t*>(record), error))
        return false;
    --level;
    return WriteText(Indentation(level) + u");\r\n", error);
}

bool CKDQFileWriter::WriteStructArrayValues(const SKDQStructDef& def, int32_t count, const void* records,
                                            int32_t* error) {
    *error = 0;
    if (mode != kKDQModeText)
        return Put(records, int64_t(count) * def.size, error);
    const auto* bytes = static_cast<const uint8_t*>(records);
    for (int32_t i = 0; i < count; ++i) {
        if (!TxtWriteRecord(def, bytes + int64_t(i) * def.size, error))
            return false;
        // The next record opens on this same line, so two neighbours are separated by "),(". The
        // level is still raised here, hence the one less.
        if (i + 1 < count && !WriteText(Indentation(level - 1) + u"),", error))
            return false;
    }
    --level;
    if (count == 0)
        return true;
    return WriteText(Indentation(level) + u");\r\n", error);
}
