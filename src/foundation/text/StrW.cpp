// StrW operations.
#include "foundation/text/StrW.h"

#include "foundation/core/MemMgr.h"
#include "foundation/text/MultiByteBuf.h"
#include "platform/CodePage.h"

#include <cassert>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Builds, edits, converts and searches UTF-16 text held in heap buffers that carry no spare room.
// An edit that changes the length allocates a new buffer, copies what is kept, frees the old one
// and only then stores the new pointer and length, so sources inside the old buffer stay readable
// during the copy. Edits return the string itself, and the const variants and concatenation
// helpers run the same edits on a temporary copy. The closing functions manage whole records on
// the heap and decide whether a host's record may be written.
static_assert(std::is_standard_layout_v<StrW>, "StrW is an exported record");
// The 4-byte length is followed by 4 bytes of padding, which puts an 8-byte pointer at offset 8. A
// build with 4-byte pointers stops here instead of changing the record.
static_assert(sizeof(StrW) == 16 && offsetof(StrW, length) == 0 && offsetof(StrW, chars) == 8);

namespace {

// Writes only the terminator; the caller fills the units before it. A count of 0 still allocates
// one unit, which is how an empty string gets a non-null buffer. Adding 1 after widening to size_t
// keeps the largest int32_t from overflowing.
char16_t* NewBuffer(int32_t count) {
    auto* buffer = MemMgrAllocArray<char16_t>(size_t(count) + 1);
    buffer[count] = 0;
    return buffer;
}

char16_t* CopyBuffer(const char16_t* text, int32_t count) {
    char16_t* buffer = NewBuffer(count);
    if (count > 0)
        std::memcpy(buffer, text, size_t(count) * sizeof(char16_t));
    return buffer;
}

} // namespace

// The text must not be null and must end in a zero unit, since nothing else stops the scan.
int32_t StrWLengthOf(const char16_t* text) {
    int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

int StrWCompareUnits(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        // The difference is tested before the end, so a text that is a prefix of the other sorts
        // first: "ab" against "abc" compares 0 with "c" and gives -1.
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

StrW::StrW() : length(0), chars(NewBuffer(0)) {}

StrW::StrW(char16_t c) : length(1), chars(NewBuffer(1)) { chars[0] = c; }

// Members are initialised in declaration order, so length is already set when CopyBuffer reads it.
StrW::StrW(const char16_t* text) : length(StrWLengthOf(text)), chars(CopyBuffer(text, length)) {}

StrW::StrW(const char16_t* text, int32_t count) : length(count), chars(nullptr) {
    assert(count >= 0 && "negative length");
    chars = CopyBuffer(text, count);
}

StrW::StrW(const char* ansi) : StrW(ansi, -1, platform::kCodePageAnsiDefault) {}

StrW::StrW(const char* bytes, int32_t byteLength, uint32_t codePage) : length(0), chars(nullptr) {
    // Null bytes give an empty string whatever the length says.
    if (byteLength == 0 || !bytes || (byteLength == -1 && bytes[0] == 0)) {
        chars = NewBuffer(0);
        return;
    }
    int sourceLength = byteLength == -1 ? int(std::strlen(bytes)) : byteLength;
    // The first call has no output buffer and only yields the number of units needed; the second
    // fills a buffer of exactly that size. The two counts can differ, as several bytes may form
    // one unit.
    platform::CodePageResult needed = platform::MultiByteToWide(codePage, bytes, sourceLength, nullptr, 0);
    chars = NewBuffer(needed.count);
    if (needed.count > 0)
        platform::MultiByteToWide(codePage, bytes, sourceLength, chars, needed.count);
    length = needed.count;
}

StrW::StrW(const StrW& other) : length(other.length), chars(CopyBuffer(other.chars, other.length)) {}

StrW::~StrW() { MemMgrHeapFree(chars); }

// keepFrom may point into the current buffer, as KeepRight and MidInPlace do, so the old buffer
// must be freed after the copy. Allocating first also leaves the string unchanged if the
// allocation throws.
void StrW::Rebuild(int32_t count, const char16_t* keepFrom, int32_t keep) {
    char16_t* buffer = NewBuffer(count);
    if (keep > 0)
        std::memcpy(buffer, keepFrom, size_t(keep) * sizeof(char16_t));
    MemMgrHeapFree(chars);
    chars = buffer;
    length = count;
}

int32_t StrW::Assign(const char16_t* text, int32_t count) {
    assert(count >= 0 && "negative length");
    char16_t* buffer = CopyBuffer(text, count);
    MemMgrHeapFree(chars);
    chars = buffer;
    length = count;
    return length;
}

StrW& StrW::AssignChars(const char16_t* text) {
    if (text != chars)
        Assign(text, StrWLengthOf(text));
    return *this;
}

StrW& StrW::AssignStr(const StrW& other) {
    // Equal pointers mean self-assignment, where there is nothing to copy.
    if (other.chars != chars)
        Assign(other.chars, other.length);
    return *this;
}

StrW& StrW::AssignChar(char16_t c) {
    // A string that already holds one unit keeps its buffer and is overwritten in place.
    if (length != 1)
        Rebuild(1, nullptr, 0);
    chars[0] = c;
    return *this;
}

StrW& StrW::AssignMultiByte(const char* bytes, int32_t byteLength, uint32_t codePage) {
    StrW converted(bytes, byteLength, codePage);
    // After the swap the temporary owns the old buffer and frees it on return. The conversion is
    // finished by then, so the old text survives if it throws.
    std::swap(length, converted.length);
    std::swap(chars, converted.chars);
    return *this;
}

StrW& StrW::AssignMultiByteBuf(const MultiByteBuf& buffer) {
    return AssignMultiByte(buffer.bytes, buffer.byteLength, buffer.codePage);
}

StrW& StrW::Clear() {
    if (length > 0)
        Rebuild(0, nullptr, 0);
    return *this;
}

StrW& StrW::SetLength(int32_t newLength, bool keepText) {
    assert(newLength >= 0 && "negative length");
    if (newLength != length) {
        // Keeps the shorter of the two lengths: "abcdef" set to 4 keeps 4 units, set to 9 keeps 6.
        // An unchanged length leaves the text alone even when keepText is false.
        int32_t keep = keepText ? (length < newLength ? length : newLength) : 0;
        Rebuild(newLength, chars, keep);
    }
    return *this;
}

StrW& StrW::Append(const StrW& other) {
    int32_t oldLength = length;
    // Both lengths are read before anything changes, so appending a string to itself doubles it.
    int32_t otherLength = other.length;
    char16_t* buffer = NewBuffer(oldLength + otherLength);
    std::memcpy(buffer, chars, size_t(oldLength) * sizeof(char16_t));
    std::memcpy(buffer + oldLength, other.chars, size_t(otherLength) * sizeof(char16_t));
    MemMgrHeapFree(chars); // after the copy: `other` may be this string
    chars = buffer;
    length = oldLength + otherLength;
    return *this;
}

StrW& StrW::AppendChar(char16_t c) {
    Rebuild(length + 1, chars, length);
    // Rebuild has already raised length, so the new unit's place is length - 1.
    chars[length - 1] = c;
    return *this;
}

StrW& StrW::AppendChars(const char16_t* text) {
    int32_t count = StrWLengthOf(text);
    char16_t* buffer = NewBuffer(length + count);
    std::memcpy(buffer, chars, size_t(length) * sizeof(char16_t));
    std::memcpy(buffer + length, text, size_t(count) * sizeof(char16_t));
    MemMgrHeapFree(chars);
    chars = buffer;
    length += count;
    return *this;
}

StrW& StrW::KeepLeft(int32_t count) {
    if (count < 1)
        return Clear();
    if (count < length)
        Rebuild(count, chars, count);
    return *this;
}

StrW& StrW::KeepRight(int32_t count) {
    if (count < 1)
        return Clear();
    // A count at or above the length leaves the string and its buffer as they are.
    if (count < length)
        Rebuild(count, chars + (length - count), count);
    return *this;
}

StrW& StrW::MidInPlace(int32_t start, int32_t count) {
    if (length == 0)
        return *this;
    if (start < 0)
        start = 0;
    if (start > length - 1)
        start = length - 1;
    if (count < 0)
        count = 0;
    if (start == 0 && count >= length)
        return *this;
    // Comparing with the remaining length avoids computing start + count, which could overflow.
    // For "abcdef" with start 4 and count 5, count becomes 2 and the result is "ef".
    if (count > length - start)
        count = length - start;
    Rebuild(count, chars + start, count);
    return *this;
}

StrW& StrW::DeleteChar(int32_t index) {
    assert(index >= 0 && "negative index");
    if (index >= length)
        return *this;
    char16_t* buffer = NewBuffer(length - 1);
    std::memcpy(buffer, chars, size_t(index) * sizeof(char16_t));
    // Closes the gap: for "abcd" and index 1, one unit is copied before it and 4 - 1 - 1 = 2 after
    // it, giving "acd".
    std::memcpy(buffer + index, chars + index + 1, size_t(length - index - 1) * sizeof(char16_t));
    MemMgrHeapFree(chars);
    chars = buffer;
    --length;
    return *this;
}

StrW& StrW::Trim() {
    int32_t first = 0;
    while (first < length && chars[first] == u' ')
        ++first;
    int32_t end = length;
    // Stopping at first keeps the length from going negative when the text is all spaces; three
    // spaces give first = end = 3 and an empty result.
    while (end > first && chars[end - 1] == u' ')
        --end;
    if (first > 0 || end < length)
        Rebuild(end - first, chars + first, end - first);
    return *this;
}

StrW& StrW::SlashesToBackslashes() {
    for (int32_t i = length - 1; i >= 0; --i)
        if (chars[i] == u'/')
            chars[i] = u'\\';
    return *this;
}

// The edit returns a reference to the temporary, so the result is copied from it before the
// temporary is destroyed.
StrW StrW::Left(int32_t count) const { return StrW(*this).KeepLeft(count); }
StrW StrW::Right(int32_t count) const { return StrW(*this).KeepRight(count); }
StrW StrW::Mid(int32_t start, int32_t count) const { return StrW(*this).MidInPlace(start, count); }
StrW StrW::Trimmed() const { return StrW(*this).Trim(); }

StrW StrW::ToUpper() const {
    StrW upper(*this);
    for (int32_t i = 0; i < upper.length; ++i)
        if (upper.chars[i] >= u'a' && upper.chars[i] <= u'z')
            upper.chars[i] = char16_t(upper.chars[i] - (u'a' - u'A'));
    return upper;
}

bool StrW::Equals(const StrW& other) const {
    return length == other.length && StrWCompareUnits(chars, other.chars) == 0;
}

bool StrW::EqualsChars(const char16_t* text) const { return StrWCompareUnits(chars, text) == 0; }

int StrW::Compare(const StrW& other) const { return StrWCompareUnits(chars, other.chars); }

int StrW::CompareChars(const char16_t* text) const { return StrWCompareUnits(chars, text); }

int32_t StrW::FindFrom(const StrW& needle, int32_t start) const {
    assert(start >= 0 && "negative start");
    if (needle.length > length)
        return -1;
    // The last start that fits is length - needle.length: "ab" in "abcab" from 1 tries 1 to 3 and
    // returns 3. A start beyond that skips the loop and gives -1. memcmp also compares zero units
    // inside the text, unlike the ordinal comparisons.
    for (int32_t i = start; i <= length - needle.length; ++i)
        if (std::memcmp(chars + i, needle.chars, size_t(needle.length) * sizeof(char16_t)) == 0)
            return i;
    return -1;
}

int32_t StrW::FindChar(char16_t c) const {
    for (int32_t i = 0; i < length; ++i)
        if (chars[i] == c)
            return i;
    return -1;
}

StrW* StrWNew(const char16_t* text, int32_t count) {
    void* record = MemMgrHeapAllocOrThrow(sizeof(StrW));
    try {
        // A count of 0 or less makes an empty string without reading text. The record is raw
        // memory until the constructor finishes, so the handler frees the memory without running a
        // destructor.
        return count > 0 ? ::new (record) StrW(text, count) : ::new (record) StrW();
    } catch (...) {
        MemMgrHeapFree(record);
        throw;
    }
}

void StrWFree(StrW* string) noexcept {
    if (!string)
        return;
    // The destructor frees the text buffer; the record itself came from a separate allocation and
    // is freed after it.
    string->~StrW();
    MemMgrHeapFree(string);
}

StrW StrWConcat(const StrW& left, const StrW& right) { return StrW(left).Append(right); }
StrW StrWConcatChars(const StrW& left, const char16_t* right) { return StrW(left).AppendChars(right); }
StrW StrWConcatChar(const StrW& left, char16_t right) { return StrW(left).AppendChar(right); }
StrW StrWConcatCharsFirst(const char16_t* left, const StrW& right) { return StrW(left).Append(right); }
StrW StrWConcatCharFirst(char16_t left, const StrW& right) { return StrW(left).Append(right); }

bool StrWIsLibraryRecord(const StrW* string) noexcept { return string && MemMgrHeapOwns(string->chars); }

bool StrWPut(StrW* out, const StrW& value) {
    // Must come before the assignment, which frees the record's current buffer through the library
    // heap.
    if (!StrWIsLibraryRecord(out))
        return false;
    *out = value;
    return true;
}
