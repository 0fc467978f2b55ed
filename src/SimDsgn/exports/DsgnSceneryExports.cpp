// Exports: the scenery design.
#include "korvanel/DsgnScenery.h"

#include "SimDsgn/Scenery/DsgnScenery.h"
#include "SimDsgn/Scenery/DsgnSceneryFile.h"

#include "Sim/Frame/SimLinks.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/Object.h"
#include "platform/MessageBox.h"

KvDsgnScenery* DsgnSceneryCreate(KvSimManager* manager, const StrW* textureFolder, const StrW* iconSheet,
                                 const StrW* markerMesh) {
    // A manager of another kind counts as none, which the design refuses.
    auto* simManager = HandleObjectOf<CSimManager>(manager);
    try {
        CDsgnScenery* scenery =
            ObjectCreate<CDsgnScenery>(simManager, textureFolder ? *textureFolder : StrW(),
                                       iconSheet ? *iconSheet : StrW(), markerMesh ? *markerMesh : StrW());
        return reinterpret_cast<KvDsgnScenery*>(static_cast<CObject*>(scenery));
    } catch (const CException& exception) {
        // A host that named a bad sheet or no manager learns why through the message hook.
        platform::MessageBoxShow(exception.GetMessage(), u"Error", platform::kMessageBoxIconStop);
    } catch (...) {
    }
    return nullptr;
}

namespace {

// Null for null and for a handle of another kind.
CDsgnScenery* DsgnSceneryOf(KvDsgnScenery* scenery) { return HandleObjectOf<CDsgnScenery>(scenery); }

// Runs a file step with a usable error slot, refusing null arguments and a scenery handle of another
// kind with 0xc.
template <typename Step>
void DsgnSceneryFileCall(const StrW* fileName, KvDsgnScenery* scenery, int32_t* error, Step step) {
    int32_t spare = 0;
    int32_t* slot = error ? error : &spare;
    *slot = 0;
    ExportGuardedVoid(slot, [&] {
        CDsgnScenery* design = DsgnSceneryOf(scenery);
        if (!fileName || !design) {
            *slot = kErrorInvalidParameter;
            return;
        }
        step(*fileName, design, slot);
    });
}

} // namespace

void DsgnSceneryLoad(const StrW* fileName, bool refuseText, KvDsgnScenery* scenery, int32_t* error) {
    DsgnSceneryFileCall(fileName, scenery, error, [&](const StrW& name, CDsgnScenery* design, int32_t* slot) {
        DsgnSceneryLoadFile(name, refuseText, design, slot);
    });
}

void DsgnScenerySave1_0_0_0(const StrW* fileName, KvDsgnScenery* scenery, bool asText, int32_t* error) {
    DsgnSceneryFileCall(fileName, scenery, error, [&](const StrW& name, CDsgnScenery* design, int32_t* slot) {
        DsgnScenerySaveFile(name, design, asText, slot);
    });
}
