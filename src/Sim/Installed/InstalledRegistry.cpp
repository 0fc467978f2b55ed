// Reading and changing the register of installed boat and scenery files.
#include "Sim/Installed/InstalledRegistry.h"

#include "foundation/registry/RegistryAccess.h"

namespace {

// Keeps one file path per GUID, in the "FileName" value of a subkey of the list key under
// HKEY_LOCAL_MACHINE. Look-up, registration and removal all build the subkey's path here, so they
// meet at the same entry.
StrW SubkeyPath(const char16_t* listKey, const GUID& guid) { return StrW(listKey) + u"\\" + GUIDToStr(guid); }

} // namespace

void InstalledGUIDToFileName(const char16_t* listKey, const GUID& guid, StrW* fileName, int32_t* error) {
    *error = 0;
    // Read into a local, so that a failed read cannot disturb the caller's text.
    StrW value;
    if (RegValueReadStr(HKeyLocalMachine(), SubkeyPath(listKey, guid), StrW(u"FileName"), value, error))
        *fileName = value;
}

bool InstalledRegister(const char16_t* listKey, const GUID& guid, const StrW& fileName, int32_t* error) {
    HKEY key = RegKeyCreate(HKeyLocalMachine(), SubkeyPath(listKey, guid), error);
    return key && RegValueWriteStrOpen(key, StrW(u"FileName"), fileName, error);
}

bool InstalledUnregister(const char16_t* listKey, const GUID& guid, int32_t* error) {
    return RegKeyDeleteTree(HKeyLocalMachine(), SubkeyPath(listKey, guid), error);
}
