// Grid sets beside GDAL (gdal-bin): a raster cut into four EHdr tiles by gdal_translate -srcwin reads
// back through the set as GDAL reads the unsplit raster, in random windows; its overview by 4 equals
// GDAL's average resampling of the unsplit raster.
#include "GridFileTestSupport.h"

#include "grid/Gridset.h"

#include "support/RunTool.h"

#include <random>
#include <sstream>

namespace {

class GridsetOracle : public GridTest {
protected:
    static constexpr int W = 1200, H = 900;

    void Gdal(const std::string& command) {
        std::string output;
        const int status = RunTool(command + " 2>/dev/null", "", output);
        ASSERT_EQ(status, 0) << command << ": GDAL's programs are needed (gdal-bin)";
    }
    // The unsplit raster as an AAIGrid written here; `holes` puts -9999 cells in.
    void WriteSource(bool holes) {
        std::mt19937 random(44);
        std::uniform_int_distribution<int> height(-300, 2000);
        std::bernoulli_distribution hole(0.03);
        std::ostringstream asc;
        asc << "ncols " << W << "\nnrows " << H << "\nxllcorner 5.0\nyllcorner 52.0\n"
            << "cellsize 0.000833333333333333\nNODATA_value -9999\n";
        for (int i = 0; i < W * H; ++i)
            asc << (holes && hole(random) ? -9999 : height(random)) << ((i + 1) % W ? " " : "\n");
        temp.Write("src.asc", asc.str());
        Gdal("gdal_translate -q -of EHdr -ot Int16 -a_srs EPSG:4326 '" + temp.Path("src.asc") + "' '" +
             temp.Path("whole.bil") + "'");
    }
    // Tile k of four at a window of the unsplit raster, its WKT .prj deleted.
    void Cut(const std::string& stem, int x, int y, int w, int h) {
        Gdal("gdal_translate -q -of EHdr -srcwin " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(w) + " " + std::to_string(h) + " '" + temp.Path("whole.bil") + "' '" +
             temp.Path(stem + ".bil") + "'");
        std::filesystem::remove(temp.Path(stem + ".prj"));
    }
    int32_t Add(CGridset& set, const std::string& name) {
        const StrW path = temp.W(name);
        int32_t error = -1;
        set.AddFile(&path, &error);
        return error;
    }
    // GDAL's reading of the unsplit raster: the bytes of its Int16 samples.
    std::vector<int16_t> GdalWhole() {
        Gdal("gdal_translate -q -of ENVI '" + temp.Path("whole.bil") + "' '" + temp.Path("whole.raw") + "'");
        const std::string raw = temp.Read("whole.raw");
        std::vector<int16_t> values(raw.size() / 2);
        std::memcpy(values.data(), raw.data(), values.size() * 2);
        return values;
    }
};

TEST_F(GridsetOracle, TilesJoinAsGdalReadsTheUnsplitRaster) {
    WriteSource(true);
    // Tiles added out of order: the origin is the first tile added.
    Cut("t1", 500, 400, 700, 500);
    Cut("t0", 0, 0, 500, 400);
    Cut("t2", 500, 0, 700, 400);
    Cut("t3", 0, 400, 500, 500);
    std::filesystem::remove(temp.Path("whole.prj"));
    auto set = std::make_unique<CGridset>();
    for (const char* name : {"t1.hdr", "t0.hdr", "t2.hdr", "t3.hdr"})
        ASSERT_EQ(Add(*set, name), 0) << name;
    EXPECT_EQ(set->GetBounds()->left, -500);
    EXPECT_EQ(set->GetBounds()->top, -400);
    EXPECT_EQ(set->GetBounds()->right - set->GetBounds()->left, W);
    EXPECT_EQ(set->GetBounds()->bottom - set->GetBounds()->top, H);
    const std::vector<int16_t> whole = GdalWhole();
    ASSERT_EQ(whole.size(), size_t(W) * H);

    std::mt19937 random(45);
    std::uniform_int_distribution<int> x0(-60, W + 20), y0(-60, H + 20), size(1, 160), border(0, 3);
    for (int k = 0; k < 200; ++k) {
        const int x = x0(random), y = y0(random), w = size(random), h = size(random), b = border(random);
        SGridsetPixelRect window{{x - 500, y - 400, x - 500 + w, y - 400 + h}, true};
        GridPtr grid = MakeGrid(0, 0);
        ASSERT_TRUE(set->GetGrid(grid.get(), &window, b));
        ASSERT_EQ(grid->GetWidth(), w + 2 * b);
        for (int gy = 0; gy < h + 2 * b; ++gy)
            for (int gx = 0; gx < w + 2 * b; ++gx) {
                const int sx = x - b + gx, sy = y - b + gy;
                const bool inside = sx >= 0 && sy >= 0 && sx < W && sy < H;
                const int16_t v = inside ? whole[size_t(sy) * W + sx] : 0;
                const bool hole = inside && v == -9999;
                ASSERT_EQ(grid->GetMask(gx, gy), hole ? 1 : 0) << "window " << k << " cell " << sx << "," << sy;
                if (!hole) {
                    ASSERT_EQ(grid->GetValue(gx, gy), float(v)) << "window " << k << " cell " << sx << "," << sy;
                }
            }
    }

    // A tile 0.002 cell off or of another cell size is refused; 0.0005 cell off is taken.
    auto shifted = [&](const std::string& stem, double cells, const char* cellText) {
        std::string header = temp.Read("t0.hdr");
        const size_t at = header.find("ULXMAP");
        const size_t end = header.find('\n', at);
        char line[80];
        std::snprintf(line, sizeof line, "ULXMAP %.17g", 5.0 + (1200 + 0.5 + cells) / 1200);
        header.replace(at, end - at, line);
        if (cellText) {
            const size_t x = header.find("XDIM");
            header.replace(x, header.find('\n', x) - x, std::string("XDIM ") + cellText);
        }
        temp.Write(stem + ".hdr", header);
        std::filesystem::copy_file(temp.Path("t0.bil"), temp.Path(stem + ".bil"));
        return Add(*set, stem + ".hdr");
    };
    EXPECT_EQ(shifted("off", 0.002, nullptr), kErrorCalibrationMismatch);
    EXPECT_EQ(shifted("coarse", 0, "0.0025"), kErrorCalibrationMismatch);
    EXPECT_EQ(shifted("near", 0.0005, nullptr), 0);
    EXPECT_EQ(Add(*set, "T0.HDR"), kErrorListDuplicate);
    // Another projection: a Mercator own grid file.
    GridPtr mercator = MakeGrid(4, 4, [](int, int) { return 0.0; });
    CalibrateCorners(*mercator, MercatorRef());
    const StrW path = temp.W("m.mvgrid");
    int32_t error = -1;
    mercator->SaveToFile(&path, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Add(*set, "m.mvgrid"), kErrorDatumMismatch);
}

// The overview by 4 against gdal_translate -r average -outsize 25% 25% -ot Float32 of the unsplit
// raster (as Float32, without no-data cells): block means of 16 integers, equal within float32
// rounding.
TEST_F(GridsetOracle, OverviewEqualsGdalsAverage) {
    WriteSource(false);
    Cut("t0", 0, 0, 500, 400);
    Cut("t1", 500, 0, 700, 400);
    Cut("t2", 0, 400, 500, 500);
    Cut("t3", 500, 400, 700, 500);
    auto set = std::make_unique<CGridset>();
    for (const char* name : {"t0.hdr", "t1.hdr", "t2.hdr", "t3.hdr"})
        ASSERT_EQ(Add(*set, name), 0) << name;
    int32_t w = 0, h = 0;
    set->GetOverviewSize(&w, &h, 4);
    ASSERT_EQ(w, W / 4);
    ASSERT_EQ(h, H / 4);
    GridPtr overview = MakeGrid(0, 0);
    SGridsetStatistics s{};
    set->CreateOverview(overview.get(), w, h, &s);
    EXPECT_EQ(s.Count, w * h);
    EXPECT_EQ(s.NoDataCount, 0);
    // GDAL averages in the source's type: the raster goes to Float32 first, so that its means are
    // not rounded to integers.
    Gdal("gdal_translate -q -of ENVI -ot Float32 -a_nodata none '" + temp.Path("whole.bil") + "' '" +
         temp.Path("whole32.raw") + "'");
    Gdal("gdal_translate -q -of ENVI -r average -outsize 25% 25% -ot Float32 '" + temp.Path("whole32.raw") + "' '" +
         temp.Path("avg.raw") + "'");
    const std::string raw = temp.Read("avg.raw");
    ASSERT_EQ(raw.size(), size_t(w) * h * 4);
    std::vector<float> theirs(size_t(w) * h);
    std::memcpy(theirs.data(), raw.data(), raw.size());
    float lowest = 0, highest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = theirs[size_t(y) * w + x];
            // Sums of 16 integers below 2^24 are exact in float32: only the division rounds.
            ASSERT_NEAR(overview->GetValue(x, y), t, std::fabs(t) * 1.2e-7f) << x << "," << y;
            ASSERT_EQ(overview->GetMask(x, y), 0);
            lowest = std::min(lowest, t);
            highest = std::max(highest, t);
        }
    EXPECT_NEAR(s.HeightMin, lowest, std::fabs(lowest) * 1.2e-7f);
    EXPECT_NEAR(s.HeightMax, highest, std::fabs(highest) * 1.2e-7f);
}

} // namespace
