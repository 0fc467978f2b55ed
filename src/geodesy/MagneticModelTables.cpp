// Releasing the magnetic-field coefficient tables.
#include "geodesy/MagneticModelTables.h"

#include "foundation/core/MemMgr.h"

double* MagneticModelTables[3] = {nullptr, nullptr, nullptr};

void MagneticModelTablesFree() {
    for (double*& table : MagneticModelTables) {
        MemMgrHeapFree(table);
        table = nullptr;
    }
}
