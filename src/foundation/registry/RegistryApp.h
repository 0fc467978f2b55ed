// CRegistryApp: the program's registry access by key kind and subpath.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/registry/RegistryAccess.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// Key kinds: 0 machine-wide program key, 1 per-user program key, 2 the shared key, 3 the charts key.
enum RegKeyKind : int32_t {
    kRegKindMachineProgram = 0,
    kRegKindUserProgram = 1,
    kRegKindShared = 2,
    kRegKindCharts = 3,
};

// Every operation but DecodeKey turns the kind and subpath into a root and a path first; reads and
// writes follow the storage rules of the helpers (RegistryAccess.h).
class CRegistryApp : public CObject {
public:
    explicit CRegistryApp(const StrW& programKeyName) : programKey(programKeyName) {}
    ~CRegistryApp() override = default;

    virtual void ClearKey(int32_t kind, const StrW& subpath, int32_t* error);
    virtual void ClearKeyExcept(int32_t kind, const StrW& subpath, const StrW& kept, int32_t* error);
    virtual void CopyKey(int32_t kind, const StrW& source, const StrW& target, int32_t* error);
    virtual void CreateKey(int32_t kind, const StrW& subpath, int32_t* error);
    // Throws CException "CRegistryApp::DecodeKey: unknown key" for a kind outside 0 to 3.
    virtual void DecodeKey(int32_t kind, const StrW& subpath, HKEY& root, StrW& path);
    virtual void DeleteKey(int32_t kind, const StrW& subpath, int32_t* error);
    // A missing key is no error; a missing value gives 0x20002.
    virtual void DeleteValue(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error);
    virtual void GetSubkeyNames(int32_t kind, const StrW& subpath, CStrWList<void>& list, int32_t* error);
    virtual void GetValueNames(int32_t kind, const StrW& subpath, CStrWList<void>& list, int32_t* error);
    virtual bool HasProgramKey();
    virtual bool KeyExists(int32_t kind, const StrW& subpath);
    // Copies, then deletes the source only when the copy succeeded.
    virtual void MoveKey(int32_t kind, const StrW& source, const StrW& target, int32_t* error);
    // "RootDir" under kind 0, with a trailing "\" added to a text that lacks one; empty and false on
    // failure.
    virtual bool GetRootDir(StrW& out);
    virtual bool ReadBinary(int32_t kind, const StrW& subpath, const StrW& name, void* buffer, int32_t size,
                            int32_t* error);
    virtual bool ReadBool(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error);
    virtual bool ReadBoolDef(int32_t kind, const StrW& subpath, const StrW& name, bool defaultValue);
    virtual DateTime ReadDateTime(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error);
    virtual DateTime ReadDateTimeDef(int32_t kind, const StrW& subpath, const StrW& name, DateTime defaultValue);
    virtual double ReadDouble(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error);
    virtual double ReadDoubleDef(int32_t kind, const StrW& subpath, const StrW& name, double defaultValue);
    virtual float ReadFloat(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error);
    virtual float ReadFloatDef(int32_t kind, const StrW& subpath, const StrW& name, float defaultValue);
    virtual void ReadGUID(int32_t kind, const StrW& subpath, const StrW& name, GUID& out, int32_t* error);
    virtual void ReadGUIDDef(int32_t kind, const StrW& subpath, const StrW& name, const GUID& defaultValue,
                             GUID& out);
    virtual int32_t ReadInt(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error);
    virtual int32_t ReadIntDef(int32_t kind, const StrW& subpath, const StrW& name, int32_t defaultValue);
    virtual void ReadStr(int32_t kind, const StrW& subpath, const StrW& name, StrW& out, int32_t* error);
    virtual void ReadStrDef(int32_t kind, const StrW& subpath, const StrW& name, const StrW& defaultValue,
                            StrW& out);
    virtual void WriteBinary(int32_t kind, const StrW& subpath, const StrW& name, const void* data, int32_t size,
                             int32_t* error);
    virtual void WriteBool(int32_t kind, const StrW& subpath, const StrW& name, bool value, int32_t* error);
    virtual void WriteDateTime(int32_t kind, const StrW& subpath, const StrW& name, DateTime value,
                               int32_t* error);
    virtual void WriteDouble(int32_t kind, const StrW& subpath, const StrW& name, double value, int32_t* error);
    virtual void WriteFloat(int32_t kind, const StrW& subpath, const StrW& name, float value, int32_t* error);
    virtual void WriteGUID(int32_t kind, const StrW& subpath, const StrW& name, const GUID& value, int32_t* error);
    virtual void WriteInt(int32_t kind, const StrW& subpath, const StrW& name, int32_t value, int32_t* error);
    virtual void WriteStr(int32_t kind, const StrW& subpath, const StrW& name, const StrW& value, int32_t* error);

    // The byte size of a value under kind 1; -1 when the key cannot be opened.
    int32_t GetValueSize(const StrW& subpath, const StrW& name);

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
