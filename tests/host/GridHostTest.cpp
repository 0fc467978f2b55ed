// A grid driven through libKorvanel.so as a host does: a grid file written here byte by byte is
// opened, loaded, resampled, drawn, saved and opened again; an ESRI header grid of 16-bit samples
// loads into a float grid; cells outside a grid, samples in their own type and grids of every type.
#include "korvanel/Grid.hpp"
#include "korvanel/Korvanel.h"

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds small grid files in a temporary folder and passes them through the library's grid
// objects, checking values, masks and error codes at each stage. A file is opened as a grid file
// object, which a grid then loads whole or by a rectangle; from there the grid is resampled, drawn
// or saved. Elevation models and sets of joined tiles are checked the same way. Handles become
// interface pointers held by unique_ptr, whose deleter gives the object back to the library.
// Rectangles are left, top, right, bottom, with right and bottom exclusive.
template <typename T>
void Put(std::string& bytes, T value) {
    // Copies the value in the host's own byte order, so the files come out little-endian only on a
    // little-endian host.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A 3 x 2 grid on Mercator (WGS 84), values 10 y + x, cell (1, 0) without data.
std::string SmallGridFile() {
    std::string b = "Mervale GridFile";
    Put<uint32_t>(b, 0x01000000);
    // A length byte precedes the characters; the explicit 5 counts both.
    b += std::string("\x04host", 5);
    Put<int32_t>(b, 0);
    Put<int32_t>(b, 3);
    Put<int32_t>(b, 2);
    Put<int32_t>(b, 1);
    Put<int32_t>(b, 0); // Mercator
    Put<int32_t>(b, 2);
    // The corners -0.5, -0.5 and 2.5, 1.5 lie half a cell outside the outer cell centres of a 3 x
    // 2 grid.
    for (double v : {-0.5, -0.5, 2.5, 1.5, 0.0, 0.0, 1000.0, 5000.0, 1030.0, 4980.0, 0.0, 0.0, 0.0})
        Put(b, v);
    b += std::string("\x03WGE", 4);
    for (double v : {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0})
        Put(b, v);
    b += std::string("\x02WE", 3);
    // Semi-major axis and inverse flattening of the WGS 84 ellipsoid.
    Put(b, 6378137.0);
    Put(b, 298.257223563);
    // One mask byte a cell, row by row; the second marks cell (1, 0). Without the explicit length
    // the string would end at its first zero byte and be empty.
    b += std::string("\x00\x01\x00\x00\x00\x00", 6);
    for (float v : {0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 12.0f})
        Put(b, v);
    return b;
}

// Hosts free engine objects through the export, whatever interface they hold.
struct Deleter {
    // Taking the common base lets one deleter serve the different interfaces. unique_ptr does not
    // call it for a null pointer.
    void operator()(CObject* object) const { ObjectDelete(reinterpret_cast<KvObject*>(object)); }
};

TEST_F(HostStartedTest, GridFileLoadResampleDrawAndSave) {
    HostTempFolder folder;
    const std::string path = folder.root + "/small.mvgrid";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // library opens it.
    std::ofstream(path, std::ios::binary) << SmallGridFile();
    StrW* name = HostStr(path);
    int32_t error = -1;
    std::unique_ptr<IGridFile, Deleter> file(KvInterfaceOf<IGridFile>(GridFileCreate(name, 0, &error)));
    StrWDelete(name);
    ASSERT_EQ(error, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetCols(), 3);
    EXPECT_EQ(file->GetRows(), 2);
    EXPECT_EQ(std::u16string(file->GetName()->chars), u"host");

    std::unique_ptr<IFloatGrid, Deleter> grid(KvInterfaceOf<IFloatGrid>(FloatGridCreate()));
    // A null rectangle loads the whole grid; cell (2, 1) then holds 10 * 1 + 2 = 12.
    grid->LoadFromGridFile(file.get(), nullptr, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(grid->GetSampleType(), kGridSampleFloat32);
    EXPECT_EQ(grid->GetValue(2, 1), 12.0f);
    EXPECT_EQ(grid->GetMask(1, 0), kGridMaskNoData);
    EXPECT_TRUE(grid->IsModified());

    std::unique_ptr<IFloatGrid, Deleter> bigger(KvInterfaceOf<IFloatGrid>(FloatGridCreate()));
    grid->Resample(bigger.get(), 6, 4, false, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(bigger->GetWidth(), 6);
    // At source (-0.25, 1.25): row 0 gives its constant 0 beside the gap, row 1 its parabola 9.75;
    // the line through them at 1.25 gives 12.1875.
    EXPECT_NEAR(bigger->GetValue(0, 3), 12.1875f, 1e-5);
    // Column 2 of row 0 falls at source (0.75, -0.25), nearest to the gap at (1, 0).
    EXPECT_EQ(bigger->GetMask(2, 0), kGridMaskNoData);

    std::unique_ptr<IGridColorTable, Deleter> table(KvInterfaceOf<IGridColorTable>(GridColorTableCreate()));
    table->SetDefaultRamp(-10, 100);
    EXPECT_EQ(table->GetEntryCount(), 14);
    // The unknown mask decides the colour, although 5 lies within the ramp.
    EXPECT_EQ(table->GetColor(5, kGridMaskUnknown, false), table->GetUnknownColor());
    KvBmp32* bmp = Bmp32Create(1, 1, false);
    grid->DrawToBmp(bmp, 0, table.get(), true, &error);
    EXPECT_EQ(error, 0);

    const std::string savedPath = folder.root + "/saved.mvgrid";
    StrW* saved = HostStr(savedPath);
    grid->SaveToFile(saved, &error);
    ASSERT_EQ(error, 0);
    std::unique_ptr<IGridFile, Deleter> again(KvInterfaceOf<IGridFile>(GridFileCreate(saved, 0, &error)));
    StrWDelete(saved);
    ASSERT_EQ(error, 0);
    std::unique_ptr<IFloatGrid, Deleter> reloaded(KvInterfaceOf<IFloatGrid>(FloatGridCreate()));
    // Columns 1 and 2 of row 1, so source cell (2, 1) becomes cell (1, 0) of the loaded grid.
    const SGridRect rect{1, 1, 3, 2};
    reloaded->LoadFromGridFile(again.get(), &rect, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(reloaded->GetWidth(), 2);
    EXPECT_EQ(reloaded->GetValue(1, 0), 12.0f);

    // The mesh export writes the calibrated grid's mesh; a handle that is no grid is refused.
    const SFloat3 colour{1, 1, 1};
    const SDouble2 origin{0, 0};
    StrW* meshName = HostStr(folder.root + "/small.mvmesh");
    // The cast goes through CObject so that the handle points at the object's base, as in the
    // deleter.
    SaveGridToMVMESH(reinterpret_cast<KvGrid*>(static_cast<CObject*>(grid.get())), meshName, false, &colour, nullptr,
                     &origin, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::ifstream(folder.root + "/small.mvmesh").good());
    // The bitmap's handle has the right C type only by the cast; the library has to recognise the
    // object itself.
    SaveGridToMVMESH(reinterpret_cast<KvGrid*>(bmp), meshName, false, &colour, nullptr, &origin, &error);
    EXPECT_EQ(error, 0xc);
    StrWDelete(meshName);
    ObjectDelete(reinterpret_cast<KvObject*>(bmp));

    StrW* missing = HostStr(folder.root + "/missing.mvgrid");
    EXPECT_EQ(GridFileCreate(missing, 0, &error), nullptr);
    EXPECT_EQ(error, 0x10000);
    StrWDelete(missing);
}

TEST_F(HostStartedTest, EsriHeaderGridLoadsIntoAFloatGrid) {
    HostTempFolder folder;
    std::ofstream(folder.root + "/g.hdr") << "ncols 3\nnrows 2\nxllcorner 4\nyllcorner 52\ncellsize 0.0025\n"
                                             "NODATA_value -9999\nbyteorder LSBFIRST\nnumbertype 2_BYTE_INTEGER\n";
    std::string samples;
    // Two bytes a sample, matching the header's number type, in row order; -9999 is the header's
    // no-data value and falls on cell (1, 0).
    for (int16_t v : {1, -9999, 3, 4, 5, -6})
        Put(samples, v);
    std::ofstream(folder.root + "/g.bil", std::ios::binary) << samples;
    StrW* name = HostStr(folder.root + "/g.hdr");
    int32_t error = -1;
    std::unique_ptr<IGridFile, Deleter> file(KvInterfaceOf<IGridFile>(GridFileCreate(name, 2, &error)));
    StrWDelete(name);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file->GetCols(), 3);
    std::unique_ptr<IFloatGrid, Deleter> grid(KvInterfaceOf<IFloatGrid>(FloatGridCreate()));
    // Drops column 0 and keeps both rows: the gap at (1, 0) moves to (0, 0), and -6 at (2, 1)
    // moves to (1, 1).
    const SGridRect rect{1, 0, 3, 2};
    grid->LoadFromGridFile(file.get(), &rect, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(grid->GetWidth(), 2);
    EXPECT_EQ(grid->GetMask(0, 0), kGridMaskNoData);
    EXPECT_EQ(grid->GetValue(1, 1), -6.0f);
}

TEST_F(HostStartedTest, ElevationModelThroughItsInterface) {
    std::unique_ptr<IDEM, Deleter> dem(KvInterfaceOf<IDEM>(DEMCreateWH(3, 2)));
    ASSERT_NE(dem, nullptr);
    EXPECT_EQ(dem->GetSampleCount(), 6);
    dem->SetSample(2, 1, 40, false, false);
    // The first flag marks the sample as no data, which the statistics count below.
    dem->SetSample(0, 0, 0, true, false);
    // Columns run from 0 to 2, so 3 is the first one outside.
    EXPECT_EQ(dem->GetSample(3, 0), nullptr);
    SDEMStatistics s{};
    dem->GetStatistics(&s);
    EXPECT_EQ(s.noDataCount, 1);
    EXPECT_EQ(s.maximum, 40.0f);
    std::unique_ptr<IDEMColorTable, Deleter> table(KvInterfaceOf<IDEMColorTable>(DEMColorTableCreate()));
    table->SetDefaultRamp(-10, 100);
    // Setting the ramp a second time must replace the entries, not add to them: the count stays
    // 14.
    table->SetDefaultRamp(-10, 100);
    EXPECT_EQ(table->GetEntryCount(), 14);
    KvBmp32* bmp = Bmp32Create(1, 1, false);
    int32_t error = -1;
    dem->DrawToBmp(bmp, 0, table.get(), true, &error);
    EXPECT_EQ(error, 0);
    ObjectDelete(reinterpret_cast<KvObject*>(bmp));
    std::unique_ptr<IDEM, Deleter> copy(KvInterfaceOf<IDEM>(DEMCreate()));
    copy->Assign(dem.get(), false);
    EXPECT_EQ(copy->GetSample(2, 1)->height, 40.0f);
}

TEST_F(HostStartedTest, GridsetJoinsTilesThroughItsInterface) {
    HostTempFolder folder;
    for (int k = 0; k < 2; ++k) {
        const std::string stem = folder.root + "/t" + std::to_string(k);
        // Two columns of 0.0025 are 0.005 wide, so the second tile starts at 4.005, where the
        // first one ends.
        std::ofstream(stem + ".hdr") << "ncols 2\nnrows 1\nxllcorner " << (k == 0 ? "4.0" : "4.005")
                                     << "\nyllcorner 52\ncellsize 0.0025\nbyteorder LSBFIRST\n";
        std::string samples;
        // Tile 0 holds 1 and 2, tile 1 holds 3 and 4.
        for (float v : {1.0f + k * 2, 2.0f + k * 2})
            Put(samples, v);
        std::ofstream(stem + ".flt", std::ios::binary) << samples;
    }
    StrW* empty = HostStr("");
    int32_t error = -1;
    std::unique_ptr<IGridset, Deleter> set(KvInterfaceOf<IGridset>(GridsetCreate(empty, nullptr, &error)));
    StrWDelete(empty);
    ASSERT_EQ(error, 0);
    for (int k = 0; k < 2; ++k) {
        StrW* name = HostStr(folder.root + "/t" + std::to_string(k) + ".hdr");
        set->AddFile(name, &error);
        StrWDelete(name);
        ASSERT_EQ(error, 0);
    }
    EXPECT_EQ(set->GetFileCount(), 2);
    EXPECT_EQ(set->GetBounds()->right, 4);
    EXPECT_EQ(set->GetFile(1)->GetGridFile()->GetCols(), 2);
    std::unique_ptr<IFloatGrid, Deleter> grid(KvInterfaceOf<IFloatGrid>(FloatGridCreate()));
    // Columns 1 to 3 of the joined row cross the seam between the tiles and read 2, 3, 4.
    const SGridsetPixelRect window{{1, 0, 4, 1}, true};
    ASSERT_TRUE(set->GetGrid(grid.get(), &window, 0));
    EXPECT_EQ(grid->GetValue(0, 0), 2.0f);
    EXPECT_EQ(grid->GetValue(2, 0), 4.0f);
}

// Opens a grid file written into the folder; null (with a failure) when it cannot be opened.
std::unique_ptr<IGridFile, Deleter> OpenGridFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    StrW* name = HostStr(path);
    int32_t error = -1;
    std::unique_ptr<IGridFile, Deleter> file(KvInterfaceOf<IGridFile>(GridFileCreate(name, 0, &error)));
    StrWDelete(name);
    // An ASSERT macro returns without a value and cannot be used in this function, so callers
    // check the pointer for null.
    EXPECT_EQ(error, 0);
    return file;
}

TEST_F(HostStartedTest, CellsOutsideAGridReadAsNoDataAndAreNeverWritten) {
    std::unique_ptr<IFloatGrid, Deleter> grid(KvInterfaceOf<IFloatGrid>(FloatGridCreate()));
    grid->Create(5, 2);
    grid->SetValueAndMask(0, 1, 7, 0);
    // In a row-major grid 5 wide, (5, 0) would have index 5, which is cell (0, 1), and (-1, 1)
    // would have index 4, which is cell (4, 0). A check of the index alone would let both through.
    const int32_t outside[][2] = {{5, 0}, {-1, 1}, {0, 2}, {0, -1}, {1000000, 1000000}, {-2147483647, 0}};
    for (const auto& cell : outside) {
        SCOPED_TRACE(testing::Message() << cell[0] << ", " << cell[1]);
        EXPECT_TRUE(std::isnan(grid->GetValue(cell[0], cell[1])));
        EXPECT_EQ(grid->GetMask(cell[0], cell[1]), kGridMaskNoData);
        grid->SetValueAndMask(cell[0], cell[1], 99, kGridMaskMarked);
    }
    // The grid has 5 * 2 = 10 cells, so 10 is the first index past the end.
    grid->SetValueAndMaskByIndex(10, 99, kGridMaskMarked);
    grid->SetValueAndMaskByIndex(-1, 99, kGridMaskMarked);
    grid->SetValueByIndex(10, 99);
    EXPECT_EQ(grid->GetValue(0, 1), 7.0f) << "(5, 0) is not cell (0, 1)";
    EXPECT_EQ(grid->GetMask(0, 1), 0);
    // The last cell, at index 9, still holds the 0 it was created with.
    EXPECT_EQ(grid->GetValue(4, 1), 0.0f);
}

TEST_F(HostStartedTest, GridFileSamplesReadInTheirOwnType) {
    HostTempFolder folder;
    std::unique_ptr<IGridFile, Deleter> file = OpenGridFile(folder.root + "/small.mvgrid", SmallGridFile());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetSampleType(), kGridSampleFloat32);
    // The buffer's element type has to match the file's sample type, checked just above, because
    // ReadData takes no type argument.
    float samples[6] = {};
    // Filled with 9 so that the zeros expected below must have been written by the call.
    uint8_t masks[6] = {9, 9, 9, 9, 9, 9};
    int32_t error = -1;
    file->ReadData(samples, masks, nullptr, &error);
    ASSERT_EQ(error, 0);
    // The gap's stored sample, 1, is still delivered; only its mask tells that it is no data.
    EXPECT_EQ(std::vector<float>(samples, samples + 6), (std::vector<float>{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(std::vector<int>(masks, masks + 6), (std::vector<int>{0, kGridMaskNoData, 0, 0, 0, 0}));

    // A partial read packs its samples at the start of the buffer: 11 and 12 land at 0 and 1.
    const SGridRect corner{1, 1, 3, 2};
    file->ReadData(samples, masks, &corner, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(samples[0], 11.0f);
    EXPECT_EQ(samples[1], 12.0f);

    // Its right edge, 4, exceeds the 3 columns; the read fails instead of being clipped.
    const SGridRect beyond{2, 1, 4, 2};
    file->ReadData(samples, masks, &beyond, &error);
    EXPECT_EQ(error, 0x1001f);
    file->ReadData(nullptr, masks, nullptr, &error);
    EXPECT_EQ(error, 0xc);
    file->ReadData(samples, nullptr, nullptr, &error);
    EXPECT_EQ(error, 0xc);
}

// A grid of each sample type stores values as the sample conversions do: rounded halves up,
// saturated at the type's limits.
TEST_F(HostStartedTest, GridsOfEverySampleType) {
    struct Case {
        int32_t type;
        // 300.6 rounds to 301 and saturates at 127 or 255 in the 8-bit types. -2.5 rounds up to
        // -2, and to 0 where the type is unsigned.
        float large, negative; // what 300.6 and -2.5 read back as
    };
    const Case cases[] = {
        {kGridSampleInt8, 127, -2},         {kGridSampleUInt8, 255, 0},   {kGridSampleInt16, 301, -2},
        {kGridSampleUInt16, 301, 0},        {kGridSampleInt32, 301, -2},  {kGridSampleUInt32, 301, 0},
        {kGridSampleFloat32, 300.6f, -2.5f}, {kGridSampleFloat64, 300.6f, -2.5f},
    };
    HostTempFolder folder;
    std::unique_ptr<IGridFile, Deleter> file = OpenGridFile(folder.root + "/small.mvgrid", SmallGridFile());
    ASSERT_NE(file, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Values pass as float through this one interface, whatever type the grid stores.
        std::unique_ptr<IFloatGrid, Deleter> grid(KvInterfaceOf<IFloatGrid>(GridCreate(c.type)));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetSampleType(), c.type);
        grid->Create(2, 1);
        grid->SetValueAndMask(0, 0, 300.6f, 0);
        grid->SetValueAndMask(1, 0, -2.5f, 0);
        EXPECT_EQ(grid->GetValue(0, 0), c.large);
        EXPECT_EQ(grid->GetValue(1, 0), c.negative);
        EXPECT_TRUE(std::isnan(grid->GetValue(2, 0)));

        int32_t error = -1;
        // Loading replaces the 2 x 1 grid with the file's 3 x 2 cells, so (2, 1) becomes a valid
        // cell, and converts the float samples to the grid's type.
        grid->LoadFromGridFile(file.get(), nullptr, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(grid->GetValue(2, 1), 12.0f);
        EXPECT_EQ(grid->GetMask(1, 0), kGridMaskNoData);
    }
    EXPECT_EQ(GridCreate(kGridSampleNone), nullptr);
    EXPECT_EQ(GridCreate(9), nullptr);
}

} // namespace
