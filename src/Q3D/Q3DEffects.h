// The effect list of a device and its compile cache: effects are compiled from their built-in sources
// once per source version, shader flags, literal set and macro set, kept as files beside a registry
// record, and loaded from there afterwards; listed effects get the device's state manager, are told
// when the device is lost and reset, and can have textures bound to their parameters.
#pragma once

#include "dxwrap/D3DWrappers.h"
#include "foundation/containers/HeapBuffer.h"
#include "foundation/containers/PtrList.h"
#include "foundation/containers/StrWList.h"
#include "foundation/text/Guid.h"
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

// A compile-time literal: its value is fixed into the compiled effect, so it is part of the cache key.
struct SEffectLiteral : D3DHeapRecord {
    StrW name;
    int32_t size = 0; // 1 for a boolean, 4 for a 32-bit value
    uint8_t value[4] = {};
};

// What one effect creation needs; lives only during CFX::CreateEffect.
struct SEffectSource : D3DHeapRecord {
    SEffectSource() { literals.ownsItems = true; }
    ~SEffectSource();
    SEffectSource(const SEffectSource&) = delete;
    SEffectSource& operator=(const SEffectSource&) = delete;

    // The macro list from the define lists, and the compiler of the source with it.
    void CreateCompiler();

    CHeapBuffer<uint8_t> compiled;        // replaced by a compile or a cache load
    CD3DEffectCompiler* compiler = nullptr; // owned
    CStrWList<void> defineNames;          // item name i: macro i's name; objects null
    CStrWList<void> defineValues;         // item name i: macro i's definition text
    GUID identifier = kGUIDNull;
    double timeStamp = 0; // days since 30 December 1899, time of day as the fraction
    CHeapBuffer<uint8_t> source;          // plain source text
    CPtrList<SEffectLiteral> literals;    // owning, in the order of addition
};

class CQ3DEffectManager {
public:
    // A folder without a trailing separator gets one; a missing folder is created. An empty folder
    // means no cache: every effect is compiled and nothing is stored.
    CQ3DEffectManager(const StrW& cacheFolder, CD3DDevice* device, CQ3DEffectStateManager* stateManager);
    // Releases the effects still listed (their entries stay with their holders).
    ~CQ3DEffectManager();
    CQ3DEffectManager(const CQ3DEffectManager&) = delete;
    CQ3DEffectManager& operator=(const CQ3DEffectManager&) = delete;

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    // A new listed entry for the source, compiled or loaded from the cache, with the state manager set.
    SEffectEntry* CreateEffect(uint32_t shaderFlags, SEffectSource& source);
    // A new listed entry for an effect of the compiled bytes, with the state manager set.
    SEffectEntry* CreateEffectFromBytes(const void* bytes, uint32_t size);
    // Takes the entry off the list, releases its effect and frees it; null is ignored.
    void DeleteEffect(SEffectEntry* entry);
    // OnResetDevice on every listed effect, last to first.
    void ResetAll();
    // OnLostDevice on every listed effect, last to first.
    void LoseAll();

    StrW cacheFolder; // ends in a separator; empty when there is no cache
    CD3DDevice* device;               // not owned
    CPtrList<SEffectEntry> effects;   // not owning
    CQ3DEffectStateManager* stateManager; // not owned
};

// The cache's steps (Q3DEffectCache.cpp). A cache needs the application's registry object.
bool Q3DEffectCacheEnabled(const CQ3DEffectManager& manager);
bool Q3DEffectIsCacheStale(const SEffectSource& source, uint32_t shaderFlags);
void Q3DEffectStoreCompiled(const SEffectSource& source, const CQ3DEffectManager& manager, uint32_t shaderFlags);
void Q3DEffectLoadCompiled(SEffectSource& source);
// "FX\{GUID}" under the program key of the current user.
StrW Q3DEffectRecordKey(const GUID& identifier);
// Compilations since the process started, for tests of the cache.
int64_t Q3DEffectCompileCount();

// The texture's Direct3D texture on the parameter; none for a null texture or one not created.
void Q3DEffectSetTexture(CQ3DBaseTexture* texture, D3DXHANDLE parameter, SEffectEntry* entry);
// Up to 256 double matrices, each element made float, as a matrix-array parameter; more are cut.
void Q3DEffectSetMatrixArrayD(SEffectEntry* entry, D3DXHANDLE parameter, int32_t count, const SDouble4x4* matrices);
// Append a literal to the source and fix it on the source's compiler (which must exist).
void Q3DEffectSetLiteralBool(SEffectSource& source, const StrW& name, bool value);
void Q3DEffectSetLiteralDWord(SEffectSource& source, const StrW& name, uint32_t value);
