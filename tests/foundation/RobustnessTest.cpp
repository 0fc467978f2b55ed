// Readers of outside data fed random, truncated and mutated input: an error, a false result or the
// documented exception, never a crash, hang, overread or leak. Seeds are fixed so a failure repeats.
#include "foundation/text/AngleText.h"
#include "foundation/core/Application.h"
#include "foundation/io/CryptStream.h"
#include "foundation/core/Exception.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/Files.h"
#include "foundation/text/Guid.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/text/NumberText.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/containers/StrWList.h"
#include "foundation/text/TextHelpers.h"
#include "foundation/text/Units.h"
#include "foundation/exports/Handles.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The length runs from 0 to maxLength inclusive, so empty inputs turn up as well; Mutate and Fill
// both have to cope with them.
Bytes RandomBytes(std::mt19937& rng, size_t maxLength) {
    Bytes bytes(rng() % (maxLength + 1));
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// A few bytes changed, dropped or repeated; counts often land on small or extreme values.
Bytes Mutate(std::mt19937& rng, Bytes bytes) {
    // Edge values of a byte. As the top byte of a little-endian 32-bit count, 0x7F makes the count
    // huge, while 0x80 or 0xFF makes it negative.
    static const uint8_t kSpecial[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    int edits = 1 + int(rng() % 4);
    // Emptiness is tested before each edit because an erase may have removed the last byte, and
    // the modulo below would then divide by zero.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        size_t at = rng() % bytes.size();
        switch (rng() % 4) {
        case 0: bytes[at] = uint8_t(rng()); break;
        case 1: bytes[at] = kSpecial[rng() % sizeof kSpecial]; break;
        case 2: bytes.erase(bytes.begin() + long(at)); break;
        default: bytes.insert(bytes.begin() + long(at), uint8_t(rng())); break;
        }
    }
    return bytes;
}

// Leaves the stream at its start. Without the seek the position would stay behind the written
// bytes and ReadAllKinds would stop at once. The write is skipped for empty input, where data()
// may be null.
void Fill(CMemoryStream& stream, const Bytes& bytes) {
    int32_t error = 0;
    if (!bytes.empty())
        stream.Write(bytes.data(), int32_t(bytes.size()), &error);
    stream.Seek(0, 0, &error);
}

// Reads values of every kind in turn until one fails or the data ends; each result must agree with
// its error, and a failure must leave no undefined value behind.
void ReadAllKinds(CStream& stream, uint32_t order, int steps = 64) {
    // One text serves all steps, so the readers must also cope with replacing an earlier value.
    StrW text;
    // The step limit ends the loop even if a reader keeps succeeding without consuming anything.
    for (int step = 0; step < steps && stream.GetPosition() < stream.GetSize(); ++step) {
        // Starting from -1 means a reader that succeeds must itself set the error to 0, or the
        // comparison after the switch fails.
        int32_t error = -1;
        bool ok = false;
        // The order picks the first kind and the kinds then rotate: order 4 reads an extended
        // value, then a text mark, then wraps round to StreamReadStrA.
        switch ((order + uint32_t(step)) % 6) {
        case 0: ok = StreamReadStrA(&stream, &text, &error); break;
        case 1: ok = StreamReadShortStrA(&stream, &text, &error); break;
        case 2: ok = StreamReadStrAXor(&stream, &text, uint8_t(order), &error); break;
        case 3: ok = StreamReadStrW(&stream, &text, &error); break;
        case 4: {
            double value = 0;
            ok = StreamReadExtended(&stream, &value, &error);
            break;
        }
        default: {
            int32_t kind = -1;
            int64_t count = -1;
            ok = StreamReadTextMark(&stream, &kind, &count, &error);
            if (ok) {
                EXPECT_TRUE(kind >= kTextMarkUtf16LE && kind <= kTextMarkAnsi);
                // Callers allocate by this count, so it must be neither negative nor larger than
                // the whole stream.
                EXPECT_TRUE(count >= 0 && count <= stream.GetSize());
            }
            break;
        }
        }
        EXPECT_EQ(ok, error == 0);
        // Checked after a failure too: a broken length in the input must not end up in the text.
        EXPECT_GE(text.length, 0);
        // A failed read may stop in the middle of a value, so nothing after it is read.
        if (!ok)
            return;
    }
}

// Valid data with one value of every kind, as the writers lay them out.
Bytes ValidRecord(std::mt19937& rng) {
    CMemoryStream stream;
    int32_t error = 0;
    std::u16string sample;
    // Units run from 0x20 to 0x201F, which leaves out zeros and surrogates. The length is drawn
    // once, 0 to 39, so empty texts are written as well.
    for (int i = 0, n = int(rng() % 40); i < n; ++i)
        sample.push_back(char16_t(0x20 + rng() % 0x2000));
    StrW text(sample.c_str(), int32_t(sample.size()));
    StreamWriteStrA(&stream, text, &error);
    StreamWriteShortStrA(&stream, text, &error);
    StreamWriteStrAXor(&stream, text, 7, &error);
    StreamWriteStrW(&stream, text, &error);
    // Little-endian 80-bit layout: a 64-bit mantissa with its explicit top bit set, then sign and
    // exponent 0x3FFF, the bias, which gives 1.0 times 2 to the power 0.
    uint8_t extended[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}; // 1.0
    StreamWriteBuf(&stream, extended, 10, &error);
    // The mark has to stay last: ValidRecordReadsBackAtEveryStart expects a count of 0 because no
    // text follows it.
    StreamWriteTextMark(&stream, int32_t(rng() % 4), &error);
    EXPECT_EQ(error, 0);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
}

class Robustness : public StartedLibrary {};

TEST_F(Robustness, StreamReadersMeetRandomTruncatedAndMutatedData) {
    std::mt19937 rng(20261214);
    // A third of the rounds each take random bytes, a record cut at any length from nothing to
    // whole, and a mutated record. The round number also selects the first reader, so the bytes of
    // a record are read as other kinds than they were written as.
    for (int round = 0; round < 1500; ++round) {
        Bytes input;
        switch (round % 3) {
        case 0: input = RandomBytes(rng, 64); break;
        case 1: {
            input = ValidRecord(rng);
            input.resize(rng() % (input.size() + 1));
            break;
        }
        default: input = Mutate(rng, ValidRecord(rng)); break;
        }
        CMemoryStream stream;
        Fill(stream, input);
        ReadAllKinds(stream, uint32_t(round));
    }
}

TEST_F(Robustness, StreamReadersWhenTheHeapRunsOut) {
    // An exhausted heap in the middle of a record throws and leaves nothing allocated behind.
    std::mt19937 rng(67);
    for (int round = 0; round < 600; ++round) {
        CMemoryStream stream;
        Fill(stream, round % 2 ? ValidRecord(rng) : Mutate(rng, ValidRecord(rng)));
        // Reads 0 to 3 values first, so that the allocation failure meets the readers at different
        // places in the data.
        ReadAllKinds(stream, uint32_t(round), int(rng() % 4));
        // Armed only after the stream is filled and partly read; earlier, the failure would hit
        // the setup instead of the readers.
        MemMgrFailNextAllocations(1 + int(rng() % 2));
        // Both outcomes are accepted, since a read may end before it needs memory. An exception of
        // another type is not caught here and fails the test.
        try {
            ReadAllKinds(stream, uint32_t(round) + 1);
        } catch (const CException&) {
        }
        // Needed when the reads ended without using up the failures; otherwise the next round's
        // setup would meet them.
        MemMgrFailNextAllocations(0);
    }
}

TEST_F(Robustness, ReadersPositionedBeyondTheEnd) {
    // A mark read after a seek past the end once gave a negative count, which callers allocate.
    CMemoryStream stream;
    // At position 0 these bytes are a UTF-16LE mark and one letter. From position 100 no mark can
    // be seen, so the kind must be ANSI with nothing left to read.
    Fill(stream, Bytes{0xFF, 0xFE, 'A', 0});
    int32_t error = 0;
    stream.Seek(100, 0, &error);
    ASSERT_EQ(error, 0);
    int32_t kind = -1;
    int64_t count = -1;
    EXPECT_TRUE(StreamReadTextMark(&stream, &kind, &count, &error));
    EXPECT_EQ(kind, kTextMarkAnsi);
    EXPECT_EQ(count, 0);
    StrW text;
    EXPECT_FALSE(StreamReadStrA(&stream, &text, &error));
    EXPECT_FALSE(StreamReadStrW(&stream, &text, &error));
    EXPECT_FALSE(StreamReadShortStrA(&stream, &text, &error));
    double value = 0;
    EXPECT_FALSE(StreamReadExtended(&stream, &value, &error));
    // The error variable is shared, so this checks the code left by the last read, the extended
    // value.
    EXPECT_EQ(error, files::kErrReadShort);
}

TEST_F(Robustness, ValidRecordReadsBackAtEveryStart) {
    // The mutations above rely on the record being readable as laid out.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        Bytes input = ValidRecord(rng);
        CMemoryStream stream;
        Fill(stream, input);
        StrW a, b, c, d;
        double value = 0;
        int32_t error = 0, kind = 0;
        int64_t count = 0;
        // The reads must follow the writing order in ValidRecord and use the same key, 7. The &&
        // chain stops at the first failure, so a later read never starts from a wrong position.
        ASSERT_TRUE(StreamReadStrA(&stream, &a, &error) && StreamReadShortStrA(&stream, &b, &error) &&
                    StreamReadStrAXor(&stream, &c, 7, &error) && StreamReadStrW(&stream, &d, &error) &&
                    StreamReadExtended(&stream, &value, &error) &&
                    StreamReadTextMark(&stream, &kind, &count, &error));
        EXPECT_EQ(value, 1.0);
        EXPECT_EQ(count, 0);
    }
}

// Builds the ten bytes of an 80-bit value and reads them back. The lower 15 bits of top are the
// exponent with bias 0x3FFF and its highest bit is the sign. Copying the mantissa directly relies
// on a little-endian machine. The presets of -1 reveal outputs that were not written.
double ReadExtended(uint64_t mantissa, uint16_t top) {
    uint8_t bytes[10];
    std::memcpy(bytes, &mantissa, 8);
    bytes[8] = uint8_t(top);
    bytes[9] = uint8_t(top >> 8);
    CMemoryStream stream;
    Fill(stream, Bytes(bytes, bytes + 10));
    double value = -1;
    int32_t error = -1;
    EXPECT_TRUE(StreamReadExtended(&stream, &value, &error));
    return value;
}

// The first mantissa, shifted right by one for the subnormal range, is 533D877ACE848992. Its last
// three digits, 992, are above half (800), so one rounding goes up to ...849. Rounding to 53 bits
// first would leave ...848800, an exact tie that goes to the even ...848.
TEST_F(Robustness, ExtendedValuesRoundOnceIntoSubnormalDoubles) {
    // A67B0EF59D091324 with exponent 3BFF was rounded to 53 bits and then again when scaled.
    EXPECT_EQ(ReadExtended(0xA67B0EF59D091324, 0x3BFF), 0x0.533d877ace849p-1022);
    // The opposite case: 5C8 is below half, so the digits end in FED. Rounding to 53 bits first
    // would raise it to 800, a tie that goes up to the even FEE. The top bit of BC00 is the sign.
    EXPECT_EQ(ReadExtended(0x963B6C3090FED5C8, 0xBC00), -0x0.963b6c3090fedp-1022);
    // 0x3BCD is 1074 below the bias 0x3FFF, hence 2 to the power -1074; 0x3BCC below is one power
    // less.
    EXPECT_EQ(ReadExtended(0x8000000000000000, 0x3BCD), 0x1p-1074);    // exactly the smallest
    EXPECT_EQ(ReadExtended(0x8000000000000000, 0x3BCC), 0.0);          // half of it: ties to even
    EXPECT_EQ(ReadExtended(0x8000000000000001, 0x3BCC), 0x1p-1074);    // just above half
    // Where long double is no wider than double there is no such reference, and only the fixed
    // values above are checked.
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        // Where long double is the 80-bit format, the machine's own conversion is the reference.
        std::mt19937_64 rng(61);
        for (int round = 0; round < 3000; ++round) {
            // The explicit top bit is forced on, so that the mantissa is normalized.
            uint64_t mantissa = rng() | uint64_t(1) << 63;
            // Exponents 0x3BC0 to 0x3C4F stand for powers -1087 to -944. They run from values that
            // round to zero, through all subnormals, into the normal doubles that start at -1022.
            uint16_t top = uint16_t((rng() & 0x8000) | (0x3BC0 + rng() % 0x90));
            uint8_t bytes[10];
            std::memcpy(bytes, &mantissa, 8);
            bytes[8] = uint8_t(top);
            bytes[9] = uint8_t(top >> 8);
            long double reference;
            // Only ten bytes hold the value; the rest of a long double is padding and may stay
            // unset.
            std::memcpy(&reference, bytes, 10);
            ASSERT_EQ(ReadExtended(mantissa, top), double(reference)) << std::hex << mantissa << " " << top;
        }
    }
}

TEST_F(Robustness, MagicCompareReadsOnlyTheCount) {
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        Bytes a = RandomBytes(rng, 16), b = a;
        // The XOR value is 1 to 255 and never 0, so the chosen byte really changes. About half of
        // the pairs stay equal.
        if (!b.empty() && rng() % 2)
            b[rng() % b.size()] ^= uint8_t(1 + rng() % 255);
        int32_t count = int32_t(a.size());
        int32_t error = -1;
        // Exact-size heap blocks: a compare past the count is an overread.
        std::vector<uint8_t> left(a), right(b);
        // A count of 0 occurs too and must report equality with error 0.
        bool equal = StreamMagicCompare(left.data(), right.data(), count, &error);
        EXPECT_EQ(equal, a == b);
        EXPECT_EQ(error, equal ? 0 : files::kErrHeader);
    }
}

TEST_F(Robustness, EncipheredStreamOverRandomData) {
    std::mt19937 rng(3);
    for (int round = 0; round < 1000; ++round) {
        CMemoryStream inner;
        Fill(inner, RandomBytes(rng, 96));
        Bytes key = RandomBytes(rng, 300);
        // Keeps the key at 1 to 300 bytes, so the stream is never given an empty one.
        if (key.empty())
            key.push_back(0);
        // The stream gets a pointer to inner. Being declared later, it is destroyed first, so the
        // pointer stays valid throughout.
        CCryptStream stream(&inner, key.data(), int32_t(key.size()));
        ReadAllKinds(stream, uint32_t(round));
    }
}

TEST_F(Robustness, TextFilesOfEveryMarkKind) {
    TempFolder temp;
    std::mt19937 rng(5);
    // The rows are three bytes wide, but the two UTF-16 marks use only two; the append below picks
    // the length, so the filler zero is not written.
    static const uint8_t kMarks[][3] = {{0xFF, 0xFE, 0}, {0xFE, 0xFF, 0}, {0xEF, 0xBB, 0xBF}};
    static const uint32_t kCodePages[] = {1252, 65001, 850, 1251};
    StrW path = temp.W("text.txt");
    for (int round = 0; round < 300; ++round) {
        Bytes body = round % 2 ? RandomBytes(rng, 40) : Mutate(rng, RandomBytes(rng, 40));
        std::string bytes;
        // A value of 3 selects no row and writes the body without a mark.
        int mark = int(rng() % 4);
        if (mark < 3)
            bytes.append(reinterpret_cast<const char*>(kMarks[mark]), mark == 2 ? 3 : 2);
        bytes.append(body.begin(), body.end());
        if (rng() % 4 == 0 && !bytes.empty())
            bytes.resize(rng() % bytes.size()); // a mark cut short
        temp.Write("text.txt", bytes);
        StrW text;
        int32_t error = -1;
        int32_t kind = files::FileReadText(&path, &text, kCodePages[rng() % 4], &error);
        // Every content has to be readable: a broken sequence or a cut mark must not give an
        // error.
        ASSERT_EQ(error, 0) << "round " << round;
        EXPECT_TRUE(kind >= kTextMarkUtf16LE && kind <= kTextMarkAnsi);
        // UTF-16 texts lose the two mark bytes, and an odd last byte is dropped: 7 bytes give (7 -
        // 2) / 2 = 2 units. Detecting such a mark takes two bytes, so the subtraction cannot wrap.
        // An 8-bit text can at most have one unit per byte.
        if (kind == kTextMarkUtf16LE || kind == kTextMarkUtf16BE) {
            EXPECT_EQ(text.length, int32_t((bytes.size() - 2) / 2));
        }
        else
            EXPECT_LE(text.length, int32_t(bytes.size()));
    }
}

TEST_F(Robustness, TextFileReadWhenTheHeapRunsOut) {
    TempFolder temp;
    StrW path = temp.W("text.txt");
    // The order matches the mark kinds, because the loop index is compared with kTextMarkUtf8
    // below. The UTF-16 texts need an explicit length of 6, as their zero bytes would otherwise
    // end them. The last two end in an incomplete UTF-8 sequence and in a byte above 0x7F.
    const std::string files[] = {std::string("\xFF\xFEH\0i\0", 6), std::string("\xFE\xFF\0H\0i", 6),
                                 "\xEF\xBB\xBFHi\xC3", "Hi\x80"};
    for (int kind = 0; kind < 4; ++kind) {
        temp.Write("text.txt", files[kind]);
        for (int fail = 1; fail <= 4; ++fail) {
            // The old text is created before the failures are armed, so that it exists when the
            // read throws.
            StrW text(u"old");
            int32_t error = 0;
            MemMgrFailNextAllocations(fail);
            try {
                files::FileReadText(&path, &text, 1252, &error);
            } catch (const CException&) {
                MemMgrFailNextAllocations(0); // the comparison below needs memory of its own
                // 8-bit kinds convert into a new text before they replace the old one.
                if (kind >= kTextMarkUtf8) {
                    EXPECT_TRUE(text == StrW(u"old"));
                }
            }
            // Covers the runs in which nothing was thrown; the next temp.Write and text must not
            // meet a leftover failure.
            MemMgrFailNextAllocations(0);
        }
    }
}

// ---- Texts -----------------------------------------------------------------------------------

// A zero-terminated UTF-16 text biased towards what number and token readers look at.
std::u16string RandomText(std::mt19937& rng, size_t maxLength) {
    // Holds lone surrogates, line breaks, a degree sign and, as its last entry, a zero. That zero
    // ends the text early for readers of c_str() although size() counts on, so callers measure up
    // to the first zero.
    static const char16_t kUnits[] = {u'0', u'1', u'5', u'9', u'+', u'-', u'.', u',', u'e',   u'E',   u' ',
                                      u'\t', u'"', u'\'', u'\r', u'\n', 0xB0, u'N', u'S', u'x', 0xD800, 0xDC00,
                                      0xDBFF, 0xFFFF, 0x2028, u'{', u'}', u'a', u'F', u'_', 0};
    std::u16string text;
    size_t length = rng() % (maxLength + 1);
    for (size_t i = 0; i < length; ++i) {
        // Of 100 picks, 70 come from the table, 25 are digits and 5 are any 16-bit unit.
        uint32_t pick = rng() % 100;
        if (pick < 70)
            text.push_back(kUnits[rng() % (sizeof kUnits / sizeof kUnits[0])]);
        else if (pick < 95)
            text.push_back(char16_t(u'0' + rng() % 10));
        else
            text.push_back(char16_t(rng()));
    }
    return text;
}

std::u16string DigitRun(std::mt19937& rng, size_t length) {
    std::u16string digits;
    for (size_t i = 0; i < length; ++i)
        digits.push_back(char16_t(u'0' + rng() % 10));
    return digits;
}

// Random texts, huge digit runs and huge exponents, each zero-terminated in an exact-size block.
std::vector<std::u16string> NumberTexts(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::vector<std::u16string> texts;
    for (int i = 0; i < count; ++i) {
        std::u16string text;
        // The second form has up to 700 digits on each side of the point, far beyond the 309 a
        // double can hold. The third has exponents of up to 25 digits, which overflow any integer
        // that collects them. The last sets many leading zeros against an exponent that may have
        // no digits at all.
        switch (i % 5) {
        case 0:
        case 1: text = RandomText(rng, 24); break;
        case 2: text = (rng() % 2 ? u"-" : u"") + DigitRun(rng, 1 + rng() % 700) + u"." + DigitRun(rng, rng() % 700); break;
        case 3: text = DigitRun(rng, 1 + rng() % 30) + (rng() % 2 ? u"e" : u"E-") + DigitRun(rng, 1 + rng() % 25); break;
        default: text = u"0." + std::u16string(rng() % 400, u'0') + DigitRun(rng, 1 + rng() % 30) + u"e" + DigitRun(rng, rng() % 12); break;
        }
        texts.push_back(text);
    }
    return texts;
}

// The whole-text integer readers against the standard library on plain ASCII.
bool ReferenceInt64(const std::u16string& text, int64_t& value) {
    std::string ascii;
    for (char16_t c : text) {
        // The readers get a zero-terminated pointer, so the reference must end at the first zero
        // too.
        if (c == 0)
            break;
        if (c > 0x7F)
            return false;
        ascii.push_back(char(c));
    }
    // Only blanks are skipped, not tabs; the readers have to agree with that.
    size_t start = ascii.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    // std::from_chars takes a minus but no plus, so a plus is stepped over here. In "+-5" it is
    // kept, which makes the conversion fail instead of returning -5.
    if (ascii[start] == '+' && start + 1 < ascii.size() && ascii[start + 1] != '-')
        ++start;
    auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
    // The whole text must be used up, so "12 " is refused, and so is a value beyond 64 bits, for
    // which from_chars reports an error.
    return error == std::errc() && end == ascii.data() + ascii.size();
}

// Runs one scanner that takes its cursor by reference and checks where the cursor ends up. The
// limit is the first zero, not text.size(), because RandomText may embed zeros.
template <typename Scanner>
void CheckScanner(const std::u16string& text, Scanner scan) {
    const char16_t* begin = text.c_str();
    const char16_t* cursor = begin;
    bool ok = scan(cursor);
    // The cursor never passes the terminator, and stays put on failure.
    EXPECT_LE(cursor, begin + std::char_traits<char16_t>::length(begin));
    if (!ok) {
        EXPECT_EQ(cursor, begin);
    }
}

TEST_F(Robustness, NumberReadersMeetRandomTexts) {
    for (const std::u16string& text : NumberTexts(17, 3000)) {
        const char16_t* s = text.c_str();
        for (uint32_t flags = 0; flags < 4; ++flags) {
            for (int32_t locale = 0; locale < 2; ++locale) {
                CheckScanner(text, [&](const char16_t*& c) {
                    NumberParts parts;
                    return ParseNumber(c, parts, flags, locale);
                });
                CheckScanner(text, [&](const char16_t*& c) {
                    double value;
                    bool separator;
                    bool ok = ParseDoubleEx(c, value, separator, flags, locale);
                    if (ok) {
                        // A number too large for a double has to be refused, not returned as
                        // infinity.
                        EXPECT_TRUE(std::isfinite(value));
                    }
                    return ok;
                });
            }
        }
        CheckScanner(text, [](const char16_t*& c) { double v; return ParseDouble(c, v); });
        CheckScanner(text, [](const char16_t*& c) { float v; return ParseFloat(c, v); });
        CheckScanner(text, [](const char16_t*& c) { float v; bool s; return ParseFloatNoExp(c, v, s); });
        CheckScanner(text, [](const char16_t*& c) { int32_t v; return ParseInt(c, v); });
        CheckScanner(text, [](const char16_t*& c) { int64_t v; return ParseInt64(c, v); });
        CheckScanner(text, [](const char16_t*& c) { uint32_t v; return ParseHex(c, v); });
        CheckScanner(text, [](const char16_t*& c) { FloatSpecialKind k; return ParseFloatSpecialKind(c, k); });
        CheckScanner(text, [](const char16_t*& c) { return SkipDecimalSeparator(c, 1); });

        int32_t i32 = 0;
        int64_t i64 = 0, reference = 0;
        uint32_t u32 = 0;
        double d = 0;
        float f = 0;
        bool separator = false;
        bool hasReference = ReferenceInt64(text, reference);
        // The reader and the reference must agree on what is refused as well as on the value.
        EXPECT_EQ(StrToInt64Try(s, i64), hasReference);
        if (hasReference) {
            EXPECT_EQ(i64, reference);
        }
        // The 32-bit reader must refuse exactly what its range excludes: 2147483648 passes as
        // 64-bit but not here.
        bool fits = hasReference && reference >= INT32_MIN && reference <= INT32_MAX;
        EXPECT_EQ(StrToIntTry(s, i32), fits);
        if (fits) {
            EXPECT_EQ(i32, reference);
        }
        // There is no reference for this result; the call only has to get through the text without
        // a crash or overread.
        StrToHexTry(s, u32);
        if (StrToDoubleTry(s, d)) {
            EXPECT_TRUE(std::isfinite(d));
        }
        for (uint32_t flags = 0; flags < 4; ++flags)
            if (StrToDoubleFlagsTry(s, d, separator, flags)) {
                EXPECT_TRUE(std::isfinite(d));
            }
        if (StrToFloatTry(s, f)) {
            EXPECT_TRUE(std::isfinite(f));
        }
        if (StrToFloatNoExpTry(s, f, separator)) {
            EXPECT_TRUE(std::isfinite(f));
        }
        StrToVersionTry(s, u32);
    }
}

TEST_F(Robustness, AngleAndUnitReadersMeetRandomTexts) {
    // Pairs of positive and negative letters, with {0, 0} for a call without letters. The length
    // of the text picks the pair: length 6 gives 6 % 4 = 2, no letters.
    static const char16_t kLetters[][2] = {{u'N', u'S'}, {u'E', u'W'}, {0, 0}, {u'+', u'-'}};
    for (const std::u16string& text : NumberTexts(23, 2500)) {
        for (int32_t range = 0; range <= kAngleRangeDirection; ++range) {
            const char16_t* letters = kLetters[text.size() % 4];
            // A recognizable start value, because a refused text must leave the angle unchanged.
            double angle = 12345;
            if (StrToAngleTry(angle, text.c_str(), letters[0], letters[1], range, int32_t(text.size() % 2))) {
                EXPECT_TRUE(std::isfinite(angle)) << "range " << range;
            }
            else
                EXPECT_EQ(angle, 12345);
        }
        UnitCode unit = 0;
        bool known = StrToUnitTry(text.c_str(), unit);
        // The throwing form must accept and refuse the same texts as StrToUnitTry and return the
        // same unit.
        try {
            UnitCode thrown = StrToUnit(text.c_str());
            EXPECT_TRUE(known);
            EXPECT_EQ(thrown, unit);
        } catch (const CException& e) {
            EXPECT_FALSE(known);
            // rfind with position 0 matches only at the start. The rest of the message is not
            // compared, as it varies with the input.
            EXPECT_EQ(std::u16string(e.GetMessage()).rfind(u"StrToUnit: unknown unit '", 0), 0u);
        }
    }
}

TEST_F(Robustness, AnglePartsThatAddUpToInfinityAreRefused) {
    // "1797<305 zeros>° 1797<305 zeros>'" once gave infinity, and NaN for the reduced ranges.
    std::u16string big = u"1797" + std::u16string(305, u'0');
    for (const std::u16string& text : {big + u"\u00B0" + big + u"'", big + u" " + big + u" " + big}) {
        for (int32_t range = kAngleRangeNone; range <= kAngleRangeDirection; ++range) {
            double angle = 7;
            EXPECT_FALSE(StrToAngleTry(angle, text.c_str(), u'N', u'S', range, kLocaleFixed)) << range;
            EXPECT_EQ(angle, 7);
        }
    }
    double angle = 0;
    // The same degrees alone still fit, so only the sum may be refused, not large numbers as such.
    EXPECT_TRUE(StrToAngleTry(angle, (big + u"\u00B0").c_str(), u'N', u'S', kAngleRangeNone, kLocaleFixed));
    EXPECT_TRUE(std::isfinite(angle));
}

TEST_F(Robustness, GuidTextsRandomAndMutated) {
    std::mt19937 rng(29);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        if (round % 2) {
            text = RandomText(rng, 40);
        } else {
            // A valid text with up to two changed units gets past the first checks more often than
            // random text does. An empty RandomText supplies its terminator, so a zero may land
            // inside the text.
            StrW valid = GUIDToStr(GUIDCreateNew());
            text.assign(valid.chars, size_t(valid.length));
            int edits = int(rng() % 3);
            for (int e = 0; e < edits && !text.empty(); ++e)
                text[rng() % text.size()] = RandomText(rng, 1).c_str()[0];
            // One time in four the text is also cut, anywhere from empty to its full length.
            if (rng() % 4 == 0)
                text.resize(rng() % (text.size() + 1));
        }
        // An exact-size copy: a look past the end of the text is an overread.
        StrW input(text.data(), int32_t(text.size()));
        GUID guid;
        bool ok = StrToGUIDTry(input, guid);
        // Empty input is left out of the length check. For the rest, 38 is 32 hex digits, 4
        // hyphens and 2 braces.
        if (ok && input.length > 0) {
            StrW back = GUIDToStr(guid);
            EXPECT_EQ(back.length, 38);
        }
        // Both forms must agree: StrToGUID returns where StrToGUIDTry succeeded, and throws this
        // fixed message where it failed.
        try {
            StrToGUID(input);
            EXPECT_TRUE(ok);
        } catch (const CException& e) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(std::u16string(e.GetMessage()), u"StrToGUID: invalid GUID");
        }
    }
}

TEST_F(Robustness, CursorScannersAndTrailingNumbers) {
    std::mt19937 rng(31);
    for (int round = 0; round < 3000; ++round) {
        // Every seventh text ends in up to 59 digits and two blanks, so the trailing number may be
        // far too large for 64 bits.
        std::u16string text = round % 7 == 0 ? u"x" + DigitRun(rng, rng() % 60) + u"  " : RandomText(rng, 32);
        CheckScanner(text, [](const char16_t*& c) { return SkipWhiteSpace(c); });
        CheckScanner(text, [&](const char16_t*& c) {
            // The pattern is a prefix of the text and may reach past an embedded zero. Even then
            // the match must not carry the cursor over the terminator.
            std::u16string pattern = text.substr(0, rng() % (text.size() + 1));
            return MatchChars(c, pattern.c_str(), int32_t(pattern.size()));
        });
        CheckScanner(text, [](const char16_t*& c) { StrW line; return ParseLine(line, c); });
        // The result is fixed to true, so only the upper limit of the cursor is checked.
        CheckScanner(text, [](const char16_t*& c) { SkipLine(c); return true; });
        CheckScanner(text, [](const char16_t*& c) { StrW id; return ParseIdentifier(id, c); });

        // Lines until the end: each step advances.
        const char16_t* cursor = text.c_str();
        StrW line;
        // A reader that reported a line without moving would loop forever; each line takes at
        // least one unit, so there can be no more lines than units.
        for (int lines = 0; ParseLine(line, cursor); ++lines)
            ASSERT_LE(lines, int(text.size()));

        // Whole StrW texts, embedded zeros included.
        StrW a(text.data(), int32_t(text.size()));
        std::u16string other = RandomText(rng, 32);
        StrW b(other.data(), int32_t(other.size()));
        int32_t index = 0;
        int64_t value = StrFindTrailingNumber(a, index);
        // Must hold for digit runs that overflow as well. The index is either -1 or a position
        // inside the text.
        EXPECT_GE(value, 0);
        EXPECT_TRUE(index == -1 || (index >= 0 && index < a.length));
        // Sorting relies on this symmetry: swapping the texts must give the exact negative, and a
        // text compared with itself gives 0.
        EXPECT_EQ(StrCompareByTrailingNumber(a, b), -StrCompareByTrailingNumber(b, a));
        EXPECT_EQ(StrCompareByTrailingNumber(a, a), 0);
    }
}

TEST_F(Robustness, CommandLineTokenizer) {
    std::mt19937 rng(37);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text = RandomText(rng, 48);
        const char16_t* begin = text.c_str();
        size_t length = std::char_traits<char16_t>::length(begin);
        // The buffer is exactly as long as the documented minimum.
        std::vector<char16_t> buffer(length + 1);
        // One unit more than the line: in the longest case the whole line is a single token plus
        // its terminator.
        const char16_t* cursor = begin;
        for (int tokens = 0; *cursor; ++tokens) {
            ASSERT_LE(tokens, int(length)) << "no progress";
            const char16_t* before = cursor;
            int32_t got = CmdLineNextToken(cursor, buffer.data());
            // Each call must consume something, or a caller looping until the terminator would
            // never finish.
            ASSERT_GT(cursor, before);
            ASSERT_LE(cursor, begin + length);
            EXPECT_EQ(size_t(got), std::char_traits<char16_t>::length(buffer.data()));
            // Quotes and blanks are consumed but not copied, so a token is never longer than the
            // stretch of the line it came from.
            EXPECT_LE(got, int32_t(cursor - before));
        }
        CStrWList<void> params;
        ApplicationParamsFromCommandLine(params, begin);
        // The loop above allows tokens of length 0, but no empty name may reach the parameter
        // list.
        for (int32_t i = 0; i < params.count; ++i) {
            EXPECT_GT(params.Name(i).length, 0);
        }
    }
}

TEST_F(Robustness, StringListSetText) {
    std::mt19937 rng(41);
    CStrWList<void> list;
    // The handle refers to the list itself, so the exported functions work on it while its lines
    // are read directly.
    KvStrWList* handle = ToStrWListHandle(&list);
    for (int round = 0; round < 2000; ++round) {
        std::u16string text = RandomText(rng, 48);
        StrW input(text.data(), int32_t(text.size()));
        // The list is reused in all rounds, so each call must replace the earlier lines; leftovers
        // would push the total above the input length.
        StrWListSetText(&input, handle);
        int64_t total = 0;
        for (int32_t i = 0; i < list.count; ++i)
            total += list.Name(i).length;
        EXPECT_LE(total, input.length);
        StrW back;
        StrWListGetText(&back, handle);
        // Every line, the last included, is written with a two-unit line break: lines of 1 and 2
        // units come back as 3 + 2 * 2 = 7.
        EXPECT_EQ(back.length, total + 2 * list.count);
        // The source text here belongs to the list being replaced, so it must not be released
        // before it has been read.
        if (list.count > 0 && round % 5 == 0)
            StrWListSetText(&list.Name(int32_t(rng() % uint32_t(list.count))), handle); // one of its own lines
    }
    StrWListClear(handle);
}

} // namespace
