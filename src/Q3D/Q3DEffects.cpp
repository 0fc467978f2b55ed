// The effect list of a device.
#include "Q3D/Q3DEffects.h"

#include "Q3D/Q3DEffectStateManager.h"
#include "Q3D/Q3DTextures.h"

#include <vector>

CQ3DEffectManager::CQ3DEffectManager(const StrW& cacheFolder, CD3DDevice* device, CQ3DEffectStateManager* stateManager)
    : cacheFolder(cacheFolder), device(device), stateManager(stateManager) {}

CQ3DEffectManager::~CQ3DEffectManager() {
    for (int32_t i = effects.count - 1; i >= 0; --i) {
        delete effects.items[i]->effect;
        effects.items[i]->effect = nullptr;
    }
    effects.SetCount(0);
}

SEffectEntry* CQ3DEffectManager::CreateEffectFromBytes(const void* bytes, uint32_t size) {
    auto* entry = new SEffectEntry;
    try {
        entry->effect = device->CreateEffect(bytes, size);
        if (!entry->effect)
            throw std::bad_alloc();
        entry->manager = this;
        effects.Append(entry);
    } catch (...) {
        delete entry->effect;
        delete entry;
        throw;
    }
    entry->effect->Get()->SetStateManager(stateManager);
    return entry;
}

void CQ3DEffectManager::DeleteEffect(SEffectEntry* entry) {
    if (!entry)
        return;
    effects.Remove(entry);
    delete entry->effect;
    delete entry;
}

void CQ3DEffectManager::ResetAll() {
    for (int32_t i = effects.count - 1; i >= 0; --i)
        if (effects.items[i]->effect)
            effects.items[i]->effect->Get()->OnResetDevice();
}

void CQ3DEffectManager::LoseAll() {
    for (int32_t i = effects.count - 1; i >= 0; --i)
        if (effects.items[i]->effect)
            effects.items[i]->effect->Get()->OnLostDevice();
}

void Q3DEffectSetTexture(CQ3DBaseTexture* texture, D3DXHANDLE parameter, SEffectEntry* entry) {
    if (!entry || !entry->effect)
        return;
    entry->effect->Get()->SetTexture(parameter, texture ? texture->GetBaseTexture() : nullptr);
}

void Q3DEffectSetMatrixArrayD(SEffectEntry* entry, D3DXHANDLE parameter, int32_t count, const SDouble4x4* matrices) {
    constexpr int32_t kMost = 256;
    if (!entry || !entry->effect || count <= 0)
        return;
    if (count > kMost)
        count = kMost;
    std::vector<D3DMATRIX> converted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                converted[size_t(i)].m[r][c] = float(matrices[i].m[r][c]);
    entry->effect->Get()->SetMatrixArray(parameter, converted.data(), uint32_t(count));
}
