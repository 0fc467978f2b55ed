// CRegistryApp: key kinds to roots and paths, and the typed operations over the helpers.
#include "foundation/registry/RegistryApp.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"

#include <cstring>

namespace {

// Turns a key kind and subpath into a registry root and full path, then passes the work to the Reg
// helpers. Fixed-size reads go through OpenRead and writes through Write; the tree operations hand
// on the decoded path directly. A value helper given an open key closes it, so the methods here
// close only the keys they keep to themselves. The Def forms run the plain read with a local error
// and return the default when that error is set. RegistryAppCreate makes the one shared object and
// registers its destruction.
CRegistryApp* registryAppInstance = nullptr;

// Resetting the pointer makes RegistryAppInstance return null again, and a later RegistryAppCreate
// would build a new object instead of returning a deleted one.
void RegistryAppDestroy() {
    delete registryAppInstance;
    registryAppInstance = nullptr;
}

void RegistryAppSetError(int32_t* error, int32_t code) {
    if (error)
        *error = code;
}

} // namespace

// Without a program key the path of kinds 0 and 1 is "Software\Mervale" itself; a subpath then
// follows after a single "\", never after an empty component that no key can have.
void CRegistryApp::DecodeKey(int32_t kind, const StrW& subpath, HKEY& root, StrW& path) {
    // With program key "Abc" and subpath "International", kind 1 gives the current-user root and
    // "Software\Mervale\Abc\International".
    switch (kind) {
    case kRegKindMachineProgram:
    case kRegKindUserProgram:
        root = kind == kRegKindMachineProgram ? HKeyLocalMachine() : HKeyCurrentUser();
        path = u"Software\\Mervale";
        if (programKey.length > 0) {
            path.AppendChar(u'\\');
            path += programKey;
        }
        break;
    // This kind and the charts kind leave programKey out, so programs with different keys reach
    // the same place.
    case kRegKindShared:
        root = HKeyLocalMachine();
        path = u"Software\\Mervale\\Mervale Shared";
        break;
    case kRegKindCharts:
        root = HKeyLocalMachine();
        path = u"Software\\Mervale\\Charts";
        break;
    // An unknown kind is thrown, not reported through an error pointer, so callers that pass a
    // kind from outside must expect a CException as well as an error code.
    default:
        throw CException(u"CRegistryApp::DecodeKey: unknown key");
    }
    // The separator is added here, so a subpath is given without a leading backslash.
    if (subpath.length > 0) {
        path.AppendChar(u'\\');
        path += subpath;
    }
    // A subpath such as "International\" addresses the same key as "International"; one trailing
    // backslash is dropped, not a run of them.
    if (path.length > 0 && path.chars[path.length - 1] == u'\\')
        path.KeepLeft(path.length - 1);
}

// An empty subpath addresses the kind's own key. For kind 0 without a program key that is
// "Software\Mervale", which also holds the shared and charts keys.
void CRegistryApp::ClearKey(int32_t kind, const StrW& subpath, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    RegKeyClear(root, path, error);
}

// The kept path is relative to the decoded key, not to the kind's root: subpath "A" with kept
// "B\C" preserves A\B\C.
void CRegistryApp::ClearKeyExcept(int32_t kind, const StrW& subpath, const StrW& kept, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    RegKeyClearExcept(root, path, kept, error);
}

void CRegistryApp::CopyKey(int32_t kind, const StrW& source, const StrW& target, int32_t* error) {
    HKEY root;
    StrW from, to;
    DecodeKey(kind, source, root, from);
    // Both paths are decoded with the same kind, so the second call sets the same root again and a
    // copy cannot cross from one kind to another.
    DecodeKey(kind, target, root, to);
    RegKeyCopyTree(root, from, to, error);
}

void CRegistryApp::CreateKey(int32_t kind, const StrW& subpath, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    // Only the key's existence matters, so the handle is closed at once; a failed creation passes
    // null, which RegKeyClose ignores.
    RegKeyClose(RegKeyCreate(root, path, error));
}

void CRegistryApp::DeleteKey(int32_t kind, const StrW& subpath, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    RegKeyDeleteTree(root, path, error);
}

void CRegistryApp::DeleteValue(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    // RegKeyOpenForWrite would create a missing key just to delete a value from it, so the plain
    // open is used.
    HKEY key = RegKeyOpenFull(root, path, error);
    if (!key) {
        // Without the key the value is already gone, so the goal is met; other open failures keep
        // their code.
        if (error && *error == kErrorRegistryNotFound)
            *error = 0;
        return;
    }
    RegValueDelete(key, name, error);
}

void CRegistryApp::GetSubkeyNames(int32_t kind, const StrW& subpath, CStrWList<void>& list, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    RegKeyGetSubkeyNames(root, path, list, error);
}

void CRegistryApp::GetValueNames(int32_t kind, const StrW& subpath, CStrWList<void>& list, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    RegKeyGetValueNames(root, path, list, error);
}

bool CRegistryApp::HasProgramKey() { return programKey.length > 0; }

bool CRegistryApp::KeyExists(int32_t kind, const StrW& subpath) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    // The reason for a failed open is dropped here, so a key that exists but cannot be opened for
    // reading also counts as missing.
    int32_t error = 0;
    HKEY key = RegKeyOpenRead(root, path, &error);
    RegKeyClose(key);
    return key != nullptr;
}

void CRegistryApp::MoveKey(int32_t kind, const StrW& source, const StrW& target, int32_t* error) {
    HKEY root;
    StrW from, to;
    DecodeKey(kind, source, root, from);
    DecodeKey(kind, target, root, to);
    // The copy refuses a target equal to or inside the source, so the deletion is not reached and
    // the source stays. If the deletion itself fails, both trees can remain and the error is that
    // of the deletion.
    if (RegKeyCopyTree(root, from, to, error))
        RegKeyDeleteTree(root, from, error);
}

bool CRegistryApp::GetRootDir(StrW& out) {
    int32_t error = 0;
    ReadStr(kRegKindMachineProgram, StrW(), StrW(u"RootDir"), out, &error);
    if (error) {
        out.Clear();
        return false;
    }
    // "C:\App" becomes "C:\App\". A stored empty text stays empty and still returns true, so
    // callers that need a folder must check the length.
    if (out.length > 0 && out.chars[out.length - 1] != u'\\')
        out.AppendChar(u'\\');
    return true;
}

// The caller must pass a non-null result to a helper that takes the key over, or close it;
// otherwise the open-key count stays raised.
HKEY CRegistryApp::OpenRead(int32_t kind, const StrW& subpath, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    return RegKeyOpenRead(root, path, error);
}

bool CRegistryApp::ReadBinary(int32_t kind, const StrW& subpath, const StrW& name, void* buffer, int32_t size,
                              int32_t* error) {
    HKEY key = OpenRead(kind, subpath, error);
    // The helper is skipped for a null key because it would replace the open error, for example
    // 0x20002, with 0x20001. The other typed reads test the key for the same reason.
    return key && RegValueReadBinary(key, name, buffer, size, error);
}

bool CRegistryApp::ReadBool(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) {
    // Any nonzero integer reads as true. A failed open gives false, so only the error tells it
    // from a stored 0.
    return ReadInt(kind, subpath, name, error) != 0;
}

bool CRegistryApp::ReadBoolDef(int32_t kind, const StrW& subpath, const StrW& name, bool defaultValue) {
    int32_t error = 0;
    bool value = ReadBool(kind, subpath, name, &error);
    // The error decides, not the value: a stored false must win over a default of true.
    return error ? defaultValue : value;
}

DateTime CRegistryApp::ReadDateTime(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) {
    // Dates share the storage of doubles, so this reads back what WriteDateTime stores through
    // WriteDouble.
    return ReadDouble(kind, subpath, name, error);
}

DateTime CRegistryApp::ReadDateTimeDef(int32_t kind, const StrW& subpath, const StrW& name, DateTime defaultValue) {
    return ReadDoubleDef(kind, subpath, name, defaultValue);
}

double CRegistryApp::ReadDouble(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) {
    HKEY key = OpenRead(kind, subpath, error);
    return key ? RegValueReadDouble(key, name, error) : 0.0;
}

double CRegistryApp::ReadDoubleDef(int32_t kind, const StrW& subpath, const StrW& name, double defaultValue) {
    int32_t error = 0;
    double value = ReadDouble(kind, subpath, name, &error);
    return error ? defaultValue : value;
}

float CRegistryApp::ReadFloat(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) {
    HKEY key = OpenRead(kind, subpath, error);
    return key ? RegValueReadFloat(key, name, error) : 0.0f;
}

float CRegistryApp::ReadFloatDef(int32_t kind, const StrW& subpath, const StrW& name, float defaultValue) {
    int32_t error = 0;
    float value = ReadFloat(kind, subpath, name, &error);
    return error ? defaultValue : value;
}

void CRegistryApp::ReadGUID(int32_t kind, const StrW& subpath, const StrW& name, GUID& out, int32_t* error) {
    // Set before the open, so a failed open cannot leave the caller's old GUID in place.
    out = kGUIDNull;
    HKEY key = OpenRead(kind, subpath, error);
    if (key)
        out = RegValueReadGUIDOpen(key, name, error);
}

void CRegistryApp::ReadGUIDDef(int32_t kind, const StrW& subpath, const StrW& name, const GUID& defaultValue,
                               GUID& out) {
    int32_t error = 0;
    // Reading into a local keeps the default intact even when it is the same object as out, which
    // ReadGUID overwrites first. ReadStrDef uses a local likewise.
    GUID value;
    ReadGUID(kind, subpath, name, value, &error);
    out = error ? defaultValue : value;
}

int32_t CRegistryApp::ReadInt(int32_t kind, const StrW& subpath, const StrW& name, int32_t* error) {
    HKEY key = OpenRead(kind, subpath, error);
    return key ? RegValueReadInt(key, name, error) : 0;
}

int32_t CRegistryApp::ReadIntDef(int32_t kind, const StrW& subpath, const StrW& name, int32_t defaultValue) {
    int32_t error = 0;
    int32_t value = ReadInt(kind, subpath, name, &error);
    return error ? defaultValue : value;
}

void CRegistryApp::ReadStr(int32_t kind, const StrW& subpath, const StrW& name, StrW& out, int32_t* error) {
    // Tested before out is written to: a string that fails the test keeps its contents and the
    // registry is not touched.
    if (!StrWIsLibraryRecord(&out)) {
        if (error)
            *error = kErrorInvalidParameter;
        return;
    }
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    RegValueReadStr(root, path, name, out, error);
}

void CRegistryApp::ReadStrDef(int32_t kind, const StrW& subpath, const StrW& name, const StrW& defaultValue,
                              StrW& out) {
    int32_t error = 0;
    StrW value;
    ReadStr(kind, subpath, name, value, &error);
    out = error ? defaultValue : value;
}

void CRegistryApp::Write(int32_t kind, const StrW& subpath, const StrW& name, uint32_t type, const void* data,
                         uint32_t size, int32_t* error) {
    HKEY root;
    StrW path;
    DecodeKey(kind, subpath, root, path);
    // The decoded path is never empty, so a missing key is created by the first write. RegValueSet
    // then takes the key over and closes it.
    HKEY key = RegKeyOpenForWrite(root, path, error);
    if (key)
        RegValueSet(key, name, type, data, size, error);
}

void CRegistryApp::WriteBinary(int32_t kind, const StrW& subpath, const StrW& name, const void* data, int32_t size,
                               int32_t* error) {
    // The cast to unsigned would turn -1 into 4294967295 bytes. Refusing it here also avoids
    // creating a key for a write that cannot succeed; size 0 passes.
    if (size < 0) {
        RegistryAppSetError(error, kErrorRegistryInvalidKey);
        return;
    }
    Write(kind, subpath, name, platform::kRegBinary, data, uint32_t(size), error);
}

void CRegistryApp::WriteBool(int32_t kind, const StrW& subpath, const StrW& name, bool value, int32_t* error) {
    WriteInt(kind, subpath, name, value ? 1 : 0, error);
}

void CRegistryApp::WriteDateTime(int32_t kind, const StrW& subpath, const StrW& name, DateTime value,
                                 int32_t* error) {
    WriteDouble(kind, subpath, name, value, error);
}

void CRegistryApp::WriteDouble(int32_t kind, const StrW& subpath, const StrW& name, double value, int32_t* error) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    Write(kind, subpath, name, platform::kRegBinary, bytes, 8, error);
}

void CRegistryApp::WriteFloat(int32_t kind, const StrW& subpath, const StrW& name, float value, int32_t* error) {
    uint8_t bytes[4];
    // A float takes 4 bytes and a double 8, so a value must be read back in the width it was
    // written.
    std::memcpy(bytes, &value, 4);
    Write(kind, subpath, name, platform::kRegBinary, bytes, 4, error);
}

void CRegistryApp::WriteGUID(int32_t kind, const StrW& subpath, const StrW& name, const GUID& value,
                             int32_t* error) {
    uint8_t bytes[16];
    GUIDToBytes(value, bytes);
    Write(kind, subpath, name, platform::kRegBinary, bytes, 16, error);
}

void CRegistryApp::WriteInt(int32_t kind, const StrW& subpath, const StrW& name, int32_t value, int32_t* error) {
    uint32_t bits = uint32_t(value);
    // Least significant byte first: 0x12345678 is stored as 78 56 34 12, and -1 as four FF bytes.
    uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    Write(kind, subpath, name, platform::kRegDWord, bytes, 4, error);
}

void CRegistryApp::WriteStr(int32_t kind, const StrW& subpath, const StrW& name, const StrW& value,
                            int32_t* error) {
    // The size counts the closing zero and two bytes per character: "abc" takes 8 bytes, an empty
    // text 2.
    Write(kind, subpath, name, platform::kRegSz, value.chars, uint32_t(value.length + 1) * 2, error);
}

int32_t CRegistryApp::GetValueSize(const StrW& subpath, const StrW& name) {
    int32_t error = 0;
    HKEY key = OpenRead(kRegKindUserProgram, subpath, &error);
    if (!key)
        return -1;
    // A failure at this point is not turned into -1, and its error code is dropped.
    return RegValueGetSize(key, name, &error);
}

CRegistryApp* RegistryAppCreate(const StrW& programKey) {
    // A repeated call returns the existing object and ignores the new program key.
    if (registryAppInstance)
        return registryAppInstance;
    CRegistryApp* made = new CRegistryApp(programKey);
    try {
        // Registered before the pointer is published: if this throws, the object is deleted and
        // the instance stays null, so a later call can try again.
        LibFinalizerAdd(RegistryAppDestroy);
    } catch (...) {
        delete made;
        throw;
    }
    registryAppInstance = made;
    return registryAppInstance;
}

CRegistryApp* RegistryAppInstance() {
    return registryAppInstance;
}
