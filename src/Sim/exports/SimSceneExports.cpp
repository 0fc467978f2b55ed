// Exports: the simulation manager and the scene.
#include "korvanel/Sim.h"

#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Sea/SimWaveConditions.h"
#include "foundation/core/ArgumentChecks.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"

#include "Q3D/Q3DAdapter.h"
#include "Q3D/Q3DRoot.h"
#include "foundation/core/Object.h"

namespace {

// Handles are the objects' CObject addresses: a host may pass them to ObjectDelete and convert them
// with KvInterfaceOf. Null for null or a handle of another kind.
CQ3D* ToRoot(KvQ3D* handle) { return HandleObjectOf<CQ3D>(handle); }
CQ3DAdapterHead* ToHead(KvQ3DAdapterHead* handle) { return HandleObjectOf<CQ3DAdapterHead>(handle); }
CSimManager* SimSceneExportsToManager(KvSimManager* handle) { return HandleObjectOf<CSimManager>(handle); }
CSimBaseScenery* ToScenery(KvSimScenery* handle) { return HandleObjectOf<CSimBaseScenery>(handle); }

} // namespace

KvSimManager* SimManagerCreate(void* window, KvQ3D* root, KvQ3DAdapterHead* head, const SDisplaySettings* settings,
                               const SWindowDesc* windows, const StrW* effectCacheFolder,
                               KvSoundDeviceSource* soundSource) {
    if (IsOtherKind<CQ3D>(root) || IsOtherKind<CQ3DAdapterHead>(head))
        return nullptr;
    CSimManager* manager =
        ObjectCreate<CSimManagerImpl>(window, ToRoot(root), ToHead(head), settings, windows, effectCacheFolder,
                                      soundSource);
    return reinterpret_cast<KvSimManager*>(static_cast<CObject*>(manager));
}

KvSimScene* SimSceneCreate(KvSimManager* manager, KvSimScenery* scenery, const StrW* soundsFolder,
                           const StrW* dataFolder, const SRenderSettings* renderSettings,
                           const SWaveSettings* waveSettings, const SWeatherSetting* weather,
                           const SWindSetting* wind) {
    // The folders may be null; the records are copied into the scene.
    if (AnyNull(SimSceneExportsToManager(manager), renderSettings, waveSettings, weather, wind) ||
        IsOtherKind<CSimBaseScenery>(scenery))
        return nullptr;
    // The scene's first wind and sea: NaN or infinite ones are refused as SetWind and the sea refuse
    // them.
    if (!AllFinite({wind->speed, wind->direction}) || !SimWaveSettingsFinite(*waveSettings))
        return nullptr;
    CSimScene* scene =
        ObjectCreate<CSimSceneImpl>(SimSceneExportsToManager(manager), ToScenery(scenery), soundsFolder,
                                    dataFolder, renderSettings, waveSettings, weather, wind);
    return reinterpret_cast<KvSimScene*>(static_cast<CObject*>(scene));
}
