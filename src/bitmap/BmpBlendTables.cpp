// Filling the gamma table.
#include "bitmap/BmpBlendTables.h"

#include <cmath>

int32_t BmpGammaTable[256];

void BmpBlendTablesInit() {
    for (int i = 0; i < 256; ++i)
        BmpGammaTable[i] = int32_t(std::floor(255.0 * std::pow(i / 255.0, 0.7) + 0.5));
}
