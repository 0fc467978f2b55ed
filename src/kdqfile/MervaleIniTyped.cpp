// CMervaleIniFile's typed values: numbers, vectors, arrays, dates and times, GUIDs and versions as
// text and back. Reads keep the default for any text that does not convert.
#include "kdqfile/MervaleIniFile.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Turns typed values into the text that an INI value stores and back again. A read goes through
// Fetch or ReadString to get the text, parses it with a cursor that moves forward through the
// characters, and replaces the caller's default only once the whole text has converted. A write
// formats its argument and ends in WriteString, so the read-only check and the rules for names and
// texts apply to typed writes too. Array reads share one work block owned by the object, so a
// further array read of whatever element type overwrites the elements handed out before.
constexpr int32_t kDoubleDigits = 17;
// 17 significant decimal digits identify every IEEE double and 9 every float, so fewer digits here
// could make a written number read back as a neighbouring one.
constexpr int32_t kFloatDigits = 9;

bool AtEnd(const char16_t* cursor) { return *cursor == 0; }

// Steps over c only on a match. A mismatch leaves the cursor on the offending character, and the
// terminator is never passed because c is a real character in each call.
bool Expect(const char16_t*& cursor, char16_t c) {
    if (*cursor != c)
        return false;
    ++cursor;
    return true;
}

// "(" a, b ")" with white space allowed inside and blanks before; nothing after.
template <typename T, typename Parse>
bool ParseVector(const StrW& text, T* components, int32_t count, Parse parse) {
    // The components are filled as parsing goes, so a failure can leave some of them set; callers
    // pass a local array and copy it out only on success. With count 2, "(1, 2)" converts, while
    // "(1)" stops at the missing comma and "(1, 2, 3)" at the second comma, where ")" is due.
    const char16_t* cursor = text.chars;
    while (*cursor == u' ')
        ++cursor;
    if (!Expect(cursor, u'('))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        SkipWhiteSpace(cursor);
        if (i > 0) {
            if (!Expect(cursor, u','))
                return false;
            SkipWhiteSpace(cursor);
        }
        if (!parse(cursor, components[i]))
            return false;
    }
    SkipWhiteSpace(cursor);
    return Expect(cursor, u')') && AtEnd(cursor);
}

template <typename T>
StrW VectorText(const T* components, int32_t count, int32_t digits) {
    // The components 1 and 2.5 become "(1, 2.5)"; the blank after the comma is skipped again by
    // ParseVector.
    StrW text(u"(");
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += u", ";
        text += FloatToStrDigits(digits, double(components[i]));
    }
    text += u")";
    return text;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// day "-" month "-" year, white space before and after.
bool ParseDatePart(const char16_t*& cursor, DateTime& value) {
    int32_t day, month, year;
    // On failure the cursor stays wherever parsing stopped, so a caller has to give up rather than
    // try another form from there.
    SkipWhiteSpace(cursor);
    if (!ParseInt(cursor, day) || !Expect(cursor, u'-') || !ParseInt(cursor, month) || !Expect(cursor, u'-') ||
        !ParseInt(cursor, year))
        return false;
    SkipWhiteSpace(cursor);
    // This must come before the casts to uint16_t: a year of 67560 would otherwise wrap to 2024
    // and pass. The test lets 31-2-2024 through, and whether such a day exists is left to
    // EncodeDateTry.
    if (!InRange(day, 1, 31) || !InRange(month, 1, 12) || !InRange(year, 1, 9999))
        return false;
    return EncodeDateTry(uint16_t(year), uint16_t(month), uint16_t(day), value);
}

bool ParseTimePart(const char16_t*& cursor, int32_t& hour, int32_t& minute, int32_t& second) {
    SkipWhiteSpace(cursor);
    if (!ParseInt(cursor, hour) || !Expect(cursor, u':') || !ParseInt(cursor, minute) || !Expect(cursor, u':') ||
        !ParseInt(cursor, second))
        return false;
    SkipWhiteSpace(cursor);
    // The ranges also make the callers' casts to uint16_t lossless. Second 60 is refused.
    return InRange(hour, 0, 23) && InRange(minute, 0, 59) && InRange(second, 0, 59);
}

StrW DateText(DateTime value) {
    uint16_t year, month, day, weekday;
    // The weekday is decoded only because the call delivers it. 7 March 2024 becomes "7-3-2024",
    // day first, the order ParseDatePart expects.
    DecodeDateAndWeekday(value, year, month, day, weekday);
    return IntToStr(day) + u"-" + IntToStr(month) + u"-" + IntToStr(year);
}

StrW TimeText(DateTime value) {
    uint16_t hour, minute, second, millisecond;
    // Milliseconds are dropped and nothing is padded with zeros: 14:30:05.900 becomes "14:30:5".
    // The reads accordingly encode 0 milliseconds.
    DecodeTime(value, hour, minute, second, millisecond);
    return IntToStr(hour) + u":" + IntToStr(minute) + u":" + IntToStr(second);
}

// One array element at the cursor (the number parses refuse what overflows the type).
bool ParseElement(const char16_t*& cursor, double& value) { return ParseDouble(cursor, value); }
bool ParseElement(const char16_t*& cursor, float& value) { return ParseFloat(cursor, value); }

// "{" then anything but blanks up to "}".
bool ParseElement(const char16_t*& cursor, GUID& value) {
    // Remembered so that a failed element puts the cursor back on its first character.
    const char16_t* start = cursor;
    if (*cursor != u'{')
        return false;
    ++cursor;
    // Stopping at a blank or at the terminator keeps an unclosed "{" from swallowing the elements
    // behind it or running past the text.
    while (*cursor && *cursor != u' ' && *cursor != u'}')
        ++cursor;
    if (*cursor != u'}') {
        cursor = start;
        return false;
    }
    ++cursor;
    // The piece handed over includes both braces, since start is on "{" and the cursor is already
    // past "}".
    if (!StrToGUIDTry(StrW(start, int32_t(cursor - start)), value)) {
        cursor = start;
        return false;
    }
    return true;
}

// The elements of an array text; false when one does not convert.
template <typename T>
bool ParseElements(const StrW& text, CItemArray<T>& out) {
    const char16_t* cursor = text.chars;
    for (;;) {
        // Commas are optional between elements and one may trail: "1, 2 3," gives three elements.
        // "1,,2" fails, because the second comma is met where a number is due.
        SkipWhiteSpace(cursor);
        if (AtEnd(cursor))
            return true;
        T element;
        // The overload is chosen by T. Those for double and float have to be declared above this
        // template, as argument-dependent lookup finds nothing for built-in types.
        if (!ParseElement(cursor, element))
            return false;
        // Elements added before a later failure stay in out; ReadArray then ignores them and takes
        // the whole default.
        out.Add(element);
        SkipWhiteSpace(cursor);
        if (*cursor == u',')
            ++cursor;
    }
}

template <typename T>
StrW NumbersText(int32_t count, const T* elements, int32_t digits) {
    // Unlike a vector there are no parentheses and no blanks: 1 and 2.5 become "1,2.5". A count of
    // zero or less gives an empty text.
    StrW text;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += u",";
        text += FloatToStrDigits(digits, double(elements[i]));
    }
    return text;
}

} // namespace

bool CMervaleIniFile::Fetch(const StrW& section, const StrW& name, StrW& text) {
    // With an empty default, a missing value and one stored empty both end as false. ReadGUID
    // needs to tell them apart and so calls ReadString itself.
    ReadString(section, name, text, StrW());
    return text.length > 0;
}

void* CMervaleIniFile::FillArrayBuffer(const void* source, size_t bytes) {
    // The block's size was always an int32: a larger array is beyond what the heap hands out.
    if (bytes > size_t(INT32_MAX))
        throw std::bad_alloc();
    // The block only grows; a smaller array reuses it. Size and pointer change after the
    // reallocation has succeeded, so a throw leaves both describing the old block.
    if (bytes > arrayBufferSize) {
        uint8_t* block = static_cast<uint8_t*>(MemMgrHeapReallocOrThrow(arrayBuffer, bytes));
        arrayBuffer = block;
        arrayBufferSize = bytes;
    }
    // The source may be the block itself, when a caller passes the elements of an earlier read as
    // the default, hence memmove. Such a source cannot hold more bytes than the block, so the
    // reallocation above never pulls it away. The test for zero keeps a null source out of
    // memmove.
    if (bytes > 0)
        std::memmove(arrayBuffer, source, bytes);
    // Null as long as no array with elements has been read, so a caller must go by the count
    // before touching the elements.
    return arrayBuffer;
}

namespace {

// Shared by the three array reads: the collected elements, or the default, copied into the block.
template <typename T, typename Fill>
void ReadArray(const StrW& text, int32_t& count, T*& elements, int32_t defaultCount, const T* defaultElements,
               Fill fill) {
    CItemArray<T> collected;
    // An empty text counts as no array and takes the default, as does a text in which one element
    // fails to convert.
    if (text.length > 0 && ParseElements(text, collected)) {
        // The copy comes before count and elements are assigned, so a throw leaves the caller's
        // two variables as they were. It is also needed because collected goes away on return.
        T* filled = static_cast<T*>(fill(collected.data, size_t(collected.count) * sizeof(T)));
        count = collected.count;
        elements = filled;
        return;
    }
    // A negative count or a null pointer means an empty default, which yields count 0.
    int32_t n = defaultCount > 0 && defaultElements ? defaultCount : 0;
    // Bytes in size_t: 200,000,000 GUIDs are more than int32 holds.
    T* filled = static_cast<T*>(fill(defaultElements, size_t(n) * sizeof(T)));
    count = n;
    elements = filled;
}

} // namespace

void CMervaleIniFile::ReadBool(const StrW& section, const StrW& name, bool& out, bool defaultValue) {
    out = defaultValue;
    StrW text;
    int32_t value;
    // Every non-zero integer is true, so "2" reads as true, whereas the word "true" is no integer
    // and keeps the default.
    if (Fetch(section, name, text) && StrToIntTry(text.chars, value))
        out = value != 0;
}

void CMervaleIniFile::ReadInteger(const StrW& section, const StrW& name, int32_t& out, int32_t defaultValue) {
    out = defaultValue;
    StrW text;
    int32_t value;
    if (Fetch(section, name, text) && StrToIntTry(text.chars, value))
        out = value;
}

void CMervaleIniFile::ReadInt64(const StrW& section, const StrW& name, int64_t& out, int64_t defaultValue) {
    out = defaultValue;
    StrW text;
    int64_t value;
    if (Fetch(section, name, text) && StrToInt64Try(text.chars, value))
        out = value;
}

void CMervaleIniFile::ReadDouble(const StrW& section, const StrW& name, double& out, double defaultValue) {
    out = defaultValue;
    StrW text;
    double value;
    if (Fetch(section, name, text) && StrToDoubleTry(text.chars, value))
        out = value;
}

void CMervaleIniFile::ReadFloat(const StrW& section, const StrW& name, float& out, float defaultValue) {
    out = defaultValue;
    StrW text;
    float value;
    if (Fetch(section, name, text) && StrToFloatTry(text.chars, value))
        out = value;
}

void CMervaleIniFile::ReadVersion(const StrW& section, const StrW& name, uint32_t& out, uint32_t defaultValue) {
    out = defaultValue;
    StrW text;
    uint32_t value;
    if (Fetch(section, name, text) && StrToVersionTry(text.chars, value))
        out = value;
}

void CMervaleIniFile::ReadDouble2(const StrW& section, const StrW& name, SDouble2& out, const SDouble2& defaultValue) {
    out = defaultValue;
    StrW text;
    double c[2];
    // Assigned only after the closing parenthesis and the end of the text were seen, so out holds
    // either the default or a complete vector.
    if (Fetch(section, name, text) && ParseVector(text, c, 2, ParseDouble))
        out = {c[0], c[1]};
}

void CMervaleIniFile::ReadDouble3(const StrW& section, const StrW& name, SDouble3& out, const SDouble3& defaultValue) {
    out = defaultValue;
    StrW text;
    double c[3];
    if (Fetch(section, name, text) && ParseVector(text, c, 3, ParseDouble))
        out = {c[0], c[1], c[2]};
}

void CMervaleIniFile::ReadFloat2(const StrW& section, const StrW& name, SFloat2& out, const SFloat2& defaultValue) {
    out = defaultValue;
    StrW text;
    float c[2];
    if (Fetch(section, name, text) && ParseVector(text, c, 2, ParseFloat))
        out = {c[0], c[1]};
}

void CMervaleIniFile::ReadFloat3(const StrW& section, const StrW& name, SFloat3& out, const SFloat3& defaultValue) {
    out = defaultValue;
    StrW text;
    float c[3];
    if (Fetch(section, name, text) && ParseVector(text, c, 3, ParseFloat))
        out = {c[0], c[1], c[2]};
}

void CMervaleIniFile::ReadPoint2(const StrW& section, const StrW& name, SDouble2& out, const SDouble2& defaultValue) {
    // Points share the text form of double vectors, so a value written as one can be read as the
    // other.
    ReadDouble2(section, name, out, defaultValue);
}

void CMervaleIniFile::ReadPoint3(const StrW& section, const StrW& name, SDouble3& out, const SDouble3& defaultValue) {
    ReadDouble3(section, name, out, defaultValue);
}

void CMervaleIniFile::ReadDate(const StrW& section, const StrW& name, DateTime& out, DateTime defaultValue) {
    out = defaultValue;
    StrW text;
    if (!Fetch(section, name, text))
        return;
    const char16_t* cursor = text.chars;
    DateTime value;
    // The end test refuses a date followed by a time: "7-3-2024 14:30:5" keeps the default here
    // and has to be read with ReadDateTime.
    if (ParseDatePart(cursor, value) && AtEnd(cursor))
        out = value;
}

void CMervaleIniFile::ReadTime(const StrW& section, const StrW& name, DateTime& out, DateTime defaultValue) {
    out = defaultValue;
    StrW text;
    if (!Fetch(section, name, text))
        return;
    const char16_t* cursor = text.chars;
    int32_t hour, minute, second;
    DateTime value;
    if (ParseTimePart(cursor, hour, minute, second) && AtEnd(cursor) &&
        EncodeTimeTry(uint16_t(hour), uint16_t(minute), uint16_t(second), 0, value))
        out = value;
}

void CMervaleIniFile::ReadDateTime(const StrW& section, const StrW& name, DateTime& out, DateTime defaultValue) {
    out = defaultValue;
    StrW text;
    if (!Fetch(section, name, text))
        return;
    const char16_t* cursor = text.chars;
    DateTime date;
    int32_t hour, minute, second;
    // ParseDatePart skips the white space behind the year, which leaves the cursor at the hour for
    // ParseTimePart.
    if (!ParseDatePart(cursor, date) || !ParseTimePart(cursor, hour, minute, second) || !AtEnd(cursor))
        return;
    uint16_t year, month, day, weekday;
    // The date is taken apart again because the combined encoding wants year, month and day along
    // with the time.
    DecodeDateAndWeekday(date, year, month, day, weekday);
    DateTime value;
    if (EncodeDateTimeTry(year, month, day, uint16_t(hour), uint16_t(minute), uint16_t(second), 0, value))
        out = value;
}

void CMervaleIniFile::ReadGUID(const StrW& section, const StrW& name, GUID& out, const GUID& defaultValue) {
    out = defaultValue;
    StrW text;
    // The default "x" marks a missing value, which keeps the caller's default, while a value
    // stored empty reads as the null GUID. A stored "x" does no harm, being no GUID and so due the
    // default anyway.
    ReadString(section, name, text, StrW(u"x"));
    if (text == u"x")
        return;
    if (text.length == 0) {
        out = kGUIDNull;
        return;
    }
    GUID value;
    if (StrToGUIDTry(text, value))
        out = value;
}

void CMervaleIniFile::ReadDoubleArray(const StrW& section, const StrW& name, int32_t& count, double*& elements,
                                      int32_t defaultCount, const double* defaultElements) {
    StrW text;
    // The result can be ignored, since ReadArray tests the length of the text itself.
    Fetch(section, name, text);
    ReadArray(text, count, elements, defaultCount, defaultElements,
              [this](const void* source, size_t bytes) { return FillArrayBuffer(source, bytes); });
}

void CMervaleIniFile::ReadFloatArray(const StrW& section, const StrW& name, int32_t& count, float*& elements,
                                     int32_t defaultCount, const float* defaultElements) {
    StrW text;
    Fetch(section, name, text);
    ReadArray(text, count, elements, defaultCount, defaultElements,
              [this](const void* source, size_t bytes) { return FillArrayBuffer(source, bytes); });
}

void CMervaleIniFile::ReadGUIDArray(const StrW& section, const StrW& name, int32_t& count, GUID*& elements,
                                    int32_t defaultCount, const GUID* defaultElements) {
    StrW text;
    Fetch(section, name, text);
    ReadArray(text, count, elements, defaultCount, defaultElements,
              [this](const void* source, size_t bytes) { return FillArrayBuffer(source, bytes); });
}

void CMervaleIniFile::WriteBool(const StrW& section, const StrW& name, bool value) {
    WriteInteger(section, name, value ? 1 : 0);
}

void CMervaleIniFile::WriteInteger(const StrW& section, const StrW& name, int32_t value) {
    WriteString(section, name, IntToStr(value));
}

void CMervaleIniFile::WriteInt64(const StrW& section, const StrW& name, int64_t value) {
    WriteString(section, name, Int64ToStr(value));
}

void CMervaleIniFile::WriteDouble(const StrW& section, const StrW& name, double value) {
    WriteString(section, name, FloatToStrDigits(kDoubleDigits, value));
}

void CMervaleIniFile::WriteFloat(const StrW& section, const StrW& name, float value) {
    // Widening a float to double is exact, so the nine digits describe the float's own value.
    WriteString(section, name, FloatToStrDigits(kFloatDigits, double(value)));
}

void CMervaleIniFile::WriteDouble2(const StrW& section, const StrW& name, const SDouble2& value) {
    double c[2] = {value.x, value.y};
    WriteString(section, name, VectorText(c, 2, kDoubleDigits));
}

void CMervaleIniFile::WriteDouble3(const StrW& section, const StrW& name, const SDouble3& value) {
    double c[3] = {value.x, value.y, value.z};
    WriteString(section, name, VectorText(c, 3, kDoubleDigits));
}

void CMervaleIniFile::WriteFloat2(const StrW& section, const StrW& name, const SFloat2& value) {
    float c[2] = {value.x, value.y};
    WriteString(section, name, VectorText(c, 2, kFloatDigits));
}

void CMervaleIniFile::WriteFloat3(const StrW& section, const StrW& name, const SFloat3& value) {
    float c[3] = {value.x, value.y, value.z};
    WriteString(section, name, VectorText(c, 3, kFloatDigits));
}

void CMervaleIniFile::WritePoint2(const StrW& section, const StrW& name, const SDouble2& value) {
    WriteDouble2(section, name, value);
}

void CMervaleIniFile::WritePoint3(const StrW& section, const StrW& name, const SDouble3& value) {
    WriteDouble3(section, name, value);
}

void CMervaleIniFile::WriteDoubleArray(const StrW& section, const StrW& name, int32_t count, const double* elements) {
    WriteString(section, name, NumbersText(count, elements, kDoubleDigits));
}

void CMervaleIniFile::WriteFloatArray(const StrW& section, const StrW& name, int32_t count, const float* elements) {
    WriteString(section, name, NumbersText(count, elements, kFloatDigits));
}

void CMervaleIniFile::WriteGUIDArray(const StrW& section, const StrW& name, int32_t count, const GUID* elements) {
    StrW text;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += u",";
        // ParseElement accepts only GUIDs in braces, so reading the array back depends on
        // GUIDToStr writing them.
        text += GUIDToStr(elements[i]);
    }
    WriteString(section, name, text);
}

void CMervaleIniFile::WriteGUID(const StrW& section, const StrW& name, const GUID& value) {
    WriteString(section, name, GUIDToStr(value));
}

void CMervaleIniFile::WriteDate(const StrW& section, const StrW& name, DateTime value) {
    WriteString(section, name, DateText(value));
}

void CMervaleIniFile::WriteDateTime(const StrW& section, const StrW& name, DateTime value) {
    // The blank between the parts is required: without it the digits of the hour would run on from
    // those of the year.
    WriteString(section, name, DateText(value) + u" " + TimeText(value));
}

void CMervaleIniFile::WriteTime(const StrW& section, const StrW& name, DateTime value) {
    WriteString(section, name, TimeText(value));
}

void CMervaleIniFile::WriteVersion(const StrW& section, const StrW& name, uint32_t value) {
    WriteString(section, name, VersionToStr(value, 4));
}
