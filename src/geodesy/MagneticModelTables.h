// The magnetic-field model's coefficient tables, built on first use and freed at the library end.
#pragma once

// Library-heap tables; all null until the field model first runs.
extern double* MagneticModelTables[3];

// Frees each table that is set and clears the pointers.
void MagneticModelTablesFree();
