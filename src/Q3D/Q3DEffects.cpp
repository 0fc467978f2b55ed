// The effect list of a device: creation through the compile cache, reset and loss, literals and
// texture binding.
#include "Q3D/Q3DEffects.h"

#include "Q3D/Q3DEffectStateManager.h"
#include "Q3D/Q3DTextures.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/io/Directories.h"
#include "foundation/io/Files.h"
#include "platform/CodePage.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

// Turns effect sources into live effects and keeps them in a list for device loss and reset. A
// source first gets its compiler from CreateCompiler, then its literals, and then goes to
// CreateEffect, which compiles it or loads the cached bytes and creates the effect from them.
// Literals are both given to the compiler and recorded in the source, because the cache compares
// the record. Each new effect is given the manager's shared state manager.
constexpr uint32_t kAttributeDirectory = 0x10;
// One count for the whole process, shared by all managers; it rises only after CompileEffect has
// returned.
std::atomic<int64_t> gCompileCount{0};

void Compile(SEffectSource& source, uint32_t shaderFlags) {
    source.compiler->CompileEffect(shaderFlags, source.compiled);
    ++gCompileCount;
}

} // namespace

int64_t Q3DEffectCompileCount() { return gCompileCount.load(); }

SEffectSource::~SEffectSource() { delete compiler; }

// Call this before adding literals: they are set on the compiler object, and a second call
// replaces that object with one that lacks them.
void SEffectSource::CreateCompiler() {
    const int32_t count = defineNames.count;
    // Define i uses slots 2i and 2i+1, so define 1 has its name in texts[2] and its value in
    // texts[3]. The macros point into these strings, so the vector is sized once and must not grow
    // afterwards.
    std::vector<std::string> texts(size_t(count) * 2);
    // The extra entry stays null and ends the list for D3DX: two defines make three entries.
    std::vector<D3DXMACRO> macros(size_t(count) + 1, D3DXMACRO{nullptr, nullptr});
    for (int32_t i = count - 1; i >= 0; --i) {
        texts[size_t(i) * 2] = platform::Utf16ToUtf8(defineNames.items[i].name->chars);
        texts[size_t(i) * 2 + 1] =
            i < defineValues.count ? platform::Utf16ToUtf8(defineValues.items[i].name->chars) : std::string();
        macros[size_t(i)] = {texts[size_t(i) * 2].c_str(), texts[size_t(i) * 2 + 1].c_str()};
    }
    // The pointer is cleared before the new compiler is made, so if that throws, the destructor
    // does not delete the old one twice.
    delete compiler;
    compiler = nullptr;
    compiler = new CD3DEffectCompiler(reinterpret_cast<const char*>(source.data), uint32_t(source.count),
                                      macros.data());
}

CQ3DEffectManager::CQ3DEffectManager(const StrW& folder, CD3DDevice* device, CQ3DEffectStateManager* stateManager)
    : cacheFolder(folder), device(device), stateManager(stateManager) {
    // An empty folder turns the cache off, as Q3DEffectCacheEnabled tests its length.
    if (cacheFolder.length == 0)
        return;
    // File names are appended without a separator: a folder given without one would put the cache
    // files beside it under the folder's name as a prefix.
    if (!files::IsSeparator(cacheFolder.chars[cacheFolder.length - 1]))
        cacheFolder.AppendChar(u'\\');
    int32_t error = 0;
    const uint32_t attributes = files::FileGetAttributes(&cacheFolder, &error);
    if (error == 0 && (attributes & kAttributeDirectory))
        return;
    // An error from the attribute query may just mean that the folder does not exist yet, so it is
    // dropped before the folder is created.
    error = 0;
    files::DirCreate(&cacheFolder, &error);
    // A file in the folder's place passes DirCreate as "already there"; the cache could never be written.
    if (!error && !(files::FileGetAttributes(&cacheFolder, &error) & kAttributeDirectory) && !error)
        error = files::kErrDirCreate;
    if (error)
        throw CException(error, ErrorToStrFileLine(error, StrW(), u"MvQ3DEffect", 222));
}

CQ3DEffectManager::~CQ3DEffectManager() {
    for (int32_t i = effects.count - 1; i >= 0; --i) {
        delete effects.items[i]->effect;
        effects.items[i]->effect = nullptr;
    }
    effects.SetCount(0);
}

SEffectEntry* CQ3DEffectManager::CreateEffect(uint32_t shaderFlags, SEffectSource& source) {
    const bool cached = Q3DEffectCacheEnabled(*this);
    // With the cache off, the staleness check is skipped; it uses the registry instance without a
    // null test.
    const bool stale = !cached || Q3DEffectIsCacheStale(source, shaderFlags);
    if (stale) {
        Compile(source, shaderFlags);
        if (cached)
            Q3DEffectStoreCompiled(source, *this, shaderFlags);
    } else {
        Q3DEffectLoadCompiled(source);
    }
    auto* entry = new SEffectEntry;
    try {
        // The inner try handles unusable cached bytes, the outer one frees the entry on any
        // failure, including one during the retry.
        try {
            entry->effect = device->CreateEffect(source.compiled.data, uint32_t(source.compiled.count));
        } catch (const CException&) {
            // A cache file that was damaged after its record was written: compile and store again
            // rather than fail at every later start.
            if (stale)
                throw;
            // Reached only for bytes loaded from the cache; freshly compiled ones that fail are
            // not tried again.
            Compile(source, shaderFlags);
            Q3DEffectStoreCompiled(source, *this, shaderFlags);
            entry->effect = device->CreateEffect(source.compiled.data, uint32_t(source.compiled.count));
        }
        entry->manager = this;
        effects.Append(entry);
    } catch (...) {
        // The effect is still null if its creation threw, and deleting null does nothing.
        delete entry->effect;
        delete entry;
        throw;
    }
    entry->effect->Get()->SetStateManager(stateManager);
    return entry;
}

SEffectEntry* CQ3DEffectManager::CreateEffectFromBytes(const void* bytes, uint32_t size) {
    auto* entry = new SEffectEntry;
    try {
        entry->effect = device->CreateEffect(bytes, size);
        // A null result becomes an exception so that the handler below frees the entry and nothing
        // is called through the null pointer.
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
    // Taken off the list before it is deleted, so ResetAll and LoseAll cannot meet a freed entry.
    effects.Remove(entry);
    delete entry->effect;
    delete entry;
}

// D3DX needs this after a successful device reset, as the counterpart of LoseAll.
void CQ3DEffectManager::ResetAll() {
    for (int32_t i = effects.count - 1; i >= 0; --i)
        if (effects.items[i]->effect)
            effects.items[i]->effect->Get()->OnResetDevice();
}

// Must run before the device is reset: effects may hold default-pool resources, and Direct3D 9
// refuses a reset while any remain.
void CQ3DEffectManager::LoseAll() {
    for (int32_t i = effects.count - 1; i >= 0; --i)
        if (effects.items[i]->effect)
            effects.items[i]->effect->Get()->OnLostDevice();
}

// A null texture clears the parameter; a missing entry or effect is ignored.
void Q3DEffectSetTexture(CQ3DBaseTexture* texture, D3DXHANDLE parameter, SEffectEntry* entry) {
    if (!entry || !entry->effect)
        return;
    entry->effect->Get()->SetTexture(parameter, texture ? texture->GetBaseTexture() : nullptr);
}

void Q3DEffectSetMatrixArrayD(SEffectEntry* entry, D3DXHANDLE parameter, int32_t count, const SDouble4x4* matrices) {
    constexpr int32_t kMost = 256;
    if (!entry || !entry->effect || count <= 0)
        return;
    // Matrices beyond the first 256 are dropped: a count of 300 sends 256.
    if (count > kMost)
        count = kMost;
    std::vector<D3DMATRIX> converted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                converted[size_t(i)].m[r][c] = float(matrices[i].m[r][c]);
    entry->effect->Get()->SetMatrixArray(parameter, converted.data(), uint32_t(count));
}

namespace {

// Needs the source's compiler to exist already. The size may be at most 4, the size of the buffer
// into which the cache check reads a stored literal.
void AddLiteral(SEffectSource& source, const StrW& name, int32_t size, uint32_t value, bool boolean) {
    auto* literal = new SEffectLiteral;
    literal->name = name;
    literal->size = size;
    // Lowest byte first: 0x01020304 with size 4 is stored as 04 03 02 01. The cache compares
    // exactly these bytes.
    for (int32_t i = 0; i < size; ++i)
        literal->value[i] = uint8_t(value >> (8 * i));
    // Until Append succeeds the literal belongs to this function, which must free it.
    try {
        source.literals.Append(literal);
    } catch (...) {
        delete literal;
        throw;
    }
    const std::string utf8 = platform::Utf16ToUtf8(name.chars);
    ID3DXEffectCompiler* compiler = source.compiler->Get();
    // Marks the parameter as a literal, so the compiler can treat its value as a constant.
    HRESULT hr = compiler->SetLiteral(utf8.c_str(), 1);
    if (D3DFailed(hr))
        D3DThrow(hr, u": ID3DXEffectCompiler::SetLiteral(\"" + name + u"\", TRUE)");
    hr = boolean ? compiler->SetBool(utf8.c_str(), int32_t(value)) : compiler->SetInt(utf8.c_str(), int32_t(value));
    if (D3DFailed(hr))
        D3DThrow(hr, StrW(boolean ? u": ID3DXEffectCompiler::SetBool(\"" : u": ID3DXEffectCompiler::SetInt(\"") +
                         name + u"\", ...)");
}

} // namespace

void Q3DEffectSetLiteralBool(SEffectSource& source, const StrW& name, bool value) {
    AddLiteral(source, name, 1, value ? 1 : 0, true);
}

// The bits pass unchanged through SetInt, so 0xFFFFFFFF reaches the compiler as -1.
void Q3DEffectSetLiteralDWord(SEffectSource& source, const StrW& name, uint32_t value) {
    AddLiteral(source, name, 4, value, false);
}
