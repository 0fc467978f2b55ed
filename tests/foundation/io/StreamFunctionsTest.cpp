// Typed stream functions: byte layouts, damaged counts, marks, masking and copies.
#include "foundation/io/StreamFunctions.h"

#include "foundation/io/Files.h"
#include "foundation/io/MemoryStream.h"
#include "support/StartedLibrary.h"
#include "support/WriteCountingStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

using files::kErrFormat;
using files::kErrHeader;
using files::kErrReadShort;

// Takes the stored bytes from offset 0 whatever the stream's position is, so it can follow a write
// directly without a Seek.
std::vector<uint8_t> Content(CMemoryStream& stream) {
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// A memory stream holding the bytes, positioned at the start.
void StreamFunctionsFill(CMemoryStream& stream, const std::vector<uint8_t>& bytes) {
    int32_t error = 0;
    stream.Write(bytes.data(), int32_t(bytes.size()), &error);
    // Write leaves the position behind the last byte, and the readers start at the current
    // position, so without this Seek they would find nothing to read.
    stream.Seek(0, 0, &error);
}

// The leak check that BuffersAreFreedWhenTheStreamThrows depends on comes from the base fixture,
// so these tests must stay on it.
class StreamFunctions : public StartedLibrary {};

// Runs a table of writers, each on a fresh stream, and compares the complete output. Numbers are
// stored low byte first. Long strings carry a four-byte count and short ones a single byte, and
// the count is in characters: wide "Hi" is count 2 followed by four bytes. In the masked row equal
// letters come out different, because seed 0x10 masks the first 'A' with 0x11 and the second with
// 0x12.
TEST_F(StreamFunctions, WritersProduceTheLayouts) {
    using Writer = bool (*)(CStream*, int32_t*);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything. Each
        // one fixes its own value, which lets writers with different parameters share one loop.
        Writer write;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty long ANSI", [](CStream* s, int32_t* e) { return StreamWriteStrA(s, StrW(), e); }, {0, 0, 0, 0}},
        {"long ANSI", [](CStream* s, int32_t* e) { return StreamWriteStrA(s, StrW(u"A\u20AC"), e); }, {2, 0, 0, 0, 'A', 0x80}},
        {"unmappable ANSI", [](CStream* s, int32_t* e) { return StreamWriteStrA(s, StrW(u"\u4E00"), e); }, {1, 0, 0, 0, '?'}},
        {"long wide", [](CStream* s, int32_t* e) { return StreamWriteStrW(s, StrW(u"Hi"), e); }, {2, 0, 0, 0, 'H', 0, 'i', 0}},
        {"short ANSI", [](CStream* s, int32_t* e) { return StreamWriteShortStrA(s, StrW(u"ab"), e); }, {2, 'a', 'b'}},
        {"short wide", [](CStream* s, int32_t* e) { return StreamWriteShortStrW(s, StrW(u"a"), e); }, {1, 'a', 0}},
        {"empty short", [](CStream* s, int32_t* e) { return StreamWriteShortStrA(s, StrW(), e); }, {0}},
        {"masked", [](CStream* s, int32_t* e) { return StreamWriteStrAXor(s, StrW(u"AA"), 0x10, e); }, {2, 0, 0, 0, 'A' ^ 0x11, 'A' ^ 0x12}},
        {"uint8", [](CStream* s, int32_t* e) { return StreamWriteUInt8(s, 0xAB, e); }, {0xAB}},
        {"bool", [](CStream* s, int32_t* e) { return StreamWriteBool(s, true, e); }, {1}},
        {"uint16", [](CStream* s, int32_t* e) { return StreamWriteUInt16(s, 0x1234, e); }, {0x34, 0x12}},
        {"int32", [](CStream* s, int32_t* e) { return StreamWriteInt32(s, -2, e); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"uint32", [](CStream* s, int32_t* e) { return StreamWriteUInt32(s, 0x01020304, e); }, {4, 3, 2, 1}},
        {"mark LE", [](CStream* s, int32_t* e) { return StreamWriteTextMark(s, 0, e); }, {0xFF, 0xFE}},
        {"mark BE", [](CStream* s, int32_t* e) { return StreamWriteTextMark(s, 1, e); }, {0xFE, 0xFF}},
        {"mark UTF-8", [](CStream* s, int32_t* e) { return StreamWriteTextMark(s, 2, e); }, {0xEF, 0xBB, 0xBF}},
        {"no mark", [](CStream* s, int32_t* e) { return StreamWriteTextMark(s, 9, e); }, {}},
    };
    for (const Case& c : cases) {
        CMemoryStream stream;
        // Starts at a value that is not success, so the check for 0 below proves that the writer
        // set it.
        int32_t error = -1;
        EXPECT_TRUE(c.write(&stream, &error)) << c.name;
        EXPECT_EQ(error, 0) << c.name;
        // The vector comparison covers the length too. The "no mark" row relies on that: kind 9
        // must succeed and still leave the stream empty.
        EXPECT_EQ(Content(stream), c.bytes) << c.name;
    }
}

// A one-byte count can't hold more than 255, so longer text is cut without an error. 300
// characters become 1 + 255 = 256 bytes in ANSI and 1 + 510 = 511 bytes in wide form.
TEST_F(StreamFunctions, ShortStringsAreCutAt255) {
    std::u16string text(300, u'x');
    CMemoryStream ansi, wide;
    int32_t error = 0;
    EXPECT_TRUE(StreamWriteShortStrA(&ansi, StrW(text.c_str()), &error));
    ASSERT_EQ(ansi.GetSize(), 256);
    EXPECT_EQ(ansi.GetData()[0], 0xFF);
    EXPECT_TRUE(StreamWriteShortStrW(&wide, StrW(text.c_str()), &error));
    EXPECT_EQ(wide.GetSize(), 1 + 2 * 255);
    StrW back;
    ansi.Seek(0, 0, &error);
    EXPECT_TRUE(StreamReadShortStrA(&ansi, &back, &error));
    EXPECT_EQ(back.length, 255);
}

// The ten bytes are a 64-bit mantissa with its leading 1 stored, then a 15-bit exponent biased by
// 16383 with the sign on top. In the second row the last two bytes give 0xC000: negative, exponent
// 16384 - 16383 = 1. Mantissa 0xA0... is 1.25, so the value is -1.25 * 2 = -2.5.
TEST_F(StreamFunctions, ReadsExtendedPrecision) {
    struct Case {
        std::vector<uint8_t> bytes;
        double value;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 1.0},
        {{0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}, -2.5},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}, INFINITY},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0x0E, 0x40}, 32768.0},
    };
    for (const Case& c : cases) {
        CMemoryStream stream;
        StreamFunctionsFill(stream, c.bytes);
        // 99.0 is none of the expected values, so a reader that returned true without storing a
        // result would fail, even in the row that expects 0.0.
        double value = 99.0;
        int32_t error = -1;
        EXPECT_TRUE(StreamReadExtended(&stream, &value, &error));
        EXPECT_EQ(value, c.value);
    }
    CMemoryStream shortStream;
    StreamFunctionsFill(shortStream, {0, 0, 0});
    // With three of the ten bytes present the read must fail and leave the caller's variable
    // alone, so callers may keep a default in it.
    double untouched = 5.0;
    int32_t error = 0;
    EXPECT_FALSE(StreamReadExtended(&shortStream, &untouched, &error));
    EXPECT_EQ(error, kErrReadShort);
    EXPECT_EQ(untouched, 5.0);
}

// Two failures are kept apart: a count that was read but doesn't fit the bytes left is kErrFormat,
// while a count field that itself ends early is kErrReadShort. The first row is the boundary,
// where count 2 with exactly two bytes left is accepted. The "negative" row is -1 and the "huge"
// row 2147483647 as a signed 32-bit count.
TEST_F(StreamFunctions, DamagedCountsAreFormatErrors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t error;
    } cases[] = {
        {"count equals the bytes left", {2, 0, 0, 0, 'o', 'k'}, 0},
        {"one more than left", {3, 0, 0, 0, 'o', 'k'}, kErrFormat},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF}, kErrFormat},
        {"huge", {0xFF, 0xFF, 0xFF, 0x7F, 'x'}, kErrFormat},
        {"count cut short", {2, 0}, kErrReadShort},
    };
    for (const Case& c : cases) {
        CMemoryStream stream;
        StreamFunctionsFill(stream, c.bytes);
        // The old text must survive a failed read, so the output may be replaced only after the
        // whole string has been read.
        StrW text(u"before");
        int32_t error = -1;
        EXPECT_EQ(StreamReadStrA(&stream, &text, &error), c.error == 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(text, StrW(c.error == 0 ? u"ok" : u"before")) << c.name;
    }
    CMemoryStream wide;
    // The wide count is in two-byte units: 3 units need 6 bytes and only 4 are left. Comparing the
    // count itself with the bytes left, 3 against 4, would wrongly accept this input.
    StreamFunctionsFill(wide, {3, 0, 0, 0, 'a', 0, 'b', 0});
    StrW text(u"before");
    int32_t error = 0;
    EXPECT_FALSE(StreamReadStrW(&wide, &text, &error));
    EXPECT_EQ(error, kErrFormat);
    EXPECT_EQ(text, StrW(u"before"));
    CMemoryStream shortAnsi;
    // The short form answers differently from the long one: count 5 with one byte left is reported
    // as kErrReadShort, not as kErrFormat.
    StreamFunctionsFill(shortAnsi, {5, 'a'});
    EXPECT_FALSE(StreamReadShortStrA(&shortAnsi, &text, &error));
    EXPECT_EQ(error, kErrReadShort);
}

TEST_F(StreamFunctions, StringsRoundTrip) {
    CMemoryStream stream;
    int32_t error = 0;
    // The character outside the basic plane takes two UTF-16 units, so this string has 12 units
    // for 11 characters, and both halves must come back.
    StrW wide(u"wide \U0001F600 text");
    StrW ansi(u"\u00C5ngstr\u00F6m");
    StreamWriteStrW(&stream, wide, &error);
    StreamWriteStrAXor(&stream, ansi, 0x5A, &error);
    // Written with seed 0x5B but read back below with 0x5A. That read still succeeds, because only
    // the characters are masked; it yields different text instead of an error.
    StreamWriteStrAXor(&stream, ansi, 0x5B, &error);
    stream.Seek(0, 0, &error);
    StrW readWide, readMasked, wrongSeed;
    EXPECT_TRUE(StreamReadStrW(&stream, &readWide, &error));
    EXPECT_TRUE(StreamReadStrAXor(&stream, &readMasked, 0x5A, &error));
    EXPECT_TRUE(StreamReadStrAXor(&stream, &wrongSeed, 0x5A, &error));
    EXPECT_EQ(readWide, wide);
    EXPECT_EQ(readMasked, ansi);
    EXPECT_NE(wrongSeed, ansi);
    // The count is not masked: the same as the plain layout's.
    CMemoryStream plain;
    StreamWriteStrA(&plain, ansi, &error);
    // The offset skips the first string, 4 count bytes plus 2 * 12 bytes of text, and so lands at
    // byte 28 on the count of the first masked string.
    EXPECT_EQ(memcmp(plain.GetData(), stream.GetData() + 4 + 2 * wide.length, 4), 0);
}

// A recognised mark is consumed, so the position ends behind it; without one the position must be
// back at 0, or the first characters would be lost. The count is what follows in characters: three
// bytes after the big-endian mark make one whole unit and the odd byte is dropped. A partial UTF-8
// mark counts as two ANSI characters, and an empty stream is a success with count 0.
TEST_F(StreamFunctions, TextMarks) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t kind;
        int64_t count;
        int64_t position;
    } cases[] = {
        {{0xEF, 0xBB, 0xBF}, kTextMarkUtf8, 0, 3},
        {{0xFF, 0xFE, 0x41, 0x00}, kTextMarkUtf16LE, 1, 2},
        {{0xFE, 0xFF, 0x00, 0x41, 0x00}, kTextMarkUtf16BE, 1, 2},
        {{0x41, 0x42, 0x43}, kTextMarkAnsi, 3, 0},
        {{0xEF, 0xBB}, kTextMarkAnsi, 2, 0},
        {{0x41}, kTextMarkAnsi, 1, 0},
        {{}, kTextMarkAnsi, 0, 0},
    };
    for (const Case& c : cases) {
        CMemoryStream stream;
        StreamFunctionsFill(stream, c.bytes);
        int32_t kind = -1, error = -1;
        int64_t count = -1;
        EXPECT_TRUE(StreamReadTextMark(&stream, &kind, &count, &error));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(stream.GetPosition(), c.position);
    }
}

TEST_F(StreamFunctions, MagicCompare) {
    int32_t error = -1;
    EXPECT_TRUE(StreamMagicCompare("KDQ1", "KDQ1", 4, &error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(StreamMagicCompare("KDQ2", "KDQ1", 4, &error));
    EXPECT_EQ(error, kErrHeader);
}

// The sizes of the single writes show the chunking: 200000 = 3 * 65536 + 3392.
TEST_F(StreamFunctions, CopyMovesChunksOf64KiB) {
    CMemoryStream source(200000);
    // Filling through GetData leaves the position at the start, so the copy below needs no Seek
    // first.
    for (int64_t i = 0; i < source.GetSize(); ++i)
        source.GetData()[i] = uint8_t(i);
    WriteCountingStream destination;
    int32_t error = -1;
    EXPECT_EQ(StreamCopy(&destination, &source, 200000, &error), 200000);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(destination.writes, std::vector<int32_t>({65536, 65536, 65536, 3392}));
    EXPECT_EQ(memcmp(destination.GetData(), source.GetData(), 200000), 0);
    // Asking for more than the source holds is an error, not an overread.
    source.Seek(0, 0, &error);
    EXPECT_EQ(StreamCopy(&destination, &source, 300000, &error), 0);
    EXPECT_EQ(error, kErrReadShort);
    // The error still holds kErrReadShort from the call before, so this also shows that an empty
    // copy resets it to 0.
    EXPECT_EQ(StreamCopy(&destination, &source, 0, &error), 0);
    EXPECT_EQ(error, 0);
}

} // namespace

namespace {

// Random and truncated input: every reader answers with a result or an error, never an overread.
TEST_F(StreamFunctions, RandomInputGivesResultsOrErrors) {
    // The fixed seed gives the same inputs on each run, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top eight bits, 0 to 255, because the low bits of a generator that wraps at a
        // power of two repeat after short periods.
        return seed >> 24;
    };
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 23, which covers empty streams, counts cut short and inputs long
        // enough for the ten-byte number.
        std::vector<uint8_t> bytes(next() % 24);
        for (uint8_t& b : bytes)
            b = uint8_t(next());
        // Small counts now and then, so that some strings are read through.
        if (!bytes.empty() && next() % 2)
            bytes[0] = uint8_t(bytes[0] % 12);
        // Clearing the three upper bytes makes the four-byte count equal to bytes[0]. If that was
        // also reduced, as in 200 % 12 = 8, the count often fits the few bytes there are.
        if (bytes.size() > 3 && next() % 2)
            bytes[1] = bytes[2] = bytes[3] = 0;
        for (int reader = 0; reader < 6; ++reader) {
            CMemoryStream stream;
            if (!bytes.empty()) {
                int32_t ignored = 0;
                stream.Write(bytes.data(), int32_t(bytes.size()), &ignored);
                stream.Seek(0, 0, &ignored);
            }
            StrW text(u"keep");
            double value = 0;
            int32_t kind = 0;
            int64_t count = 0;
            int32_t error = -1;
            bool ok = false;
            switch (reader) {
            case 0: ok = StreamReadStrA(&stream, &text, &error); break;
            case 1: ok = StreamReadStrW(&stream, &text, &error); break;
            case 2: ok = StreamReadShortStrA(&stream, &text, &error); break;
            case 3: ok = StreamReadStrAXor(&stream, &text, uint8_t(round), &error); break;
            case 4: ok = StreamReadExtended(&stream, &value, &error); break;
            case 5: ok = StreamReadTextMark(&stream, &kind, &count, &error); break;
            }
            EXPECT_EQ(ok, error == 0);
            EXPECT_LE(stream.GetPosition(), int64_t(bytes.size()));
            // Only readers 0 to 3 fill the text. A character takes at least one byte in each of
            // those layouts, so a length above the input size would mean invented data.
            if (ok && reader < 4) {
                EXPECT_LE(text.length, int32_t(bytes.size()));
            }
            // The wide reader is exempt here; its output is held to survive a failure only for an
            // oversized count, in DamagedCountsAreFormatErrors.
            if (!ok && reader != 1) {
                EXPECT_EQ(text, StrW(u"keep"));
            }
        }
    }
}

// A memory stream whose growth fails throws; the functions' byte buffers must not leak then (the
// fixture checks the heap's live bytes).
TEST_F(StreamFunctions, BuffersAreFreedWhenTheStreamThrows) {
    // Write throws at once, while Read lets the first call through and throws on the second. A
    // string reader thus gets its count and fails when it fetches the characters, at a moment when
    // it may already hold a buffer.
    class ThrowingStream : public CMemoryStream {
    public:
        int reads = 0;
        int32_t Read(void* buffer, int32_t count, int32_t* error) override {
            // The counter isn't reset, so one object throws on a single read in its lifetime;
            // another read test would need a new stream.
            if (reads++ == 1)
                throw std::bad_alloc();
            return CMemoryStream::Read(buffer, count, error);
        }
        int32_t Write(const void*, int32_t, int32_t*) override { throw std::bad_alloc(); }
    };
    ThrowingStream stream;
    int32_t error = 0;
    StrW text(u"mainsail");
    EXPECT_THROW(StreamWriteStrA(&stream, text, &error), std::bad_alloc);
    EXPECT_THROW(StreamWriteStrAXor(&stream, text, 7, &error), std::bad_alloc);
    EXPECT_THROW(StreamWriteShortStrA(&stream, text, &error), std::bad_alloc);
    // The qualified call goes past the throwing override to store the input. The length is given
    // as 7 because the count's zero bytes would end the literal early.
    stream.CMemoryStream::Write("\x03\0\0\0abc", 7, &error);
    stream.Seek(0, 0, &error);
    EXPECT_THROW(StreamReadStrA(&stream, &text, &error), std::bad_alloc);
    CMemoryStream source;
    StreamFunctionsFill(source, {1, 2, 3});
    EXPECT_THROW(StreamCopy(&stream, &source, 3, &error), std::bad_alloc);
}

} // namespace
