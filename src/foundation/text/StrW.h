// StrW: the engine's wide string, an exact-size UTF-16 buffer on the library heap.
#pragma once

#include <cstdint>

struct MultiByteBuf;

// Layout {length, chars} is part of the exported interface: hosts build and read such records.
// Invariants: chars is never null, chars[length] == 0, the buffer holds exactly length + 1 units,
// and every change of length builds a new buffer. Comparisons stop at the first zero unit.
class StrW {
public:
    int32_t length;
    char16_t* chars;

    StrW();
    explicit StrW(char16_t c);
    StrW(const char16_t* text);
    StrW(const char16_t* text, int32_t count);
    // From the system's ANSI code page.
    explicit StrW(const char* ansi);
    // byteLength -1: zero-terminated, terminator not counted; 0: empty without converting.
    StrW(const char* bytes, int32_t byteLength, uint32_t codePage);
    StrW(const StrW& other);
    ~StrW();

    StrW& operator=(const StrW& other) { return AssignStr(other); }
    StrW& operator=(const char16_t* text) { return AssignChars(text); }

    // The source must not lie inside this string's own buffer. Returns the new length.
    int32_t Assign(const char16_t* text, int32_t count);
    StrW& AssignChars(const char16_t* text);
    StrW& AssignStr(const StrW& other);
    StrW& AssignChar(char16_t c);
    StrW& AssignMultiByte(const char* bytes, int32_t byteLength, uint32_t codePage);
    StrW& AssignMultiByteBuf(const MultiByteBuf& buffer);
    StrW& Clear();
    // The units beyond the kept text are undefined until the caller writes them.
    StrW& SetLength(int32_t newLength, bool keepText);
    StrW& Append(const StrW& other);
    StrW& AppendChar(char16_t c);
    StrW& AppendChars(const char16_t* text);
    StrW& operator+=(const StrW& other) { return Append(other); }
    StrW& operator+=(char16_t c) { return AppendChar(c); }
    StrW& operator+=(const char16_t* text) { return AppendChars(text); }
    StrW& KeepLeft(int32_t count);
    StrW& KeepRight(int32_t count);
    StrW& MidInPlace(int32_t start, int32_t count);
    StrW& DeleteChar(int32_t index);
    // Removes U+0020 only, not other white space.
    StrW& Trim();
    StrW& SlashesToBackslashes();

    StrW Left(int32_t count) const;
    StrW Right(int32_t count) const;
    // A start beyond the end selects the last unit: "abc".Mid(7, 2) is "c".
    StrW Mid(int32_t start, int32_t count) const;
    StrW Trimmed() const;
    // Only a to z change.
    StrW ToUpper() const;

    bool Equals(const StrW& other) const;
    bool NotEquals(const StrW& other) const { return !Equals(other); }
    bool EqualsChars(const char16_t* text) const;
    // Ordinal by unsigned code unit: -1, 0 or 1.
    int Compare(const StrW& other) const;
    int CompareChars(const char16_t* text) const;
    // -1 when absent. An empty needle is found at the start index.
    int32_t Find(const StrW& needle) const { return FindFrom(needle, 0); }
    int32_t FindFrom(const StrW& needle, int32_t start) const;
    int32_t FindChar(char16_t c) const;

    bool operator==(const StrW& other) const { return Equals(other); }
    bool operator==(const char16_t* text) const { return EqualsChars(text); }

private:
    // Replaces the buffer by a new one of `count` units plus the terminator, copying `keep` units.
    void Rebuild(int32_t count, const char16_t* keepFrom, int32_t keep);
};

StrW StrWConcat(const StrW& left, const StrW& right);
StrW StrWConcatChars(const StrW& left, const char16_t* right);
StrW StrWConcatChar(const StrW& left, char16_t right);
StrW StrWConcatCharsFirst(const char16_t* left, const StrW& right);
StrW StrWConcatCharFirst(char16_t left, const StrW& right);
inline StrW operator+(const StrW& left, const StrW& right) { return StrWConcat(left, right); }
inline StrW operator+(const StrW& left, const char16_t* right) { return StrWConcatChars(left, right); }
inline StrW operator+(const StrW& left, char16_t right) { return StrWConcatChar(left, right); }
inline StrW operator+(const char16_t* left, const StrW& right) { return StrWConcatCharsFirst(left, right); }
inline StrW operator+(char16_t left, const StrW& right) { return StrWConcatCharFirst(left, right); }

// A StrW record of its own on the library heap holding a copy of `count` units. Throws std::bad_alloc
// (or the out-of-memory reaction's exception) and then leaves nothing behind.
StrW* StrWNew(const char16_t* text, int32_t count);
// Frees a record made by StrWNew with its text; null is ignored.
void StrWFree(StrW* string) noexcept;

// True when a host's output record can take a text: not null, and its buffer is one of the library
// heap (StrWCreate and every engine string make such records). A record the host built over its
// own memory is refused, since giving it a new text would free the host's buffer.
bool StrWIsLibraryRecord(const StrW* string) noexcept;
// Gives an output record a host handed in the text; false, the record untouched, when it is null or
// the host's own (StrWIsLibraryRecord).
bool StrWPut(StrW* out, const StrW& value);

// Length of a zero-terminated UTF-16 text.
int32_t StrWLengthOf(const char16_t* text);
// Ordinal comparison up to the first zero unit: -1, 0 or 1.
int StrWCompareUnits(const char16_t* a, const char16_t* b);
