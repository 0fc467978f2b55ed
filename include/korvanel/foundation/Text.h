/* Text helpers: code-page conversion, byte sizes, words and trailing numbers. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

KORVANEL_BEGIN_DECLS

/* Lengths of -1 mean zero-terminated (the counts then include the terminator); a length of 0 gives 0.
 * A null buffer or a size of 0 asks for the size needed. The results are UTF-16 units or bytes
 * written, 0 on failure. usedDefaultChar (may be null) reports characters that the code page lacks;
 * it stays false for code pages 65000 and 65001. */
KORVANEL_API int32_t MultiByteToUnicode(char16_t* buffer, int32_t bufferSize, const char* text, int32_t byteLength, uint32_t codePage);
KORVANEL_API int32_t MultiByteToUnicode_GetBufSize(const char* text, int32_t byteLength, uint32_t codePage);
KORVANEL_API int32_t UnicodeToMultiByte(char* buffer, int32_t bufferSize, bool* usedDefaultChar, const char16_t* text, int32_t length, uint32_t codePage);
KORVANEL_API int32_t UnicodeToMultiByte_GetBufSize(bool* usedDefaultChar, const char16_t* text, int32_t length, uint32_t codePage);

/* `dest` (made by StrWCreate) gets the source with the first letter of every word upper-cased and the
 * other letters lower-cased (a to z only). */
KORVANEL_API void StrCapitalizeFirstChars(const StrW* source, StrW* dest);
/* The number at the end of the text (trailing blanks ignored), saturated to the 32-bit range; *index
 * gets the index of its first digit, or -1 (and the result 0) when there is none. */
KORVANEL_API int32_t StrFindTrailingNumber(const StrW* text, int32_t* index);
/* -1, 0 or 1; "item9" sorts before "item10". */
KORVANEL_API int32_t StrCompareByTrailingNumber(const StrW* a, const StrW* b);

/* Byte sizes as text into `out` (made by StrWCreate). Unit mask bits: 1 bytes, 2 KB, 4 MB, 8 GB,
 * 16 TB; 0 means all. The `reserved` values are ignored. */
KORVANEL_API void _SizeToStr1(StrW* out, int32_t reserved1, int64_t size, uint32_t unitMask, int32_t decimals, bool showNonZero, int32_t reserved2);
KORVANEL_API void _SizeToStr2(StrW* out, int64_t size, uint32_t unitMask, int32_t decimals, bool showNonZero, int32_t reserved);
KORVANEL_API void _SizeToStr3(StrW* out, int64_t size, int32_t reserved);

KORVANEL_END_DECLS
