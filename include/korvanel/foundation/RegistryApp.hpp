// The program's registry object as C++ hosts call it: the operations of the object GetAppReg hands
// out, in their slot order.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Dates.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/Registry.h"
#include "korvanel/foundation/StringLists.hpp"
#include "korvanel/foundation/Strings.h"

// Key kinds: 0 machine-wide program key, 1 per-user program key, 2 the shared key, 3 the charts key.
enum RegKeyKind : int32_t {
    kRegKindMachineProgram = 0,
    kRegKindUserProgram = 1,
    kRegKindShared = 2,
    kRegKindCharts = 3,
};

// IRegistryApp* reg = KvInterfaceOf<IRegistryApp>(GetAppReg()); owned by the library, never deleted
// by the host. Every operation but DecodeKey turns the kind and subpath into a root and a path first.
// Errors are registry error codes (0 on success); the Def forms give the default whenever the value
// cannot be read. Texts it fills are records made by StrWCreate, lists are made by StrWListCreate
// (KvStrWListOf).
class IRegistryApp : public CObject {
public:
    virtual void ClearKey(int32_t kind, const StrW& subpath, int32_t* error) = 0;
    virtual void ClearKeyExcept(int32_t kind, const StrW& subpath, const StrW& kept, int32_t* error) = 0;
    virtual void CopyKey(int32_t kind, const StrW& source, const StrW& target, int32_t* error) = 0;
    virtual void CreateKey(int32_t kind, const StrW& subpath, int32_t* error) = 0;
    // Throws the engine's exception "CRegistryApp::DecodeKey: unknown key" for a kind outside 0 to 3.
    virtual void DecodeKey(int32_t kind, const StrW& subpath, KvRegKey& root, StrW& path) = 0;
    virtual void DeleteKey(int32_t kind, const StrW& subpath, int32_t* error) = 0;
    // A missing key is no error; a missing value gives 0x20002.
    virtual void DeleteValue(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) = 0;
    virtual void GetSubkeyNames(int32_t kind, const StrW& subpath, CStrWList<void>& list, int32_t* error) = 0;
    virtual void GetValueNames(int32_t kind, const StrW& subpath, CStrWList<void>& list, int32_t* error) = 0;
    virtual bool HasProgramKey() = 0;
    virtual bool KeyExists(int32_t kind, const StrW& subpath) = 0;
    // Copies, then deletes the source only when the copy succeeded.
    virtual void MoveKey(int32_t kind, const StrW& source, const StrW& target, int32_t* error) = 0;
    // "RootDir" under kind 0, with a trailing "\" added to a text that lacks one; empty and false on
    // failure.
    virtual bool GetRootDir(StrW& out) = 0;
    virtual bool ReadBinary(int32_t kind, const StrW& subpath, const StrW& name, void* buffer, int32_t size,
                            int32_t* error) = 0;
    virtual bool ReadBool(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) = 0;
    virtual bool ReadBoolDef(int32_t kind, const StrW& subpath, const StrW& name, bool defaultValue) = 0;
    virtual DateTime ReadDateTime(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) = 0;
    virtual DateTime ReadDateTimeDef(int32_t kind, const StrW& subpath, const StrW& name,
                                     DateTime defaultValue) = 0;
    virtual double ReadDouble(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) = 0;
    virtual double ReadDoubleDef(int32_t kind, const StrW& subpath, const StrW& name,
                                 double defaultValue) = 0;
    virtual float ReadFloat(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) = 0;
    virtual float ReadFloatDef(int32_t kind, const StrW& subpath, const StrW& name, float defaultValue) = 0;
    virtual void ReadGUID(int32_t kind, const StrW& subpath, const StrW& name, KvGUID& out,
                          int32_t* error) = 0;
    virtual void ReadGUIDDef(int32_t kind, const StrW& subpath, const StrW& name, const KvGUID& defaultValue,
                             KvGUID& out) = 0;
    virtual int32_t ReadInt(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) = 0;
    virtual int32_t ReadIntDef(int32_t kind, const StrW& subpath, const StrW& name, int32_t defaultValue) = 0;
    // out must be a record from StrWCreate; one the host built itself is refused with 0xc.
    virtual void ReadStr(int32_t kind, const StrW& subpath, const StrW& name, StrW& out, int32_t* error) = 0;
    virtual void ReadStrDef(int32_t kind, const StrW& subpath, const StrW& name, const StrW& defaultValue,
                            StrW& out) = 0;
    virtual void WriteBinary(int32_t kind, const StrW& subpath, const StrW& name, const void* data,
                             int32_t size, int32_t* error) = 0;
    virtual void WriteBool(int32_t kind, const StrW& subpath, const StrW& name, bool value,
                           int32_t* error) = 0;
    virtual void WriteDateTime(int32_t kind, const StrW& subpath, const StrW& name, DateTime value,
                               int32_t* error) = 0;
    virtual void WriteDouble(int32_t kind, const StrW& subpath, const StrW& name, double value,
                             int32_t* error) = 0;
    virtual void WriteFloat(int32_t kind, const StrW& subpath, const StrW& name, float value,
                            int32_t* error) = 0;
    virtual void WriteGUID(int32_t kind, const StrW& subpath, const StrW& name, const KvGUID& value,
                           int32_t* error) = 0;
    virtual void WriteInt(int32_t kind, const StrW& subpath, const StrW& name, int32_t value,
                          int32_t* error) = 0;
    virtual void WriteStr(int32_t kind, const StrW& subpath, const StrW& name, const StrW& value,
                          int32_t* error) = 0;

    // The byte size of a value under kind 1; -1 when the key cannot be opened.
    virtual int32_t GetValueSize(const StrW& subpath, const StrW& name) = 0;
};
