// The constant tables that the library start fills for other subsystems.
#include "bitmap/BmpBlendTables.h"
#include "charts/RVK2BitCount.h"
#include "Sim/Phys/SimExpTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares chosen entries of three lookup tables with known values, each test calling its table's
// own init function first so that none depends on another test having run.
TEST(StartTables, GammaTableMatchesItsReferenceEntries) {
    BmpBlendTablesInit();
    const int cases[][2] = {{0, 0}, {1, 5}, {2, 9}, {64, 97}, {128, 157}, {192, 209}, {254, 254}, {255, 255}};
    for (auto [index, value] : cases)
        EXPECT_EQ(BmpGammaTable[index], value) << "entry " << index;
}

TEST(StartTables, BitCountIsTheIndexWidthOfEachPaletteSize) {
    RVK2BitCountTableInit();
    // Most pairs straddle a power of two, where the width steps up: 4 entries have indexes 0 to 3
    // and fit 2 bits, 5 entries need 3.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4},
                            {16, 4}, {17, 5}, {256, 8}, {257, 9}, {32768, 15}, {32769, 16}, {65536, 16}};
    for (auto [size, bits] : cases)
        EXPECT_EQ(RVK2BitCountTable[size], bits) << "palette size " << size;
}

TEST(StartTables, DecayTableRunsFromOneToExpMinusTen) {
    SimExpTableInit();
    EXPECT_EQ(SimExpTable[0], 1.0f);
    EXPECT_FLOAT_EQ(SimExpTable[1023], std::exp(-10.0f));
    // The step is 10/1023, so index 512 is exp(-5.005), not exp(-5).
    EXPECT_FLOAT_EQ(SimExpTable[512], float(std::exp(-5120.0 / 1023.0)));
}

} // namespace
