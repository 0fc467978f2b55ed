// The chart tile codec's bit width of a palette index, per palette size.
#pragma once

#include <cstdint>

// Entry n (0 to 65536): 0 for 0, 1 for 1 and 2, else ceil(log2 n).
extern uint8_t RVK2BitCountTable[65537];

void RVK2BitCountTableInit();
