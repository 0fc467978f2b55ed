// Grid sets: tile placement and its refusals, removal, merged windows, the overview and its
// statistics, geographic rectangles, the set file in both forms, and the sea flood fill.
#include "GridFileTestSupport.h"

#include "grid/Gridset.h"

#include "kdqfile/KDQFileWriter.h"

#include <functional>

namespace {

// Small tiles with computed heights are written to a temporary folder, added to a grid set and
// compared with rectangles, merged windows, averages and masks worked out by hand. The fixture
// writes either geographic ESRI float tiles, placed by degrees, or Mercator files that can carry
// masks. A set counts pixels from the top-left cell of its first tile, so the order of adding
// decides the expected rectangles. Set files and flood fill results are checked by opening what
// was written to disk. The flood tests extend the same fixture with a walled scene and a reader
// for the output masks.
constexpr double kCell = 0.0025; // degrees, one of the exact cell sizes

// The owner is typed as CGridset so that tests can call Tile(), but the pointer converts to
// IGridset here and is deleted through it, which relies on a virtual destructor in IGridset.
struct SetDeleter {
    void operator()(IGridset* set) const { delete set; }
};
using SetPtr = std::unique_ptr<CGridset, SetDeleter>;

SetPtr NewSet() { return SetPtr(new CGridset); }

class Gridset : public GridTest {
protected:
    // A float-grid ESRI tile of w x h cells whose top-left corner is at (left, top) degrees.
    void WriteTile(const std::string& stem, int w, int h, double left, double top, const std::string& cell = "0.0025",
                   const std::function<float(int, int)>& value = [](int x, int y) { return float(x + 1000 * y); }) {
        char header[400];
        // The header wants the lower edge, so it is derived from the top: 50 rows under 52.5 give
        // 52.5 - 50 * 0.0025 = 52.375. Seventeen digits let the corner read back as the same
        // double, and the cell size is passed as text so that it reaches the file exactly as the
        // test spells it.
        std::snprintf(header, sizeof header,
                      "ncols %d\nnrows %d\nxllcorner %.17g\nyllcorner %.17g\ncellsize %s\nNODATA_value -9999\n"
                      "byteorder LSBFIRST\n",
                      w, h, left, top - h * std::stod(cell), cell.c_str());
        temp.Write(stem + ".hdr", header);
        // Rows are stored from the top down, so y = 0 is the row at the tile's top edge.
        std::vector<float> values(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                values[size_t(y) * w + x] = value(x, y);
        // The floats go out as they lie in memory, which agrees with the header's LSBFIRST on a
        // little-endian machine.
        temp.Write(stem + ".flt", std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4));
    }
    // An own grid file tile on Mercator (GridTestSupport's corners) with values and masks.
    void WriteMvTile(const std::string& name, int w, int h, const std::function<float(int, int)>& value,
                     const std::function<uint8_t(int, int)>& mask = [](int, int) { return uint8_t(0); }) {
        // MakeGrid stores the heights with mask 0; the second pass reads each height back and
        // stores it again together with its mask.
        GridPtr grid = MakeGrid(w, h, value);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                grid->SetValueAndMask(x, y, grid->GetValue(x, y), mask(x, y));
        // This has to come before saving, because a grid without calibration is refused with
        // 0x90028 and no file is written.
        CalibrateCorners(*grid, MercatorRef());
        const StrW path = temp.W(name);
        int32_t error = -1;
        grid->SaveToFile(&path, &error);
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles only in
        // functions that return void.
        ASSERT_EQ(error, 0);
    }
    int32_t Add(CGridset& set, const std::string& name) {
        const StrW path = temp.W(name);
        // Starting at -1 means that a returned 0 was really stored by AddFile.
        int32_t error = -1;
        set.AddFile(&path, &error);
        return error;
    }
};

bool SameRect(const SGridRect& a, const SGridRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Gridset, TilesArePlacedOnTheFirstTilesCells) {
    WriteTile("a", 100, 50, 4.0, 52.5);
    WriteTile("right", 100, 50, 4.0 + 100 * kCell, 52.5);
    // The tile lies 100 columns to the left and 7 rows lower, so its rectangle starts at (-100, 7)
    // and the bounds grow to the left and downwards.
    WriteTile("left", 100, 50, 4.0 - 100 * kCell, 52.5 - 7 * kCell);
    // An offset of 0.0005 cell is accepted and rounded to whole cells, while 0.002 cell is
    // refused, so the tolerance lies between the two. Both tiles sit 10 rows above the first one,
    // which gives a top of -10.
    WriteTile("near", 10, 10, 4.0 + 0.0005 * kCell, 52.5 + 10 * kCell);
    WriteTile("off", 10, 10, 4.0 + 0.002 * kCell, 52.5 + 10 * kCell);
    // This tile covers the same area as the first, 300 cells of a third of the size, so only the
    // cell size can cause the refusal.
    WriteTile("fine", 300, 150, 4.0, 52.5, "0.000833333333333333");
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "a.hdr"), 0);
    ASSERT_EQ(Add(*set, "right.hdr"), 0);
    EXPECT_TRUE(SameRect(set->Tile(1)->rect, {100, 0, 200, 50}));
    EXPECT_TRUE(SameRect(*set->GetBounds(), {0, 0, 200, 50}));
    ASSERT_EQ(Add(*set, "left.hdr"), 0);
    EXPECT_TRUE(SameRect(set->Tile(2)->rect, {-100, 7, 0, 57}));
    EXPECT_TRUE(SameRect(*set->GetBounds(), {-100, 0, 200, 57}));
    EXPECT_EQ(Add(*set, "near.hdr"), 0);
    EXPECT_TRUE(SameRect(set->Tile(3)->rect, {0, -10, 10, 0}));
    EXPECT_EQ(Add(*set, "off.hdr"), kErrorCalibrationMismatch);
    EXPECT_EQ(Add(*set, "fine.hdr"), kErrorCalibrationMismatch);
    // No file was written under this spelling. The duplicate is found by comparing names without
    // regard to case.
    EXPECT_EQ(Add(*set, "RIGHT.HDR"), kErrorListDuplicate);
    EXPECT_EQ(Add(*set, "missing.hdr"), kErrorFileNotFound);
    // The refused files left nothing behind: only a, right, left and near count.
    EXPECT_EQ(set->GetFileCount(), 4);
    // Cell sizes outside the exact table are refused by the opener itself.
    WriteTile("inexact", 10, 10, 4.0, 52.5, "0.0024");
    EXPECT_EQ(Add(*set, "inexact.hdr"), 0x190003);
}

TEST_F(Gridset, OtherProjectionsAndParametersAreRefused) {
    WriteTile("a", 10, 10, 4.0, 52.5);
    WriteMvTile("m.mvgrid", 10, 10, [](int, int) { return 1.0f; });
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "a.hdr"), 0);
    EXPECT_EQ(Add(*set, "m.mvgrid"), kErrorDatumMismatch);
    // Transverse Mercator tiles with another central meridian.
    GeodeticRef tm1, tm2;
    // The two references differ in one argument, 0.05 against 0.06, and the grids get the same
    // corner coordinates, so the refusal can only come from comparing the projection parameters.
    GeodeticRefInitTransverseMercator(&tm1, 0.9996, 0, 0.05, GeodeticsWGS84Datum());
    GeodeticRefInitTransverseMercator(&tm2, 0.9996, 0, 0.06, GeodeticsWGS84Datum());
    int32_t error = -1;
    for (auto [name, ref] : {std::pair{"t1.mvgrid", &tm1}, std::pair{"t2.mvgrid", &tm2}}) {
        GridPtr grid = MakeGrid(4, 4, [](int, int) { return 0.0; });
        CalibrateCorners(*grid, *ref);
        const StrW path = temp.W(name);
        grid->SaveToFile(&path, &error);
        ASSERT_EQ(error, 0);
    }
    // A new set is needed because the first one already holds a geographic tile and would refuse
    // both files.
    SetPtr tm = NewSet();
    ASSERT_EQ(Add(*tm, "t1.mvgrid"), 0);
    EXPECT_EQ(Add(*tm, "t2.mvgrid"), kErrorDatumMismatch);
}

TEST_F(Gridset, RemovingTheFirstTileMovesTheOthers) {
    WriteTile("a", 100, 50, 4.0, 52.5);
    WriteTile("b", 100, 50, 4.0 + 100 * kCell, 52.5);
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "a.hdr"), 0);
    ASSERT_EQ(Add(*set, "b.hdr"), 0);
    // An index past the end is ignored and the count stays at 2.
    set->RemoveFile(5);
    EXPECT_EQ(set->GetFileCount(), 2);
    set->RemoveFile(0);
    ASSERT_EQ(set->GetFileCount(), 1);
    // The remaining tile was at columns 100 to 200. It is now the first, so it becomes the origin
    // and the bounds move with it.
    EXPECT_TRUE(SameRect(set->Tile(0)->rect, {0, 0, 100, 50}));
    EXPECT_TRUE(SameRect(*set->GetBounds(), {0, 0, 100, 50}));
    set->RemoveFile(0);
    // With no tile left the bounds are all zero, not those of the last tile.
    EXPECT_TRUE(SameRect(*set->GetBounds(), {0, 0, 0, 0}));
    EXPECT_EQ(set->GetFile(0), nullptr);
}

TEST_F(Gridset, WindowsMergeTilesAndLeaveUncoveredCellsZero) {
    WriteTile("a", 10, 6, 4.0, 52.5);
    // This tile's heights are all negative, so the sign of a merged cell tells which file it came
    // from, and none of them can be mistaken for an uncovered zero.
    WriteTile("b", 10, 6, 4.0 + 10 * kCell, 52.5, "0.0025", [](int x, int y) { return float(-1 - x - 100 * y); });
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "a.hdr"), 0);
    ASSERT_EQ(Add(*set, "b.hdr"), 0);
    GridPtr grid = MakeGrid(0, 0);
    // The window is 20 x 6 cells and the border of 1 adds a cell on every side, which gives 22 x 8
    // starting at set pixel (4, 2).
    const SGridsetPixelRect window{{5, 3, 25, 9}, true};
    ASSERT_TRUE(set->GetGrid(grid.get(), &window, 1));
    ASSERT_EQ(grid->GetWidth(), 22);
    ASSERT_EQ(grid->GetHeight(), 8);
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 22; ++gx) {
            const int x = gx + 4, y = gy + 2;
            // The tiles together cover columns 0 to 19 and rows 0 to 5. Grid cell (0, 0) is pixel
            // (4, 2) with 2004 from the first tile; grid cell (6, 0) is pixel (10, 2), column 0 of
            // the second, with -201.
            const float expected = y >= 6 || x >= 20 ? 0.0f : x < 10 ? float(x + 1000 * y) : float(-1 - (x - 10) - 100 * y);
            EXPECT_EQ(grid->GetValue(gx, gy), expected) << x << "," << y;
            // Cells outside the tiles get height 0 without a flag, so they can't be told from real
            // zeros by their mask.
            EXPECT_EQ(grid->GetMask(gx, gy), 0);
        }
    // The false marks the rectangle as not valid. The call then returns false and leaves the grid
    // at its earlier size.
    const SGridsetPixelRect invalid{{0, 0, 2, 2}, false};
    EXPECT_FALSE(set->GetGrid(grid.get(), &invalid, 0));
    EXPECT_EQ(grid->GetWidth(), 22);
    int32_t w = 0, h = 0;
    // Sizes round down: 20 x 6 cells by 4 give 5 x 1, and the last two rows are not counted.
    set->GetOverviewSize(&w, &h, 4);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 1);
}

TEST_F(Gridset, OverviewAveragesBlocksAndCountsThem) {
    // 4 x 4 cells: block (0, 0) of value 2; block (1, 0) three no-data cells and a 6; block (0, 1)
    // two no-data and two unknown cells; block (1, 1) of value -3.
    WriteMvTile("o.mvgrid", 4, 4, [](int x, int y) { return x < 2 && y < 2 ? 2.0 : x >= 2 && y >= 2 ? -3.0 : 6.0; },
                [](int x, int y) {
                    // Only cell (3, 1) of the upper right block stays clean.
                    if (x >= 2 && y < 2)
                        return uint8_t(x == 3 && y == 1 ? 0 : kGridMaskNoData);
                    if (x < 2 && y >= 2)
                        return uint8_t(x == 0 ? kGridMaskNoData : kGridMaskUnknown);
                    return uint8_t(0);
                });
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "o.mvgrid"), 0);
    GridPtr overview = MakeGrid(0, 0);
    SGridsetStatistics s{};
    // Four columns into two make blocks of 2 x 2 cells.
    set->CreateOverview(overview.get(), 2, 2, &s);
    EXPECT_EQ(overview->GetValue(0, 0), 2.0f);
    EXPECT_EQ(overview->GetMask(0, 0), 0);
    // The value is the mean of the clean cells alone, here the single 6, but three no-data cells
    // out of four still flag the block.
    EXPECT_EQ(overview->GetValue(1, 0), 6.0f);
    EXPECT_EQ(overview->GetMask(1, 0), kGridMaskNoData);
    // No cell of this block is clean, so its value is 0. Two cells of each flag give it neither
    // flag, and it is counted below as a zero.
    EXPECT_EQ(overview->GetValue(0, 1), 0.0f);
    EXPECT_EQ(overview->GetMask(0, 1), 0);
    EXPECT_EQ(overview->GetValue(1, 1), -3.0f);
    EXPECT_EQ(s.Count, 4);
    EXPECT_EQ(s.NoDataCount, 1);
    EXPECT_EQ(s.UnknownCount, 0);
    EXPECT_EQ(s.ZeroCount, 1);
    EXPECT_EQ(s.HeightMin, -3.0f);
    // The only clean 6 is inside the block flagged as no data, so a flagged block still takes part
    // in the extremes.
    EXPECT_EQ(s.HeightMax, 6.0f);

    // 100 x 100 into 10 x 20: blocks of 10 need 200 rows, so the overview stops at row 10.
    WriteMvTile("big.mvgrid", 100, 100, [](int, int) { return 5.0; });
    SetPtr big = NewSet();
    ASSERT_EQ(Add(*big, "big.mvgrid"), 0);
    GridPtr stopped = MakeGrid(0, 0);
    big->CreateOverview(stopped.get(), 10, 20, &s);
    // Ten rows of ten blocks were counted before the source ran out. The statistics keep them,
    // while every cell of the overview itself reads 0.
    EXPECT_EQ(s.Count, 100);
    EXPECT_EQ(s.HeightMax, 5.0f);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(stopped->GetValue(i % 10, i / 10), 0.0f);
    // Sizes of 0 or less do nothing.
    s.Count = -7;
    big->CreateOverview(stopped.get(), 0, 5, &s);
    // No count can be -7, so finding it again shows that the record was not touched.
    EXPECT_EQ(s.Count, -7);
}

TEST_F(Gridset, GeographicRectanglesBecomeSetPixels) {
    SetPtr set = NewSet();
    // Points are latitude first, then longitude, in radians. This one is the top-left corner of
    // the tile written below.
    const SDouble2 nw{52.5 * 3.14159265358979323846 / 180, 4.0 * 3.14159265358979323846 / 180};
    const SDouble2 se{(52.5 - 5 * kCell) * 3.14159265358979323846 / 180, (4.0 + 8 * kCell) * 3.14159265358979323846 / 180};
    SGridsetPixelRect r{};
    // An empty set has no tile to convert degrees with, so the call fails until one is added.
    EXPECT_FALSE(set->GeoRectToPixelRect(&r, &nw, &se));
    WriteTile("a", 10, 10, 4.0, 52.5);
    ASSERT_EQ(Add(*set, "a.hdr"), 0);
    ASSERT_TRUE(set->GeoRectToPixelRect(&r, &nw, &se));
    // Whole pixel numbers are cell centres. The tile's corner is therefore pixel (-0.5, -0.5) and
    // becomes -1, and the opposite point, 8 columns and 5 rows further, is (7.5, 4.5) and becomes
    // 8 and 5.
    EXPECT_TRUE(SameRect(r.rect, {-1, -1, 8, 5}));
    EXPECT_FALSE(set->GeoRectToPixelRect(&r, &se, &nw));
    // Swapped corners make the call return false, but the rectangle is still filled in, with its
    // sides reversed.
    EXPECT_LT(r.rect.right, r.rect.left);
}

TEST_F(Gridset, SetFilesReadBackInBothForms) {
    WriteTile("a", 10, 6, 4.0, 52.5);
    temp.MakeFolder("sub");
    // A tile in a subfolder makes sure that the saved links keep the folder and not just the file
    // name.
    WriteTile("sub/b", 10, 6, 4.0 + 10 * kCell, 52.5);
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "a.hdr"), 0);
    ASSERT_EQ(Add(*set, "sub/b.hdr"), 0);
    const StrW name(u"Coast"), description(u"Two tiles");
    set->SetName(&name);
    set->SetDescription(&description);
    // All fields differ, so two fields exchanged while saving or reading would show up in the
    // comparison.
    const SGridsetStatistics stats{10, 2, 3, 4, -5.5f, 99.25f};
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        const StrW path = temp.W("s.mvgridset");
        int32_t error = -1;
        set->SaveToFile(&path, &stats, text, &error);
        ASSERT_EQ(error, 0);
        SGridsetStatistics read{};
        // The reader is not told which form the file has and must recognise it. The cast back to
        // CGridset gives access to Tile(), and SetPtr takes over the new set.
        SetPtr back(static_cast<CGridset*>(KvInterfaceOf<IGridset>(GridsetCreate(&path, &read, &error))));
        ASSERT_EQ(error, 0);
        EXPECT_TRUE(back->GetName()->Equals(name));
        EXPECT_TRUE(back->GetDescription()->Equals(description));
        ASSERT_EQ(back->GetFileCount(), 2);
        EXPECT_TRUE(SameRect(back->Tile(1)->rect, {10, 0, 20, 6}));
        EXPECT_EQ(std::memcmp(&read, &stats, sizeof stats), 0);
        // Without statistics the caller's record is left alone.
        set->SaveToFile(&path, nullptr, text, &error);
        ASSERT_EQ(error, 0);
        // These values are not zero, so a reader that cleared the record would be noticed as well
        // as one that filled it.
        SGridsetStatistics untouched{1, 2, 3, 4, 5, 6};
        back.reset(static_cast<CGridset*>(KvInterfaceOf<IGridset>(GridsetCreate(&path, &untouched, &error))));
        ASSERT_EQ(error, 0);
        EXPECT_EQ(untouched.Count, 1);
        EXPECT_EQ(untouched.HeightMax, 6.0f);
    }
}

TEST_F(Gridset, SetFileRefusalsAndOddContents) {
    WriteTile("a", 10, 6, 4.0, 52.5);
    // Written here value by value: the identifier, the version, statistics and the tiles vary.
    auto write = [&](const char16_t* id, uint32_t version, bool stats, std::vector<std::string> files, int mode = 0) {
        const StrW path = temp.W("odd.mvgridset");
        int32_t error = -1;
        {
            // The inner block ends the writer's life before the same path is opened for reading.
            CKDQFileWriter writer(&path, mode, nullptr, 0, &error);
            // The lambda returns a value, so the non-fatal EXPECT is used here; ASSERT would not
            // compile.
            EXPECT_EQ(error, 0);
            const StrW idText(id), empty;
            writer.WriteStr(u"FileID", &idText, &error);
            writer.WriteVersion(u"FileVersion", version, &error);
            writer.WriteStr(u"Name", &empty, &error);
            writer.WriteStr(u"Description", &empty, &error);
            // A missing value is a case of its own, different from one that is present and says 0.
            if (stats)
                writer.WriteBool(u"StatsWritten", 0, &error);
            CStrWList<void> list;
            for (const std::string& f : files)
                list.Add(temp.W(f), nullptr);
            writer.WriteFileLinkArray(u"Files", &list, &error);
            EXPECT_TRUE(writer.Finish(&error));
        }
        SGridsetStatistics s{};
        SetPtr set(static_cast<CGridset*>(KvInterfaceOf<IGridset>(GridsetCreate(&path, &s, &error))));
        // A set comes back exactly when there is no error, so a failed load never hands over a
        // half-filled one.
        EXPECT_EQ(set == nullptr, error != 0);
        return std::pair{error, set ? set->GetFileCount() : -1};
    };
    // Without "StatsWritten", in either form.
    EXPECT_EQ(write(u"Mervale Gridset", 0x01000000, false, {"a.hdr"}), std::pair(0, 1));
    // Mode 2 writes the other form of the same contents.
    EXPECT_EQ(write(u"Mervale Gridset", 0x01000000, false, {"a.hdr"}, 2), std::pair(0, 1));
    // A higher version number and an empty tile list are both accepted.
    EXPECT_EQ(write(u"Mervale Gridset", 0x02000000, true, {}), std::pair(0, 0));
    // The identifier is compared with regard to case, unlike the tile names.
    EXPECT_EQ(write(u"Mervale GRIDSET", 0x01000000, true, {"a.hdr"}).first, 0x10020);
    EXPECT_EQ(write(u"Mervale Gridset", 0x01000000, true, {"a.hdr", "a.hdr"}).first, kErrorListDuplicate);
    // One tile that can't be opened makes the whole set fail to load; it is not skipped.
    EXPECT_EQ(write(u"Mervale Gridset", 0x01000000, true, {"gone.hdr"}).first, kErrorFileNotFound);
}

// The flood fill's 5 x 3 scene: heights 0 with a wall of 7 at x = 2 and a no-data cell right of it.
class GridsetFlood : public Gridset {
protected:
    // Wall is a static member, which lets it serve as a default argument without an object.
    void WriteScene(const std::string& name, const std::function<float(int, int)>& value = Wall) {
        WriteMvTile(name, 5, 3, value, [](int x, int y) { return uint8_t(x == 4 && y == 0 ? 1 : 0); });
    }
    static float Wall(int x, int) { return x == 2 ? 7.0f : 0.0f; }
    std::vector<uint8_t> OutputMasks(const std::string& name) {
        int32_t error = -1;
        GridFilePtr file = OpenGridFileAt(temp.W(name), 0, &error);
        EXPECT_EQ(error, 0);
        // Returning an empty list makes the caller's comparison fail with a message, where reading
        // through a null pointer would crash.
        if (!file)
            return {};
        return ReadBlock<float>(file.get()).masks;
    }
};

TEST_F(GridsetFlood, ZerosJoinedToTheSeedBecomeNoDataAndOtherGapsUnknown) {
    WriteScene("t.mvgrid");
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "t.mvgrid"), 0);
    const SGridRect region{0, 0, 5, 3};
    // The seed lies in the zeros to the left of the wall. The wall fills all three rows of column
    // 2, so the fill cannot get round it.
    const SDouble2 seed{0.5, 1.5};
    const StrW folder = temp.W(), name(u"out");
    int32_t error = -1;
    set->FloodFill(&folder, &name, &region, 1, &seed, 1, &error);
    ASSERT_EQ(error, 0);
    // Left of the wall: no data; right: kept, and the old gap unknown.
    const std::vector<uint8_t> expected = {1, 1, 0, 0, 2, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0};
    // The output name is the given name followed by the tile's number, counted from 1. In the top
    // row the unreached gap at (4, 0) changes from 1 to 2.
    EXPECT_EQ(OutputMasks("out1.mvgrid"), expected);
    SGridsetStatistics s{};
    const StrW setPath = temp.W("out.mvgridset");
    SetPtr written(static_cast<CGridset*>(KvInterfaceOf<IGridset>(GridsetCreate(&setPath, &s, &error))));
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(written->GetName()->Equals(name));
    EXPECT_TRUE(written->GetDescription()->Equals(StrW(u"Created by Mervale Gridset floodfiller")));
    EXPECT_EQ(written->GetFileCount(), 1);
    // The set and its tile file are unchanged.
    EXPECT_EQ(OutputMasks("t.mvgrid"), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(GridsetFlood, CornersDoNotJoinAndTheFirstRegionDecides) {
    // Zeros at (0, 0) and (1, 1) only: they touch at a corner.
    WriteMvTile("c.mvgrid", 3, 3, [](int x, int y) { return (x == 0 && y == 0) || (x == 1 && y == 1) ? 0.0 : 5.0; });
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "c.mvgrid"), 0);
    const StrW folder = temp.W(), name(u"c");
    int32_t error = -1;
    const SGridRect whole{0, 0, 3, 3};
    const SDouble2 seed{0.2, 0.2};
    set->FloodFill(&folder, &name, &whole, 1, &seed, 1, &error);
    ASSERT_EQ(error, 0);
    // Cell (1, 1) keeps mask 0 although it is zero, because the fill passes only through shared
    // edges.
    EXPECT_EQ(OutputMasks("c1.mvgrid"), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Zeros at (0, 0), (0, 1) and (1, 1): the whole-tile region (second) fills all three from (0, 0);
    // the first region, columns 1 and 2, has no seed, leaves (1, 1) unfilled and decides: unknown.
    WriteMvTile("r.mvgrid", 3, 3, [](int x, int y) { return (x == 0 && y <= 1) || (x == 1 && y == 1) ? 0.0 : 5.0; });
    SetPtr two = NewSet();
    ASSERT_EQ(Add(*two, "r.mvgrid"), 0);
    // The order matters here: cell (1, 1) is in both regions and the first one listed settles it.
    const SGridRect regions[2] = {{1, 0, 3, 3}, {0, 0, 3, 3}};
    const StrW rName(u"r");
    two->FloodFill(&folder, &rName, regions, 2, &seed, 1, &error);
    ASSERT_EQ(error, 0);
    // Column 0 belongs to the second region alone, so its two zeros get the no-data mask from that
    // fill.
    EXPECT_EQ(OutputMasks("r1.mvgrid"), (std::vector<uint8_t>{1, 0, 0, 1, 2, 0, 0, 0, 0}));
    // A seed on a region's right edge fills nothing; no seed or no region writes nothing.
    const SDouble2 edge{3.0, 1.0};
    // The region's right side is exclusive, so x = 3.0 is already outside it.
    set->FloodFill(&folder, &name, &whole, 1, &edge, 1, &error);
    // The earlier run left a 1 in this file, so nine zeros also show that the output was written
    // again.
    EXPECT_EQ(OutputMasks("c1.mvgrid"), std::vector<uint8_t>(9, 0));
    const StrW other(u"none");
    // The region count is 0 although a pointer is passed, and the count is what decides.
    set->FloodFill(&folder, &other, &whole, 0, &seed, 1, &error);
    EXPECT_FALSE(temp.Exists("none1.mvgrid"));
}

TEST_F(GridsetFlood, GeographicSeedsFillAsTheirPixels) {
    // The scene is the same wall at column 2, but on a geographic tile, since the seed is given as
    // latitude and longitude.
    WriteTile("g", 5, 3, 4.0, 52.5, "0.0025", [](int x, int) { return x == 2 ? 7.0f : 0.0f; });
    SetPtr set = NewSet();
    const SGridRect region{0, 0, 5, 3};
    // Pixel (3.25, 1.25): inside cell (3, 1) whichever way the conversion rounds.
    const SDouble2 seed{(52.5 - 1.75 * kCell) * 3.14159265358979323846 / 180, (4.0 + 3.75 * kCell) * 3.14159265358979323846 / 180};
    const StrW folder = temp.W(), name(u"geo");
    int32_t error = -1;
    // The set is still empty, so there is no calibration to turn the seed into a pixel and the
    // fill is refused.
    set->FloodFillGeo(&folder, &name, &region, 1, &seed, 1, &error);
    EXPECT_EQ(error, 0x90028);
    ASSERT_EQ(Add(*set, "g.hdr"), 0);
    set->FloodFillGeo(&folder, &name, &region, 1, &seed, 1, &error);
    ASSERT_EQ(error, 0);
    // The seed lies right of the wall: only that side fills.
    EXPECT_EQ(OutputMasks("geo1.mvgrid"), (std::vector<uint8_t>{0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1}));
}

TEST_F(GridsetFlood, OutputNamesMustNotBeTheSetsOwnTiles) {
    // The source tile has the very name that the first output of a fill called "out" would get.
    WriteScene("out1.mvgrid");
    SetPtr set = NewSet();
    ASSERT_EQ(Add(*set, "out1.mvgrid"), 0);
    const std::string before = temp.Read("out1.mvgrid");
    const SGridRect region{0, 0, 5, 3};
    const SDouble2 seed{0.5, 1.5};
    // The capitals show that output names are checked against the tiles without regard to case,
    // even where the file system would keep the two names apart.
    const StrW folder = temp.W(), name(u"OUT");
    int32_t error = -1;
    set->FloodFill(&folder, &name, &region, 1, &seed, 1, &error);
    EXPECT_EQ(error, kErrorFileExists);
    // Neither the tile's bytes nor the folder changed, so the check comes before anything is
    // written.
    EXPECT_EQ(temp.Read("out1.mvgrid"), before);
    EXPECT_FALSE(temp.Exists("OUT.mvgridset"));
}

// A float64 tile (an ER Mapper dataset) fills like its float32 copy (an ESRI float grid).
TEST_F(GridsetFlood, Float64TilesFillLikeFloat32Ones) {
    // The extra 7 at (4, 1) makes the rows differ, so swapped or shifted rows in either reader
    // would change the result.
    auto value = [](int x, int y) { return x == 2 || (x == 4 && y == 1) ? 7.0f : 0.0f; };
    WriteTile("f32", 5, 3, 4.0, 52.5, "0.0025", value);
    std::string data;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Each height is widened to eight bytes, matching the cell type named in the header
            // below.
            const double v = value(x, y);
            data.append(reinterpret_cast<const char*>(&v), 8);
        }
    temp.Write("f64", data);
    // The header places the data like the other tile: 4:0:0 and 52:30:0 are 4.0 and 52.5 degrees,
    // with the same cell size and 5 x 3 cells. The data file has the header's name without its
    // extension.
    temp.Write("f64.ers",
               "DatasetHeader Begin\n\tDataSetType\t= ERStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n"
               "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"GEODETIC\"\n"
               "\t\tCoordinateType\t= LATLONG\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
               "\t\tCellType\t= IEEE8ByteReal\n\t\tNrOfLines\t= 3\n\t\tNrOfCellsPerLine\t= 5\n"
               "\t\tCellInfo Begin\n\t\t\tXdimension\t= 0.0025\n\t\t\tYdimension\t= 0.0025\n\t\tCellInfo End\n"
               "\t\tNrOfBands\t= 1\n\t\tRegistrationCoord Begin\n\t\t\tLongitude\t= 4:0:0\n"
               "\t\t\tLatitude\t= 52:30:0\n\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n");
    const SGridRect region{0, 0, 5, 3};
    const SDouble2 seed{0.5, 0.5};
    std::string outputs[2];
    for (int k = 0; k < 2; ++k) {
        SetPtr set = NewSet();
        ASSERT_EQ(Add(*set, k == 0 ? "f32.hdr" : "f64.ers"), 0);
        // Different names keep the two outputs apart in the shared folder.
        const StrW folder = temp.W(), name(k == 0 ? u"p" : u"q");
        int32_t error = -1;
        set->FloodFill(&folder, &name, &region, 1, &seed, 1, &error);
        ASSERT_EQ(error, 0);
        const std::string bytes = temp.Read(k == 0 ? "p1.mvgrid" : "q1.mvgrid");
        // Masks and samples: the file's last 15 + 60 bytes.
        outputs[k] = bytes.substr(bytes.size() - 75);
    }
    // Only the tail is compared. It has one mask byte and four sample bytes for each of the 15
    // cells, so the float64 source must also have been written out as float32.
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0][0], 1);
    // Cell (3, 0) lies behind the wall and is not reached, which rules out two outputs that agree
    // only because everything was filled.
    EXPECT_EQ(outputs[0][3], 0);
}

} // namespace
