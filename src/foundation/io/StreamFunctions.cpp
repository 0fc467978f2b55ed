// Typed stream functions.
#include "foundation/io/StreamFunctions.h"

#include "foundation/io/Files.h"
#include "foundation/containers/HeapBuffer.h"
#include "foundation/text/MultiByteBuf.h"
#include "platform/CodePage.h"

#include <cmath>
#include <cstring>

namespace {

// Reads and writes numbers, texts and byte-order marks through any CStream. Numbers travel as they
// lie in memory, so the machine's byte order is the stored one. Texts are a count followed by
// their characters: four bytes of count for the long forms, one byte for the short ones. Typed
// reads go through ReadExact, which turns a short read into an error, and writes through WriteAll.
// After a failure the stream stays where the last operation left it.
constexpr uint32_t kAnsi = platform::kCodePageAnsi;

// Exactly `count` bytes or an error.
bool ReadExact(CStream* stream, void* buffer, int32_t count, int32_t* error) {
    int32_t got = stream->Read(buffer, count, error);
    if (!*error && got != count)
        *error = files::kErrReadShort;
    return *error == 0;
}

// The count returned by Write is not compared; the stream has to report an incomplete write
// through error.
bool WriteAll(CStream* stream, const void* buffer, int32_t count, int32_t* error) {
    stream->Write(buffer, count, error);
    return *error == 0;
}

int64_t BytesLeft(CStream* stream) { return stream->GetSize() - stream->GetPosition(); }

// XOR with the same key undoes itself, so reading and writing share this. The key is seed + i + 1
// modulo 256: seed 5 gives 6, 7, 8 and so on.
void Mask(char* bytes, int32_t count, uint8_t seed) {
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = char(uint8_t(bytes[i]) ^ uint8_t(seed + i + 1));
}

bool ReadLongAnsi(CStream* stream, StrW* text, bool masked, uint8_t seed, int32_t* error) {
    int32_t count = 0;
    if (!ReadExact(stream, &count, 4, error))
        return false;
    // A damaged count must not allocate or read beyond the data.
    if (count < 0 || count > BytesLeft(stream)) {
        *error = files::kErrFormat;
        return false;
    }
    if (count == 0) {
        text->Clear();
        return true;
    }
    MultiByteBuf ansi(count);
    if (!ReadExact(stream, ansi.bytes, count, error))
        return false;
    if (masked)
        Mask(ansi.bytes, count, seed);
    text->AssignMultiByteBuf(ansi);
    return true;
}

// The stored count is the byte length after conversion, which can differ from the number of
// characters. Masking changes the converted copy, not the caller's text.
bool WriteLongAnsi(CStream* stream, const StrW& text, bool masked, uint8_t seed, int32_t* error) {
    MultiByteBuf ansi(text, kAnsi);
    int32_t count = ansi.byteLength;
    if (masked)
        Mask(ansi.bytes, count, seed);
    return WriteAll(stream, &count, 4, error) && (count == 0 || WriteAll(stream, ansi.bytes, count, error));
}

// mantissa × 2^power rounded once to the nearest double (ties to even). Rounding the mantissa to 53
// bits first and scaling after would round twice where the result is a subnormal double.
double ScaledToDouble(uint64_t mantissa, int power) {
    if (mantissa == 0)
        return 0;
    int top = 63 - __builtin_clzll(mantissa);
    // Bits below the double's precision: those past 53 significant ones, or those below 2^-1074.
    int drop = top - 52 > -1074 - power ? top - 52 : -1074 - power;
    // The mantissa fits 53 bits and no bit falls below 2^-1074, so nothing needs rounding.
    if (drop <= 0)
        return std::ldexp(double(mantissa), power);
    if (drop > 64)
        return 0; // below half of the smallest subnormal
    // Shifting a 64-bit value by 64 is undefined, so that case is handled apart: all bits are
    // remainder.
    uint64_t kept = drop == 64 ? 0 : mantissa >> drop;
    uint64_t rest = drop == 64 ? mantissa : mantissa & ((uint64_t(1) << drop) - 1);
    uint64_t half = uint64_t(1) << (drop - 1);
    if (rest > half || (rest == half && (kept & 1)))
        ++kept;
    // For an extended 1.0 the mantissa is 2^63 and the power -63, so top is 63 and drop 11; kept
    // becomes 2^52 and the result 2^52 × 2^-52 = 1. A round-up to 2^53 is still exact.
    return std::ldexp(double(kept), power + drop);
}

} // namespace

// A short read without an error counts as success here, unlike in ReadExact.
bool StreamReadBuf(CStream* stream, void* buffer, int32_t count, int32_t* error) {
    stream->Read(buffer, count, error);
    return *error == 0;
}

bool StreamReadExtended(CStream* stream, double* value, int32_t* error) {
    uint8_t bytes[10];
    if (!ReadExact(stream, bytes, 10, error))
        return false;
    uint64_t mantissa;
    memcpy(&mantissa, bytes, 8);
    uint16_t top = uint16_t(bytes[8] | bytes[9] << 8);
    bool negative = top & 0x8000;
    int exponent = top & 0x7FFF;
    double result;
    // The shift drops the mantissa's explicit integer bit; a zero fraction then means infinity,
    // anything else a NaN.
    if (exponent == 0x7FFF)
        result = (mantissa << 1) == 0 ? INFINITY : NAN;
    else // a denormal (exponent 0) has no implicit scaling beyond the minimum exponent
        result = ScaledToDouble(mantissa, (exponent == 0 ? 1 : exponent) - 16383 - 63);
    *value = negative ? -result : result;
    return true;
}

bool StreamReadStrA(CStream* stream, StrW* text, int32_t* error) {
    return ReadLongAnsi(stream, text, false, 0, error);
}

bool StreamReadStrAXor(CStream* stream, StrW* text, uint8_t seed, int32_t* error) {
    return ReadLongAnsi(stream, text, true, seed, error);
}

bool StreamReadShortStrA(CStream* stream, StrW* text, int32_t* error) {
    uint8_t count = 0;
    if (!ReadExact(stream, &count, 1, error))
        return false;
    if (count == 0) {
        text->Clear();
        return true;
    }
    char bytes[256];
    if (!ReadExact(stream, bytes, count, error))
        return false;
    text->AssignMultiByte(bytes, count, kAnsi);
    return true;
}

bool StreamReadStrW(CStream* stream, StrW* text, int32_t* error) {
    int32_t count = 0;
    if (!ReadExact(stream, &count, 4, error))
        return false;
    // The count is in 16-bit units, so the bytes left are halved; the last test keeps count * 2
    // within int32_t.
    if (count < 0 || count > BytesLeft(stream) / 2 || count > INT32_MAX / 2) {
        *error = files::kErrFormat;
        return false;
    }
    if (count != text->length)
        text->SetLength(count, false);
    // A failed read clears the text, so no half-filled content is left behind.
    if (count > 0 && !ReadExact(stream, text->chars, count * 2, error)) {
        text->Clear();
        return false;
    }
    return true;
}

// Leaves the stream at the first byte of text: behind a mark, or back at the start position when
// there is none.
bool StreamReadTextMark(CStream* stream, int32_t* kind, int64_t* count, int32_t* error) {
    *error = 0;
    // A position beyond the end (a damaged offset seeked to) has nothing left, not a negative count.
    int64_t left = BytesLeft(stream);
    if (left < 0)
        left = 0;
    int64_t start = stream->GetPosition();
    if (left >= 2) {
        uint8_t mark[3];
        if (!ReadExact(stream, mark, 2, error))
            return false;
        // Two bytes decide UTF-16, so a stream holding just the mark is recognised. The count is
        // in characters of the kind found: 10 bytes left give 4 UTF-16 units, or 7 bytes after a
        // UTF-8 mark.
        if ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)) {
            *kind = mark[0] == 0xFF ? kTextMarkUtf16LE : kTextMarkUtf16BE;
            *count = (left - 2) / 2;
            return true;
        }
        if (left >= 3) {
            if (!ReadExact(stream, mark + 2, 1, error))
                return false;
            if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
                *kind = kTextMarkUtf8;
                *count = left - 3;
                return true;
            }
        }
        stream->Seek(start, 0, error);
        if (*error)
            return false;
    }
    *kind = kTextMarkAnsi;
    *count = left;
    return true;
}

bool StreamWriteBuf(CStream* stream, const void* buffer, int32_t count, int32_t* error) {
    return WriteAll(stream, buffer, count, error);
}

bool StreamWriteUInt8(CStream* stream, uint8_t value, int32_t* error) { return WriteAll(stream, &value, 1, error); }

bool StreamWriteBool(CStream* stream, bool value, int32_t* error) { return StreamWriteUInt8(stream, value ? 1 : 0, error); }

bool StreamWriteUInt16(CStream* stream, uint16_t value, int32_t* error) { return WriteAll(stream, &value, 2, error); }

bool StreamWriteInt32(CStream* stream, int32_t value, int32_t* error) { return WriteAll(stream, &value, 4, error); }

bool StreamWriteUInt32(CStream* stream, uint32_t value, int32_t* error) { return WriteAll(stream, &value, 4, error); }

bool StreamWriteStrA(CStream* stream, const StrW& text, int32_t* error) {
    return WriteLongAnsi(stream, text, false, 0, error);
}

bool StreamWriteStrAXor(CStream* stream, const StrW& text, uint8_t seed, int32_t* error) {
    return WriteLongAnsi(stream, text, true, seed, error);
}

bool StreamWriteStrW(CStream* stream, const StrW& text, int32_t* error) {
    int32_t count = text.length;
    // Beyond this, count * 2 would overflow the 32-bit byte count passed to WriteAll.
    if (count > INT32_MAX / 2) {
        *error = files::kErrWrite;
        return false;
    }
    return WriteAll(stream, &count, 4, error) && (count == 0 || WriteAll(stream, text.chars, count * 2, error));
}

bool StreamWriteShortStrA(CStream* stream, const StrW& text, int32_t* error) {
    MultiByteBuf ansi(text, kAnsi);
    // The length has to fit one byte, so a converted text of 300 bytes is cut to its first 255.
    uint8_t count = uint8_t(ansi.byteLength > 255 ? 255 : ansi.byteLength);
    return WriteAll(stream, &count, 1, error) && (count == 0 || WriteAll(stream, ansi.bytes, count, error));
}

bool StreamWriteShortStrW(CStream* stream, const StrW& text, int32_t* error) {
    // Counts 16-bit units rather than bytes, so up to 510 bytes can follow.
    uint8_t count = uint8_t(text.length > 255 ? 255 : text.length);
    return WriteAll(stream, &count, 1, error) && (count == 0 || WriteAll(stream, text.chars, count * 2, error));
}

bool StreamWriteTextMark(CStream* stream, int32_t kind, int32_t* error) {
    static const uint8_t kLittle[] = {0xFF, 0xFE};
    static const uint8_t kBig[] = {0xFE, 0xFF};
    static const uint8_t kUtf8[] = {0xEF, 0xBB, 0xBF};
    *error = 0;
    // The ANSI kind has no mark: it reaches the default, writes nothing and succeeds.
    switch (kind) {
    case kTextMarkUtf16LE: return WriteAll(stream, kLittle, 2, error);
    case kTextMarkUtf16BE: return WriteAll(stream, kBig, 2, error);
    case kTextMarkUtf8: return WriteAll(stream, kUtf8, 3, error);
    default: return true;
    }
}

// Overwrites *error with its own result, so the error of the read that filled bytesRead must be
// checked before this call.
bool StreamMagicCompare(const void* bytesRead, const void* expected, int32_t count, int32_t* error) {
    bool equal = count <= 0 || memcmp(bytesRead, expected, size_t(count)) == 0;
    *error = equal ? 0 : files::kErrHeader;
    return equal;
}

// Copies from both streams' current positions in pieces of at most 64 KiB. The result is all or
// nothing, count or 0, but after a failure the pieces already written remain in the destination. A
// source that ends early fails with kErrReadShort.
int64_t StreamCopy(CStream* destination, CStream* source, int64_t count, int32_t* error) {
    constexpr int64_t kChunk = 65536;
    *error = 0;
    if (count <= 0)
        return 0;
    int32_t chunk = int32_t(count < kChunk ? count : kChunk);
    CHeapBuffer<uint8_t> buffer(chunk);
    for (int64_t left = count; left > 0;) {
        int32_t piece = int32_t(left < chunk ? left : chunk);
        if (!ReadExact(source, buffer.data, piece, error))
            break;
        destination->Write(buffer.data, piece, error);
        if (*error)
            break;
        left -= piece;
    }
    return *error ? 0 : count;
}
