// Filling the bit width table.
#include "charts/RVK2BitCount.h"

uint8_t RVK2BitCountTable[65537];

void RVK2BitCountTableInit() {
    RVK2BitCountTable[0] = 0;
    RVK2BitCountTable[1] = 1;
    // Each range 2^(k-1) + 1 .. 2^k gets k.
    uint8_t bits = 1;
    for (int n = 2; n <= 65536; ++n) {
        if (n > (1 << bits))
            ++bits;
        RVK2BitCountTable[n] = bits;
    }
}
