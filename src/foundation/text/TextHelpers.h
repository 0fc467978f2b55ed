// Shared text operations: path pieces, code-page conversion, byte sizes, words, trailing numbers and
// the cursor scanners of the text readers.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

// Paths: "\", "/" and ":" each end a folder part (paths keep the separator they were built with).
StrW PathGetExt(const StrW& path);
StrW PathChangeExt(const StrW& path, const StrW& extension);
StrW PathGetFileName(const StrW& path);
StrW PathGetDir(const StrW& path);
StrW PathAddBackslash(const StrW& path);
StrW PathRemoveBackslash(const StrW& path);

// Code-page conversion with the calling rules of the system functions: a length of -1 means
// zero-terminated (the count then includes the terminator); a length of 0 gives 0 without
// converting; 0 on failure. A null destination or a size of 0 asks for the needed size.
int32_t CodePageToUnicode(char16_t* dest, int32_t destSize, const char* source, int32_t sourceLength,
                          uint32_t codePage);
// usedDefaultChar may be null; it is set false first and stays false for code pages 65000 and 65001.
int32_t UnicodeToCodePage(char* dest, int32_t destSize, bool* usedDefaultChar, const char16_t* source,
                          int32_t sourceLength, uint32_t codePage);

// Size unit mask bits: 1 bytes, 2 KB, 4 MB, 8 GB, 16 TB; 0 means all.
StrW SizeToStr(int64_t size, uint32_t unitMask, int32_t decimals, bool showNonZero);

// Upper-cases the first letter of every word and lower-cases the others (a to z only).
StrW StrCapitalizeFirstChars(const StrW& source);
// The value of the digits at the end (trailing blanks ignored) and the index of the first of them;
// index -1 and value 0 when the text does not end in a digit. Saturates at INT64_MAX.
int64_t StrFindTrailingNumber(const StrW& text, int32_t& index);
// -1, 0 or 1: names that differ only in their trailing number are ordered by its value.
int32_t StrCompareByTrailingNumber(const StrW& a, const StrW& b);

// Cursor scanners: the cursor points into a zero-terminated text; a zero unit ends it and is never
// skipped. On failure the cursor stays.
bool IsWhiteSpaceChar(char16_t c);
bool SkipWhiteSpace(const char16_t*& cursor);
bool MatchChars(const char16_t*& cursor, const char16_t* text, int32_t count);
bool ParseLine(StrW& line, const char16_t*& cursor);
void SkipLine(const char16_t*& cursor);
bool ParseIdentifier(StrW& identifier, const char16_t*& cursor);
