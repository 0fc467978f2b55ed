// BMP, PCX and TGA files from hand-made bytes: escapes, markers and colour maps, damaged sizes and
// runs, the row frame's order, reduction, progress and strips, and saving.
#include "bitmap/BmpFile.h"
#include "bitmap/ImageFrame.h"
#include "bitmap/ImageScale.h"
#include "bitmap/PcxFile.h"
#include "bitmap/PixelFormat.h"
#include "bitmap/TgaFile.h"

#include "support/BmpBytes.h"
#include "support/TempFolder.h"

#include "foundation/core/Exception.h"
#include "foundation/io/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

namespace {

using bmpbytes::Bmp;
using bmpbytes::Bytes;
using bmpbytes::Put16;
using bmpbytes::Put32;

struct Stream {
    CMemoryStream memory;
    explicit Stream(const Bytes& bytes) {
        int32_t error = 0;
        if (!bytes.empty())
            memory.Write(bytes.data(), int32_t(bytes.size()), &error);
        memory.Seek(0, 0, &error);
    }
};

// Decodes a whole BMP from bytes into rows of the given format, top row first.
struct Decoded {
    int32_t error = -1;
    SSurfaceDesc file = {};
    Bytes pixels;
};
Decoded DecodeBmp(const Bytes& bytes, PixelFormat format, int32_t factor = 1, bool withAlpha = false) {
    Stream s(bytes);
    SBmpHeader header;
    uint32_t palette[256];
    Decoded out;
    BmpReadHeader(&s.memory, header, palette, &out.error);
    if (out.error)
        return out;
    SSurfaceDesc file;
    out.error = BmpFileDescription(header, withAlpha, file);
    if (out.error)
        return out;
    int32_t w = file.width / factor, h = file.height / factor;
    SSurfaceDesc dst = {format, int32_t(CalcRowPitch(uint32_t(w), PixelGetBits(format), 32)), w, h, 1};
    out.pixels.assign(size_t(dst.pitch) * size_t(h), 0xEE);
    BmpLoadFromStream(&s.memory, header, palette, factor, withAlpha, out.pixels.data(), dst, &out.file, nullptr,
                      &out.error);
    return out;
}

class ImageFiles : public FileTest {};

TEST_F(ImageFiles, BmpRunLengthEscapes) {
    struct Case {
        const char* name;
        uint16_t bits;
        int32_t width, height;
        Bytes data;  // rows from the bottom
        Bytes pixels; // P8 rows from the top, pitch = width rounded to 4
    } cases[] = {
        {"run and end of line", 8, 6, 1, {3, 9, 0, 0}, {9, 9, 9, 0, 0, 0, 0xEE, 0xEE}},
        // A delta of (2, 1) at x = 1 clears the rest of the bottom row and the first 3 pixels above.
        {"delta", 8, 4, 2, {1, 7, 0, 2, 2, 1, 1, 5, 0, 0}, {0, 0, 0, 5, 7, 0, 0, 0}},
        {"end of bitmap", 8, 4, 3, {2, 3, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0}},
        {"absolute with padding", 8, 4, 1, {0, 3, 1, 2, 3, 0, 0, 0}, {1, 2, 3, 0}},
        // Some writers encode the row's padding as well: width 3, a run of 4.
        {"run into the padding", 8, 3, 2, {3, 1, 1, 0, 0, 0, 4, 7, 0, 0}, {7, 7, 7, 7, 1, 1, 1, 0}},
        // A delta that lands exactly on the row's end once made its end of line close the next row.
        {"delta to the row's end", 8, 4, 3, {2, 5, 0, 2, 2, 0, 0, 0, 4, 6, 0, 0, 4, 7, 0, 0, 0, 1},
         {7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 0, 0}},
        {"delta to the next row's end", 8, 4, 3, {2, 5, 0, 2, 2, 1, 0, 0, 4, 7, 0, 0, 0, 1},
         {7, 7, 7, 7, 0, 0, 0, 0, 5, 5, 0, 0}},
        {"four bits, delta to the row's end", 4, 4, 3, {2, 0x55, 0, 2, 2, 0, 0, 0, 4, 0x66, 0, 0, 4, 0x77, 0, 0, 0, 1},
         {7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 0, 0}},
        // The row below had 1, 2, 1, 2: an early end of line leaves index 0, not what it left.
        {"four bits, early end of line", 4, 4, 2, {4, 0x12, 0, 0, 2, 0x34, 0, 0, 0, 1}, {3, 4, 0, 0, 1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = DecodeBmp(Bmp(c.width, c.height, c.bits, c.bits == 8 ? 1 : 2,
                                  std::vector<uint32_t>(size_t(1) << c.bits), c.data),
                              pfP8);
        ASSERT_EQ(d.error, 0);
        d.pixels.resize(c.pixels.size());
        EXPECT_EQ(d.pixels, c.pixels);
    }
}

TEST_F(ImageFiles, BmpFourBitRunsAndAbsoluteBlocks) {
    // Width 8: a run of 3 of 0x12, an absolute block of 3 (2 data bytes, no padding), a block of 5
    // in the next row (3 data bytes and one padding byte), each row closed by end of line.
    Bytes data = {3, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 5, 0xAB, 0xCD, 0xE0, 0, 0, 0};
    Decoded d = DecodeBmp(Bmp(8, 2, 4, 2, std::vector<uint32_t>(16), data), pfP8);
    ASSERT_EQ(d.error, 0);
    // The top row is the file's second.
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 8), (Bytes{0xA, 0xB, 0xC, 0xD, 0xE, 0, 0, 0}));
    EXPECT_EQ(Bytes(d.pixels.begin() + 8, d.pixels.begin() + 16), (Bytes{1, 2, 1, 3, 4, 5, 0, 0}));
    // Read without conversion, an end of line clears the rest of the destination's row too.
    d = DecodeBmp(Bmp(8, 2, 4, 2, std::vector<uint32_t>(16), data), pfP4);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.pixels, (Bytes{0xAB, 0xCD, 0xE0, 0, 0x12, 0x13, 0x45, 0}));
}

TEST_F(ImageFiles, DamagedBmpFilesGiveErrorCodes) {
    std::vector<uint32_t> grey(256);
    Bytes good = Bmp(4, 2, 24, 0, {}, Bytes(24, 0x10));
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t error;
    } cases[] = {
        {"signature", [&] { Bytes b = good; b[1] = 'X'; return b; }(), 0x10020},
        {"header size 108", [&] { Bytes b = good; b[14] = 108; return b; }(), 0x10021},
        {"two planes", [&] { Bytes b = good; b[26] = 2; return b; }(), 0x80006},
        {"bit count 3", Bmp(4, 2, 3, 0, std::vector<uint32_t>(8), Bytes(8, 0)), 0x80003},
        {"bit fields", Bmp(4, 2, 32, 3, {}, Bytes(32, 0)), 0x80004},
        {"run length on 24 bits", Bmp(4, 2, 24, 1, {}, Bytes(4, 0)), 0x80004},
        {"zero width", Bmp(0, 2, 24, 0, {}, Bytes(8, 0)), 0x10020},
        {"huge", Bmp(100000, 100000, 8, 1, grey, {0, 1}), 0x8000B},
        {"wider than any side", Bmp(1 << 21, 1, 8, 1, grey, {0, 1}), 0x8000B},
        {"rows missing", Bmp(4, 3, 24, 0, {}, Bytes(24, 0)), 0x8000A},
        // Runs may fill the row's padding (width 3: 4 bytes in the file), not more.
        {"run past the padded row", Bmp(3, 1, 8, 1, grey, {5, 1, 0, 0}), 0x1001F},
        {"block past the padded row", Bmp(3, 1, 8, 1, grey, {0, 5, 1, 2, 3, 4, 5, 0}), 0x1001F},
        {"four-bit block past the padded row", Bmp(4, 1, 4, 2, std::vector<uint32_t>(16), {0, 9, 1, 2, 3, 4, 5, 0}), 0x1001F},
        {"run data cut short", Bmp(4, 2, 8, 1, grey, {4, 1, 0, 0, 4}), 0x10006},
        {"rows cut off", Bytes(good.begin(), good.begin() + 54), 0x8000A},
        {"palette cut short", [&] { Bytes b = Bmp(4, 2, 8, 0, grey, Bytes(8, 0)); b.resize(100); return b; }(), 0x10006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBmp(c.bytes, pfA8R8G8B8).error, c.error);
    }
    // 300 colours in the file: 256 palette entries are read, and the rows are found after all 300.
    Decoded d = DecodeBmp(Bmp(1, 1, 8, 0, std::vector<uint32_t>(300, 0x123456), {7, 0, 0, 0}, 300), pfX8R8G8B8);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 4), (Bytes{0x56, 0x34, 0x12, 0}));
}

TEST_F(ImageFiles, OldHeadersReadThreeByteColourTables) {
    // A 12-byte header, 8 bits: 256 triples follow it.
    Bytes b = {'B', 'M'};
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 14 + 12 + 768);
    Put32(b, 12);
    Put16(b, 2);
    Put16(b, 1);
    Put16(b, 1);
    Put16(b, 8);
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {uint8_t(i), uint8_t(255 - i), 0x40});
    b.insert(b.end(), {3, 200, 0, 0});
    Decoded d = DecodeBmp(b, pfX8R8G8B8);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.file.format, uint32_t(pfP8));
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.end()), (Bytes{3, 252, 0x40, 0, 200, 55, 0x40, 0}));
}

TEST_F(ImageFiles, TopDownBmpIsReadUpright) {
    // Height -2: the first stored row is the top one.
    Decoded d = DecodeBmp(Bmp(1, -2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}), pfR8G8B8);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.file.orientation, 1);
    EXPECT_EQ(d.file.height, 2);
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

// The frame: row order, the reduction's alignment, progress, cancellation and strips.

struct Progress {
    std::vector<float> fractions;
    int32_t stage = -1;
    int cancelAfter = -1;
    static void Callback(void* context, SProgressInfo* info) {
        auto* self = static_cast<Progress*>(context);
        self->fractions.push_back(info->fraction);
        self->stage = info->stage;
        if (self->cancelAfter >= 0 && int(self->fractions.size()) > self->cancelAfter)
            info->cancel = 1;
    }
    SProgress Record() {
        SProgress p;
        ProgressStageInit1(&p, 1.0f, 0, Callback, this, 0);
        return p;
    }
};

TEST_F(ImageFiles, BottomUpRowsFillTheDestinationFromItsLastRow) {
    // Three 1-pixel rows stored bottom-up: 1 (bottom), 2, 3 (top).
    Decoded d = DecodeBmp(Bmp(1, 3, 8, 0, std::vector<uint32_t>(256), {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}), pfP8);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.pixels, (Bytes{3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(ImageFiles, ReductionSkipsTheSurplusBottomRowsOfABottomUpFile) {
    // Five grey rows 10, 20, 30, 40, 50 from the bottom: by 2 the bottom row goes, then (20, 30)
    // and (40, 50) make the two destination rows, top first.
    std::vector<uint32_t> grey(256);
    for (uint32_t i = 0; i < 256; ++i)
        grey[i] = i * 0x010101u;
    Bytes rows;
    for (uint8_t v : {10, 20, 30, 40, 50})
        rows.insert(rows.end(), {v, v, 0, 0});
    Decoded d = DecodeBmp(Bmp(2, 5, 8, 0, grey, rows), pfX8R8G8B8, 2);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.pixels, (Bytes{45, 45, 45, 0, 25, 25, 25, 0}));
}

TEST_F(ImageFiles, ProgressIsToldEveryMaxOfRowsOver200AndFiveRows) {
    struct Case {
        int32_t rows, calls;
    } cases[] = {{1000, 1 + 200}, {100, 1 + 20}, {2000, 1 + 200}, {7, 1 + 1}};
    for (const Case& c : cases) {
        Bytes file = Bmp(4, c.rows, 8, 0, std::vector<uint32_t>(256), Bytes(size_t(c.rows) * 4, 1));
        Stream s(file);
        SBmpHeader header;
        uint32_t palette[256];
        int32_t error = 0;
        BmpReadHeader(&s.memory, header, palette, &error);
        Bytes out(size_t(c.rows) * 4);
        SSurfaceDesc dst = {pfP8, 4, 4, c.rows, 1};
        Progress progress;
        SProgress record = progress.Record();
        BmpLoadFromStream(&s.memory, header, palette, 1, false, out.data(), dst, nullptr, &record, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(int(progress.fractions.size()), c.calls) << c.rows;
        EXPECT_EQ(progress.fractions.front(), 0.0f);
        EXPECT_EQ(progress.stage, 6);
    }
}

TEST_F(ImageFiles, CancelStopsAfterTheCurrentRow) {
    Bytes file = Bmp(4, 100, 8, 0, std::vector<uint32_t>(256), Bytes(400, 9));
    Stream s(file);
    SBmpHeader header;
    uint32_t palette[256];
    int32_t error = 0;
    BmpReadHeader(&s.memory, header, palette, &error);
    Bytes out(400, 0);
    SSurfaceDesc dst = {pfP8, 4, 4, 100, -1};
    Progress progress;
    progress.cancelAfter = 1; // the start passes, the report after row 5 cancels
    SProgress record = progress.Record();
    BmpLoadFromStream(&s.memory, header, palette, 1, false, out.data(), dst, nullptr, &record, &error);
    EXPECT_EQ(error, 2);
    EXPECT_EQ(out[4 * 4], 9);
    EXPECT_EQ(out[4 * 5], 0);
}

TEST_F(ImageFiles, StripReadsKeepThePendingSkip) {
    // Width 2, four rows: one row of 5s, then end of bitmap: strips of two rows each.
    Bytes file = Bmp(2, 4, 8, 1, std::vector<uint32_t>(256), {2, 5, 0, 0, 0, 1});
    temp.Write("strips.bmp", std::string(file.begin(), file.end()));
    SBmpHeader header;
    uint32_t palette[256];
    int32_t error = 0;
    BmpLoadHeader(temp.W("strips.bmp"), header, palette, &error);
    ASSERT_EQ(error, 0);
    SSurfaceDesc dst = {pfP8, 4, 2, 4, -1};
    CBmpLoader* loader = CBmpLoader::Create(temp.W("strips.bmp"), header, palette, dst, 1, &error);
    ASSERT_TRUE(loader);
    Bytes first(8, 0xEE), second(8, 0xEE);
    loader->Read(first.data(), 2, nullptr, &error);
    EXPECT_EQ(error, 0);
    loader->Read(second.data(), 2, nullptr, &error);
    EXPECT_EQ(error, 0); // no more bytes are read: the skip carries on
    EXPECT_EQ(first, (Bytes{5, 5, 0xEE, 0xEE, 0, 0, 0xEE, 0xEE}));
    EXPECT_EQ(second, (Bytes{0, 0, 0xEE, 0xEE, 0, 0, 0xEE, 0xEE}));
    delete loader;
}

// A one-bit file claiming run-length rows once overran the loader's row buffer of the file's pitch.
TEST_F(ImageFiles, StripLoaderRefusesWhatTheWholeFileReaderRefuses) {
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"eight-bit runs on one bit", Bmp(64, 1, 1, 1, {0, 0xFFFFFF}, {64, 1, 0, 1})},
        {"four-bit runs on one bit", Bmp(64, 1, 1, 2, {0, 0xFFFFFF}, {64, 0x11, 0, 1})},
        {"eight-bit runs on four bits", Bmp(64, 1, 4, 1, std::vector<uint32_t>(16), {64, 1, 0, 1})},
        {"run length on 24 bits", Bmp(4, 2, 24, 1, {}, Bytes(4, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temp.Write("odd.bmp", std::string(c.bytes.begin(), c.bytes.end()));
        SBmpHeader header;
        uint32_t palette[256];
        int32_t error = 0;
        BmpLoadHeader(temp.W("odd.bmp"), header, palette, &error);
        ASSERT_EQ(error, 0);
        SSurfaceDesc file;
        ASSERT_EQ(BmpFileDescription(header, false, file), 0);
        EXPECT_EQ(DecodeBmp(c.bytes, pfA8R8G8B8).error, 0x80004);
        SSurfaceDesc dst = {pfA8R8G8B8, file.width * 4, file.width, file.height, 1};
        Bytes pixels(size_t(dst.pitch) * size_t(dst.height), 0xEE);
        CBmpLoader* loader = CBmpLoader::Create(temp.W("odd.bmp"), header, palette, dst, 1, &error);
        if (loader) {
            loader->Read(pixels.data(), dst.height, nullptr, &error);
            delete loader;
        }
        EXPECT_FALSE(loader);
        EXPECT_EQ(error, 0x80004);
    }
}

// Saving.

TEST_F(ImageFiles, SaveWritesTheHeaderThePartDescribes) {
    Bytes source(size_t(10) * 2 * 4, 0x80);
    SSurfaceDesc desc = {pfX8R8G8B8, 40, 10, 2, 1};
    int32_t error = -1;
    BmpSave(temp.W("a.bmp"), source.data(), desc, pfR8G8B8, nullptr, 0, nullptr, &error);
    ASSERT_EQ(error, 0);
    std::string file = temp.Read("a.bmp");
    ASSERT_EQ(file.size(), 118u);
    auto u32 = [&](int offset) { return ReadLE32(reinterpret_cast<const uint8_t*>(file.data()) + offset); };
    EXPECT_EQ(u32(2), 118u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(34), 64u);
    EXPECT_EQ(u32(38), 2835u);

    // An 8-bit strip-wise save: a palette of 1024 bytes, pixels from 1078.
    uint32_t palette[256] = {0x00FF0000u, 0x0000FF00u};
    Bytes indices = {0, 1, 1, 0};
    SSurfaceDesc p8 = {pfP8, 4, 4, 1, 1};
    CBmpSaver* saver = CBmpSaver::Create(temp.W("b.bmp"), p8, 1, pfP8, palette, 2, &error);
    ASSERT_TRUE(saver);
    saver->Write(indices.data(), 1, nullptr, &error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(temp.Exists("b.bmp")); // not under its name before Finish
    saver->Finish(&error);
    EXPECT_EQ(error, 0);
    delete saver;
    file = temp.Read("b.bmp");
    EXPECT_EQ(u32(10), 1078u);
    EXPECT_EQ(u32(30), 1u);
    EXPECT_EQ(file.size(), 1078u + 10u);
    // No three equal bytes: one absolute block (0, 4, ...), end of line, end of bitmap.
    EXPECT_EQ(file.substr(1078), std::string("\x00\x04\x00\x01\x01\x00\x00\x00\x00\x01", 10));
}

// A 4 x 4 run-length file saved as 2 + 2 rows once had an end of bitmap after each strip: it read
// back with its top two rows 0.
TEST_F(ImageFiles, StripSavedRunLengthFileEndsOnceAfterItsLastRow) {
    uint32_t palette[256] = {};
    Bytes indices(16);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(1 + i);
    SSurfaceDesc source = {pfP8, 4, 4, 4, 1};
    int32_t error = -1;
    CBmpSaver* saver = CBmpSaver::Create(temp.W("strips.bmp"), source, 4, pfP8, palette, 2, &error);
    ASSERT_TRUE(saver);
    // Top-down rows go to the file bottom strip first.
    saver->Write(indices.data() + 8, 2, nullptr, &error);
    EXPECT_EQ(error, 0);
    saver->Write(indices.data(), 2, nullptr, &error);
    EXPECT_EQ(error, 0);
    saver->Finish(&error);
    EXPECT_EQ(error, 0);
    delete saver;

    std::string file = temp.Read("strips.bmp");
    auto u32 = [&](int offset) { return ReadLE32(reinterpret_cast<const uint8_t*>(file.data()) + offset); };
    EXPECT_EQ(u32(2), file.size());
    EXPECT_EQ(u32(34), file.size() - 1078);
    EXPECT_EQ(file.substr(file.size() - 4), std::string("\x00\x00\x00\x01", 4)); // the last end of line, then the end
    Decoded d = DecodeBmp(Bytes(file.begin(), file.end()), pfP8);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.pixels, indices);
}

TEST_F(ImageFiles, RunLengthEncoderExamples) {
    struct Case {
        Bytes row, coded;
    } cases[] = {
        {{5, 5, 5, 5, 1, 2, 3, 4}, {4, 5, 0, 4, 1, 2, 3, 4, 0, 0}},
        {{1, 2}, {1, 1, 1, 2, 0, 0}},
        {{7, 8, 9}, {0, 3, 7, 8, 9, 0, 0, 0}},
        {{1, 2, 3, 3, 3}, {1, 1, 1, 2, 3, 3, 0, 0}},
        {Bytes(300, 6), {255, 6, 45, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        CMemoryStream out;
        int32_t error = -1;
        BmpWriteScanlineRLE8(&out, c.row.data(), int32_t(c.row.size()), 0, 0, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetSize()), c.coded);
        // And back.
        out.Seek(0, 0, &error);
        Bytes row(c.row.size() + 3, 0xEE);
        int32_t pending = 0;
        BmpReadScanlineRLE8(&out, row.data(), 0, 0, int32_t(c.row.size()), pending, &error);
        EXPECT_EQ(error, 0);
        row.resize(c.row.size());
        EXPECT_EQ(row, c.row);
    }
}

TEST_F(ImageFiles, RefusedSavesCreateNoFile) {
    temp.Write("old.bmp", "old");
    Bytes source(64, 1);
    SSurfaceDesc x8 = {pfX8R8G8B8, 16, 4, 4, 1};
    int32_t error = 0;
    BmpSave(temp.W("old.bmp"), source.data(), x8, pfR5G6B5, nullptr, 0, nullptr, &error);
    EXPECT_EQ(error, 0x80001);
    BmpSave(temp.W("old.bmp"), source.data(), x8, pfR8G8B8, nullptr, 2, nullptr, &error);
    EXPECT_EQ(error, 0x80004); // 8-bit run length for 24-bit rows
    BmpSave(temp.W("old.bmp"), source.data(), x8, pfR8G8B8, nullptr, 7, nullptr, &error);
    EXPECT_EQ(error, 0x80004);
    for (auto [format, encoding, message] : {std::tuple{pfP4, 1, u"BmpWriteScanlineRLE4: not implemented"},
                                             std::tuple{pfP8, 0, u"Conversion not supported"}}) {
        try {
            BmpSave(temp.W("old.bmp"), source.data(), x8, format, nullptr, encoding, nullptr, &error);
            ADD_FAILURE() << "no exception";
        } catch (const CException& e) {
            EXPECT_EQ(std::u16string(e.GetMessage()), message);
        }
    }
    EXPECT_EQ(temp.Read("old.bmp"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1);
}

TEST_F(ImageFiles, CancelledSaveKeepsTheOldFile) {
    temp.Write("old.bmp", "old");
    Bytes source(size_t(4) * 100 * 3, 1);
    SSurfaceDesc desc = {pfR8G8B8, 12, 4, 100, 1};
    Progress progress;
    progress.cancelAfter = 3;
    SProgress record = progress.Record();
    int32_t error = 0;
    BmpSave(temp.W("old.bmp"), source.data(), desc, pfR8G8B8, nullptr, 0, &record, &error);
    EXPECT_EQ(error, 2);
    EXPECT_EQ(progress.stage, 7);
    EXPECT_EQ(temp.Read("old.bmp"), "old");
}

// PCX.

Bytes PcxHeader(uint8_t version, uint8_t bits, uint8_t planes, int32_t width, int32_t height, uint16_t bytesPerLine) {
    Bytes b(128, 0);
    b[0] = 10, b[1] = version, b[2] = 1, b[3] = bits;
    b[8] = uint8_t(width - 1), b[9] = uint8_t((width - 1) >> 8);
    b[10] = uint8_t(height - 1), b[11] = uint8_t((height - 1) >> 8);
    b[65] = planes;
    b[66] = uint8_t(bytesPerLine), b[67] = uint8_t(bytesPerLine >> 8);
    for (int i = 0; i < 16; ++i)
        b[16 + 3 * i] = uint8_t(i * 16), b[17 + 3 * i] = uint8_t(i), b[18 + 3 * i] = uint8_t(255 - i);
    return b;
}

struct PcxDecoded {
    int32_t error = -1;
    SSurfaceDesc file = {};
    uint32_t palette[256] = {};
    Bytes pixels;
};
PcxDecoded DecodePcx(const Bytes& bytes, PixelFormat format) {
    Stream s(bytes);
    SPcxHeader header;
    PcxDecoded out;
    PcxReadHeader(&s.memory, header, out.palette, &out.error);
    if (out.error)
        return out;
    int32_t encoding;
    out.error = PcxFileDescription(header, out.file, encoding);
    if (out.error)
        return out;
    SSurfaceDesc dst = {format, int32_t(CalcRowPitch(uint32_t(out.file.width), PixelGetBits(format), 32)),
                        out.file.width, out.file.height, 1};
    out.pixels.assign(size_t(dst.pitch) * size_t(dst.height), 0xEE);
    PcxLoadFromStream(&s.memory, header, out.palette, 1, out.pixels.data(), dst, nullptr, &out.error);
    return out;
}

TEST_F(ImageFiles, PcxRunsPlanesAndPalettes) {
    // 8 pixels, one 8-bit plane, version 5: 0xC3 0x07 is three 7s, 0x41 one byte, 0xC0 a run of 0,
    // then a run of 10 of which 3 fit: the next row starts with a fresh packet.
    Bytes one = PcxHeader(5, 8, 1, 8, 2, 8);
    for (uint8_t b : {0xC3, 0x07, 0x41, 0xC0, 0x09, 0xCA, 0x05, 0xC8, 0x02})
        one.push_back(b);
    one.push_back(12);
    for (int i = 0; i < 256; ++i)
        one.insert(one.end(), {uint8_t(i), uint8_t(i / 2), 0x33});
    PcxDecoded d = DecodePcx(one, pfP8);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.pixels, (Bytes{7, 7, 7, 0x41, 5, 5, 5, 5, 2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(d.palette[1], 0x00010033u);

    // Four planes of 2 bytes: 16 pixels, bit k of each from plane k, packed into 8 bytes.
    Bytes four = PcxHeader(3, 1, 4, 16, 1, 2);
    for (uint8_t b : {0x80, 0x01, 0x40, 0x01, 0x20, 0x01, 0x10, 0x01})
        four.push_back(b);
    d = DecodePcx(four, pfP4);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 8), (Bytes{0x12, 0x48, 0, 0, 0, 0, 0, 0x0F}));
    EXPECT_EQ(d.palette[2], 0x002002FDu); // header colour 2: red 32, green 2, blue 253
    EXPECT_EQ(d.palette[2] >> 24, 0u);

    // Three planes of red, green and blue become blue, green, red bytes.
    Bytes rgb = PcxHeader(5, 8, 3, 2, 1, 2);
    for (uint8_t b : {1, 2, 3, 4, 5, 6})
        rgb.push_back(b);
    d = DecodePcx(rgb, pfR8G8B8);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 6), (Bytes{5, 3, 1, 6, 4, 2}));
}

TEST_F(ImageFiles, DamagedPcxFilesGiveErrorCodes) {
    Bytes noMarker = PcxHeader(5, 8, 1, 4, 1, 4);
    noMarker.resize(128 + 4 + 769, 1);
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t error;
    } cases[] = {
        {"version 3 with 8 bits", PcxHeader(3, 8, 1, 4, 1, 4), 0x10020},
        {"manufacturer", [] { Bytes b = PcxHeader(5, 1, 1, 8, 1, 2); b[0] = 9; return b; }(), 0x10020},
        {"version 1", PcxHeader(1, 1, 1, 8, 1, 2), 0x10020},
        {"five planes", PcxHeader(5, 1, 5, 8, 1, 2), 0x10020},
        {"two bits, one plane", PcxHeader(5, 2, 1, 8, 1, 2), 0x80002},
        {"no palette marker", noMarker, 0x1001F},
        {"too short for the palette", PcxHeader(5, 8, 1, 4, 1, 4), 0x1001F},
        {"lines shorter than the width", PcxHeader(5, 1, 1, 33, 1, 4), 0x10020},
        {"rows cut off", PcxHeader(5, 8, 3, 2, 1, 2), 0x10006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodePcx(c.bytes, pfX8R8G8B8).error, c.error);
    }
}

// TGA.

Bytes Tga(uint8_t imageType, uint8_t depth, uint8_t descriptor, uint16_t width, uint16_t height, uint8_t mapType = 0,
          uint16_t mapLength = 0, uint8_t mapBits = 0) {
    Bytes b = {2, mapType, imageType, 0, 0};
    Put16(b, mapLength);
    b.push_back(mapBits);
    Put32(b, 0);
    Put16(b, width);
    Put16(b, height);
    b.insert(b.end(), {depth, descriptor, 'i', 'd'});
    return b;
}

struct TgaDecoded {
    int32_t error = -1;
    SSurfaceDesc file = {};
    uint32_t palette[256] = {};
    std::vector<uint32_t> argb;
};
TgaDecoded DecodeTga(const Bytes& bytes) {
    Stream s(bytes);
    STgaHeader header;
    TgaDecoded out;
    TgaReadHeader(&s.memory, header, out.palette, &out.error);
    if (out.error)
        return out;
    int32_t encoding;
    int64_t offset;
    out.error = TgaFileDescription(header, out.file, encoding, offset);
    if (out.error)
        return out;
    SSurfaceDesc dst = {pfA8R8G8B8, out.file.width * 4, out.file.width, out.file.height, 1};
    out.argb.assign(size_t(out.file.width) * out.file.height, 0xDEADBEEFu);
    TgaLoadFromStream(&s.memory, header, out.palette, 1, reinterpret_cast<uint8_t*>(out.argb.data()), dst, nullptr,
                      &out.error);
    return out;
}

TEST_F(ImageFiles, TgaPacketsOrientationAndSixteenBits) {
    // Run-length 24 bits, width 4: a run of 3, then one raw pixel; rows from the bottom.
    Bytes rle = Tga(10, 24, 0, 4, 2);
    for (uint8_t b : {0x82, 1, 2, 3, 0x00, 4, 5, 6, 0x83, 9, 9, 9})
        rle.push_back(b);
    TgaDecoded d = DecodeTga(rle);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.argb, (std::vector<uint32_t>{0xFF090909u, 0xFF090909u, 0xFF090909u, 0xFF090909u, 0xFF030201u,
                                             0xFF030201u, 0xFF030201u, 0xFF060504u}));

    // 16 bits with no attribute bit: 5-5-5, the top bit ignored; top-left origin.
    Bytes sixteen = Tga(2, 16, 0x20, 2, 1);
    Put16(sixteen, 0xFC00); // red 31 and the top bit
    Put16(sixteen, 0x03E0); // green 31
    d = DecodeTga(sixteen);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.file.format, uint32_t(pfX1R5G5B5));
    EXPECT_EQ(d.argb, (std::vector<uint32_t>{0xFFF80000u, 0xFF00F800u}));

    // A grey file gets the grey ramp.
    Bytes grey = Tga(3, 8, 0, 1, 1);
    grey.push_back(128);
    d = DecodeTga(grey);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.palette[128], 0x00808080u);
    EXPECT_EQ(d.argb[0], 0xFF808080u);
}

TEST_F(ImageFiles, TgaColourMapsFillAtMost256Entries) {
    // 300 entries of 24 bits: entries 0 to 255 are read, the rest skipped on the way to the pixels.
    Bytes mapped = Tga(1, 8, 0x20, 2, 1, 1, 300, 24);
    for (int i = 0; i < 300; ++i)
        mapped.insert(mapped.end(), {uint8_t(i), uint8_t(i >> 8), 0x44});
    mapped.insert(mapped.end(), {255, 7});
    TgaDecoded d = DecodeTga(mapped);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.palette[255], 0x004400FFu);
    EXPECT_EQ(d.argb, (std::vector<uint32_t>{0xFF4400FFu, 0xFF440007u}));

    // 16-bit entries: each channel times 8.
    Bytes words = Tga(1, 8, 0x20, 1, 1, 1, 1, 16);
    Put16(words, (1 << 10) | (2 << 5) | 3);
    words.push_back(0);
    d = DecodeTga(words);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.palette[0], 0x00081018u);
}

TEST_F(ImageFiles, DamagedTgaFilesGiveErrorCodes) {
    Bytes footer(26, 0);
    std::memcpy(footer.data() + 8, "TRUEVISION-XFILE", 16);
    auto withFooter = [&](Bytes b) {
        b.insert(b.end(), footer.begin(), footer.end());
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t error;
    } cases[] = {
        {"image type 4 without footer", Tga(4, 24, 0, 1, 1), 0x10020},
        {"image type 4 with footer", withFooter(Tga(4, 24, 0, 1, 1)), 0x80005},
        {"depth 15", withFooter(Tga(2, 15, 0, 1, 1)), 0x80003},
        {"16 bits, 2 alpha bits", withFooter(Tga(2, 16, 2, 1, 1)), 0x80002},
        {"right to left", withFooter(Tga(2, 24, 0x10, 1, 1)), 0x80007},
        {"map entries of 8 bits", withFooter(Tga(1, 8, 0, 1, 1, 1, 2, 8)), 0x10020},
        {"zero width", withFooter(Tga(2, 24, 0, 0, 1)), 0x10020},
        {"packet across the row", [] { Bytes b = Tga(9, 8, 0, 2, 2); b.insert(b.end(), {0x82, 1}); return b; }(), 0x1001F},
        {"rows missing", [] { Bytes b = Tga(2, 24, 0, 2, 2); b.resize(b.size() + 9); return b; }(), 0x8000A},
        {"runs cut short", [] { Bytes b = Tga(10, 32, 0, 2, 2); b.insert(b.end(), {0x81, 1, 2}); return b; }(), 0x10006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTga(c.bytes).error, c.error);
    }
}

} // namespace
