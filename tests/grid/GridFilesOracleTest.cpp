// The grid file readers beside GDAL (gdal-bin) on the same files: ESRI header grids that GDAL wrote
// and that the test wrote, DTED cells that GDAL wrote, ER Mapper datasets of every cell type, and
// one place in three formats.
#include "GridFileTestSupport.h"

#include "grid/EsriGridFile.h"

#include "geodesy/Calibration.h"
#include "support/RunTool.h"

#include <array>
#include <random>
#include <sstream>

namespace {

class GridFilesOracle : public GridTest {
protected:
    // Runs a GDAL program; the test fails when it is missing.
    std::string Gdal(const std::string& command) {
        std::string output;
        const int status = RunTool(command + " 2>/dev/null", "", output);
        EXPECT_EQ(status, 0) << command << ": GDAL's programs are needed (gdal-bin)";
        return output;
    }
    // GDAL's geotransform of a file: origin x, pixel width, 0, origin y, 0, -pixel height.
    std::array<double, 6> GeoTransform(const std::string& name) {
        const std::string json = Gdal("gdalinfo -json '" + temp.Path(name) + "'");
        std::array<double, 6> t{};
        const size_t at = json.find("\"geoTransform\"");
        EXPECT_NE(at, std::string::npos) << json;
        if (at == std::string::npos)
            return t;
        std::istringstream in(json.substr(json.find('[', at) + 1));
        for (double& v : t) {
            in >> v;
            in.ignore(16, ',');
        }
        return t;
    }
    // GDAL's AAIGrid text of a file: its integer samples.
    std::vector<int> AsciiSamples(const std::string& name, int count) {
        Gdal("gdal_translate -q -of AAIGrid '" + temp.Path(name) + "' '" + temp.Path("oracle.asc") + "'");
        std::istringstream in(temp.Read("oracle.asc"));
        std::string key, value;
        for (int i = 0; i < 6; ++i) // ncols, nrows, corners, cell size, NODATA_value
            in >> key >> value;
        std::vector<int> samples(static_cast<size_t>(count));
        for (int& s : samples)
            in >> s;
        EXPECT_FALSE(in.fail());
        return samples;
    }
    // The raw bytes GDAL reads from a file, in its own sample type.
    std::string RawSamples(const std::string& name) {
        Gdal("gdal_translate -q -of ENVI '" + temp.Path(name) + "' '" + temp.Path("oracle.raw") + "'");
        return temp.Read("oracle.raw");
    }
    GridFilePtr Open(const std::string& name, int32_t mode = 0) {
        int32_t error = -1;
        GridFilePtr file = OpenGridFileAt(temp.W(name), mode, &error);
        EXPECT_EQ(error, 0) << name;
        return file;
    }
    // Our edges against GDAL's geotransform, in degrees.
    void ExpectSameEdges(CGridFile* file, const std::array<double, 6>& t, double tolerance) {
        const GeoEdges e = EdgesOf(file);
        EXPECT_NEAR(e.left, t[0], tolerance);
        EXPECT_NEAR(e.top, t[3], tolerance);
        EXPECT_NEAR(e.right, t[0] + file->cols * t[1], tolerance);
        EXPECT_NEAR(e.bottom, t[3] + file->rows * t[5], tolerance);
    }
    // A w x h int16 band-interleaved grid written by the test, first cell centred at (lon, lat).
    void WriteBil(const std::string& stem, int w, int h, double lon, double lat, double dx, double dy,
                  const std::vector<int16_t>& values) {
        char header[512];
        std::snprintf(header, sizeof header,
                      "ncols %d\nnrows %d\nulxmap %.17g\nulymap %.17g\nxdim %.17g\nydim %.17g\nbyteorder I\n"
                      "layout bil\nnodata -32767\n",
                      w, h, lon, lat, dx, dy);
        temp.Write(stem + ".hdr", header);
        temp.Write(stem + ".bil", Raw16(values));
    }
};

// A random Int16 raster at 3 seconds of arc, written as EHdr by GDAL (its WKT .prj deleted).
TEST_F(GridFilesOracle, GdalsEhdrReadsAsGdalReadsIt) {
    const int W = 300, H = 200;
    std::mt19937 random(43);
    std::uniform_int_distribution<int> height(-500, 3000);
    std::bernoulli_distribution hole(0.05);
    std::ostringstream asc;
    asc << "ncols " << W << "\nnrows " << H << "\nxllcorner 5.0\nyllcorner 52.0\n"
        << "cellsize 0.000833333333333333\nNODATA_value -9999\n";
    for (int i = 0; i < W * H; ++i)
        asc << (hole(random) ? -9999 : height(random)) << ((i + 1) % W ? " " : "\n");
    temp.Write("src.asc", asc.str());
    Gdal("gdal_translate -q -of EHdr -ot Int16 -a_srs EPSG:4326 '" + temp.Path("src.asc") + "' '" +
         temp.Path("e.bil") + "'");
    ASSERT_TRUE(temp.Exists("e.prj"));
    std::filesystem::remove(temp.Path("e.prj"));

    GridFilePtr file = Open("e.hdr");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->cols, W);
    ASSERT_EQ(file->rows, H);
    EXPECT_EQ(file->sampleType, kGridSampleInt16);
    GridBlock<int16_t> ours = ReadBlock<int16_t>(file.get());
    ASSERT_EQ(ours.error, 0);
    const std::vector<int> theirs = AsciiSamples("e.bil", W * H);
    for (int i = 0; i < W * H; ++i) {
        ASSERT_EQ(ours.samples[i], theirs[i]) << "cell " << i;
        ASSERT_EQ(ours.masks[i], theirs[i] == -9999 ? 1 : 0) << "cell " << i;
    }
    ExpectSameEdges(file.get(), GeoTransform("e.bil"), 1e-12);
    // GDAL's cell-size text is one of the exact ones.
    GridFilePtr exact = Open("e.hdr", kCellSizeDemand);
    ASSERT_TRUE(exact);
    const GeoEdges e = EdgesOf(exact.get());
    EXPECT_NEAR((e.right - e.left) / W, 1.0 / 1200, 1e-15);
}

TEST_F(GridFilesOracle, FloatGridDialectReadsAlike) {
    const int W = 37, H = 23;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<float> values(W * H);
    for (float& v : values)
        v = value(random);
    values[5] = values[100] = -9999.0f;
    temp.Write("f.hdr", "ncols 37\nnrows 23\nxllcorner 4.25\nyllcorner 51.5\ncellsize 0.0025\n"
                        "NODATA_value -9999\nbyteorder LSBFIRST\n");
    temp.Write("f.flt", std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4));
    GridFilePtr file = Open("f.hdr");
    ASSERT_TRUE(file);
    GridBlock<float> ours = ReadBlock<float>(file.get());
    ASSERT_EQ(ours.error, 0);
    const std::string raw = RawSamples("f.flt");
    ASSERT_EQ(raw.size(), values.size() * 4);
    EXPECT_EQ(std::memcmp(raw.data(), ours.samples.data(), raw.size()), 0);
    const std::string info = Gdal("gdalinfo '" + temp.Path("f.flt") + "'");
    EXPECT_NE(info.find("NoData Value=-9999"), std::string::npos) << info;
    for (int i = 0; i < W * H; ++i)
        EXPECT_EQ(ours.masks[i], i == 5 || i == 100 ? 1 : 0);
    ExpectSameEdges(file.get(), GeoTransform("f.flt"), 1e-12);
}

// A 601 x 1201 cell at 5 degrees east, 52 north (the level 1 spacing there), with a -32767 post.
struct DtedSource {
    static constexpr int W = 601, H = 1201;
    std::vector<int16_t> values = std::vector<int16_t>(size_t(W) * H);
    DtedSource() {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> height(-400, 2500);
        for (int16_t& v : values)
            v = int16_t(height(random));
        values[size_t(17) * W + 33] = -32767;
    }
};

TEST_F(GridFilesOracle, GdalsDtedReadsAsGdalReadsIt) {
    const DtedSource source;
    WriteBil("s", source.W, source.H, 5.0, 53.0, 1.0 / 600, 1.0 / 1200, source.values);
    Gdal("gdal_translate -q -of DTED '" + temp.Path("s.bil") + "' '" + temp.Path("c.dt1") + "'");
    GridFilePtr file = Open("c.dt1");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->cols, source.W);
    ASSERT_EQ(file->rows, source.H);
    GridBlock<int16_t> ours = ReadBlock<int16_t>(file.get());
    ASSERT_EQ(ours.error, 0);
    const std::string raw = RawSamples("c.dt1");
    ASSERT_EQ(raw.size(), ours.samples.size() * 2);
    EXPECT_EQ(std::memcmp(raw.data(), ours.samples.data(), raw.size()), 0);
    EXPECT_EQ(ours.samples, source.values);
    for (size_t i = 0; i < ours.masks.size(); ++i)
        ASSERT_EQ(ours.masks[i], source.values[i] == -32767 ? 1 : 0) << i;
    ExpectSameEdges(file.get(), GeoTransform("c.dt1"), 1e-9);
}

// A header of the test for every cell type in both byte orders; GDAL gives signed bytes as Byte
// with PIXELTYPE=SIGNEDBYTE, the same bytes.
TEST_F(GridFilesOracle, ErMapperCellTypesReadAsGdalReadsThem) {
    const char* cellTypes[] = {"Unsigned8BitInteger",  "Signed8BitInteger",  "Unsigned16BitInteger",
                               "Signed16BitInteger",   "Signed32BitInteger", "Unsigned32BitInteger",
                               "IEEE4ByteReal",        "IEEE8ByteReal"};
    const int sizes[] = {1, 1, 2, 2, 4, 4, 4, 8};
    const int W = 13, H = 7;
    std::mt19937 random(8);
    for (int t = 0; t < 8; ++t)
        for (bool msb : {false, true}) {
            SCOPED_TRACE(std::string(cellTypes[t]) + (msb ? " MSBFirst" : " LSBFirst"));
            std::string data(size_t(W) * H * sizes[t], '\0');
            for (size_t i = 0; i < data.size(); i += sizes[t]) {
                // Floats from small integers so that no pattern is a NaN.
                if (t >= 6) {
                    const double v = int(random() % 2001) - 1000 + 0.25;
                    if (t == 6) {
                        const float f = float(v);
                        std::memcpy(&data[i], &f, 4);
                    } else {
                        std::memcpy(&data[i], &v, 8);
                    }
                } else {
                    for (int b = 0; b < sizes[t]; ++b)
                        data[i + b] = char(random());
                }
                if (msb)
                    std::reverse(data.begin() + i, data.begin() + i + sizes[t]);
            }
            temp.Write("r", data);
            const std::string header =
                std::string("DatasetHeader Begin\n\tVersion\t= \"7.0\"\n\tDataSetType\t= ERStorage\n"
                            "\tDataType\t= Raster\n\tByteOrder\t= ") +
                (msb ? "MSBFirst" : "LSBFirst") +
                "\n\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"GEODETIC\"\n"
                "\t\tCoordinateType\t= LATLONG\n\t\tRotation\t= 0:0:0\n\tCoordinateSpace End\n"
                "\tRasterInfo Begin\n\t\tCellType\t= " +
                cellTypes[t] +
                "\n\t\tNrOfLines\t= 7\n\t\tNrOfCellsPerLine\t= 13\n\t\tRegistrationCellX\t= 2\n"
                "\t\tRegistrationCellY\t= 3\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 0.0025\n"
                "\t\t\tYdimension\t= 0.00125\n\t\tCellInfo End\n\t\tNrOfBands\t= 1\n"
                "\t\tRegistrationCoord Begin\n\t\t\tLongitude\t= 4:30:0\n\t\t\tLatitude\t= -33:15:0\n"
                "\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n";
            temp.Write("r.ers", header);
            GridFilePtr file = Open("r.ers");
            ASSERT_TRUE(file);
            std::string ours(data.size(), '\0');
            std::vector<uint8_t> masks(size_t(W) * H);
            int32_t error = -1;
            file->ReadData(ours.data(), masks.data(), nullptr, &error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(ours, RawSamples("r.ers"));
            ExpectSameEdges(file.get(), GeoTransform("r.ers"), 1e-12);
        }
}

// The DTED cell's raster as a test-written EHdr, as DTED through GDAL and as an ER Mapper dataset:
// each calibration maps every pixel of the others onto itself.
TEST_F(GridFilesOracle, OnePlaceInThreeFormatsLinesUp) {
    const DtedSource source;
    const int W = source.W, H = source.H;
    WriteBil("s", W, H, 5.0, 53.0, 1.0 / 600, 1.0 / 1200, source.values);
    Gdal("gdal_translate -q -of DTED '" + temp.Path("s.bil") + "' '" + temp.Path("c.dt1") + "'");
    temp.Write("x", Raw16(source.values));
    // The registration coordinate is the first cell's top-left corner: 3 seconds west of 5 degrees
    // east and 1.5 seconds north of 53 degrees.
    temp.Write("x.ers", "DatasetHeader Begin\n\tDataSetType\t= ERStorage\n\tDataType\t= Raster\n"
                        "\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n"
                        "\t\tProjection\t= \"GEODETIC\"\n\t\tCoordinateType\t= LATLONG\n\tCoordinateSpace End\n"
                        "\tRasterInfo Begin\n\t\tCellType\t= Signed16BitInteger\n\t\tNrOfLines\t= 1201\n"
                        "\t\tNrOfCellsPerLine\t= 601\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 0.0016666666666667\n"
                        "\t\t\tYdimension\t= 0.000833333333333333\n\t\tCellInfo End\n\t\tNrOfBands\t= 1\n"
                        "\t\tRegistrationCoord Begin\n\t\t\tLongitude\t= 4:59:57\n\t\t\tLatitude\t= 53:0:1.5\n"
                        "\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n");
    GridFilePtr files[3] = {Open("s.hdr"), Open("c.dt1"), Open("x.ers")};
    for (const GridFilePtr& f : files)
        ASSERT_TRUE(f);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            if (a == b)
                continue;
            SCOPED_TRACE(std::to_string(a) + " to " + std::to_string(b));
            double worst = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const SDouble2 in{double(x), double(y)};
                    SDouble2 out;
                    PixTransformPixel(&out, &files[b]->calibration, &in, &files[a]->calibration);
                    worst = std::max({worst, std::fabs(out.x - x), std::fabs(out.y - y)});
                }
            EXPECT_LT(worst, 1e-6);
        }
}

} // namespace
