// DTED level 1: header fields and marks, the cell's edges, post decoding, column records into
// north-up rows, rectangles, checksums and refusals.
#include "GridFileTestSupport.h"

#include "grid/DtedFile.h"

#include <functional>

namespace {

// A level 1 file of w lines of h posts; post(x, p) gives the raw 16-bit post p (south to north) of
// line x.
std::string DtedBytes(int w, int h, const std::function<uint16_t(int, int)>& post, const char* lon = "0050000E",
                      const char* lat = "0520000N", const char* interval = "0030") {
    // Unset header fields stay blank, and the data records are appended right after this
    // fixed-size block.
    std::string bytes(kDtedDataOffset, ' ');
    // Replaces as many characters as it writes, so later fields keep their offsets.
    auto put = [&](size_t at, const std::string& text) { bytes.replace(at, text.size(), text); };
    // Two four-digit counts and the terminating zero. For 23 lines of 9 posts this holds
    // "00230009", whose halves go to offsets 47 and 51.
    char counts[9];
    std::snprintf(counts, sizeof counts, "%04d%04d", w, h);
    put(0, "UHL1");
    put(4, lon);
    put(12, lat);
    put(20, interval);
    put(24, interval);
    put(47, std::string(counts, 4));
    put(51, std::string(counts + 4, 4));
    put(80, "DSI");
    put(139, "DTED1");
    put(221, "MSL");
    put(224, "WGS84");
    put(728, "ACC");
    for (int x = 0; x < w; ++x) {
        // A record is 8 bytes of prefix, 2 h bytes of posts and a 4-byte checksum, so 2 h + 12 in
        // all. The prefix carries the 0xAA mark and, in bytes 4 and 5, the line number with the
        // high byte first.
        std::string record(8, '\0');
        record[0] = char(0xAA);
        record[4] = char(x >> 8);
        record[5] = char(x & 0xFF);
        for (int p = 0; p < h; ++p) {
            const uint16_t v = post(x, p);
            record += char(v >> 8);
            record += char(v & 0xFF);
        }
        uint32_t sum = 0;
        // Sums the prefix and the posts before the checksum is appended. The bytes are read as
        // unsigned char because a plain char may be signed, and then 0xAA would count as -86.
        for (unsigned char c : record)
            sum += c;
        for (int s = 24; s >= 0; s -= 8)
            record += char(sum >> s & 0xFF);
        bytes += record;
    }
    return bytes;
}

// Sets the top bit and keeps the magnitude: -5 becomes 0x8005, where two's complement would give
// 0xFFFB.
uint16_t Signed(int v) { return v < 0 ? uint16_t(0x8000 | -v) : uint16_t(v); }

class DtedFile : public GridTest {
protected:
    int32_t OpenError(const std::string& bytes) {
        temp.Write("c.dt1", bytes);
        int32_t error = 0;
        GridFilePtr file = OpenGridFileAt(temp.W("c.dt1"), 0, &error);
        // A file object and an error exclude each other: an opened file reports 0, and a refused
        // one yields null.
        EXPECT_EQ(file == nullptr, error != 0);
        return error;
    }
};

TEST_F(DtedFile, PostsDecodeAsSignedMagnitude) {
    const struct {
        uint16_t post;
        // 0x8000 is a sign without magnitude; it must decode to -32768 and not collapse into the 0
        // of an ordinary post.
        int16_t value;
    } cases[] = {{0xFFFF, -32767}, {0x8001, -1}, {0x0001, 1}, {0x8000, -32768}, {0x7FFF, 32767}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDtedPost(c.post), c.value) << std::hex << c.post;
}

TEST_F(DtedFile, CellEdgesLieHalfASpacingOutsideThePosts) {
    // One degree at 3 seconds has 1200 steps and therefore 1201 posts, with posts on both borders
    // of the cell.
    temp.Write("c.dt1", DtedBytes(1201, 1201, [](int, int) { return 0; }));
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("c.dt1"), 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file->formatKind, kGridFileDted);
    EXPECT_EQ(file->cols, 1201);
    EXPECT_EQ(file->rows, 1201);
    EXPECT_EQ(file->sampleType, kGridSampleInt16);
    EXPECT_EQ(file->dataOffset, 3428);
    const GeoEdges e = EdgesOf(file.get());
    // Half of the 3-second spacing, in degrees. The outer posts are pixel centres, so the outline
    // reaches this far beyond 5 to 6 east and 52 to 53 north.
    const double half = 1.5 / 3600;
    EXPECT_NEAR(e.left, 5 - half, 1e-10);
    EXPECT_NEAR(e.top, 53 + half, 1e-10);
    EXPECT_NEAR(e.right, 6 + half, 1e-10);
    EXPECT_NEAR(e.bottom, 52 - half, 1e-10);
}

TEST_F(DtedFile, ColumnsBecomeNorthUpRowsWholeAndByRectangles) {
    const int W = 23, H = 9;
    // Stays between -100 and 99, so no ordinary post can be mistaken for the -32767 that marks a
    // hole.
    auto value = [](int x, int p) { return (x * 37 + p * 11) % 200 - 100; };
    temp.Write("c.dt1", DtedBytes(W, H, [&](int x, int p) {
                   return x == 3 && p == 2 ? uint16_t(0xFFFF) : Signed(value(x, p));
               }));
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("c.dt1"), 0, &error);
    ASSERT_EQ(error, 0);
    GridBlock<int16_t> all = ReadBlock<int16_t>(file.get());
    ASSERT_EQ(all.error, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Posts run from south to north but rows from the north down: with nine posts, row 0
            // holds post 8, and the hole at post 2 appears in row 6.
            const int p = H - 1 - y;
            const bool hole = x == 3 && p == 2;
            EXPECT_EQ(all.samples[y * W + x], hole ? -32767 : value(x, p));
            EXPECT_EQ(all.masks[y * W + x], hole ? 1 : 0);
        }
    // Takes ten of the 23 lines and the five northern rows, so the reader has to skip whole
    // records and also the first four posts inside each one it uses.
    const SGridRect rect{10, 0, 20, 5};
    GridBlock<int16_t> part = ReadBlock<int16_t>(file.get(), &rect);
    ASSERT_EQ(part.error, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(part.samples[y * 10 + x], all.samples[y * W + x + 10]);
}

TEST_F(DtedFile, DamagedRecordsStopTheRead) {
    const int W = 4, H = 3;
    std::string bytes = DtedBytes(W, H, [](int x, int p) { return uint16_t(x + p); });
    // The length of one record, 18 bytes here. The third record starts at 2 * L, and its last byte
    // is the low byte of the checksum.
    const size_t L = 2 * H + 12;
    std::string badSum = bytes;
    badSum[kDtedDataOffset + 2 * L + L - 1] += 1;
    std::string badSentinel = bytes;
    badSentinel[kDtedDataOffset + 2 * L] = 0;
    for (const auto& [data, code] : {std::pair<std::string, int32_t>{badSum, kErrorChecksum}, {badSentinel, kErrorFileFormat}}) {
        temp.Write("c.dt1", data);
        int32_t error = -1;
        GridFilePtr file = OpenGridFileAt(temp.W("c.dt1"), 0, &error);
        // Opening succeeds in both cases because the damage lies in a record; it shows when the
        // samples are read.
        ASSERT_EQ(error, 0);
        GridBlock<int16_t> block = ReadBlock<int16_t>(file.get());
        EXPECT_EQ(block.error, code);
        // The columns before the bad record are complete.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(block.samples[y * W + x], x + H - 1 - y);
    }
}

TEST_F(DtedFile, HeaderRefusals) {
    auto zero = [](int, int) { return uint16_t(0); };
    const std::string good = DtedBytes(3, 2, zero);
    // Shows that the unpatched bytes open, so each refusal below comes from its patch.
    ASSERT_EQ(OpenError(good), 0);
    auto patched = [&](size_t at, const std::string& text) {
        std::string bytes = good;
        bytes.replace(at, text.size(), text);
        return bytes;
    };
    // Malformed header fields share one code: wrong marks, a space where a digit belongs, latitude
    // 95. Sizes that disagree with the file's length give kErrorFileFormat, and a file too short
    // for the header gets a code of its own.
    struct Case {
        std::string bytes;
        int32_t error;
    } cases[] = {
        {patched(0, "XHL"), 0x10020},
        {patched(80, "XSI"), 0x10020},
        {patched(139, "DTED2"), 0x10020},
        {patched(224, "NAD27"), 0x10020},
        {patched(728, "ACX"), 0x10020},
        {patched(47, "00x3"), 0x10020},
        {patched(20, " 030"), 0x10020},
        {patched(12, "0950000N"), 0x10020},
        {patched(4, "0050000Q"), 0x10020},
        // One byte short of the last record, and a count that the file cannot hold.
        {good.substr(0, good.size() - 1), kErrorFileFormat},
        {patched(47, "9999"), kErrorFileFormat},
        {good.substr(0, 100), 0x10006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        EXPECT_EQ(OpenError(c.bytes), c.error);
    }
}

} // namespace
