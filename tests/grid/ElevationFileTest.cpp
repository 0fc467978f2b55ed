// The elevation file: height words, write and read back for each projection code, the refusals of
// the writer and the reader, the horizontal save, and rectangles.
#include "GridFileTestSupport.h"

#include "grid/ElevationFile.h"

#include "geodesy/Calibration.h"

namespace {

// Checks the elevation file by saving generated cells on a calibration, inspecting the raw bytes
// and opening the result again. Calibrate fixes the outline, Cells makes the samples and Save
// derives their number from the calibration, so a test can call Cells with the same size to get
// the expected values back. Saving comes first in these tests, as the reader's refusals are made
// by patching the bytes of a good file. Offsets into those bytes are sums of the field sizes
// before them and must follow any change of the layout.
constexpr double kDeg = 3.14159265358979323846 / 180;

class ElevationFile : public GridTest {
protected:
    // A W x H model on ref between projected corners q0 (top left) and q1 (bottom right).
    void Calibrate(CGeodeticCalibration* c, const GeodeticRef& ref, int W, int H, SDouble2 q0, SDouble2 q1) {
        const SDouble2 p0{-0.5, -0.5}, p1{W - 0.5, H - 0.5};
        int32_t error = -1;
        c->SetCalibration2(&p0, &p1, &q0, &q1, W, H, &ref, &error);
        ASSERT_EQ(error, 0);
    }
    std::vector<SDEMSample> Cells(int W, int H) {
        std::vector<SDEMSample> cells(size_t(W) * H);
        // Heights are multiples of 0.25 and so survive the 1/512 m steps exactly. Cells 3, 10, 17
        // and so on have no data, one in each row when W is 7.
        for (int i = 0; i < W * H; ++i)
            cells[i] = {float(i * 13.25 - 40.5), uint8_t(i % 7 == 3 ? 1 : 0)};
        return cells;
    }
    int32_t Save(CGeodeticCalibration* c, const std::string& name, bool horizontal = false) {
        const std::vector<SDEMSample> cells = Cells(c->GetWidth(), c->GetHeight());
        int32_t error = -1;
        SaveElevationFile(c, temp.W(name), horizontal, StrW(u"Name"), StrW(u"Text"), cells.data(), &error);
        return error;
    }
};

TEST_F(ElevationFile, HeightsEncodeInFiveHundredTwelfthsOfAMetre) {
    // The word is (height + 16384) * 512, so 1 m gives 16385 * 512 = 0x00800200. Heights outside
    // -16384 to 16383 are clamped. The last two cases are half a step, 1/1024 m, either side of
    // zero: both round upwards, to one step and to zero.
    const struct {
        float height;
        uint32_t word;
    } cases[] = {{0, 0x00800000}, {1, 0x00800200},         {-1, 0x007FFE00},           {20000, 0x00FFFE00},
                 {-20000, 0},     {16383, 0x00FFFE00},     {0.0009765625f, 0x00800001}, {-0.0009765625f, 0x00800000}};
    for (const auto& c : cases)
        EXPECT_EQ(EncodeHeight(c.height), c.word) << c.height;
}

TEST_F(ElevationFile, EveryProjectionCodeReadsBack) {
    SGeodeticDatum* wgs = GeodeticsWGS84Datum();
    GeodeticRef mercator, tm, eqc, rd;
    GeodeticRefInitMercator(&mercator, 0, wgs);
    GeodeticRefInitTransverseMercator(&tm, 0.9996, 0, 3 * kDeg, wgs);
    GeodeticRefInitEquidistantCylindrical(&eqc, 0, 0, wgs);
    GeodeticRefInitRD(&rd);
    // Handles the two projections whose corners are given in degrees; the transverse Mercator and
    // RD cases state theirs in projected metres.
    auto projected = [](const GeodeticRef& ref, double lat, double lon) {
        const SDouble2 geo{lat * kDeg, lon * kDeg};
        SDouble2 out;
        if (ref.projection == kProjectionMercator)
            GeoToMercator(&out, &geo, &ref);
        else
            GeoToEquidistantCylindrical(&out, &geo, &ref);
        return out;
    };
    struct Case {
        const GeodeticRef* ref;
        SDouble2 q0, q1;
        uint8_t code;
    } cases[] = {
        {&eqc, projected(eqc, 52.5, 4.0), projected(eqc, 52.0, 5.0), 2},
        {&mercator, projected(mercator, 52.5, 4.0), projected(mercator, 52.0, 5.0), 3},
        {&tm, {-20000, 5820000}, {-10000, 5800000}, 4},
        {&rd, {150000, 460000}, {160000, 450000}, 5},
    };
    const int W = 7, H = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        CGeodeticCalibration calibration;
        Calibrate(&calibration, *c.ref, W, H, c.q0, c.q1);
        ASSERT_EQ(Save(&calibration, "m.kdq"), 0);
        const std::string bytes = temp.Read("m.kdq");
        // Strings are stored as a 4-byte count, low byte first, followed by the characters. The
        // explicit length 12 is needed because the literal contains zero bytes, at which a plain C
        // string would end.
        ASSERT_EQ(bytes.substr(0, 12), std::string("\x08\0\0\0mvdem1.0", 12));
        // Signature, "Name", "Text", W, H: the code follows.
        EXPECT_EQ(uint8_t(bytes[12 + 8 + 8 + 8]), c.code);
        int32_t error = -1;
        GridFilePtr file = OpenGridFileAt(temp.W("m.kdq"), 0, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(file->formatKind, kGridFileElevation);
        EXPECT_TRUE(file->name.Equals(StrW(u"Name")));
        EXPECT_TRUE(file->description.Equals(StrW(u"Text")));
        EXPECT_TRUE(GeodeticRefIsEqual(file->calibration.GetGeodeticRef(), c.ref));
        // Two opposite corners of the outline and one pixel inside: a calibration read back with a
        // shift or a wrong scale would miss at least one of them.
        for (const SDouble2 pixel : {SDouble2{-0.5, -0.5}, SDouble2{W - 0.5, H - 0.5}, SDouble2{2, 3}}) {
            SDouble2 a, b;
            calibration.PixelToProj(&a, &pixel);
            file->calibration.PixelToProj(&b, &pixel);
            EXPECT_NEAR(a.x, b.x, 1e-6);
            EXPECT_NEAR(a.y, b.y, 1e-6);
        }
        GridBlock<float> block = ReadBlock<float>(file.get());
        ASSERT_EQ(block.error, 0);
        const std::vector<SDEMSample> cells = Cells(W, H);
        for (int i = 0; i < W * H; ++i) {
            EXPECT_EQ(block.masks[i], cells[i].flags);
            // A cell without data loses its height and reads as -16384, the height that word 0
            // stands for.
            EXPECT_EQ(block.samples[i], cells[i].flags ? -16384.0f : cells[i].height) << i;
        }
        // A single cell, index 2 * 7 + 4 = 18, with data. Reading it alone needs the right skip
        // over two rows and four columns.
        const SGridRect one{4, 2, 5, 3};
        GridBlock<float> cell = ReadBlock<float>(file.get(), &one);
        ASSERT_EQ(cell.error, 0);
        EXPECT_EQ(cell.samples[0], block.samples[2 * W + 4]);
        EXPECT_EQ(cell.masks[0], block.masks[2 * W + 4]);
    }
}

TEST_F(ElevationFile, NoDataCellsAreOneWordAndReadAsTheLowestHeight) {
    GeodeticRef eqc;
    GeodeticRefInitEquidistantCylindrical(&eqc, 0, 0, GeodeticsWGS84Datum());
    CGeodeticCalibration calibration;
    Calibrate(&calibration, eqc, 7, 5, {0, 100000}, {7000, 95000});
    ASSERT_EQ(Save(&calibration, "m.kdq"), 0);
    const std::string bytes = temp.Read("m.kdq");
    // Cell 3 has no data; the cells are the file's last 4 W H bytes.
    const size_t cells = bytes.size() - 4 * 35;
    // Cell 3 starts 12 bytes in. Encoded heights go up to 0x00FFFE00 and fill three bytes, which
    // leaves the fourth for the no-data flag; here the height bytes are zero and the flag is 1.
    EXPECT_EQ(bytes.substr(cells + 12, 4), std::string("\0\0\0\x01", 4));
}

TEST_F(ElevationFile, WriterAndReaderRefusals) {
    SGeodeticDatum* wgs = GeodeticsWGS84Datum();
    CGeodetics* globals = GeodeticsGetGlobals();
    // A datum with its own ellipsoid and shift. The projection on it is one the format can store,
    // so the refusal 0x90015 is due to the datum.
    SGeodeticDatum* custom = globals->GetDatums()->GetCustom(globals->GetEllipsoids()->GetCustom(6378000, 297.5), 10,
                                                             -20, 30, 0, 0, 0, 1);
    GeodeticRef k0, lat0, lambert, geographic, unlisted;
    // The format takes a transverse Mercator with scale 0.9996 and latitude of origin 0; these two
    // references break one condition each and get different codes.
    GeodeticRefInitTransverseMercator(&k0, 0.9999, 0, 0, wgs);
    GeodeticRefInitTransverseMercator(&lat0, 0.9996, 0.1, 0, wgs);
    GeodeticRefInitLambertConformalConic(&lambert, 0.8, 0.9, 0.7, 0.1, wgs);
    GeodeticRefInitGeo(&geographic, wgs);
    GeodeticRefInitEquidistantCylindrical(&unlisted, 0, 0, custom);
    struct Case {
        const GeodeticRef* ref;
        int32_t error;
    } cases[] = {{&k0, 0x90020}, {&lat0, 0x90021}, {&lambert, 0x9001f}, {&geographic, 0x9001e}, {&unlisted, 0x90015}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        CGeodeticCalibration calibration;
        const SDouble2 p0{-0.5, -0.5}, p1{6.5, 4.5}, q0{0, 5000}, q1{7000, 0};
        int32_t error = -1;
        calibration.SetCalibration2(&p0, &p1, &q0, &q1, 7, 5, c.ref, &error);
        // A geographic reference may already fail here, so success is demanded for projected ones
        // alone; the save must refuse either way.
        if (c.ref->kind == kGeodeticKindProjection) {
            ASSERT_EQ(error, 0);
        }
        EXPECT_EQ(Save(&calibration, "r.kdq"), c.error);
        // A refused save must leave no file behind, not even an empty one.
        EXPECT_FALSE(temp.Exists("r.kdq"));
    }
    // The reader: a bad signature, a string count past the end, a datum name the old table lacks,
    // cells missing from the file, an unknown projection code.
    GeodeticRef eqc;
    GeodeticRefInitEquidistantCylindrical(&eqc, 0, 0, wgs);
    CGeodeticCalibration calibration;
    Calibrate(&calibration, eqc, 7, 5, {0, 100000}, {7000, 95000});
    ASSERT_EQ(Save(&calibration, "m.kdq"), 0);
    const std::string good = temp.Read("m.kdq");
    auto patched = [&](size_t at, const std::string& text) {
        std::string bytes = good;
        bytes.replace(at, text.size(), text);
        return bytes;
    };
    // Signature 12, name 8, text 8, both sizes 8, the projection code 1 and then 32 more bytes:
    // the datum name's count is at 69. The next line confirms this before anything is patched.
    const size_t datumAt = 12 + 8 + 8 + 8 + 1 + 32;
    ASSERT_EQ(good.substr(datumAt, 12), std::string("\x08\0\0\0WGS 1984", 12));
    const struct {
        std::string bytes;
        int32_t error;
    } reads[] = {
        {patched(4, "mvdem2"), 0x10020},
        {patched(12, "\xff\xff\0\0"), kErrorFileFormat},
        {patched(datumAt + 4, "WGS 1985"), 0x90014},
        {good.substr(0, good.size() - 1), kErrorFileFormat},
        // Counts whose cells pass any file size (broke the size check: 1.5e9 x 1.5e9).
        {patched(28, std::string("\x00\x2f\x68\x59\x00\x2f\x68\x59", 8)), kErrorFileFormat},
        {patched(12 + 24, "\x07"), 0x9001e},
        {patched(12 + 24, "\x06"), 0x9001f},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.error);
        temp.Write("b.kdq", r.bytes);
        // Starts at 0, so a reader that refuses without setting a code fails the comparison.
        int32_t error = 0;
        GridFilePtr file = OpenGridFileAt(temp.W("b.kdq"), 0, &error);
        EXPECT_EQ(error, r.error);
    }
}

TEST_F(ElevationFile, HorizontalFilesAreWrittenButNotRead) {
    // About 60 x 50 cells of 30 m: the plane keeps what lies 20 cells inside the outline.
    GeodeticRef eqc;
    GeodeticRefInitEquidistantCylindrical(&eqc, 0, 0, GeodeticsWGS84Datum());
    const int W = 100, H = 80;
    // The angle that 30 m cover on a sphere of the equatorial radius, in radians.
    const double cell = 30.0 / 6378137;
    CGeodeticCalibration calibration;
    // A step in longitude is shorter on the ground by cos(latitude). Dividing by it, about 0.61
    // here, makes the cells 30 m in both directions.
    const SDouble2 geo0{52.5 * kDeg, 4 * kDeg}, geo1{52.5 * kDeg - H * cell, 4 * kDeg + W * cell / std::cos(52.5 * kDeg)};
    SDouble2 q0, q1;
    GeoToEquidistantCylindrical(&q0, &geo0, &eqc);
    GeoToEquidistantCylindrical(&q1, &geo1, &eqc);
    Calibrate(&calibration, eqc, W, H, q0, q1);
    ASSERT_EQ(Save(&calibration, "h.kdq", true), 0);
    const std::string bytes = temp.Read("h.kdq");
    int32_t w = 0, h = 0;
    // Copies the bytes out because a position inside a string need not be aligned for an int32_t.
    // Offset 28 follows the signature, the name and the text.
    std::memcpy(&w, &bytes[28], 4);
    std::memcpy(&h, &bytes[32], 4);
    EXPECT_EQ(uint8_t(bytes[36]), 6);
    // Twenty cells go on either side: 100 - 40 = 60 and 80 - 40 = 40, with 2 cells of slack for
    // the plane's outline.
    EXPECT_NEAR(w, W - 40, 2);
    EXPECT_NEAR(h, H - 40, 2);
    // The fields before the cells add up to 113 bytes, the 12 being the datum name with its count.
    // A 60 x 40 result would take 113 + 9600 = 9713 bytes.
    EXPECT_EQ(bytes.size(), 12 + 8 + 8 + 8 + 1 + 32 + 12 + 32 + 4 * size_t(w) * h);
    int32_t error = 0;
    GridFilePtr file = OpenGridFileAt(temp.W("h.kdq"), 0, &error);
    // The reader refuses code 6 with the same error as the patched file above, although the writer
    // made this one.
    EXPECT_EQ(error, 0x9001f);
}

} // namespace
