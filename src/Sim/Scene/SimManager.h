// The simulation manager: the engine's root, owning what every scene, frame, view and sound shares
// (controllers, the sound manager, the rendering device and its mesh cache).
#pragma once

#include "Sim/Frame/SimLinks.h"
#include "Sim/Phys/SimControllers.h"

#include "korvanel/Q3DLayer.h"

#include <cstdint>

class ISoundDeviceSource;
class CQ3D;
class CQ3DAdapterHead;
class CSimDesignTools;

class CSimManagerImpl final : public CSimManager {
public:
    // root null: no device. Parts that cannot be made stay null.
    CSimManagerImpl(void* window, CQ3D* root, CQ3DAdapterHead* head, const SDisplaySettings* settings,
                    const SWindowDesc* windows, const StrW* effectCacheFolder, ISoundDeviceSource* soundSource);
    ~CSimManagerImpl() override;

    CControllerManager* GetControllerManager() override { return &controllers; }
    CQ3DDevice* GetDevice() override { return device; }

    CSimSound* CreateSound(CSimFrame* frame) override;
    uint32_t GetRenderFlags() override { return uint32_t(setting); }
    void SetRenderFlags(uint32_t flags) override { setting = int32_t(flags); }
    CSimMeshManager* GetMeshManager() override { return meshManager; }

    // Null when the sound layer could not be opened.
    CDSManager* GetSoundManager() const override { return soundManager; }
    // True when the sound manager has a sound device and is switched on.
    bool SoundIsOn() const;
    // The design editors' aids on the device; null without a device.
    CSimDesignTools* GetDesignTools() const { return designTools; }

private:
    CControllerManager controllers;
    CSimDesignTools* designTools = nullptr; // owned; null without a device
    CDSManager* soundManager = nullptr;
    int32_t setting = 7;
    CSimMeshManager* meshManager = nullptr;
    CQ3D* root;
    CQ3DDevice* device = nullptr;
};
