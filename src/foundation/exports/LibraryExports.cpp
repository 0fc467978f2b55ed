// Exports: library start and end.
#include "korvanel/foundation/Library.h"

#include "foundation/core/LibInit.h"

void MvLibInitialize(void*, const char*) { LibStart(); }

void MvLibFinalize() { LibEnd(); }
