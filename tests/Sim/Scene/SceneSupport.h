// A manager and scene as a host makes them, without a display: no 3D root, and the sound device kept
// closed unless a test opens it in a child process of its own (the sound library reads its settings
// once per process).
#pragma once

#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimScene.h"

#include "platform/d3d9/D3D9Faults.h"
#include "platform/dsound/DSoundTypes.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

inline SRenderSettings DefaultRenderSettings() {
    SRenderSettings r = {};
    r.mapSizeFactor = 0.5f;
    r.sprayCapacity = 64;
    return r;
}

inline SWaveSettings StillWater() {
    SWaveSettings w = {};
    w.waterTemperature = 288.15f;
    return w;
}

// Owns a manager and a scene made through the exports' constructors.
struct SceneHolder {
    explicit SceneHolder(bool withSoundDevice = false, SWindSetting wind = {5.0f, 0.0f, {}},
                         SWeatherSetting weather = {0, 0.0f}) {
        if (!withSoundDevice)
            d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
        manager = new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        d3d9::FaultClear();
        SRenderSettings render = DefaultRenderSettings();
        SWaveSettings waves = StillWater();
        scene = new CSimSceneImpl(manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
    }
    // Adopts a manager made with a display (null: one without, as above); the scene reads its sounds
    // and data from the folders given, and draws with the render settings.
    SceneHolder(CSimManagerImpl* adopted, const StrW* sounds, const StrW* data, const SRenderSettings& render,
                SWindSetting wind, SWeatherSetting weather = {0, 0.0f}) {
        if (!adopted)
            d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
        manager = adopted ? adopted : new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        d3d9::FaultClear();
        SWaveSettings waves = StillWater();
        scene = new CSimSceneImpl(manager, nullptr, sounds, data, &render, &waves, &weather, &wind);
    }
    ~SceneHolder() {
        delete scene;
        delete manager;
    }
    SceneHolder(const SceneHolder&) = delete;
    SceneHolder& operator=(const SceneHolder&) = delete;

    CSimManagerImpl* manager;
    CSimSceneImpl* scene;
};

// A frame record of the host's frame clock.
inline SFrameTime FrameOf(float dt, uint64_t ticks = 0) {
    SFrameTime f = {};
    f.ticks = ticks;
    f.dt[0] = dt;
    return f;
}
