// Filling the decay table.
#include "Sim/Phys/SimExpTable.h"

#include <cmath>

// Holds the decay table, all zeros until SimExpTableInit has run.
float SimExpTable[1024];

void SimExpTableInit() {
    for (int i = 0; i < 1024; ++i)
        SimExpTable[i] = float(std::exp(-double(i) * 10.0 / 1023.0));
}
