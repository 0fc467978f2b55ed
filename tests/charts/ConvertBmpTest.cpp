// A chart level as a 24-bit BMP file: read back by ImageMagick and netpbm as independent readers, the
// header and strips, current and source placements, and refusals.
#include "UpdateFixtures.h"
#include "charts/RVK2Rewrite.h"
#include "support/RunTool.h"

#include "korvanel/Charts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using namespace fixtures;

class ConvertBmp : public FileTest {
protected:
    StrW Put(const std::string& bytes, const std::string& name = "sea.rvk") {
        temp.Write(name, bytes);
        return temp.W(name);
    }
    // Pixels as 0x00RRGGBB, row by row from the top.
    static std::vector<uint32_t> Rgb(const std::vector<uint32_t>& argb) {
        std::vector<uint32_t> out(argb.size());
        for (size_t i = 0; i < argb.size(); ++i)
            out[i] = argb[i] & 0xFFFFFF;
        return out;
    }
    static std::vector<uint32_t> FromRgbBytes(const std::string& bytes, size_t at) {
        std::vector<uint32_t> out((bytes.size() - at) / 3);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint32_t(uint8_t(bytes[at + 3 * i])) << 16 | uint32_t(uint8_t(bytes[at + 3 * i + 1])) << 8 |
                     uint8_t(bytes[at + 3 * i + 2]);
        return out;
    }
    // The picture as ImageMagick reads the file.
    std::vector<uint32_t> ReadWithImageMagick(const std::string& name) {
        std::string out;
        const int status = RunTool("convert '" + temp.Path(name) + "' rgb:-", "", out);
        EXPECT_EQ(status, 0) << "ImageMagick's convert must be installed";
        return FromRgbBytes(out, 0);
    }
    // The picture as netpbm reads it: a P6 header, then the bytes.
    std::vector<uint32_t> ReadWithNetpbm(const std::string& name, int32_t* width, int32_t* height) {
        std::string out;
        const int status = RunTool("bmptopnm '" + temp.Path(name) + "' 2>/dev/null", "", out);
        EXPECT_EQ(status, 0) << "netpbm's bmptopnm must be installed";
        std::istringstream header(out);
        std::string magic;
        int32_t maxValue = 0;
        header >> magic >> *width >> *height >> maxValue;
        EXPECT_EQ(magic, "P6");
        EXPECT_EQ(maxValue, 255);
        return FromRgbBytes(out, size_t(header.tellg()) + 1);
    }
    static std::vector<uint32_t> PictureLevel0(int32_t width, int32_t height) {
        std::vector<uint32_t> p(size_t(width) * height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                p[size_t(y) * width + x] = Picture(x, y, 0) & 0xFFFFFF;
        return p;
    }
};

class ConvertBmpOracle : public ConvertBmp {};

TEST_F(ConvertBmpOracle, LevelZeroReadsBackAsThePicture) {
    for (auto [width, height] : {std::pair{300, 200}, std::pair{1000, 700}}) {
        SCOPED_TRACE(width);
        const StrW chart = Put(PictureChartV4(width, height));
        const StrW bmp = temp.W("out.bmp");
        int32_t error = -1;
        RVK2FileConvertToBmp24(&chart, &bmp, 0, true, nullptr, &error);
        ASSERT_EQ(error, 0);
        const std::vector<uint32_t> picture = PictureLevel0(width, height);
        EXPECT_EQ(FirstDifference(ReadWithImageMagick("out.bmp"), picture), -1);
        int32_t w = 0, h = 0;
        EXPECT_EQ(FirstDifference(ReadWithNetpbm("out.bmp", &w, &h), picture), -1);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
}

TEST_F(ConvertBmpOracle, RebuiltLevelOneAndChangedTilesReadBack) {
    const StrW chart = Put(PictureChartV4(1000, 700));
    Package package;
    Source source;
    Patch patch;
    patch.runs = {{300, {0xABCDEF, 0x123456}}};
    package.AddTile(source, 5, patch); // tile (1, 1)
    int32_t error = -1;
    RVK2FileUpdate(chart, package, source, nullptr, &error);
    ASSERT_EQ(error, 0);
    const StrW bmp = temp.W("out.bmp");
    // Level 1: the floor means of the updated level 0, computed here.
    std::vector<uint32_t> level0(size_t(1000) * 700);
    for (int32_t y = 0; y < 700; ++y)
        for (int32_t x = 0; x < 1000; ++x)
            level0[size_t(y) * 1000 + x] = Picture(x, y, 0);
    level0 = TwoStateAlpha(level0);
    std::vector<uint32_t> patched = level0;
    for (int32_t k = 0; k < 2; ++k) {
        uint32_t& p = patched[size_t(256 + 1) * 1000 + 256 + 44 + k]; // index 300 of a 256-wide tile
        p = (p & 0xFF000000u) | (k == 0 ? 0xABCDEF : 0x123456);
    }
    int32_t w, h;
    const std::vector<uint32_t> level1 = Halve(patched, 1000, 700, &w, &h);
    RVK2FileConvertToBmp24(&chart, &bmp, 1, true, nullptr, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(FirstDifference(ReadWithImageMagick("out.bmp"), Rgb(level1)), -1);
    int32_t rw, rh;
    EXPECT_EQ(FirstDifference(ReadWithNetpbm("out.bmp", &rw, &rh), Rgb(level1)), -1);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    // The changed tile's two placements convert apart.
    RVK2FileConvertToBmp24(&chart, &bmp, 0, true, nullptr, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(FirstDifference(ReadWithImageMagick("out.bmp"), Rgb(patched)), -1);
    RVK2FileConvertToBmp24(&chart, &bmp, 0, false, nullptr, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(FirstDifference(ReadWithImageMagick("out.bmp"), Rgb(level0)), -1);
}

TEST_F(ConvertBmp, HeaderStripsProgressAndRefusals) {
    const StrW chart = Put(PictureChartV4(300, 200));
    const StrW bmp = temp.W("out.bmp");
    struct Reports {
        std::vector<float> positions;
        int32_t stage = -1;
        static void Callback(void* context, SProgressInfo* info) {
            auto* r = static_cast<Reports*>(context);
            r->positions.push_back(info->position);
            r->stage = info->stage;
        }
    } reports;
    SProgress progress{};
    ProgressStageInit1(&progress, 1.0f, 0, Reports::Callback, &reports, 0);
    int32_t error = -1;
    RVK2FileConvertToBmp24(&chart, &bmp, 0, true, &progress, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(reports.positions, (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(reports.stage, 7);
    const std::string file = temp.Read("out.bmp");
    auto le32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    const uint32_t pitch = (300 * 3 + 3) & ~3u;
    EXPECT_EQ(file.size(), 54 + size_t(pitch) * 200);
    EXPECT_EQ(le32(2), file.size());
    EXPECT_EQ(le32(18), 300u);
    EXPECT_EQ(le32(22), 200u); // bottom-up rows
    EXPECT_EQ(uint16_t(le32(28)), 24);
    // The bottom row first: pixel (0, 199).
    const uint32_t bottomLeft = Picture(0, 199, 0) & 0xFFFFFF;
    EXPECT_EQ(uint8_t(file[54]), bottomLeft & 0xFF);
    EXPECT_EQ(uint8_t(file[56]), bottomLeft >> 16);

    // A level the chart lacks, a missing chart, a damaged chart: no file.
    for (int32_t level : {-1, 10, 40}) { // a 300 x 200 chart has levels 0 to 9
        const StrW other = temp.W("level.bmp");
        RVK2FileConvertToBmp24(&chart, &other, level, true, nullptr, &error);
        EXPECT_EQ(error, 0x1001f) << level;
    }
    const StrW missing = temp.W("none.rvk");
    const StrW again = temp.W("again.bmp");
    RVK2FileConvertToBmp24(&missing, &again, 0, true, nullptr, &error);
    EXPECT_NE(error, 0);
    // A tile whose bytes are damaged: the conversion stops with the decoder's code, the old file stays.
    Chart read(chart);
    SRVK2TileInfo tile;
    read.tiles.GetTileInfo(1, true, &tile);
    std::string damaged = temp.Read("sea.rvk");
    for (size_t i = 0; i < 64; ++i)
        damaged[size_t(tile.position) + 2 + i] = char(0xFF);
    Put(damaged);
    RVK2FileConvertToBmp24(&chart, &bmp, 0, true, nullptr, &error);
    EXPECT_EQ(error, 0x1001f);
    EXPECT_EQ(temp.Read("out.bmp"), file);
    EXPECT_EQ(FolderNames(temp), (std::set<std::string>{"out.bmp", "sea.rvk"}));
}

} // namespace
