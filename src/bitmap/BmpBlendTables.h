// The gamma table of anti-aliased drawing, filled at the library start.
#pragma once

#include <cstdint>

// gamma[i] = round(255 * (i / 255)^0.7): raises partial coverage so that thin shapes stay visible.
extern int32_t BmpGammaTable[256];

void BmpBlendTablesInit();
