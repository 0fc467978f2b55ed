// Colour tables: steps, interpolation, flags, the default ramp; drawn grids against GDAL's
// colour relief.
#include "GridTestSupport.h"

#include "grid/GridColorTable.h"

#include "bitmap/Bmp32.h"
#include "support/RunTool.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

TEST(GridColorTable, StepsInterpolationAndFlags) {
    CGridColorTable table;
    // Entries are kept in order of value, not of adding: the white one at 10 goes in first and
    // ends up at index 1.
    table.AddEntry(0xFFFFFFFF, 10.0f);
    table.AddEntry(0xFF000000, 0.0f);
    table.AddEntry(0xFF123456, 10.0f); // an existing value keeps its entry
    ASSERT_EQ(table.GetEntryCount(), 2);
    EXPECT_EQ(table.GetEntry(1)->colour, 0xFFFFFFFFu);
    // Without interpolation a value between two entries takes the upper one's colour, so 5 gets
    // the white of 10.
    EXPECT_EQ(table.GetColor(5, 0, false), 0xFFFFFFFFu);
    EXPECT_EQ(table.GetColor(5, 0, true), 0xFF808080u); // 127.5 to even
    EXPECT_EQ(table.GetColor(-3, 0, true), 0xFF000000u);
    EXPECT_EQ(table.GetColor(12, 0, true), 0xFFFFFFFFu);
    // A flagged cell gets the colour of its flag, although its value has a colour too.
    EXPECT_EQ(table.GetColor(5, 3, true), table.GetNoDataColor());
    EXPECT_EQ(table.GetColor(5, 6, true), table.GetUnknownColor());
    EXPECT_EQ(table.GetColor(5, 4, true), table.GetMarkedColor());
    EXPECT_EQ(table.GetColor(5, 0x100, false), 0xFFFFFFFFu); // only the low byte counts

    CGridColorTable alpha;
    alpha.AddEntry(0xFF000000, 0);
    alpha.AddEntry(0x80102030, 10);
    // Interpolated colours come out opaque, even right on an entry; steps hand back the entry's
    // own alpha, here 80.
    EXPECT_EQ(alpha.GetColor(10, 0, true), 0xFF102030u);
    EXPECT_EQ(alpha.GetColor(10, 0, false), 0x80102030u);

    // Without entries a clean cell takes the no-data colour.
    CGridColorTable empty;
    EXPECT_EQ(empty.GetColor(1, 0, true), empty.GetNoDataColor());
}

TEST(GridColorTable, DefaultRamp) {
    CGridColorTable table;
    table.SetDefaultRamp(-100, 1000);
    // Five entries below zero, one at zero and eight above. The two at 1e-9 on either side of zero
    // keep the colours from blending across it.
    ASSERT_EQ(table.GetEntryCount(), 14);
    EXPECT_FLOAT_EQ(table.GetEntry(4)->value, -1e-9f);
    EXPECT_EQ(table.GetEntry(5)->value, 0.0f);
    EXPECT_FLOAT_EQ(table.GetEntry(6)->value, 1e-9f);
    // The spacing follows powers of 30, tight near zero, and stops short of the ends: the lowest
    // entry lies near -67.4 for a minimum of -100, the highest near 790 for a maximum of 1000.
    EXPECT_NEAR(table.GetEntry(0)->value, -100 * (std::pow(30.0, 4 / 4.5) - 1) / 29, 1e-3);
    EXPECT_NEAR(table.GetEntry(13)->value, 1000 * (std::pow(30.0, 7 / 7.5) - 1) / 29, 1e-2);
    EXPECT_EQ(table.GetEntry(0)->colour, 0xFF000060u);
    EXPECT_EQ(table.GetEntry(13)->colour, 0xFFFFFFFFu);
    // A new ramp replaces the old entries. With both limits at zero neither side has a range, and
    // the entry at zero is left alone.
    table.SetDefaultRamp(0, 0);
    ASSERT_EQ(table.GetEntryCount(), 1);
    EXPECT_EQ(table.GetEntry(0)->value, 0.0f);
}

// GDAL's colour relief on the same values and entries: within one unit per channel, since GDAL
// truncates where the table rounds (halfway between 0 and 255 it gives 127, the table 128).
class GridColorReliefOracle : public GridTest {};

TEST_F(GridColorReliefOracle, DrawToBmpMatchesGdaldem) {
    const int W = 64, H = 48;
    std::mt19937 random(3);
    // The values go beyond the ramp's -50 to 1200, so cells outside the outermost entries are
    // compared too.
    std::uniform_real_distribution<float> value(-60, 1300);
    GridPtr grid = MakeGrid(W, H, [&](int, int) { return value(random); });
    CGridColorTable table;
    table.SetDefaultRamp(-50, 1200);
    table.AddEntry(0xFF3366AA, 700.5f);

    std::ostringstream asc, colours;
    asc << "ncols " << W << "\nnrows " << H << "\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    // Nine significant digits carry a float through text unchanged, so both sides work on the same
    // values.
    asc.precision(9);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            asc << grid->GetValue(x, y) << (x + 1 < W ? " " : "\n");
    }
    colours.precision(9);
    for (int i = 0; i < table.GetEntryCount(); ++i) {
        const SGridColorEntry* e = table.GetEntry(i);
        colours << e->value << " " << e->red << " " << e->green << " " << e->blue << "\n";
    }
    temp.Write("in.asc", asc.str());
    temp.Write("colours.txt", colours.str());
    std::string output;
    const int status = RunTool("gdaldem color-relief -q -of PNM '" + temp.Path("in.asc") + "' '" +
                                   temp.Path("colours.txt") + "' '" + temp.Path("out.ppm") + "'",
                               "", output);
    ASSERT_EQ(status, 0) << "gdaldem is needed (gdal-bin)";
    std::istringstream ppm(temp.Read("out.ppm"));
    std::string magic;
    int pw = 0, ph = 0, maxval = 0;
    ppm >> magic >> pw >> ph >> maxval;
    // Exactly one whitespace byte stands between the maximum and the binary pixels; skipping more
    // could eat a pixel byte that happens to look like a space.
    ppm.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(pw, W);
    ASSERT_EQ(ph, H);

    // Drawing must give the bitmap the grid's size, as W x H pixels are read from it afterwards.
    CBmp32 bmp(1, 1, false);
    int32_t error = 0;
    grid->DrawToBmp(reinterpret_cast<KvBmp32*>(static_cast<CObject*>(&bmp)), 0, &table, true, &error);
    for (int i = 0; i < W * H; ++i) {
        uint8_t rgb[3];
        ppm.read(reinterpret_cast<char*>(rgb), 3);
        const uint32_t ours = bmp.GetPixels()[i];
        const int mine[3] = {int(ours >> 16 & 0xFF), int(ours >> 8 & 0xFF), int(ours & 0xFF)};
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(mine[c], rgb[c], 1) << "cell " << i << " value " << grid->GetValue(i % W, i / W) << " channel " << c;
    }
}

} // namespace
