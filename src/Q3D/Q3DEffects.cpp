// The effect list of a device.
#include "Q3D/Q3DEffects.h"

#include "Q3D/Q3DEffectStateManager.h"
#include "Q3D/Q3DTextures.h"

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
