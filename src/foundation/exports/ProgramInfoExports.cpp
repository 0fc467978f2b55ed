// Exports: program information.
#include "korvanel/foundation/ProgramInfo.h"

#include "foundation/core/LibInit.h"
#include "foundation/core/ProgInfo.h"

KvProgInfo* GetProgInfo() {
    if (!LibIsStarted())
        return nullptr;
    return reinterpret_cast<KvProgInfo*>(static_cast<CObject*>(ProgInfoInstance()));
}
