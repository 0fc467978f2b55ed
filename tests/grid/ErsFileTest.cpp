// ER Mapper datasets: the block structure, the keys in their blocks, angles, the registration
// corner, cell types and byte orders, the data file link and refusals.
#include "GridFileTestSupport.h"

#include "grid/ErsFile.h"

namespace {

// A header of a w x h raster; `cellType`, `byteOrder` and extra RasterInfo lines vary.
std::string ErsHeader(int w, int h, const std::string& cellType = "Signed16BitInteger",
                      const std::string& byteOrder = "LSBFirst", const std::string& rasterExtra = "",
                      const std::string& headerExtra = "", const std::string& datum = "\"WGS84\"") {
    // The tests below edit this text by exact substring, so its tabs and spacing matter.
    // `rasterExtra` lands in RasterInfo ahead of CellInfo, `headerExtra` directly in DatasetHeader
    // after ByteOrder; both must bring their own tabs and line ends.
    return "DatasetHeader Begin\n"
           "\tVersion\t\t= \"6.0\"\n"
           "\tDataSetType\t= ERStorage\n"
           "\tDataType\t= Raster\n"
           "\tByteOrder\t= " + byteOrder + "\n" + headerExtra +
           "\tCoordinateSpace Begin\n"
           "\t\tDatum\t\t= " + datum + "\n"
           "\t\tProjection\t= \"GEODETIC\"\n"
           "\t\tCoordinateType\t= LATLONG\n"
           "\t\tRotation\t= 0:0:0\n"
           "\tCoordinateSpace End\n"
           "\tRasterInfo Begin\n"
           "\t\tCellType\t= " + cellType + "\n"
           "\t\tNrOfLines\t= " + std::to_string(h) + "\n"
           "\t\tNrOfCellsPerLine\t= " + std::to_string(w) + "\n" + rasterExtra +
           "\t\tCellInfo Begin\n"
           "\t\t\tXdimension\t= 0.0025\n"
           "\t\t\tYdimension\t= 0.0025\n"
           "\t\tCellInfo End\n"
           "\t\tNrOfBands\t= 1\n"
           "\t\tRegistrationCoord Begin\n"
           "\t\t\tLongitude\t= 4:0:0\n"
           "\t\t\tLatitude\t= 52:30:0\n"
           "\t\tRegistrationCoord End\n"
           "\tRasterInfo End\n"
           "DatasetHeader End\n";
}

// Headers are written as d.ers. Unless a test adds a link, the raster belongs in a file called d
// beside it.
class ErsFile : public GridTest {
protected:
    // Returns the status of opening `header`, 0 on success. The test must write the data file
    // first, or even a well-formed header is refused.
    int32_t OpenError(const std::string& header, int32_t mode = 0) {
        temp.Write("d.ers", header);
        int32_t error = 0;
        GridFilePtr file = OpenGridFileAt(temp.W("d.ers"), mode, &error);
        // A file comes back exactly when the status is 0; a failure without a status trips this
        // whatever the caller expects.
        EXPECT_EQ(file == nullptr, error != 0);
        return error;
    }
};

TEST_F(ErsFile, AnglesReadDegreesMinutesAndSeconds) {
    // The first field is degrees, the second of three or more is minutes and the last is seconds.
    // So 4:36 is 4 + 36/3600 = 4.01, a lone 4.5 counts as seconds, and in 1:2:3:4 the 3 is passed
    // over. A minus sign covers the whole angle: -52:15:0 is -52.25, not -51.75.
    struct Case {
        const char* text;
        bool ok;
        double degrees;
    } cases[] = {
        {"4:30:0", true, 4.5},  {"-52:15:0", true, -52.25}, {"4.5", true, 4.5 / 3600},
        {"4:36", true, 4.01},   {"4:30:0 rest", true, 4.5}, {"4:x:0", false, 0},
        {"", false, 0},         {"1:2:3:4", true, 1 + 2.0 / 60 + 4.0 / 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double degrees = 0;
        EXPECT_EQ(ParseErsAngle(StrW(c.text), &degrees), c.ok);
        if (c.ok) {
            EXPECT_NEAR(degrees, c.degrees, 1e-12);
        }
    }
}

// The registration coordinate is the registration cell's top-left corner: with 0.0025 degree cells,
// Longitude 4:0:0 is the left edge at 4.0 degrees.
TEST_F(ErsFile, RegistrationCoordinateIsTheRegistrationCellsCorner) {
    temp.Write("d", std::string(4 * 3 * 2, '\0'));
    // RegistrationCellX and Y count from the top-left cell. With X 2 and Y 1 the raster starts two
    // cells further west, at 4 - 0.005 = 3.995, and one further north, at 52.5 + 0.0025 = 52.5025.
    // Without the keys the registration cell is the top-left one.
    struct Case {
        const char* extra;
        double left, top;
    } cases[] = {
        {"", 4.0, 52.5},
        {"\t\tRegistrationCellX\t= 2\n\t\tRegistrationCellY\t= 1\n", 4.0 - 2 * 0.0025, 52.5 + 0.0025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        temp.Write("d.ers", ErsHeader(4, 3, "Signed16BitInteger", "LSBFirst", c.extra));
        int32_t error = -1;
        GridFilePtr file = OpenGridFileAt(temp.W("d.ers"), 2, &error);
        ASSERT_EQ(error, 0);
        const GeoEdges e = EdgesOf(file.get());
        EXPECT_NEAR(e.left, c.left, 1e-12);
        EXPECT_NEAR(e.top, c.top, 1e-12);
        EXPECT_NEAR(e.right - e.left, 4 * 0.0025, 1e-12);
    }
}

TEST_F(ErsFile, EveryCellTypeInBothByteOrders) {
    struct Case {
        const char* cellType;
        int32_t type;
        int32_t size;
    } cases[] = {
        {"Unsigned8BitInteger", kGridSampleUInt8, 1},     {"Signed8BitInteger", kGridSampleInt8, 1},
        {"Unsigned16BitInteger", kGridSampleUInt16, 2},   {"Signed16BitInteger", kGridSampleInt16, 2},
        {"Signed32BitInteger", kGridSampleInt32, 4},      {"Unsigned32BitInteger", kGridSampleUInt32, 4},
        {"IEEE4ByteReal", kGridSampleFloat32, 4},         {"IEEE8ByteReal", kGridSampleFloat64, 8},
    };
    for (const Case& c : cases)
        for (bool msb : {false, true}) {
            SCOPED_TRACE(std::string(c.cellType) + (msb ? " MSB" : " LSB"));
            // Distinct bytes per sample; the stored order is reversed for MSBFirst.
            std::string bytes, expected;
            for (int i = 0; i < 6; ++i) {
                std::string sample;
                // Byte b of sample i is 0x11 * (b + 1) + i, so the first 16-bit sample is 11 22 in
                // memory and 22 11 in an MSBFirst file. No byte is zero, so no sample equals the
                // NullCellValue of 0 and the masks must come out clear.
                for (int b = 0; b < c.size; ++b)
                    sample += char(0x11 * (b + 1) + i);
                expected += sample;
                bytes += msb ? std::string(sample.rbegin(), sample.rend()) : sample;
            }
            // The 16 leading bytes match HeaderOffset; a reader that ignored the offset would
            // return them as samples.
            temp.Write("d", std::string(16, 'x') + bytes);
            temp.Write("d.ers", ErsHeader(3, 2, c.cellType, msb ? "MSBFirst" : "LSBFirst",
                                          "\t\tNullCellValue\t= 0\n", "\tHeaderOffset\t= 16\n"));
            int32_t error = -1;
            GridFilePtr file = OpenGridFileAt(temp.W("d.ers"), 0, &error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(file->sampleType, c.type);
            EXPECT_EQ(file->sampleSize, c.size);
            // The masks start at 9, so a read that leaves them alone can't pass for one that
            // clears them.
            std::vector<uint8_t> samples(6 * c.size), masks(6, 9);
            file->ReadData(samples.data(), masks.data(), nullptr, &error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(std::string(samples.begin(), samples.end()), expected);
            EXPECT_EQ(masks, std::vector<uint8_t>(6, 0));
        }
}

TEST_F(ErsFile, DataFileLinkResolvesInTheHeadersFolder) {
    temp.MakeFolder("data");
    temp.Write("data/values.bin", std::string(4 * 3 * 2, '\0'));
    const std::string link = "\tDataFile\t= data/values.bin\n";
    EXPECT_EQ(OpenError(ErsHeader(4, 3, "Signed16BitInteger", "LSBFirst", "", link)), 0);
    // Links that climb out of the folder or name an absolute place, in either path style, are
    // errors of the header itself, with another status than a data file that isn't there.
    for (const char* bad : {"../d", "/etc/passwd", "C:\\d", "data/../../d"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(OpenError(ErsHeader(4, 3, "Signed16BitInteger", "LSBFirst", "",
                                      std::string("\tDataFile\t= ") + bad + "\n")),
                  kErrorFileFormat);
    }
    // Without a link the data file is the header's name without its extension, of the exact size.
    EXPECT_EQ(OpenError(ErsHeader(4, 3)), kErrorFilesetIncomplete);
    // 25 bytes where 4 x 3 cells of two bytes need 24: one byte too many is refused just like a
    // missing file.
    temp.Write("d", std::string(4 * 3 * 2 + 1, '\0'));
    EXPECT_EQ(OpenError(ErsHeader(4, 3)), kErrorFilesetIncomplete);
}

TEST_F(ErsFile, MalformedHeadersAreFormatErrors) {
    temp.Write("d", std::string(4 * 3 * 2, '\0'));
    const std::string good = ErsHeader(4, 3);
    ASSERT_EQ(OpenError(good), 0);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // Replaces the first occurrence. If the header doesn't contain `from`, find returns npos
        // and replace throws, so the good header can't slip through unchanged.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The fifth case has NAD27 in CoordinateSpace and WGS84 in RasterInfo: a key in the wrong
    // block must not make up for the right one. Others show that a key needs its indent, that a
    // block is closed by its own name, and that LSBFirst is compared with case.
    const std::string cases[] = {
        ErsHeader(4, 3, "Signed16BitInteger", "LSBFirst", "", "", "WGS84"),
        replaced("\tDataType", "DataType"),
        replaced("\tCoordinateSpace Begin", "\tDatasetHeader Begin"),
        replaced("\t\tCellInfo End", "\t\tRasterInfo End"),
        ErsHeader(4, 3, "Signed16BitInteger", "LSBFirst", "\t\tDatum\t= \"WGS84\"\n", "", "\"NAD27\""),
        replaced("NrOfBands\t= 1", "NrOfBands\t= 3"),
        replaced("Rotation\t= 0:0:0", "Rotation\t= 1:0:0"),
        replaced("CellType\t= Signed16BitInteger", "CellType\t= Complex"),
        replaced("DatasetHeader End\n", ""),
        replaced("ByteOrder\t= LSBFirst", "ByteOrder\t= lsbfirst"),
        replaced("Longitude\t= 4:0:0", "Longitude\t= east"),
        replaced("NrOfLines\t= 3", "NrOfLines\t= 0"),
        replaced("Version\t\t= \"6.0\"", "Version\t\t= "),
        replaced("\tRasterInfo Begin", "\tRasterInfo Start"),
    };
    for (const std::string& header : cases) {
        SCOPED_TRACE(header);
        EXPECT_EQ(OpenError(header), kErrorFileFormat);
    }
    // Block names of "End" and the two words are compared without case.
    EXPECT_EQ(OpenError(replaced("\tCoordinateSpace End", "\tcoordinatespace END")), 0);
    EXPECT_EQ(OpenError(good, 2), 0);
    // In mode 2 a well-formed size can still be refused, with a status of its own: 0.0025 is
    // accepted and 0.002 isn't.
    EXPECT_EQ(OpenError(replaced("Xdimension\t= 0.0025", "Xdimension\t= 0.002"), 2), kErrorUnsupportedSpacing);
}

// 100,000 nested blocks (1.7 MB) took 19 s to refuse: the open blocks are limited.
TEST_F(ErsFile, DeepNestingIsRefused) {
    temp.Write("d", std::string(4 * 3 * 2, '\0'));
    // The header inside `depth` more blocks.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "B" + std::to_string(i) + " Begin\n";
        text += ErsHeader(4, 3);
        for (int i = depth - 1; i >= 0; --i)
            text += "B" + std::to_string(i) + " End\n";
        return text;
    };
    // DatasetHeader, RasterInfo and CellInfo are open together at the deepest point, so 29 blocks
    // around them make 32 and 30 make 33. The header needn't be the outermost block.
    EXPECT_EQ(OpenError(nested(29)), 0) << "32 open at most, three of them the header's own";
    EXPECT_EQ(OpenError(nested(30)), kErrorFileFormat);
    EXPECT_EQ(OpenError(nested(100000)), kErrorFileFormat);
}

// A cell size of 1e308 opened with status 0 and NaN corners.
TEST_F(ErsFile, ACalibrationThatIsNotFiniteIsRefused) {
    temp.Write("d", std::string(4 * 3 * 2, '\0'));
    const std::string good = ErsHeader(4, 3);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // 1e308 is itself a finite double, but four columns or three rows of it pass the largest one,
    // about 1.8e308. Checking the parsed number isn't enough; what is computed from it must be
    // finite too.
    const std::string cases[] = {
        replaced("Xdimension\t= 0.0025", "Xdimension\t= 1e308"),
        replaced("Ydimension\t= 0.0025", "Ydimension\t= 1e308"),
    };
    for (const std::string& header : cases) {
        SCOPED_TRACE(header);
        EXPECT_EQ(OpenError(header), kErrorFileFormat);
    }
}

} // namespace
