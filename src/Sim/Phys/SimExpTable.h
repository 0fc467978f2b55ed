// The simulation core's table of 1024 exponential decay factors.
#pragma once

// Entry i is exp(-10 * i / 1023): entry 0 is 1, entry 1023 is exp(-10).
extern float SimExpTable[1024];

void SimExpTableInit();
