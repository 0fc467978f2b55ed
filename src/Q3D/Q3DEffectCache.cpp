// The effect compile cache: one file of compiled bytes per effect and a registry record saying for
// which source version, D3DX version, shader flags, literals and macros it was compiled.
#include "Q3D/Q3DEffects.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/Files.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/registry/RegistryApp.h"

#include <cstring>

namespace {

constexpr int32_t kUser = kRegKindUserProgram;
constexpr const char16_t* kModule = u"MvQ3DEffectCompiler";
// The D3DX 9 version whose compiled form the cache holds (d3dx9_43: product 9.29, build 1962.0).
constexpr int32_t kSdkProductMajor = 9, kSdkProductMinor = 29, kSdkBuildMajor = 1962, kSdkBuildMinor = 0;

[[noreturn]] void Raise(int32_t error, int32_t line) {
    throw CException(error, ErrorToStrFileLine(error, StrW(), kModule, line));
}

void Check(int32_t error, int32_t line) {
    if (error)
        Raise(error, line);
}

StrW LiteralsKey(const StrW& record) { return record + u"\\Literals"; }
StrW DefinesKey(const StrW& record) { return record + u"\\Defines"; }

// Value names under a subkey; a missing subkey is an empty list. False on any other error.
bool ListValues(CRegistryApp& registry, const StrW& key, CStrWList<void>& names) {
    int32_t error = 0;
    registry.GetValueNames(kUser, key, names, &error);
    if (error == kErrorRegistryNotFound) {
        names.SetCount(0);
        return true;
    }
    return error == 0;
}

bool IntIs(CRegistryApp& registry, const StrW& key, const char16_t* name, int32_t expected) {
    int32_t error = 0;
    const int32_t value = registry.ReadInt(kUser, key, StrW(name), &error);
    return error == 0 && value == expected;
}

bool LiteralsMatch(CRegistryApp& registry, const StrW& record, const SEffectSource& source) {
    CStrWList<void> names;
    const StrW key = LiteralsKey(record);
    if (!ListValues(registry, key, names) || names.count != source.literals.count)
        return false;
    for (int32_t i = 0; i < source.literals.count; ++i) {
        const SEffectLiteral& literal = *source.literals.items[i];
        if (registry.GetValueSize(key, literal.name) != literal.size)
            return false;
        uint8_t bytes[4] = {};
        int32_t error = 0;
        if (!registry.ReadBinary(kUser, key, literal.name, bytes, literal.size, &error) || error ||
            std::memcmp(bytes, literal.value, size_t(literal.size)) != 0)
            return false;
    }
    return true;
}

bool DefinesMatch(CRegistryApp& registry, const StrW& record, const SEffectSource& source) {
    CStrWList<void> names;
    const StrW key = DefinesKey(record);
    if (!ListValues(registry, key, names) || names.count != source.defineNames.count)
        return false;
    for (int32_t i = 0; i < source.defineNames.count; ++i) {
        StrW text;
        int32_t error = 0;
        registry.ReadStr(kUser, key, *source.defineNames.items[i].name, text, &error);
        const StrW& expected = *source.defineValues.items[i].name;
        if (error || text.length != expected.length ||
            std::memcmp(text.chars, expected.chars, size_t(text.length) * sizeof(char16_t)) != 0)
            return false;
    }
    return true;
}

} // namespace

StrW Q3DEffectRecordKey(const GUID& identifier) { return StrW(u"FX\\") + GUIDToStr(identifier); }

bool Q3DEffectCacheEnabled(const CQ3DEffectManager& manager) {
    return manager.cacheFolder.length > 0 && RegistryAppInstance() != nullptr;
}

bool Q3DEffectIsCacheStale(const SEffectSource& source, uint32_t shaderFlags) {
    CRegistryApp& registry = *RegistryAppInstance();
    const StrW record = Q3DEffectRecordKey(source.identifier);
    if (!registry.KeyExists(kUser, record))
        return true;
    StrW fileName;
    int32_t error = 0;
    registry.ReadStr(kUser, record, StrW(u"FileName"), fileName, &error);
    if (error || !files::FileExists(fileName))
        return true;
    double stamp = 0;
    if (!registry.ReadBinary(kUser, record, StrW(u"TimeStamp"), &stamp, 8, &error) || error ||
        stamp != source.timeStamp)
        return true;
    if (!IntIs(registry, record, u"SDKProductMajor", kSdkProductMajor) ||
        !IntIs(registry, record, u"SDKProductMinor", kSdkProductMinor) ||
        !IntIs(registry, record, u"SDKBuildMajor", kSdkBuildMajor) ||
        !IntIs(registry, record, u"SDKBuildMinor", kSdkBuildMinor))
        return true;
    if (!IntIs(registry, record, u"ShaderFlags", int32_t(shaderFlags)))
        return true;
    return !LiteralsMatch(registry, record, source) || !DefinesMatch(registry, record, source);
}

void Q3DEffectStoreCompiled(const SEffectSource& source, const CQ3DEffectManager& manager, uint32_t shaderFlags) {
    CRegistryApp& registry = *RegistryAppInstance();
    const StrW record = Q3DEffectRecordKey(source.identifier);
    int32_t error = 0;
    if (registry.KeyExists(kUser, record)) {
        registry.DeleteKey(kUser, record, &error);
        Check(error, 109);
    }
    const StrW path = manager.cacheFolder + GUIDToStr(source.identifier);
    // The record is written only once the file is in place: a store cut short between the two
    // leaves no record, never one that vouches for the file of another version.
    // Create mode writes under a temporary name and renames on a successful close, so a failed or
    // interrupted write never leaves a partial cache file for the next start to load.
    CFileStream file(path, 3, &error);
    Check(error, 156);
    if (source.compiled.count > 0)
        file.Write(source.compiled.data, source.compiled.count, &error);
    Check(error, 158);
    file.Close(&error);
    Check(error, 158);
    registry.WriteStr(kUser, record, StrW(u"FileName"), path, &error);
    Check(error, 115);
    registry.WriteBinary(kUser, record, StrW(u"TimeStamp"), &source.timeStamp, 8, &error);
    Check(error, 119);
    registry.WriteInt(kUser, record, StrW(u"SDKProductMajor"), kSdkProductMajor, &error);
    Check(error, 123);
    registry.WriteInt(kUser, record, StrW(u"SDKProductMinor"), kSdkProductMinor, &error);
    Check(error, 125);
    registry.WriteInt(kUser, record, StrW(u"SDKBuildMajor"), kSdkBuildMajor, &error);
    Check(error, 127);
    registry.WriteInt(kUser, record, StrW(u"SDKBuildMinor"), kSdkBuildMinor, &error);
    Check(error, 129);
    registry.WriteInt(kUser, record, StrW(u"ShaderFlags"), int32_t(shaderFlags), &error);
    Check(error, 133);
    const StrW literals = LiteralsKey(record);
    for (int32_t i = 0; i < source.literals.count; ++i) {
        const SEffectLiteral& literal = *source.literals.items[i];
        registry.WriteBinary(kUser, literals, literal.name, literal.value, literal.size, &error);
        Check(error, 142);
    }
    const StrW defines = DefinesKey(record);
    for (int32_t i = 0; i < source.defineNames.count; ++i) {
        registry.WriteStr(kUser, defines, *source.defineNames.items[i].name, *source.defineValues.items[i].name,
                          &error);
        Check(error, 151);
    }
}

void Q3DEffectLoadCompiled(SEffectSource& source) {
    CRegistryApp& registry = *RegistryAppInstance();
    StrW fileName;
    int32_t error = 0;
    registry.ReadStr(kUser, Q3DEffectRecordKey(source.identifier), StrW(u"FileName"), fileName, &error);
    Check(error, 89);
    CFileStream file(fileName, 0, &error);
    Check(error, 92);
    const int64_t size = file.GetSize();
    // The file is outside data: a size beyond what a compiled effect can be is refused as a read error.
    if (size < 0 || size > INT32_MAX)
        Raise(kErrorFileRead, 96);
    source.compiled.SetSize(int32_t(size));
    if (size > 0 && file.Read(source.compiled.data, int32_t(size), &error) != int32_t(size) && !error)
        error = kErrorFileRead;
    Check(error, 96);
}
