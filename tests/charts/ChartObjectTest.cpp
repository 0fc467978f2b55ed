// The chart object: loading through RVK2ChartCreate, default bounds, title, calibration check,
// file time; and the update package's name read and tile fetch.
#include "ChartBuilder.h"
#include "charts/RVK2Chart.h"
#include "charts/RVK2UpdatePackage.h"
#include "geodesy/Calibration.h"
#include "support/TempFolder.h"

#include "korvanel/Charts.hpp"

#include <sys/stat.h>

namespace {

using namespace chartbuilder;

class ChartObject : public FileTest {
protected:
    void Tag(CRVK2Tag& tag, const char16_t* text1, const char16_t* text2, double x2 = 300) {
        GeodeticRef ref;
        GeodeticRefInitRD(&ref);
        tag.SetGeodeticRef(ref);
        tag.SetGUID(GUID{1, 0, 0, {2}});
        tag.SetText(1, StrW(text1));
        tag.SetText(2, StrW(text2));
        tag.SetCalibration(2, {0, 0}, {x2, 260}, {}, {100000, 500000}, {103000, 497400}, {});
    }
    IRVK2Chart* Create(const std::string& name, const Built& b, uint32_t* warnings, int32_t* error) {
        temp.Write(name, b.Str());
        const StrW path = temp.W(name);
        return KvInterfaceOf<IRVK2Chart>(RVK2ChartCreate(&path, warnings, error));
    }
};

TEST_F(ChartObject, LoadsWithDefaultBoundsTitleAndFileTime) {
    CRVK2Tag tag;
    Tag(tag, u"Harbour", u"12");
    CRVK2BoundsTag bounds;
    CRVK2UpdateTag update;
    uint32_t warnings = 99;
    int32_t error = -1;
    IRVK2Chart* chart = Create("sea.rvk", BuildV4(300, 260, tag, bounds, update), &warnings, &error);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(chart->IsLoaded());
    EXPECT_EQ(warnings, 0x08u | 0x10 | 0x20 | 0x40);
    EXPECT_EQ(chart->GetWidth(), 300);
    EXPECT_EQ(chart->GetHeight(), 260);
    EXPECT_EQ(chart->GetFileVersion(), 0x02000000u);
    EXPECT_EQ(chart->GetFileVersionIndex(), 4);
    EXPECT_EQ(chart->GetTiles()->GetCount(), chart->GetMipmaps()->GetTileCount(0) + int32_t(chart->GetInfo()->mipmapCount));
    const SDouble2 corners[4] = {{-0.5, -0.5}, {299.5, -0.5}, {299.5, 259.5}, {-0.5, 259.5}};
    ASSERT_EQ(chart->GetBounds()->GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(chart->GetBounds()->GetPoint(i)->x, corners[i].x);
        EXPECT_EQ(chart->GetBounds()->GetPoint(i)->y, corners[i].y);
    }
    StrW title;
    chart->GetTitle(title);
    EXPECT_EQ(title, StrW(u"12 - Harbour"));
    struct stat st;
    ASSERT_EQ(stat(temp.Path("sea.rvk").c_str(), &st), 0);
    const uint64_t expected =
        (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
    EXPECT_EQ(chart->GetFileTime(), expected);
    EXPECT_EQ(chart->GetFileSize(), int64_t(std::filesystem::file_size(temp.Path("sea.rvk"))));
    ObjectDestroy(chart);

    // Both texts empty: the file name without its folder.
    CRVK2Tag plain;
    Tag(plain, u"", u"");
    chart = Create("Noord.rvk", BuildV4(300, 260, plain, bounds, update), &warnings, &error);
    ASSERT_EQ(error, 0);
    chart->GetTitle(title);
    EXPECT_EQ(title, StrW(u"Noord.rvk"));
    // Reloading from its own name keeps it.
    chart->LoadFromRVK2File(*chart->GetFileName(), &warnings, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(chart->IsLoaded());
    ObjectDestroy(chart);
}

TEST_F(ChartObject, FailuresLeaveTheChartNotLoaded) {
    // Calibration points that the check refuses: its code.
    CRVK2Tag tag;
    Tag(tag, u"a", u"b", 0);
    int32_t expected = 0;
    SDouble2 pixel[3], proj[3];
    int32_t count;
    tag.GetCalibration(&count, &pixel[0], &pixel[1], &pixel[2], &proj[0], &proj[1], &proj[2]);
    ValidateCalibrationPoints2(&pixel[0], &pixel[1], &proj[0], &proj[1], 300, 260, tag.GetGeodeticRef(), &expected);
    ASSERT_NE(expected, 0);
    CRVK2BoundsTag bounds;
    CRVK2UpdateTag update;
    uint32_t warnings;
    int32_t error;
    IRVK2Chart* chart = Create("bad.rvk", BuildV4(300, 260, tag, bounds, update), &warnings, &error);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(error, expected);
    EXPECT_FALSE(chart->IsLoaded());
    EXPECT_EQ(chart->GetFileTime(), 0u);
    ObjectDestroy(chart);
    // A missing file and a damaged one.
    const StrW missing = temp.W("none.rvk");
    chart = KvInterfaceOf<IRVK2Chart>(RVK2ChartCreate(&missing, &warnings, &error));
    ASSERT_NE(chart, nullptr);
    EXPECT_NE(error, 0);
    EXPECT_FALSE(chart->IsLoaded());
    ObjectDestroy(chart);
    Built v2 = BuildV23(2, 300, 260);
    v2.bytes[20] = 0; // width 300 becomes 256, whose five levels have another tile count
    chart = Create("v2.rvk", v2, &warnings, &error);
    EXPECT_EQ(error, 0x1001f);
    EXPECT_FALSE(chart->IsLoaded());
    ObjectDestroy(chart);
}

// ---- update packages ----

class ChartObjectPackage : public IRVK2UpdatePackage {
public:
    double GetDate() override { return 40000; }
    int32_t GetTileDataForm() override { return 1; }
    int64_t GetBasePosition() override { return 100; }
    int32_t GetTileRecordCount() override { return int32_t(records.size()); }
    SRVK2UpdateTileRecord GetTileRecord(int32_t i) override { return records[size_t(i)]; }
    int64_t GetNamePosition() override { return name; }
    int32_t GetFormatVersion() override { return format; }
    std::vector<SRVK2UpdateTileRecord> records;
    int64_t name = 0;
    int32_t format = 2;
};

// Items are stored plainly: the item at p is 8 bytes of p's decimal digits, or "abcdefgh" at 150.
class ChartObjectSource : public IRVK2UpdateSource {
public:
    int32_t Transform(int64_t position, IRVK2ItemSink& out) override {
        asked.push_back(position);
        if (position == 999)
            return 0x10006;
        const std::string item = position == 150 ? "abcdefgh" : std::to_string(position);
        return out.Append(item.data(), int32_t(item.size())) ? 0 : 6;
    }
    std::vector<int64_t> asked;
};

TEST_F(ChartObject, PackageNameAndTiles) {
    ChartObjectPackage p;
    ChartObjectSource s;
    StrW name(u"old");
    int32_t error = -1;
    RVK2PackageReadName(p, s, name, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(name.length, 0);
    EXPECT_TRUE(s.asked.empty());
    p.name = 50;
    RVK2PackageReadName(p, s, name, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(name, StrW(u"abcdefgh"));
    p.format = 1; // the same item as a length-prefixed text: a count far past its bytes
    RVK2PackageReadName(p, s, name, &error);
    EXPECT_EQ(error, 0x1001f);

    p.records = {{3, 0, 10}, {5, 0, 20}, {3, 0, 30}};
    CMemoryStream out;
    RVK2PackageFetchTile(p, s, 3, out, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(std::string((const char*)out.GetData(), size_t(out.GetSize())), "130"); // the later record
    EXPECT_EQ(out.GetPosition(), 0);
    RVK2PackageFetchTile(p, s, 4, out, &error);
    EXPECT_EQ(error, 0xb000a);
    p.records.push_back({4, 0, 899});
    RVK2PackageFetchTile(p, s, 4, out, &error);
    EXPECT_EQ(error, 0x10006); // the source's code
}

} // namespace
