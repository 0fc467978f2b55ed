// The own grid file: its layout byte by byte, write and read back for every projection, masks,
// rectangles, the opener's choice by extension and every refusal.
#include "GridTestSupport.h"

#include "grid/GridFile.h"

#include "support/ThrownMessage.h"

#include <cmath>
#include <cstring>
#include <random>

namespace {

// Lets unique_ptr destroy the engine object through its interface pointer, so a file opened in a
// test is released when its FilePtr goes out of scope, also when a failed ASSERT returns early.
struct FileDeleter {
    void operator()(IGridFile* file) const { delete file; }
};
using FilePtr = std::unique_ptr<IGridFile, FileDeleter>;

// The caller owns the returned file. On failure the pointer is empty and the reason is in *error,
// so the tests assert on the code before they touch the file.
FilePtr Open(const StrW& path, int32_t* error) {
    return FilePtr(KvInterfaceOf<IGridFile>(GridFileCreate(&path, 0, error)));
}
// Reaches engine members such as fileVersion, sampleSize and calibration. The cast is unchecked,
// so the object must really be a CGridFile, and the FilePtr must outlive the pointer handed out.
CGridFile* Engine(const FilePtr& file) { return static_cast<CGridFile*>(file.get()); }

class MvGridFile : public GridTest {
protected:
    // A w x h grid of random values with a few masks, calibrated on ref, saved as `name`.
    GridPtr Saved(const std::string& name, int32_t w, int32_t h, const GeodeticRef& ref, int32_t points = 2) {
        // Seeding from the size gives the same values on every run: a 7 x 5 grid has the seed 7 *
        // 31 + 5 = 222.
        std::mt19937 random(w * 31 + h);
        std::uniform_real_distribution<float> value(-500, 500);
        GridPtr grid = MakeGrid(w, h, [&](int, int) { return value(random); });
        // Puts the value back as it was and only sets mask 1 beside it, so that the mask block
        // holds more than zeros.
        grid->SetValueAndMask(0, 0, grid->GetValue(0, 0), 1);
        CalibrateCorners(*grid, ref, points);
        // The texts take 5 and 13 bytes. The refusal and catalogue tests patch files at fixed
        // offsets that count on these lengths; another title or description would move every field
        // behind it.
        StrW title(u"Title"), text(u"A description");
        grid->SetName(&title);
        grid->SetDescription(&text);
        const StrW path = temp.W(name);
        int32_t error = -1;
        grid->SaveToFile(&path, &error);
        EXPECT_EQ(error, 0);
        return grid;
    }
    // The file's bytes with a 32-bit value put at an offset.
    void Patch(const std::string& name, size_t offset, uint32_t value) {
        std::string bytes = temp.Read(name);
        std::memcpy(&bytes[offset], &value, 4);
        temp.Write(name, bytes);
    }
    // Opens the file only for its error code and checks on the way that an empty pointer and a
    // nonzero code go together. The file is released on return, so a caller can rewrite the same
    // path at once.
    int32_t OpenError(const std::string& name) {
        int32_t error = 0;
        FilePtr file = Open(temp.W(name), &error);
        EXPECT_EQ(file == nullptr, error != 0);
        return error;
    }
};

TEST_F(MvGridFile, TwoByOneMercatorFileHasTheWorkedOutLength) {
    GridPtr grid = MakeGrid(2, 1, [](int x, int) { return x + 0.5; });
    CalibrateCorners(*grid, MercatorRef());
    StrW name(u"N");
    grid->SetName(&name);
    const StrW path = temp.W("two.mvgrid");
    int32_t error = -1;
    grid->SaveToFile(&path, &error);
    ASSERT_EQ(error, 0);
    // 16 + 4 signature and version, 1 + 1 name, 4 description, 4 + 4 + 4 size and format,
    // 4 + 4 + 48 + 48 + 8 calibration, datum block 1 + 3 ("WGE") + 56 + 1 + 2 ("WE") + 16,
    // 2 mask bytes, 8 sample bytes.
    const std::string bytes = temp.Read("two.mvgrid");
    ASSERT_EQ(bytes.size(), 20u + 2 + 4 + 12 + 112 + 79 + 2 + 8);
    EXPECT_EQ(bytes.substr(0, 16), "Mervale GridFile");
    EXPECT_EQ(bytes.substr(20, 2), std::string("\x01N", 2));
    // With the one-letter name the datum block starts at 20 + 2 + 4 + 12 + 112 = 150. The
    // ellipsoid name comes after 4 bytes of datum name and 56 bytes of figures, at 210.
    EXPECT_EQ(bytes.substr(150, 4), std::string("\x03WGE", 4));
    EXPECT_EQ(bytes.substr(210, 3), std::string("\x02WE", 3));
}

TEST_F(MvGridFile, EveryProjectionReadsBackBitExact) {
    SGeodeticDatum* wgs = GeodeticsWGS84Datum();
    CGeodetics* globals = GeodeticsGetGlobals();
    int32_t error = 0;
    SGeodeticDatum* ed50 = globals->GetDatums()->FindByCode(u"EUR-A", 3, &error);
    ASSERT_NE(ed50, nullptr);
    // A custom ellipsoid under a custom datum: both rebuilt from the stored figures.
    SGeodeticDatum* custom = globals->GetDatums()->GetCustom(globals->GetEllipsoids()->GetCustom(6378000, 297.5), 10,
                                                             -20, 30, 1e-6, 2e-6, 3e-6, 1.000001);
    GeodeticRef refs[8];
    GeodeticRefInitMercator(&refs[0], 0.1, wgs);
    GeodeticRefInitTransverseMercator(&refs[1], 0.9996, 0, 0.05, ed50);
    GeodeticRefInitEquidistantCylindrical(&refs[2], 0.5, 0.1, custom);
    GeodeticRefInitLambertConformalConic(&refs[3], 0.8, 0.9, 0.7, 0.1, wgs);
    GeodeticRefInitOrthographic(&refs[4], 0.9, 0.1, wgs);
    GeodeticRefInitObliqueStereographic(&refs[5], 0.9999, 0.91, 0.09, wgs);
    GeodeticRefInitRD(&refs[6]);
    GeodeticRefInitPolarStereographic(&refs[7], 0.994, 1.4, 0, wgs);
    // Even indices are calibrated on two points and odd ones on three, so both point counts go
    // through the file.
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind + 1);
        const std::string name = "kind" + std::to_string(kind + 1) + ".mvgrid";
        GridPtr grid = Saved(name, 7, 5, refs[kind], kind % 2 ? 3 : 2);
        FilePtr file = Open(temp.W(name), &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(Engine(file)->formatKind, kGridFileOwnGrid);
        EXPECT_EQ(Engine(file)->fileVersion, 0x01000000);
        EXPECT_TRUE(file->GetName()->Equals(*grid->GetName()));
        EXPECT_TRUE(file->GetDescription()->Equals(*grid->GetDescription()));
        // Starts without cells; the load has to give the grid its size as well as its samples and
        // masks.
        GridPtr back = MakeGrid(0, 0);
        back->LoadFromGridFile(file.get(), nullptr, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(back->GetWidth(), 7);
        // Compares the raw bytes of all 35 floats, without a tolerance, because a sample has to
        // come back with the very same bits.
        EXPECT_EQ(std::memcmp(back->Samples(), grid->Samples(), 7 * 5 * 4), 0);
        EXPECT_EQ(std::memcmp(back->Masks(), grid->Masks(), 7 * 5), 0);
        EXPECT_TRUE(back->Calibration()->IsEqual(grid->Calibration()));
        EXPECT_TRUE(back->IsModified());
        // The rebuilt reference writes the same bytes again.
        back->SetName(grid->GetName());
        back->SetDescription(grid->GetDescription());
        const StrW again = temp.W("again.mvgrid");
        back->SaveToFile(&again, &error);
        ASSERT_EQ(error, 0);
        // Comparing whole files also covers what is stored beside the cells: the projection
        // parameters, the datum and ellipsoid names and their figures.
        EXPECT_EQ(temp.Read("again.mvgrid"), temp.Read(name));
    }
}

TEST_F(MvGridFile, RDHasNoDatumBlock) {
    GeodeticRef rd;
    GeodeticRefInitRD(&rd);
    Saved("rd.mvgrid", 3, 2, rd);
    // Header with "Title" and "A description", then code, count and the 96 bytes of points.
    const size_t header = 20 + 6 + 4 + 13 + 12 + 8 + 96;
    // The header is 159 bytes, followed by 6 masks and 6 four-byte samples, 189 in all. A
    // parameter, datum or ellipsoid written after the points would make the file longer.
    EXPECT_EQ(temp.Read("rd.mvgrid").size(), header + 6 + 24);
}

TEST_F(MvGridFile, MaskFlagsBeyondTheTwoAreNotStored) {
    GridPtr grid = MakeGrid(2, 1);
    // Only the two low bits reach the file: 5 is binary 101 and leaves 1, and 6 on the next line
    // is binary 110 and leaves 2.
    grid->SetValueAndMask(0, 0, 1, 5);
    grid->SetValueAndMask(1, 0, 2, 6);
    CalibrateCorners(*grid, MercatorRef());
    const StrW path = temp.W("m.mvgrid");
    int32_t error = 0;
    grid->SaveToFile(&path, &error);
    const std::string bytes = temp.Read("m.mvgrid");
    // The file ends with one mask byte per cell and then four bytes per sample, so the masks of
    // two cells start 2 + 8 bytes before the end.
    EXPECT_EQ(bytes.substr(bytes.size() - 10, 2), std::string("\x01\x02", 2));
    FilePtr file = Open(path, &error);
    GridPtr back = MakeGrid(0, 0);
    back->LoadFromGridFile(file.get(), nullptr, &error);
    EXPECT_EQ(back->GetMask(0, 0), 1);
    EXPECT_EQ(back->GetMask(1, 0), 2);
}

TEST_F(MvGridFile, RectanglesReadTheirCellsAndOutsideOnesAreRefused) {
    GridPtr grid = Saved("r.mvgrid", 4, 3, MercatorRef());
    // Saved has already written the file, without this mask, so the grid is saved once more below.
    // The cell lies inside the rectangle that is read afterwards.
    grid->SetValueAndMask(2, 1, grid->GetValue(2, 1), 2);
    const StrW path = temp.W("r.mvgrid");
    int32_t error = 0;
    grid->SaveToFile(&path, &error);
    FilePtr file = Open(path, &error);
    ASSERT_EQ(error, 0);
    float samples[2] = {};
    // Filled with 9, which two mask bits cannot give, so a byte the read leaves untouched shows
    // up.
    uint8_t masks[2] = {9, 9};
    // The order is left, top, right, bottom, with right and bottom exclusive: this covers the two
    // cells (1, 1) and (2, 1).
    const SGridRect rect{1, 1, 3, 2};
    Engine(file)->ReadData(samples, masks, &rect, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(samples[0], grid->GetValue(1, 1));
    EXPECT_EQ(samples[1], grid->GetValue(2, 1));
    EXPECT_EQ(masks[0], 0);
    EXPECT_EQ(masks[1], 2);

    GridPtr part = MakeGrid(0, 0);
    part->LoadFromGridFile(file.get(), &rect, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(part->GetValue(1, 0), grid->GetValue(2, 1));
    SDouble2 a, b;
    // Pixel (0, 0) of the part is pixel (1, 1) of the whole grid. Both must project to the same
    // place, so loading a rectangle has to shift the calibration by its left and top.
    const SDouble2 p{0, 0}, q{1, 1};
    part->Calibration()->PixelToProj(&a, &p);
    grid->Calibration()->PixelToProj(&b, &q);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);

    // Each rectangle breaks one rule on the 4 x 3 grid: right edge 5 beyond the width, top edge
    // -1, and right edge 1 left of left edge 2. Reading and loading must both refuse it.
    for (SGridRect bad : {SGridRect{3, 0, 5, 1}, SGridRect{0, -1, 1, 1}, SGridRect{2, 2, 1, 3}}) {
        Engine(file)->ReadData(samples, masks, &bad, &error);
        EXPECT_EQ(error, 0x1001f);
        part->LoadFromGridFile(file.get(), &bad, &error);
        EXPECT_EQ(error, 0x1001f);
    }
}

TEST_F(MvGridFile, OpenerChoosesByExtensionAlone) {
    // The mixed case of the extension is deliberate: it must be recognised whatever its letters'
    // case.
    Saved("upper.MvGrid", 2, 2, MercatorRef());
    EXPECT_EQ(OpenError("upper.MvGrid"), 0);
    // The bytes are those of a good file, so the refusal can come only from the name.
    temp.Write("grid.txt", temp.Read("upper.MvGrid"));
    EXPECT_EQ(OpenError("grid.txt"), 0x1001e);
    temp.Write("noextension", temp.Read("upper.MvGrid"));
    EXPECT_EQ(OpenError("noextension"), 0x1001e);
    EXPECT_EQ(OpenError("missing.mvgrid"), 0x10000);
    // A missing file is reported as missing even when its extension is unknown as well; compare
    // grid.txt above, which exists and gets 0x1001e.
    EXPECT_EQ(OpenError("missing.txt"), 0x10000);
    // Under another format's extension the same bytes go to that format's reader, which refuses them
    // (as an ESRI header they name no position, and no world file is there).
    const std::pair<const char*, int32_t> others[] = {
        {"a.kdq", 0x10020}, {"a.dem", 0x10006}, {"a.hdr", 0x10000}, {"a.ers", 0x1001f}, {"a.dt1", 0x10020}};
    for (const auto& [other, error] : others) {
        temp.Write(other, temp.Read("upper.MvGrid"));
        EXPECT_EQ(OpenError(other), error) << other;
    }
}

TEST_F(MvGridFile, EveryRefusal) {
    Saved("good.mvgrid", 3, 2, MercatorRef());
    const std::string good = temp.Read("good.mvgrid");
    // Offsets: name at 20 ("Title": 6 bytes), description count at 26 (13 bytes of text), width at
    // 43, height 47, format 51, projection code 55, point count 59, first pixel x 63.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int32_t error;
    };
    // Each case changes one field of a good 3 x 2 file, so the code belongs to that field alone. A
    // width of 1000000 asks for two million cells of five bytes each, far beyond the file. The
    // huge height makes 3 * 2147483647 = 6442450941 cells, more than 32 bits can count, so a
    // product that wrapped round could pass the size check.
    const Case cases[] = {
        {"signature", 3, 0x76726571, 0x10020},
        {"version", 16, 0x01000001, 0x10021},
        {"description beyond the end", 26, 0x7fffffff, 0x1001f},
        {"negative description", 26, 0xffffffff, 0x1001f},
        {"width 0", 43, 0, 0x1001f},
        {"negative height", 47, 0xfffffffe, 0x1001f},
        {"sample format", 51, 2, 0x1001f},
        {"projection code 8", 55, 8, 0x1001f},
        {"negative projection code", 55, 0xffffffff, 0x1001f},
        {"point count", 59, 4, 0x1001f},
        {"blocks beyond the file", 43, 1000000, 0x1001f},
        {"huge raster", 47, 0x7fffffff, 0x1001f},
        {"NaN pixel point", 67, 0x7fc00000, 0x1001f},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        // Offset 67 only marks the NaN case. A pixel coordinate is a double of eight bytes, so the
        // whole of it at 63 is replaced instead of a single 32-bit value.
        if (c.offset == 67) {
            const uint64_t nan = 0x7ff8000000000000ull;
            std::memcpy(&bytes[63], &nan, 8);
        } else {
            std::memcpy(&bytes[c.offset], &c.value, 4);
        }
        temp.Write("bad.mvgrid", bytes);
        EXPECT_EQ(OpenError("bad.mvgrid"), c.error) << c.what;
    }
    // Names the catalogue does not know, and points that make no calibration.
    std::string bytes = good;
    // The length byte stays 3, so nothing behind the name moves and only the lookup of the datum
    // can fail.
    bytes.replace(167, 4, "\x03XXX", 4);
    temp.Write("bad.mvgrid", bytes);
    EXPECT_EQ(OpenError("bad.mvgrid"), 0x90014);
    bytes = good;
    // The ellipsoid name is replaced first, while it still lies at 227; erasing the three letters
    // of the datum name afterwards moves it to 224.
    bytes.replace(227, 3, "\x02QQ", 3);
    bytes[167] = 0; // no datum name: the ellipsoid is looked up
    bytes.erase(168, 3);
    temp.Write("bad.mvgrid", bytes);
    EXPECT_EQ(OpenError("bad.mvgrid"), 0x9000a);
    bytes = good;
    // The first pixel point takes 16 bytes from 63, so the second starts at 79. Two points on one
    // pixel give no scale; which error comes of it is left open.
    std::memcpy(&bytes[79], &bytes[63], 16); // second pixel point equal to the first
    temp.Write("bad.mvgrid", bytes);
    EXPECT_NE(OpenError("bad.mvgrid"), 0);
    // Cut short in the calibration, or in the data after opening.
    temp.Write("bad.mvgrid", good.substr(0, 100));
    EXPECT_EQ(OpenError("bad.mvgrid"), 0x10006);
    temp.Write("bad.mvgrid", good);
    int32_t error = 0;
    FilePtr file = Open(temp.W("bad.mvgrid"), &error);
    ASSERT_EQ(error, 0);
    // The file is shortened only after opening, when its size has already been accepted. The last
    // sample loses three of its four bytes, and the load has to report the short read itself.
    temp.Write("bad.mvgrid", good.substr(0, good.size() - 3));
    GridPtr grid = MakeGrid(0, 0);
    grid->LoadFromGridFile(file.get(), nullptr, &error);
    EXPECT_EQ(error, 0x10006);
}

TEST_F(MvGridFile, CatalogueCodeWinsAndEmptyNamesRebuildFromFigures) {
    Saved("w.mvgrid", 2, 2, MercatorRef());
    std::string bytes = temp.Read("w.mvgrid");
    // Datum block at 167 for this header: "\x03WGE", then dX; the ellipsoid's "\x02WE" at 227.
    const double shifted = 123.0;
    // Overwrites the stored dX only. The name still says WGE, so the catalogue's datum must be
    // used and the 123 ignored.
    std::memcpy(&bytes[171], &shifted, 8);
    temp.Write("w2.mvgrid", bytes);
    int32_t error = 0;
    FilePtr file = Open(temp.W("w2.mvgrid"), &error);
    ASSERT_EQ(error, 0);
    // Compares pointers: the calibration must refer to the shared catalogue datum, not to an equal
    // copy.
    EXPECT_EQ(Engine(file)->calibration.GetGeodeticRef()->datum, GeodeticsWGS84Datum());
    // Without either name the figures make a custom datum on a custom ellipsoid.
    bytes[167] = 0;
    bytes.erase(168, 3);
    bytes[224] = 0;
    bytes.erase(225, 2);
    temp.Write("w3.mvgrid", bytes);
    file = Open(temp.W("w3.mvgrid"), &error);
    ASSERT_EQ(error, 0);
    const SGeodeticDatum* datum = Engine(file)->calibration.GetGeodeticRef()->datum;
    // The shift ignored above now counts, since no name leads to a catalogue entry.
    EXPECT_EQ(datum->dX, 123.0);
    EXPECT_EQ(datum->origin, 2);
    EXPECT_EQ(datum->ellipsoid->a, 6378137.0);
    EXPECT_EQ(datum->ellipsoid->origin, 1);
}

TEST_F(MvGridFile, LongNamesAreCutTo255Bytes) {
    GridPtr grid = MakeGrid(1, 1);
    CalibrateCorners(*grid, MercatorRef());
    // The length of the name is stored in one byte, so 255 is the most it can tell; 300 letters of
    // one byte each must lose 45.
    const StrW name(std::u16string(300, u'n').c_str());
    grid->SetName(&name);
    const StrW path = temp.W("long.mvgrid");
    int32_t error = 0;
    grid->SaveToFile(&path, &error);
    FilePtr file = Open(path, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file->GetName()->length, 255);
}

} // namespace

namespace {

TEST_F(MvGridFile, DataTypesAndTheNoDataValue) {
    Saved("t.mvgrid", 2, 2, MercatorRef());
    int32_t error = 0;
    FilePtr file = Open(temp.W("t.mvgrid"), &error);
    ASSERT_EQ(error, 0);
    CGridFile* f = Engine(file);
    f->SetDataType(0);
    EXPECT_EQ(f->sampleSize, 0);
    f->SetDataType(kGridSampleFloat64);
    EXPECT_EQ(f->sampleSize, 8);
    // An unknown type is refused by an exception, not by an error code.
    EXPECT_EQ(ThrownMessage([&] { f->SetDataType(9); }), u"Unknown case");
    const double noData = -9999.5;
    file->SetNoDataValue(&noData);
    // The value is kept as raw bytes, so all eight bytes of the double are compared.
    EXPECT_EQ(std::memcmp(f->noDataValue, &noData, 8), 0);
    // An equal calibration changes nothing; the object hands out its own.
    CGeodeticCalibration copy;
    copy.Assign(&f->calibration);
    file->SetCalibration(GridCalibrationHandle(&copy));
    // The handle must point to the file's own calibration: copy is a local object, and a file that
    // kept its address would be left with a dangling pointer.
    EXPECT_EQ(file->GetCalibration(), GridCalibrationHandle(&f->calibration));
    EXPECT_TRUE(f->calibration.IsEqual(&copy));
}

} // namespace
