// Typed values, strings and byte-order marks through any stream, in the engine's shared layouts.
#pragma once

#include "foundation/io/Stream.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// Multi-byte values are little-endian; 8-bit texts are code page 1252. Each function takes the
// stream first and the error last and returns true exactly when the error is 0 afterwards. The
// readers of counts and values treat a short read as error 0x10006 even on memory streams, so that
// damaged data never yields undefined values.

// Text mark kinds: the byte-order mark at the start of a text file.
enum TextMarkKind : int32_t {
    kTextMarkUtf16LE = 0, // FF FE
    kTextMarkUtf16BE = 1, // FE FF
    kTextMarkUtf8 = 2,    // EF BB BF
    kTextMarkAnsi = 3,    // no mark: 8-bit text
};

// A short read shows only through the stream's own error (0x10006 for the file streams).
bool StreamReadBuf(CStream* stream, void* buffer, int32_t count, int32_t* error);
// An x87 80-bit extended value (64-bit mantissa with explicit integer bit, 15-bit exponent, sign),
// rounded to the nearest double; the output untouched on an error.
bool StreamReadExtended(CStream* stream, double* value, int32_t* error);
// Long ANSI: int32 byte count, bytes. A count below 0 or beyond the bytes left is 0x1001f.
bool StreamReadStrA(CStream* stream, StrW* text, int32_t* error);
// Short ANSI: uint8 byte count, bytes.
bool StreamReadShortStrA(CStream* stream, StrW* text, int32_t* error);
// Long ANSI with byte i masked by (seed + i + 1).
bool StreamReadStrAXor(CStream* stream, StrW* text, uint8_t seed, int32_t* error);
// Long wide: int32 character count, UTF-16LE. A read error after resizing empties the text.
bool StreamReadStrW(CStream* stream, StrW* text, int32_t* error);
// The optional byte-order mark; `count` receives the characters that follow it (16-bit units for the
// UTF-16 kinds, bytes otherwise). Without a mark the position is restored.
bool StreamReadTextMark(CStream* stream, int32_t* kind, int64_t* count, int32_t* error);

bool StreamWriteBuf(CStream* stream, const void* buffer, int32_t count, int32_t* error);
bool StreamWriteUInt8(CStream* stream, uint8_t value, int32_t* error);
bool StreamWriteBool(CStream* stream, bool value, int32_t* error);
bool StreamWriteUInt16(CStream* stream, uint16_t value, int32_t* error);
bool StreamWriteInt32(CStream* stream, int32_t value, int32_t* error);
bool StreamWriteUInt32(CStream* stream, uint32_t value, int32_t* error);
bool StreamWriteStrA(CStream* stream, const StrW& text, int32_t* error);
bool StreamWriteStrAXor(CStream* stream, const StrW& text, uint8_t seed, int32_t* error);
bool StreamWriteStrW(CStream* stream, const StrW& text, int32_t* error);
// At most 255 bytes or characters; the rest is not written.
bool StreamWriteShortStrA(CStream* stream, const StrW& text, int32_t* error);
bool StreamWriteShortStrW(CStream* stream, const StrW& text, int32_t* error);
// Kind 3 or any unknown kind writes nothing.
bool StreamWriteTextMark(CStream* stream, int32_t kind, int32_t* error);

// Equal first `count` bytes: true; otherwise 0x10020 (invalid header).
bool StreamMagicCompare(const void* bytesRead, const void* expected, int32_t count, int32_t* error);
// Copies `count` bytes in pieces of at most 64 KiB; the count on success.
int64_t StreamCopy(CStream* destination, CStream* source, int64_t count, int32_t* error);
