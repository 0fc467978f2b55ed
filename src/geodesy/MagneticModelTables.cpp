// Releasing the magnetic-field model's prepared sets.
#include "geodesy/MagneticModelTables.h"

#include "foundation/core/MemMgr.h"

// Frees the cached model sets and nulls their slots, so that a later field request builds them
// again.
SMagneticModelSet* MagneticModelTables[3] = {nullptr, nullptr, nullptr};

void MagneticModelTablesFree() {
    for (SMagneticModelSet*& set : MagneticModelTables) {
        MemMgrHeapFree(set);
        set = nullptr;
    }
}
