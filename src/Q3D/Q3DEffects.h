// The effect list of a device: effects made from compiled bytes get the device's state manager, are
// told when the device is lost and reset, and can have textures bound to their parameters.
#pragma once

#include "dxwrap/D3DWrappers.h"
#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

class CQ3DBaseTexture;
class CQ3DEffectManager;
class CQ3DEffectStateManager;

// Held and deleted by the effect object that made it (the entry first leaves the manager's list).
struct SEffectEntry : D3DHeapRecord {
    CD3DEffect* effect = nullptr; // owned by the entry's holder
    CQ3DEffectManager* manager = nullptr;
};

class CQ3DEffectManager {
public:
    CQ3DEffectManager(const StrW& cacheFolder, CD3DDevice* device, CQ3DEffectStateManager* stateManager);
    // Releases the effects still listed (their entries stay with their holders).
    ~CQ3DEffectManager();
    CQ3DEffectManager(const CQ3DEffectManager&) = delete;
    CQ3DEffectManager& operator=(const CQ3DEffectManager&) = delete;

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    // A new listed entry for an effect of the compiled bytes, with the state manager set.
    SEffectEntry* CreateEffectFromBytes(const void* bytes, uint32_t size);
    // Takes the entry off the list, releases its effect and frees it; null is ignored.
    void DeleteEffect(SEffectEntry* entry);
    // OnResetDevice on every listed effect, last to first.
    void ResetAll();
    // OnLostDevice on every listed effect, last to first.
    void LoseAll();

    StrW cacheFolder;
    CD3DDevice* device;               // not owned
    CPtrList<SEffectEntry> effects;   // not owning
    CQ3DEffectStateManager* stateManager; // not owned
};

// The texture's Direct3D texture on the parameter; none for a null texture or one not created.
void Q3DEffectSetTexture(CQ3DBaseTexture* texture, D3DXHANDLE parameter, SEffectEntry* entry);
// Up to 256 double matrices, each element made float, as a matrix-array parameter; more are cut.
void Q3DEffectSetMatrixArrayD(SEffectEntry* entry, D3DXHANDLE parameter, int32_t count, const SDouble4x4* matrices);
