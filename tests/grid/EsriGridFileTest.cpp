// ESRI header grids: both header dialects, where the position comes from, the exact cell sizes, the
// projection file, the data file search, byte orders, masks and refusals.
#include "GridFileTestSupport.h"

#include "grid/EsriGridFile.h"

namespace {

class EsriGrid : public GridTest {
protected:
    // A header and a data file of w x h int16 cells (value x + 10 y) beside it.
    void WriteInt16Grid(const std::string& header, const std::string& dataExt, int w, int h, bool bigEndian = false) {
        temp.Write("g.hdr", header);
        std::string bytes;
        for (int i = 0; i < w * h; ++i) {
            // Up to ten columns wide, the value tells its own cell: row 1, column 2 holds 12.
            const int16_t v = int16_t(i % w + 10 * (i / w));
            bytes += bigEndian ? BigEndian16(v) : std::string{char(v & 0xFF), char(uint16_t(v) >> 8)};
        }
        temp.Write("g" + dataExt, bytes);
    }
    int32_t OpenError(const std::string& name = "g.hdr", int32_t mode = 0) {
        int32_t error = 0;
        GridFilePtr file = OpenGridFileAt(temp.W(name), mode, &error);
        EXPECT_EQ(file == nullptr, error != 0);
        return error;
    }
};

// 100 x 50 cells of 0.01 degrees from the lower left corner, so the edges are 4 to 5 and 52 to
// 52.5. As four-byte floats they take 20,000 bytes.
constexpr const char* kFloatHeader = "ncols 100\nnrows 50\nxllcorner 4.0\nyllcorner 52.0\ncellsize 0.01\n"
                                     "NODATA_value -9999\nbyteorder LSBFIRST\n";

TEST_F(EsriGrid, FloatGridCornersAndCentresPlaceTheEdges) {
    // Edges are listed as top, left, bottom, right. A centre lies half a cell inside the corner,
    // so the same numbers given as centres shift the raster by 0.005: left 3.995, bottom 51.995.
    // The top is the bottom plus 50 rows, so it has to wait for both the row count and the
    // latitude.
    struct Case {
        const char* header;
        GeoEdges edges;
    } cases[] = {
        {kFloatHeader, {52.5, 4.0, 52.0, 5.0}},
        {"ncols 100\nnrows 50\nxllcenter 4.0\nyllcenter 52.0\ncellsize 0.01\nbyteorder LSBFIRST\n",
         {52.495, 3.995, 51.995, 4.995}},
        // The row count may follow the latitude.
        {"yllcorner 52.0\nxllcorner 4.0\ncellsize 0.01\nbyteorder LSBFIRST\nncols 100\nnrows 50\n",
         {52.5, 4.0, 52.0, 5.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        temp.Write("g.hdr", c.header);
        temp.Write("g.flt", std::string(100 * 50 * 4, '\0'));
        int32_t error = -1;
        GridFilePtr file = OpenGridFileAt(temp.W("g.hdr"), 0, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(file->formatKind, kGridFileEsriHeader);
        EXPECT_EQ(file->sampleType, kGridSampleFloat32);
        const GeoEdges e = EdgesOf(file.get());
        EXPECT_NEAR(e.top, c.edges.top, 1e-9);
        EXPECT_NEAR(e.left, c.edges.left, 1e-9);
        EXPECT_NEAR(e.bottom, c.edges.bottom, 1e-9);
        EXPECT_NEAR(e.right, c.edges.right, 1e-9);
    }
}

TEST_F(EsriGrid, CellSizeModesSnapOrDemandTheExactTable) {
    // Mode 0 takes the number as written, mode 1 replaces one that the table knows and keeps
    // others, mode 2 refuses what the table doesn't hold. The match is by text, not by value:
    // 8.33333333333e-4 is the same number as 0.000833333333333, but mode 2 refuses it.
    struct Case {
        const char* text;
        int32_t mode;
        int32_t error;
        double value;
    } cases[] = {
        {"0.000833333333333", 1, 0, 1.0 / 1200},
        {"0.000833333333333", 0, 0, 0.000833333333333},
        {"0.0333333", 2, 0, 1.0 / 30},
        {"0.0025", 2, 0, 0.0025},
        {"0.00083", 2, kErrorUnsupportedSpacing, 0},
        {"0.00083", 1, 0, 0.00083},
        {"8.33333333333e-4", 2, kErrorUnsupportedSpacing, 0},
        {"0.01x", 0, kErrorFileFormat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
        double x = 0, y = 0;
        int32_t error = -1;
        const StrW text(c.text);
        CellSizesFromTexts(text, text, c.mode, &x, &y, &error);
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            // Compared exactly: 0.000833333333333 and 1/1200 differ by about 3e-16, which a
            // tolerance would hide.
            EXPECT_EQ(x, c.value);
            EXPECT_EQ(y, c.value);
        }
    }
    CSortedStrWList<const double> table;
    CreateCellSizeTable(&table);
    EXPECT_EQ(table.count, 31);
}

TEST_F(EsriGrid, BandInterleavedHeaderReadsBigEndianRowsAndRectangles) {
    // ULXMAP and ULYMAP give the centre of the top-left cell, so the edges lie half a cell out:
    // 4.5 - 0.125 = 4.375 and 52.5 + 0.0625 = 52.5625. The NODATA value 12 occurs once, in row 1,
    // column 2.
    WriteInt16Grid("BYTEORDER M\nLAYOUT BIL\nNROWS 4\nNCOLS 5\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\n"
                   "ULXMAP 4.5\nULYMAP 52.5\nXDIM 0.25\nYDIM 0.125\nNODATA 12\n",
                   ".bil", 5, 4, true);
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("g.hdr"), 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file->sampleType, kGridSampleInt16);
    EXPECT_EQ(file->byteOrder, 1);
    const GeoEdges e = EdgesOf(file.get());
    EXPECT_NEAR(e.left, 4.375, 1e-9);
    EXPECT_NEAR(e.top, 52.5625, 1e-9);
    GridBlock<int16_t> all = ReadBlock<int16_t>(file.get());
    ASSERT_EQ(all.error, 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(all.samples[i], i % 5 + 10 * (i / 5));
        EXPECT_EQ(all.masks[i], all.samples[i] == 12 ? 1 : 0);
    }
    // Left and top are inclusive, right and bottom exclusive: 3 columns by 2 rows. The result is
    // packed at the rectangle's own width, so its cell 1 is cell 7 of the whole raster, the masked
    // one.
    const SGridRect rect{1, 1, 4, 3};
    GridBlock<int16_t> part = ReadBlock<int16_t>(file.get(), &rect);
    ASSERT_EQ(part.error, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(part.samples[y * 3 + x], all.samples[(y + 1) * 5 + x + 1]);
            EXPECT_EQ(part.masks[y * 3 + x], all.masks[(y + 1) * 5 + x + 1]);
        }
}

TEST_F(EsriGrid, EightBitsMakeSignedBytes) {
    temp.Write("g.hdr", "ncols 3\nnrows 1\nnbits 8\nbyteorder I\nulxmap 0\nulymap 0\nxdim 1\nydim 1\nnodata -1\n");
    // Without a PIXELTYPE key these eight bits are read as signed: FF is -1, which is the nodata
    // value and gets masked, and 80 is -128.
    temp.Write("g.bin", std::string("\x05\xff\x80", 3));
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("g.hdr"), 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file->sampleType, kGridSampleInt8);
    GridBlock<int8_t> block = ReadBlock<int8_t>(file.get());
    ASSERT_EQ(block.error, 0);
    EXPECT_EQ(block.samples, (std::vector<int8_t>{5, -1, -128}));
    EXPECT_EQ(block.masks, (std::vector<uint8_t>{0, 1, 0}));
}

TEST_F(EsriGrid, WorldFileSuppliesPositionAndCellSizes) {
    const std::string header = "ncols 2\nnrows 2\nbyteorder I\nlayout bil\n";
    WriteInt16Grid(header, ".bil", 2, 2);
    // The header gives no position or cell size and there is no world file yet: a file not found,
    // not a format error.
    EXPECT_EQ(OpenError(), kErrorFileNotFound);
    // The lines are the x cell size, two rotation terms, the negative y size and the centre of the
    // top-left cell; text after a number is passed over. Left is 10 - 0.25 = 9.75 and top 50 +
    // 0.125 = 50.125; two cells each way reach 10.75 and 49.625.
    temp.Write("g.blw", "0.5 extra\n0.0\n0\n-0.25\n10.0\n50.0\n");
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("g.hdr"), 0, &error);
    ASSERT_EQ(error, 0);
    const GeoEdges e = EdgesOf(file.get());
    EXPECT_NEAR(e.left, 9.75, 1e-9);
    EXPECT_NEAR(e.top, 50.125, 1e-9);
    EXPECT_NEAR(e.right, 10.75, 1e-9);
    EXPECT_NEAR(e.bottom, 49.625, 1e-9);
    // A rotation term must still be a real number: nan in the third line refuses the set.
    temp.Write("g.blw", "0.5\n0.0\nnan\n-0.25\n10.0\n50.0\n");
    EXPECT_EQ(OpenError(), kErrorFileFormat);
}

TEST_F(EsriGrid, FloatSamplesMaskOnlyTheNoDataValue) {
    temp.Write("g.hdr", "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                        "byteorder MSBFIRST\n");
    const float values[3] = {-9999.0f, std::nanf(""), 1.5f};
    std::string bytes;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        // The high byte goes first, to match MSBFIRST: 1.5f is 0x3FC00000 and is stored as 3F C0
        // 00 00.
        for (int s = 24; s >= 0; s -= 8)
            bytes += char(bits >> s & 0xFF);
    }
    temp.Write("g.flt", bytes);
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("g.hdr"), 0, &error);
    ASSERT_EQ(error, 0);
    GridBlock<float> block = ReadBlock<float>(file.get());
    ASSERT_EQ(block.error, 0);
    EXPECT_EQ(block.samples[0], -9999.0f);
    // NaN is unequal to itself, so EXPECT_EQ can't check it. Its mask stays clear.
    EXPECT_TRUE(std::isnan(block.samples[1]));
    EXPECT_EQ(block.samples[2], 1.5f);
    EXPECT_EQ(block.masks, (std::vector<uint8_t>{1, 0, 0}));
}

TEST_F(EsriGrid, DataFileMustHaveExactlyTheRasterSize) {
    temp.Write("g.hdr", "ncols 2\nnrows 2\nulxmap 0\nulymap 0\nxdim 1\nydim 1\nbyteorder I\nlayout BIL\n");
    temp.Write("g.bil", std::string(9, '\0'));
    EXPECT_EQ(OpenError(), kErrorFilesetIncomplete);
    // The 9-byte .bil stays beside it, so the search has to go on past a candidate of the wrong
    // size to these 8 bytes.
    temp.Write("g.BIN", std::string(8, '\0'));
    int32_t error = -1;
    GridFilePtr file = OpenGridFileAt(temp.W("g.hdr"), 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(file->dataFileName.Equals(temp.W("g.bin")));
    // Counts whose byte size passes what a file can hold fit no data file (broke: 2e9 x 2e9 floats).
    temp.Write("huge.hdr", "ncols 2000000000\nnrows 2000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                           "byteorder LSBFIRST\nnumbertype 4_BYTE_FLOAT\n");
    // Both counts fit 32 bits, but 2e9 x 2e9 x 4 bytes is 1.6e19, past the signed 64-bit limit of
    // about 9.2e18. The product must not wrap round to a size that some file could have.
    temp.Write("huge.flt", std::string(16, '\0'));
    EXPECT_EQ(OpenError("huge.hdr"), kErrorFileNotFound);
    // The float-grid dialect answers a missing data file with "not found".
    temp.Write("f.hdr", kFloatHeader);
    EXPECT_EQ(OpenError("f.hdr"), kErrorFileNotFound);
}

TEST_F(EsriGrid, MalformedHeadersAreFormatErrors) {
    const char* headers[] = {
        "ncols 2\nnrows 2\nulxmap 0\nulymap 0\nxdim 1\nydim 1\nbyteorder I\nlayout BIL\nnbands 3\n",
        "ncols 2\nnrows 2\nulxmap 0\nulymap 0\nxdim 1\nxdim 1\nydim 1\nbyteorder I\nlayout BIL\n",
        "ncols 2\nnrows 2\nulxmap 0\nulymap 0\nxdim 1\nydim 1\nbyteorder X\nlayout BIL\n",
        "ncols 2\nnrows 2\nxllcorner 0\nxllcenter 0\nyllcorner 0\ncellsize 1\nbyteorder LSBFIRST\n",
        "ncols 0\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder LSBFIRST\n",
        "ncols 2\nnrows -2\nulxmap 0\nulymap 0\nxdim 1\nydim 1\nbyteorder I\nlayout BIL\n",
        "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder LSBFIRST\nnumbertype 8_BYTE\n",
        "ncols 2x\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nbyteorder LSBFIRST\n",
        "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize abc\nbyteorder LSBFIRST\n",
        "ncols",
    };
    // Eight bytes suit a 2 x 2 raster of 16 bits, so the ULXMAP headers fail for their text. The
    // corner headers have no .flt file and still get a format error: the header is judged first.
    temp.Write("g.bil", std::string(8, '\0'));
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        temp.Write("g.hdr", header);
        EXPECT_EQ(OpenError(), kErrorFileFormat);
    }
}

TEST_F(EsriGrid, ProjectionFileVetsTheHeader) {
    // A wrong projection, datum and spheroid have separate statuses, while a missing Units line or
    // well-known text in brackets is a format error.
    struct Case {
        const char* prj;
        int32_t error;
    } cases[] = {
        {"Projection GEOGRAPHIC\nDatum NAD83\nSpheroid GRS80\nUnits DD\nZUnits METERS\nParameters\n", 0},
        {"Projection UTM\nDatum WGS84\nSpheroid WGS84\nUnits DD\nZUnits NO\n", 0x9001f},
        {"Projection GEOGRAPHIC\nDatum ED50\nSpheroid WGS84\nUnits DD\nZUnits NO\n", 0x90015},
        {"Projection GEOGRAPHIC\nDatum WGS84\nSpheroid INTL\nUnits DD\nZUnits NO\n", 0x9000b},
        {"Projection GEOGRAPHIC\nDatum WGS84\nSpheroid WGS84\nZUnits NO\n", kErrorFileFormat},
        {"GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\"]]", kErrorFileFormat},
    };
    temp.Write("g.hdr", kFloatHeader);
    temp.Write("g.flt", std::string(100 * 50 * 4, '\0'));
    int32_t error = -1;
    // Opened before any .prj exists, as the reference for the calibration.
    GridFilePtr plain = OpenGridFileAt(temp.W("g.hdr"), 0, &error);
    ASSERT_EQ(error, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prj);
        temp.Write("g.prj", c.prj);
        GridFilePtr file = OpenGridFileAt(temp.W("g.hdr"), 0, &error);
        EXPECT_EQ(error, c.error);
        if (file) {
            // An accepted .prj permits the header but must not alter the calibration, even when it
            // names NAD83.
            EXPECT_TRUE(file->calibration.IsEqual(&plain->calibration));
        }
    }
}

} // namespace
