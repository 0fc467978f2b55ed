// The water effect of a wave field with the wave engine's trains handed to it: made anew, with the
// train count compiled in, whenever the engine's trains changed, since a change of conditions
// deletes the profile textures that an existing effect still binds.
#pragma once

#include "Sim/Sea/SimWaveField.h"

#include <cstdint>

class CFXWaveField;
class CQ3DBaseTexture;
class CQ3DDevice;

class CSimWaveFieldEffect {
public:
    CSimWaveFieldEffect(CQ3DDevice* device, CSimWaveEngineImpl* engine, bool bowWaveLighting, int32_t anisotropy);
    ~CSimWaveFieldEffect();
    CSimWaveFieldEffect(const CSimWaveFieldEffect&) = delete;
    CSimWaveFieldEffect& operator=(const CSimWaveFieldEffect&) = delete;

    // Before every draw: nothing happens while the engine's trains are the ones bound.
    void Refresh();
    // The thirteen values of CSimWaveFieldGrid::SetWaveParams.
    void SetWaveParams(const float values[13]);

    CQ3DDevice* device;          // not owned
    CSimWaveEngineImpl* engine;  // not owned
    bool bowWaveLighting;
    int32_t anisotropy;
    CFXWaveField* effect = nullptr; // owned
    uint32_t generation = 0;
    int32_t trainCount = 0;
    CQ3DBaseTexture* textures[kWaveFieldSlots] = {};

private:
    void Build();
};
