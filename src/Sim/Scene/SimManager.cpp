// The simulation manager's construction and teardown.
#include "Sim/Scene/SimManager.h"

#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Scene/SimSound.h"
#include "Sim/View/SimDesignTools.h"

#include "Q3D/Q3DAdapter.h"
#include "Q3D/Q3DRoot.h"
#include "foundation/core/Exception.h"

// Builds the shared parts in order of dependence and takes them down in reverse. The sound manager
// comes first and needs no device; the mesh manager is made only on a device, and the design tools
// come last because they are created from the manager itself. Sounds made later join the sound
// manager's list, and CreateSound returns null without one.
CSimManagerImpl::CSimManagerImpl(void* window, CQ3D* root, CQ3DAdapterHead* head, const SDisplaySettings* settings,
                                 const SWindowDesc* windows, const StrW* effectCacheFolder,
                                 ISoundDeviceSource* soundSource)
    : root(root) {
    HWND handle = static_cast<HWND>(window);
    // A part that cannot be made is not reported: the manager goes on without it.
    try {
        soundManager = ObjectCreate<CDSManager>(handle, soundSource);
    } catch (CException&) {
        soundManager = nullptr;
    }
    if (root) {
        try {
            device = root->CreateDevice(head, handle, settings, windows, 1, effectCacheFolder);
        } catch (CException&) {
            device = nullptr;
        }
    }
    if (device)
        meshManager = ObjectCreate<CSimMeshManager>(device);
    designTools = CSimDesignTools::Create(this);
}

CSimManagerImpl::~CSimManagerImpl() {
    delete designTools;
    designTools = nullptr;
    delete meshManager;
    meshManager = nullptr;
    // The device goes back to the root that made it, after the mesh manager that was built on it
    // is gone.
    if (root && device)
        root->DeleteDevice(device);
    device = nullptr;
    delete soundManager;
    soundManager = nullptr;
}

CSimSound* CSimManagerImpl::CreateSound(CSimFrame* frame) {
    if (!soundManager)
        return nullptr;
    CSimSoundImpl* sound = ObjectCreate<CSimSoundImpl>(soundManager, frame);
    if (sound)
        soundManager->sounds.Append(sound);
    return sound;
}

bool CSimManagerImpl::SoundIsOn() const {
    return soundManager && soundManager->cds && soundManager->soundOn != 0;
}
