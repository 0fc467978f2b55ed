/*
 * Builds the water effect from the engine's trains and keeps the generation number it was built
 * for. Refresh compares that number with the engine's and calls Build when they differ. Build
 * deletes the old effect, so a pointer to it must be fetched again after Refresh.
 */
#include "Sim/Sea/SimWaveFieldEffect.h"

#include "Sim/Sea/SimWaveEngine.h"
#include "Q3D/Q3DTextures.h"
#include "fx/FXWaveField.h"

#include <algorithm>

CSimWaveFieldEffect::CSimWaveFieldEffect(CQ3DDevice* q3dDevice, CSimWaveEngineImpl* waveEngine, bool bowWaves,
                                         int32_t anisotropyLevel)
    : device(q3dDevice), engine(waveEngine), bowWaveLighting(bowWaves), anisotropy(anisotropyLevel) {
    Build();
}

CSimWaveFieldEffect::~CSimWaveFieldEffect() { delete effect; }

void CSimWaveFieldEffect::Refresh() {
    if (!effect || engine->GetGeneration() != generation)
        Build();
}

void CSimWaveFieldEffect::Build() {
    // Cleared first: should the constructor below throw, effect is null and the next Refresh
    // builds again.
    delete effect;
    effect = nullptr;
    trainCount = 0;
    std::fill(std::begin(textures), std::end(textures), nullptr);
    const int32_t count = std::min(engine->trains.count, kWaveFieldSlots);
    effect = new CFXWaveField(device, bowWaveLighting, anisotropy, count);
    float sines[kWaveFieldSlots] = {}, cosines[kWaveFieldSlots] = {}, reciprocal[kWaveFieldSlots] = {};
    for (int32_t j = 0; j < count; ++j) {
        const SWaveTrain* t = engine->trains[j];
        sines[j] = t->directionSin;
        cosines[j] = t->directionCos;
        // A length of 50 m gives 0.02; a length of zero or less gives 0 instead of a division by
        // zero.
        reciprocal[j] = t->length > 0 ? 1.0f / t->length : 0.0f;
        textures[j] = t->texture;
    }
    effect->InitWaveTrains(count, sines, cosines, reciprocal, textures);
    trainCount = count;
    generation = engine->GetGeneration();
}

void CSimWaveFieldEffect::SetWaveParams(const float v[13]) {
    effect->SetWaveParams(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
}
