// CRegistryApp: the program's registry access by key kind and subpath.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"

#include "korvanel/foundation/RegistryApp.hpp"

#include <cstdint>

// Every operation but DecodeKey turns the kind and subpath into a root and a path first; reads and
// writes follow the storage rules of the helpers (RegistryAccess.h).
class CRegistryApp : public IRegistryApp {
public:
    explicit CRegistryApp(const StrW& programKeyName) : programKey(programKeyName) {}
    ~CRegistryApp() override = default;

    void ClearKey(int32_t kind, const StrW& subpath, int32_t* error) override;
    void ClearKeyExcept(int32_t kind, const StrW& subpath, const StrW& kept, int32_t* error) override;
    void CopyKey(int32_t kind, const StrW& source, const StrW& target, int32_t* error) override;
    void CreateKey(int32_t kind, const StrW& subpath, int32_t* error) override;
    // Throws CException "CRegistryApp::DecodeKey: unknown key" for a kind outside 0 to 3. The engine's
    // own calls take this form; the host's slot below hands the same root out as a public key handle.
    void DecodeKey(int32_t kind, const StrW& subpath, HKEY& root, StrW& path);
    void DecodeKey(int32_t kind, const StrW& subpath, KvRegKey& root, StrW& path) override {
        HKEY key = nullptr;
        DecodeKey(kind, subpath, key, path);
        root = reinterpret_cast<KvRegKey>(key);
    }
    void DeleteKey(int32_t kind, const StrW& subpath, int32_t* error) override;
    // A missing key is no error; a missing value gives 0x20002.
    void DeleteValue(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) override;
    void GetSubkeyNames(int32_t kind, const StrW& subpath, CStrWList<void>& list, int32_t* error) override;
    void GetValueNames(int32_t kind, const StrW& subpath, CStrWList<void>& list, int32_t* error) override;
    bool HasProgramKey() override;
    bool KeyExists(int32_t kind, const StrW& subpath) override;
    // Copies, then deletes the source only when the copy succeeded.
    void MoveKey(int32_t kind, const StrW& source, const StrW& target, int32_t* error) override;
    // "RootDir" under kind 0, with a trailing "\" added to a text that lacks one; empty and false on
    // failure.
    bool GetRootDir(StrW& out) override;
    bool ReadBinary(int32_t kind, const StrW& subpath, const StrW& name, void* buffer, int32_t size,
                    int32_t* error) override;
    bool ReadBool(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) override;
    bool ReadBoolDef(int32_t kind, const StrW& subpath, const StrW& name, bool defaultValue) override;
    DateTime ReadDateTime(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) override;
    DateTime ReadDateTimeDef(int32_t kind, const StrW& subpath, const StrW& name, DateTime defaultValue) override;
    double ReadDouble(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) override;
    double ReadDoubleDef(int32_t kind, const StrW& subpath, const StrW& name, double defaultValue) override;
    float ReadFloat(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) override;
    float ReadFloatDef(int32_t kind, const StrW& subpath, const StrW& name, float defaultValue) override;
    void ReadGUID(int32_t kind, const StrW& subpath, const StrW& name, GUID& out, int32_t* error) override;
    void ReadGUIDDef(int32_t kind, const StrW& subpath, const StrW& name, const GUID& defaultValue,
                     GUID& out) override;
    int32_t ReadInt(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) override;
    int32_t ReadIntDef(int32_t kind, const StrW& subpath, const StrW& name, int32_t defaultValue) override;
    void ReadStr(int32_t kind, const StrW& subpath, const StrW& name, StrW& out, int32_t* error) override;
    void ReadStrDef(int32_t kind, const StrW& subpath, const StrW& name, const StrW& defaultValue,
                    StrW& out) override;
    void WriteBinary(int32_t kind, const StrW& subpath, const StrW& name, const void* data, int32_t size,
                     int32_t* error) override;
    void WriteBool(int32_t kind, const StrW& subpath, const StrW& name, bool value, int32_t* error) override;
    void WriteDateTime(int32_t kind, const StrW& subpath, const StrW& name, DateTime value,
                       int32_t* error) override;
    void WriteDouble(int32_t kind, const StrW& subpath, const StrW& name, double value, int32_t* error) override;
    void WriteFloat(int32_t kind, const StrW& subpath, const StrW& name, float value, int32_t* error) override;
    void WriteGUID(int32_t kind, const StrW& subpath, const StrW& name, const GUID& value, int32_t* error) override;
    void WriteInt(int32_t kind, const StrW& subpath, const StrW& name, int32_t value, int32_t* error) override;
    void WriteStr(int32_t kind, const StrW& subpath, const StrW& name, const StrW& value, int32_t* error) override;

    // The byte size of a value under kind 1; -1 when the key cannot be opened.
    int32_t GetValueSize(const StrW& subpath, const StrW& name) override;

    const StrW& ProgramKey() const { return programKey; }

private:
    // Writes by the write rule: the key opened with full access for an empty path, created otherwise.
    void Write(int32_t kind, const StrW& subpath, const StrW& name, uint32_t type, const void* data, uint32_t size,
               int32_t* error);
    // A fixed-size value read through the open-key helpers.
    HKEY OpenRead(int32_t kind, const StrW& subpath, int32_t* error);

    StrW programKey; // folder below "Software\Mervale\"; empty when the program has none
};

// The process's object: made by the application start with the program key (registering its own
// finalizer), null before and after the library's started state.
CRegistryApp* RegistryAppCreate(const StrW& programKey);
CRegistryApp* RegistryAppInstance();
