// Exports: cameras and their trackers, simulation windows.
#include "korvanel/Sim.h"

#include "Sim/View/SimCamera.h"
#include "Sim/View/SimDesignTools.h"
#include "Sim/View/SimGlobalTracker.h"
#include "Sim/View/SimWindow.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Q3DWindow.h"
#include "foundation/core/Object.h"

namespace {

CControllerManager* ToControllerManager(KvControllerManager* handle) {
    return static_cast<CControllerManager*>(reinterpret_cast<CObject*>(handle));
}
KvSimCameraTracker* ToHandle(ISimCameraTracker* tracker) {
    return reinterpret_cast<KvSimCameraTracker*>(static_cast<CObject*>(tracker));
}

} // namespace

KvSimCameraTracker* SimDesignTrackerCreate(KvControllerManager* manager) {
    return ToHandle(ObjectCreate<CSimDesignTracker>(ToControllerManager(manager)));
}

KvSimCameraTracker* SimGlobalTrackerCreate(KvControllerManager* manager) {
    return ToHandle(ObjectCreate<CSimGlobalTracker>(ToControllerManager(manager)));
}

KvSimCamera* SimCameraCreate(KvSimCameraTracker* handle) {
    if (!handle)
        return nullptr;
    auto* tracker = KvInterfaceOf<ISimCameraTracker>(handle);
    SSimTrackerState* state = SimTrackerStateOf(tracker);
    if (!state)
        return nullptr;
    auto* camera = ObjectCreate<CSimCameraImpl>(tracker);
    if (!camera)
        return nullptr;
    if (!camera->GetDeviceCamera()) {
        // The caller keeps its tracker.
        camera->tracker = nullptr;
        state->camera = nullptr;
        delete camera;
        return nullptr;
    }
    return reinterpret_cast<KvSimCamera*>(static_cast<CObject*>(camera));
}

KvSimWindow* SimWindowCreate(KvQ3DWindow* window, KvSimScene* scene) {
    if (!window || !scene)
        return nullptr;
    auto* renderWindow = static_cast<CQ3DWindow*>(KvInterfaceOf<IQ3DWindow>(window));
    auto* simScene = static_cast<CSimScene*>(KvInterfaceOf<ISimScene>(scene));
    auto* made = ObjectCreate<CSimWindow>(renderWindow, simScene);
    return reinterpret_cast<KvSimWindow*>(static_cast<CObject*>(made));
}

KvSimDesignTools* SimDesignToolsCreate(KvSimManager* manager) {
    auto* tools = CSimDesignTools::Create(KvInterfaceOf<CSimManager>(manager));
    return reinterpret_cast<KvSimDesignTools*>(static_cast<CObject*>(tools));
}
