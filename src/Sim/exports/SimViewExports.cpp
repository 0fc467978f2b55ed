// Exports: cameras and their trackers, simulation windows.
#include "korvanel/Sim.h"

#include "Sim/View/SimCamera.h"
#include "Sim/View/SimDesignTools.h"
#include "Sim/View/SimGlobalTracker.h"
#include "Sim/View/SimWindow.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Q3DWindow.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/Object.h"

namespace {

// Null for null or a handle of another kind.
CControllerManager* ToControllerManager(KvControllerManager* handle) {
    return HandleObjectOf<CControllerManager>(handle);
}
// The interface pointer is moved to its CObject part before it becomes a handle, because that is
// the address SimCameraCreate later converts back.
KvSimCameraTracker* ToHandle(ISimCameraTracker* tracker) {
    return reinterpret_cast<KvSimCameraTracker*>(static_cast<CObject*>(tracker));
}

} // namespace

KvSimCameraTracker* SimDesignTrackerCreate(KvControllerManager* manager) {
    // Refused here because ToControllerManager would turn such a handle into null, and the tracker
    // would be built as if the host had given no manager.
    if (IsOtherKind<CControllerManager>(manager))
        return nullptr;
    return ToHandle(ObjectCreate<CSimDesignTracker>(ToControllerManager(manager)));
}

KvSimCameraTracker* SimGlobalTrackerCreate(KvControllerManager* manager) {
    if (IsOtherKind<CControllerManager>(manager))
        return nullptr;
    return ToHandle(ObjectCreate<CSimGlobalTracker>(ToControllerManager(manager)));
}

KvSimCamera* SimCameraCreate(KvSimCameraTracker* handle) {
    auto* tracker = HandleObjectOf<ISimCameraTracker>(handle);
    if (!tracker)
        return nullptr;
    // The state is fetched before the camera is made: a tracker without one is refused early, and
    // the failure path below needs it to undo the link.
    SSimTrackerState* state = SimTrackerStateOf(tracker);
    if (!state)
        return nullptr;
    auto* camera = ObjectCreate<CSimCameraImpl>(tracker);
    if (!camera)
        return nullptr;
    // A camera without its device camera is of no use to the host, so it is taken apart again and
    // null returned. Both links are cut before the delete.
    if (!camera->GetDeviceCamera()) {
        // The caller keeps its tracker.
        camera->tracker = nullptr;
        // Leaves no pointer to the deleted camera in the tracker's state.
        state->camera = nullptr;
        delete camera;
        return nullptr;
    }
    return reinterpret_cast<KvSimCamera*>(static_cast<CObject*>(camera));
}

KvSimWindow* SimWindowCreate(KvQ3DWindow* window, KvSimScene* scene) {
    auto* renderWindow = HandleObjectOf<CQ3DWindow>(window);
    auto* simScene = HandleObjectOf<CSimScene>(scene);
    // Both are required, since the window's constructor uses them at once without a test.
    if (!renderWindow || !simScene)
        return nullptr;
    auto* made = ObjectCreate<CSimWindow>(renderWindow, simScene);
    return reinterpret_cast<KvSimWindow*>(static_cast<CObject*>(made));
}

KvSimDesignTools* SimDesignToolsCreate(KvSimManager* manager) {
    // The manager is not tested here: a null handle or one of another kind arrives in Create as
    // null. A null result passes through the casts unchanged.
    auto* tools = CSimDesignTools::Create(HandleObjectOf<CSimManager>(manager));
    return reinterpret_cast<KvSimDesignTools*>(static_cast<CObject*>(tools));
}
