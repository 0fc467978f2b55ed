// Grids: sizes and flags, region copies with their calibration, block stores, drawing, the outer
// zero fill and subtraction.
#include "GridTestSupport.h"

#include "grid/GridColorTable.h"

#include "bitmap/Bmp32.h"
#include "support/ThrownMessage.h"

#include <cmath>
#include <cstring>

namespace {

// The tests fill small grids with computed heights, run one grid operation and compare cells,
// masks, error codes and calibration with values worked out by hand. MakeGrid supplies float grids
// in memory and CalibrateCorners ties them to Mercator coordinates; TypedGrid stands in where
// another sample type is needed. Each cell has a height and a separate mask byte, so many checks
// read both. The modified flag is cleared just before a call whose effect on it is tested, since
// earlier setters may have raised it.
TEST_F(GridTest, SizesFlagsAndNames) {
    GridPtr grid = MakeGrid(3, 2);
    EXPECT_EQ(grid->GetValue(2, 1), 0.0f);
    EXPECT_EQ(grid->GetMask(2, 1), 0);
    EXPECT_EQ(grid->Calibration()->GetStatus(), 0x90028);
    grid->SetValueAndMask(1, 1, 4.5f, 4);
    CalibrateCorners(*grid, MercatorRef());
    grid->SetModified(false);
    // The same size changes nothing at all.
    grid->SetSize(3, 2, true);
    EXPECT_EQ(grid->GetValue(1, 1), 4.5f);
    EXPECT_EQ(grid->GetMask(1, 1), 4);
    EXPECT_EQ(grid->Calibration()->GetStatus(), 0);
    EXPECT_FALSE(grid->IsModified());

    StrW name(u"abc");
    grid->SetName(&name);
    EXPECT_TRUE(grid->IsModified());
    grid->SetModified(false);
    grid->SetName(&name);
    EXPECT_FALSE(grid->IsModified());
    StrW other(u"abd");
    grid->SetName(&other);
    EXPECT_TRUE(grid->IsModified());

    grid->SetSize(0, 0, false);
    EXPECT_EQ(grid->Samples(), nullptr);
    EXPECT_EQ(grid->Masks(), nullptr);
    EXPECT_EQ(grid->Calibration()->GetStatus(), 0x90028);
    EXPECT_EQ(ThrownMessage([] { TypedGrid bad(9); }), u"Unknown datatype");
    EXPECT_EQ(ThrownMessage([] { TypedGrid bad(0); }), u"Unknown datatype");
}

TEST_F(GridTest, CopyRegionCopiesCellsAndCalibratesTheRegion) {
    // The loop runs once with a calibration from two points and once from three, because the copy
    // has to keep the number of points as well as the mapping.
    for (int32_t points : {2, 3}) {
        GridPtr grid = MakeGrid(5, 4, [](int x, int y) { return 10 * y + x; });
        grid->SetValueAndMask(2, 2, 22, 1);
        CalibrateCorners(*grid, MercatorRef(), points);
        GridPtr target = MakeGrid(0, 0);
        // Right and bottom are exclusive: columns 1 to 3 and rows 1 to 2 give a target of 3 x 2
        // cells.
        const SGridRect rect{1, 1, 4, 3};
        int32_t error = -1;
        grid->CopyRegionTo(target.get(), &rect, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(target->GetWidth(), 3);
        ASSERT_EQ(target->GetHeight(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Target cell (2, 1) comes from source cell (3, 2), so both formulas give 23. The
                // flagged source cell (2, 2) arrives at (1, 1) with its height 22.
                EXPECT_EQ(target->GetValue(x, y), 10 * (y + 1) + x + 1);
                EXPECT_EQ(target->GetMask(x, y), x == 1 && y == 1 ? 1 : 0);
            }
        // Cell (0, 0) of the target is cell (1, 1) of the source: the same place on the map.
        SDouble2 a, b;
        // Pixel edges lie half a cell outside the centres, so source cell (1, 1) is at projected x
        // 1000 + 10 * 1.5 = 1015 and y 5000 - 15 = 4985. The target's calibration must give the
        // same point for its own (0, 0).
        const SDouble2 p{0, 0}, q{1, 1};
        target->Calibration()->PixelToProj(&a, &p);
        grid->Calibration()->PixelToProj(&b, &q);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
        EXPECT_EQ(target->Calibration()->GetPointCount(), points);
    }
}

TEST_F(GridTest, CopyRegionRefusesRectanglesOutsideAndEmptiesReversedOnes) {
    GridPtr grid = MakeGrid(4, 4);
    GridPtr target = MakeGrid(2, 2);
    int32_t error = 0;
    // On a 4 x 4 grid these go out at the left, the right and the bottom. Each is refused whole,
    // not clipped, and the target keeps its old width of 2.
    for (SGridRect bad : {SGridRect{-1, 0, 2, 2}, SGridRect{0, 0, 5, 1}, SGridRect{2, 3, 4, 5}}) {
        grid->CopyRegionTo(target.get(), &bad, &error);
        EXPECT_EQ(error, 0x1001f);
        EXPECT_EQ(target->GetWidth(), 2);
    }
    // Left 3 is greater than right 1, yet all edges are inside the grid: this is treated as an
    // empty region, which empties the target.
    const SGridRect reversed{3, 0, 1, 2};
    grid->CopyRegionTo(target.get(), &reversed, &error);
    EXPECT_EQ(target->GetWidth(), 0);
}

TEST_F(GridTest, SetDataConvertsAndPlacesMasksWithTheirSamples) {
    GridPtr grid = MakeGrid(4, 3);
    // The block is read row by row from the rectangle's top-left cell: 300, the third sample,
    // starts the second row and lands at (1, 2).
    const int16_t samples[4] = {-5, 7, 300, 9};
    const uint8_t masks[4] = {0, 2, 0, 4};
    const SGridRect rect{1, 1, 3, 3};
    grid->SetModified(false);
    grid->SetData(samples, masks, kGridSampleInt16, 2, &rect);
    EXPECT_EQ(grid->GetValue(1, 1), -5);
    EXPECT_EQ(grid->GetValue(2, 1), 0); // masked: not converted
    EXPECT_EQ(grid->GetMask(2, 1), 2);
    EXPECT_EQ(grid->GetValue(1, 2), 300);
    EXPECT_EQ(grid->GetValue(2, 2), 9);
    EXPECT_EQ(grid->GetMask(2, 2), 4);
    EXPECT_EQ(grid->GetMask(0, 0), 0);
    EXPECT_FALSE(grid->IsModified());
    // A rectangle that leaves the grid stores nothing.
    const SGridRect outside{3, 2, 5, 4};
    grid->SetData(samples, masks, kGridSampleInt16, 2, &outside);
    // Cell (3, 2) is in both the rectangle and the grid and would have received -5 if the call
    // clipped the rectangle.
    EXPECT_EQ(grid->GetValue(3, 2), 0);
}

TEST_F(GridTest, DrawToBmpShiftsByTheOffsetAndPaintsFlags) {
    GridPtr grid = MakeGrid(3, 1, [](int x, int) { return 10 * x; });
    // The height minus the offset would be 0, which has a colour in the table, so the last pixel
    // shows that the mask is looked at before the height.
    grid->SetValueAndMask(2, 0, 10, 1);
    CGridColorTable table;
    table.AddEntry(0xFF112233, 0);
    table.AddEntry(0xFF445566, 10);
    CBmp32 bmp(1, 1, false);
    int32_t error = -1;
    // The cast to CObject comes first so that the address passed on is that of the base object; a
    // direct reinterpret_cast would skip any adjustment between the two.
    grid->DrawToBmp(reinterpret_cast<KvBmp32*>(static_cast<CObject*>(&bmp)), 10, &table, false, &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(bmp.GetWidth(), 3);
    EXPECT_EQ(bmp.GetPixels()[0], 0xFF112233u); // -10: below the first entry
    EXPECT_EQ(bmp.GetPixels()[1], 0xFF112233u); // 10 - 10 = 0
    EXPECT_EQ(bmp.GetPixels()[2], table.GetNoDataColor());
}

TEST_F(GridTest, DrawToBmpConvertsOtherSampleTypesInThePixels) {
    TypedGrid grid(kGridSampleInt16);
    grid.Create(2, 1);
    grid.SetValueAndMask(0, 0, 300, 0);
    grid.SetValueAndMask(1, 0, -7, 2);
    CGridColorTable table;
    table.AddEntry(0xFF000000, 0);
    table.AddEntry(0xFFFFFFFF, 600);
    CBmp32 bmp(1, 1, false);
    int32_t error = -1;
    grid.DrawToBmp(reinterpret_cast<KvBmp32*>(static_cast<CObject*>(&bmp)), 0, &table, true, &error);
    // 300 is halfway between the entries at 0 and 600, so each colour channel is 127.5 and comes
    // out as 0x80.
    EXPECT_EQ(bmp.GetPixels()[0], 0xFF808080u);
    EXPECT_EQ(bmp.GetPixels()[1], table.GetUnknownColor());
}

TEST_F(GridTest, MarkOuterZeroMarksTheOpenSeaButNotTheShoreOrEnclosedWater) {
    // A 9 x 7 sea with an island ring at columns 2 to 6, rows 1 to 5, water enclosed at (4, 3).
    GridPtr grid = MakeGrid(9, 7, [](int x, int y) {
        const bool ring = x >= 2 && x <= 6 && y >= 1 && y <= 5;
        return ring && !(x == 4 && y == 3) ? 5 : 0;
    });
    // The heights are read again after marking, so the loop below also fails if marking changes a
    // sample from zero.
    grid->MarkOuterZeroAsNoData();
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool land = grid->GetValue(x, y) != 0;
            const bool enclosed = x == 4 && y == 3;
            // Zero cells that touch land keep their sample and mask 0; the rest of the open sea
            // (the border included: a missing neighbour counts as zero) is marked.
            const bool touchesLand = !land && [&] {
                // Only the four edge neighbours count. Cell (1, 0) meets land (2, 1) at a corner
                // and is still marked, while (2, 0) lies directly above it and keeps mask 0.
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < 9 && ny < 7 && grid->GetValue(nx, ny) != 0)
                        return true;
                }
                return false;
            }();
            const int want = land || enclosed || touchesLand ? 0 : 1;
            EXPECT_EQ(grid->GetMask(x, y), want) << x << "," << y;
        }
    }
}

TEST_F(GridTest, SubtractTakesTheStrongestFlagOnlyWhereThisCellIsClean) {
    GridPtr a = MakeGrid(4, 1, [](int x, int) { return 10 + x; });
    GridPtr b = MakeGrid(4, 1, [](int x, int) { return x * 2; });
    // The heights stay as the fill functions set them; these calls only add flags.
    b->SetValueAndMask(0, 0, 0, 3);
    b->SetValueAndMask(1, 0, 2, 6);
    a->SetValueAndMask(2, 0, 12, 4);
    b->SetValueAndMask(2, 0, 4, 1);
    a->Subtract(b.get());
    // Of several flags in the other grid the lowest bit is taken: 3 gives 1 and 6 gives 2. Cell
    // (2, 0) already has 4 and keeps it.
    EXPECT_EQ(a->GetMask(0, 0), 1);
    EXPECT_EQ(a->GetMask(1, 0), 2);
    EXPECT_EQ(a->GetMask(2, 0), 4);
    EXPECT_EQ(a->GetMask(3, 0), 0);
    EXPECT_EQ(a->GetValue(3, 0), 13 - 6);
    // A cell that takes over a flag still has its height subtracted: 11 - 2 = 9.
    EXPECT_EQ(a->GetValue(1, 0), 11 - 2);
}

TEST_F(GridTest, SaveWithoutCalibrationWritesNothing) {
    GridPtr grid = MakeGrid(2, 2);
    const StrW path = temp.W("never.mvgrid");
    int32_t error = 0;
    grid->SaveToFile(&path, &error);
    EXPECT_EQ(error, 0x90028);
    EXPECT_FALSE(temp.Exists("never.mvgrid"));
}

} // namespace
