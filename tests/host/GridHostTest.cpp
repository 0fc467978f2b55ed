// A grid driven through libKorvanel.so as a host does: a grid file written here byte by byte is
// opened, loaded, resampled, drawn, saved and opened again; an ESRI header grid of 16-bit samples
// loads into a float grid.
#include "korvanel/Grid.hpp"
#include "korvanel/Korvanel.h"

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

template <typename T>
void Put(std::string& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A 3 x 2 grid on Mercator (WGS 84), values 10 y + x, cell (1, 0) without data.
std::string SmallGridFile() {
    std::string b = "Mervale GridFile";
    Put<uint32_t>(b, 0x01000000);
    b += std::string("\x04host", 5);
    Put<int32_t>(b, 0);
    Put<int32_t>(b, 3);
    Put<int32_t>(b, 2);
    Put<int32_t>(b, 1);
    Put<int32_t>(b, 0); // Mercator
    Put<int32_t>(b, 2);
    for (double v : {-0.5, -0.5, 2.5, 1.5, 0.0, 0.0, 1000.0, 5000.0, 1030.0, 4980.0, 0.0, 0.0, 0.0})
        Put(b, v);
    b += std::string("\x03WGE", 4);
    for (double v : {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0})
        Put(b, v);
    b += std::string("\x02WE", 3);
    Put(b, 6378137.0);
    Put(b, 298.257223563);
    b += std::string("\x00\x01\x00\x00\x00\x00", 6);
    for (float v : {0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 12.0f})
        Put(b, v);
    return b;
}

// Hosts free engine objects through the export, whatever interface they hold.
struct Deleter {
    void operator()(CObject* object) const { ObjectDelete(reinterpret_cast<KvObject*>(object)); }
};

TEST_F(HostStartedTest, GridFileLoadResampleDrawAndSave) {
    HostTempFolder folder;
    const std::string path = folder.root + "/small.mvgrid";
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
    EXPECT_EQ(bigger->GetMask(2, 0), kGridMaskNoData);

    std::unique_ptr<IGridColorTable, Deleter> table(KvInterfaceOf<IGridColorTable>(GridColorTableCreate()));
    table->SetDefaultRamp(-10, 100);
    EXPECT_EQ(table->GetEntryCount(), 14);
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
    const SGridRect rect{1, 1, 3, 2};
    reloaded->LoadFromGridFile(again.get(), &rect, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(reloaded->GetWidth(), 2);
    EXPECT_EQ(reloaded->GetValue(1, 0), 12.0f);

    // The mesh export writes the calibrated grid's mesh; a handle that is no grid is refused.
    const SFloat3 colour{1, 1, 1};
    const SDouble2 origin{0, 0};
    StrW* meshName = HostStr(folder.root + "/small.mvmesh");
    SaveGridToMVMESH(reinterpret_cast<KvGrid*>(static_cast<CObject*>(grid.get())), meshName, false, &colour, nullptr,
                     &origin, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::ifstream(folder.root + "/small.mvmesh").good());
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
    dem->SetSample(0, 0, 0, true, false);
    EXPECT_EQ(dem->GetSample(3, 0), nullptr);
    SDEMStatistics s{};
    dem->GetStatistics(&s);
    EXPECT_EQ(s.noDataCount, 1);
    EXPECT_EQ(s.maximum, 40.0f);
    std::unique_ptr<IDEMColorTable, Deleter> table(KvInterfaceOf<IDEMColorTable>(DEMColorTableCreate()));
    table->SetDefaultRamp(-10, 100);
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
        std::ofstream(stem + ".hdr") << "ncols 2\nnrows 1\nxllcorner " << (k == 0 ? "4.0" : "4.005")
                                     << "\nyllcorner 52\ncellsize 0.0025\nbyteorder LSBFIRST\n";
        std::string samples;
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
    const SGridsetPixelRect window{{1, 0, 4, 1}, true};
    ASSERT_TRUE(set->GetGrid(grid.get(), &window, 0));
    EXPECT_EQ(grid->GetValue(0, 0), 2.0f);
    EXPECT_EQ(grid->GetValue(2, 0), 4.0f);
}

} // namespace
