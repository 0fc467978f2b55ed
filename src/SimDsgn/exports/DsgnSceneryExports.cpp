// Exports: the scenery design.
#include "korvanel/DsgnScenery.h"

#include "SimDsgn/Scenery/DsgnScenery.h"

#include "Sim/Frame/SimLinks.h"

#include "foundation/core/Exception.h"
#include "foundation/core/Object.h"
#include "platform/MessageBox.h"

KvDsgnScenery* DsgnSceneryCreate(KvSimManager* manager, const StrW* textureFolder, const StrW* iconSheet,
                                 const StrW* markerMesh) {
    try {
        auto* simManager = static_cast<CSimManager*>(reinterpret_cast<CObject*>(manager));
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
