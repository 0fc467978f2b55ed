// Vista DEM: the header and its defaults, the transverse Mercator corners, packed and plain rows,
// rectangles against whole reads, and damaged rows.
#include "GridFileTestSupport.h"

#include "grid/VistaDemFile.h"

namespace {

// Overwrites four existing bytes, highest byte first whatever the host's byte order: 2048 is
// written as 00 00 08 00. The string must already reach to at + 4.
void PutBE32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (24 - 8 * i) & 0xFF);
}

// Builds just the 2048 header bytes; the caller appends the rows. With sizeGiven 0 the width and
// height are still written, but the reader must not use them.
std::string VistaHeader(int32_t w, int32_t h, bool packed, int32_t sizeGiven = 1, float cellX = 25, float cellY = 20) {
    std::string bytes(2048, '\0');
    bytes.replace(0, 14, "Vista DEM File");
    bytes.replace(32, 5, "Title");
    bytes.replace(64, 7, "Details");
    PutBE32(bytes, 128, packed ? 1 : 0);
    PutBE32(bytes, 132, uint32_t(sizeGiven));
    PutBE32(bytes, 136, uint32_t(w));
    PutBE32(bytes, 140, uint32_t(h));
    PutBE32(bytes, 148, 2048);
    PutBE32(bytes, 164, 500000);
    PutBE32(bytes, 168, 5800000);
    // The cell sizes are floats. Copying their bits into an integer lets PutBE32 store them in the
    // same byte order as the other fields.
    uint32_t bits;
    std::memcpy(&bits, &cellX, 4);
    PutBE32(bytes, 176, bits);
    std::memcpy(&bits, &cellY, 4);
    PutBE32(bytes, 180, bits);
    return bytes;
}

// A packed row: literal runs of at most 128 bytes over the delta bytes (first sample, then deltas
// or -128 escapes).
std::string PackedRow(const std::vector<int16_t>& row) {
    std::string deltas = BigEndian16(row[0]);
    for (size_t i = 1; i < row.size(); ++i) {
        const int d = row[i] - row[i - 1];
        // A step must lie within -127 to 127, because the byte for -128 marks the escape. After
        // the escape comes the full sample, not the difference: from 100 to 256 the bytes are 80
        // 01 00.
        if (d > -128 && d < 128)
            deltas += char(int8_t(d));
        else
            deltas += char(0x80) + BigEndian16(row[i]);
    }
    std::string packed;
    for (size_t i = 0; i < deltas.size(); i += 128) {
        const size_t n = std::min<size_t>(128, deltas.size() - i);
        // The control byte is the run length less one: 300 bytes become runs of 128, 128 and 44
        // with control bytes 127, 127 and 43.
        packed += char(n - 1) + deltas.substr(i, n);
    }
    // The leading count covers the packed bytes without its own two, so a reader can skip a row
    // without unpacking it.
    return BigEndian16(int16_t(packed.size())) + packed;
}

class VistaDem : public GridTest {
protected:
    // w x h heights (row 0 northernmost) stored south to north, packed or plain: small steps with a
    // few jumps that need the escape.
    std::vector<int16_t> WriteDem(int w, int h, bool packed) {
        std::vector<int16_t> values(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                values[size_t(y) * w + x] = int16_t(y * 300 + x * 3 - 200 + (x % 37 == 5 ? 1000 : 0));
        // The formula never goes below -200, so this is the only cell with -9999 and the only one
        // that may be masked.
        values[size_t(1) * w + 2] = -9999;
        std::string bytes = VistaHeader(w, h, packed);
        // Goes from the last row up, because the file begins with the southernmost row.
        for (int y = h - 1; y >= 0; --y) {
            const std::vector<int16_t> row(values.begin() + y * w, values.begin() + (y + 1) * w);
            bytes += packed ? PackedRow(row) : Raw16(row);
        }
        temp.Write("t.dem", bytes);
        return values;
    }
};

TEST_F(VistaDem, RowBytesUnpackAndDecode) {
    uint8_t out[16];
    int16_t samples[16];
    // Control byte 1 announces two literal bytes, 00 64, which are the first sample, 100.
    const uint8_t single[3] = {0x01, 0x00, 0x64};
    ASSERT_EQ(UnpackBitsRow(single, 3, out, 16), 2);
    ASSERT_EQ(DecodeDeltaRow(out, 2, samples), 1);
    EXPECT_EQ(samples[0], 100);
    const uint8_t deltas[7] = {0x00, 0x64, 0x01, 0xFF, 0x80, 0x01, 0x00};
    ASSERT_EQ(DecodeDeltaRow(deltas, 7, samples), 4);
    EXPECT_EQ(std::vector<int16_t>(samples, samples + 4), (std::vector<int16_t>{100, 101, 100, 256}));
    // A negative control byte repeats the next byte 1 - n times: -3 gives four fives.
    const uint8_t repeat[2] = {uint8_t(-3), 0x05};
    ASSERT_EQ(UnpackBitsRow(repeat, 2, out, 16), 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 5));
    const uint8_t most[2] = {0x80, 0x07};
    EXPECT_EQ(UnpackBitsRow(most, 2, out, 16), -1);
    // Cut to two bytes, the run promises two literals but holds one, so unpacking must give -1
    // instead of reading past the input.
    EXPECT_EQ(UnpackBitsRow(single, 2, out, 16), -1);
}

// A hand-made packed file of the byte examples: the southern row a literal run of the deltas
// 0x00 0x64 0x01 0xFF 0x80 0x01 0x00 (100, 101, 100, 256), the northern one -5 then 0x05 (six bytes
// 0x05: 0x0505, then steps of 5). Four columns: eight stored bytes are the most a row may have.
TEST_F(VistaDem, HandMadePackedRowsDecodeTheByteExamples) {
    const std::string south = std::string("\x00\x08\x06\x00\x64\x01\xff\x80\x01\x00", 10);
    // The control byte FB is -5 and gives six bytes of 05: two for the first sample and four
    // steps, one more than four columns need. The read still succeeds and delivers the first four
    // samples.
    const std::string north = std::string("\x00\x02\xfb\x05", 4);
    temp.Write("t.dem", VistaHeader(4, 2, true) + south + north);
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("t.dem"), 0, &error);
    ASSERT_EQ(error, 0);
    GridBlock<int16_t> block = ReadBlock<int16_t>(file.get());
    ASSERT_EQ(block.error, 0);
    // The northern row comes first in the block although it is stored last.
    EXPECT_EQ(block.samples, (std::vector<int16_t>{0x0505, 0x0505 + 5, 0x0505 + 10, 0x0505 + 15, 100, 101, 100, 256}));
    // The northern row alone: the southern one is skipped by its length.
    const SGridRect top{1, 0, 3, 1};
    ASSERT_EQ(file->cols, 4);
    GridBlock<int16_t> part = ReadBlock<int16_t>(file.get(), &top);
    ASSERT_EQ(part.error, 0);
    EXPECT_EQ(part.samples, (std::vector<int16_t>{0x0505 + 5, 0x0505 + 10}));
}

TEST_F(VistaDem, HeaderGivesSizeNamesAndCorners) {
    std::vector<int16_t> values = WriteDem(5, 4, false);
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("t.dem"), 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file->formatKind, kGridFileVistaDem);
    EXPECT_TRUE(file->name.Equals(StrW(u"Title")));
    EXPECT_TRUE(file->description.Equals(StrW(u"Details")));
    EXPECT_FALSE(file->compressed);
    // Whole pixel coordinates are cell centres, so the outer corners lie half a cell further out:
    // for 5 x 4 cells at -0.5 and 4.5 across, -0.5 and 3.5 down.
    const SDouble2 sw{-0.5, 3.5}, ne{4.5, -0.5};
    SDouble2 a, b;
    file->calibration.PixelToProj(&a, &sw);
    file->calibration.PixelToProj(&b, &ne);
    EXPECT_NEAR(a.x, 500000, 1e-6);
    EXPECT_NEAR(a.y, 5800000, 1e-6);
    EXPECT_NEAR(b.x, 500000 + 5 * 25, 1e-6);
    EXPECT_NEAR(b.y, 5800000 + 4 * 20, 1e-6);
    EXPECT_EQ(file->calibration.GetGeodeticRef()->projection, kProjectionTransverseMercator);

    // Without the size-given flag: 258 x 258 cells of 30 m; a cell across below 1 m makes both 30 m.
    temp.Write("t.dem", VistaHeader(5, 4, false, 0) + std::string(258 * 258 * 2, '\0'));
    file = OpenGridFileAt(temp.W("t.dem"), 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file->cols, 258);
    EXPECT_EQ(file->rows, 258);
    // The cell down is 7 m and would do by itself, yet both become 30 m, so the north-east corner
    // lies 150 m east and 120 m north of the south-west one.
    temp.Write("t.dem", VistaHeader(5, 4, false, 1, 0.5f, 7) + std::string(5 * 4 * 2, '\0'));
    file = OpenGridFileAt(temp.W("t.dem"), 0, &error);
    ASSERT_EQ(error, 0);
    file->calibration.PixelToProj(&b, &ne);
    EXPECT_NEAR(b.x, 500000 + 5 * 30, 1e-6);
    EXPECT_NEAR(b.y, 5800000 + 4 * 30, 1e-6);
}

TEST_F(VistaDem, PackedAndPlainRowsReadWholeAndByRectangles) {
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        // At 150 columns a row has eight escapes for its four jumps and so at least 2 + 149 + 16 =
        // 167 delta bytes, more than one literal run of 128 can hold.
        const int W = 150, H = 7;
        const std::vector<int16_t> values = WriteDem(W, H, packed);
        int32_t error = -1;
        GridFilePtr file = OpenGridFileAt(temp.W("t.dem"), 0, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(file->compressed, packed);
        GridBlock<int16_t> all = ReadBlock<int16_t>(file.get());
        ASSERT_EQ(all.error, 0);
        EXPECT_EQ(all.samples, values);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(all.masks[i], values[i] == -9999 ? 1 : 0);
        // The first rectangle is the row stored last, the second cuts through rows and holds the
        // no-data cell at column 2 of row 1, and the third is the single south-east corner cell.
        for (const SGridRect& rect : {SGridRect{0, 0, W, 1}, SGridRect{2, 1, 140, 4}, SGridRect{149, 6, 150, 7}}) {
            GridBlock<int16_t> part = ReadBlock<int16_t>(file.get(), &rect);
            ASSERT_EQ(part.error, 0);
            const int w = rect.right - rect.left;
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x) {
                    EXPECT_EQ(part.samples[(y - rect.top) * w + x - rect.left], values[y * W + x]);
                    EXPECT_EQ(part.masks[(y - rect.top) * w + x - rect.left], all.masks[y * W + x]);
                }
        }
    }
}

TEST_F(VistaDem, DamagedFilesAreRefused) {
    const int W = 4, H = 2;
    const std::string header = VistaHeader(W, H, true);
    // Eight bytes: the length 6, a control byte and five delta bytes.
    const std::string good = PackedRow({1, 2, 3, 4});
    struct Case {
        std::string rows;
        int32_t readError;
    } cases[] = {
        // N beyond 2 x columns, unpacking past 2 x columns, a row of three samples, a cut row.
        {BigEndian16(9) + std::string(9, '\0') + good, kErrorFileFormat},
        {BigEndian16(2) + std::string{char(-100), 1} + good, kErrorFileFormat},
        {PackedRow({1, 2, 3}) + good, kErrorFileFormat},
        {good + BigEndian16(7) + "\x06\x00", 0x10006},
    };
    // Opening must succeed in each case: the damage lies in the packed rows and shows only when
    // they are read. With four columns the limit is 8 bytes, so a length of 9 is too much, as are
    // the 101 copies that control byte -100 asks for.
    for (const Case& c : cases) {
        temp.Write("t.dem", header + c.rows);
        int32_t error = -1;
        GridFilePtr file = OpenGridFileAt(temp.W("t.dem"), 0, &error);
        ASSERT_EQ(error, 0);
        GridBlock<int16_t> block = ReadBlock<int16_t>(file.get());
        EXPECT_EQ(block.error, c.readError);
    }
    struct OpenCase {
        std::string bytes;
        int32_t error;
    } opens[] = {
        {"Vista DEM Filx" + header.substr(14), 0x10020},
        {header.substr(0, 2000), 0x10006},
        {VistaHeader(-4, 2, false) + std::string(100, '\0'), kErrorFileFormat},
        {VistaHeader(4, 2, false) + std::string(15, '\0'), kErrorFileFormat},
        {VistaHeader(100000000, 2, true) + std::string(100, '\0'), kErrorFileFormat},
        {VistaHeader(4, 1000, true) + good, kErrorFileFormat},
    };
    // These fail on opening, before a row is read. The plain 4 x 2 file needs 16 bytes of samples
    // and has 15; 1000 packed rows would take 2000 bytes for their lengths alone, and only 8
    // follow the header.
    for (const OpenCase& c : opens) {
        temp.Write("t.dem", c.bytes);
        int32_t error = 0;
        GridFilePtr file = OpenGridFileAt(temp.W("t.dem"), 0, &error);
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
