// Registry helpers: typed reads and writes on a root, a path and a value name, with the registry's
// error codes, and the tree operations (copy, delete, clear, names).
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "platform/RegistryStore.h"

#include <cstdint>

using HKEY = platform::RegKey;
inline HKEY HKeyCurrentUser() { return platform::RegRootCurrentUser(); }
inline HKEY HKeyLocalMachine() { return platform::RegRootLocalMachine(); }

// Error codes of the registry category.
enum : int32_t {
    kErrorRegistry = 0x20000,        // general, also a value of the wrong type or size
    kErrorRegistryInvalidKey = 0x20001,
    kErrorRegistryNotFound = 0x20002,
    kErrorRegistryInvalidType = 0x20005, // a text read from a value that holds no text
};

// Windows error of a registry call → library code: 2 → 0x20002, 87 and 161 → 0x20001, others by
// Win32ErrorToError with 0x20000 as the default.
int32_t RegErrorToError(uint32_t windowsError);

// The open-key counter: keys open at this moment through these helpers. Library start step; the
// count reads 0 outside the started library.
void RegOpenKeyCounterCreate();
int32_t RegOpenKeyCount();

// Every helper sets *error (which may be null) to 0 first. A null handle result means failure.
// The handles returned are counted and closed with RegKeyClose.
HKEY RegKeyOpenRead(HKEY root, const StrW& path, int32_t* error);
HKEY RegKeyOpenFull(HKEY root, const StrW& path, int32_t* error);
HKEY RegKeyCreate(HKEY root, const StrW& path, int32_t* error);
// For a write: full access on the root itself when the path is empty, else created.
HKEY RegKeyOpenForWrite(HKEY root, const StrW& path, int32_t* error);
// Null is ignored.
void RegKeyClose(HKEY key);

// The forms on an open key take the key over and close it when done, also on failure; a null key
// gives 0x20001.
int32_t RegValueGetSize(HKEY key, const StrW& name, int32_t* error);
bool RegValueReadBinary(HKEY key, const StrW& name, void* buffer, int32_t size, int32_t* error);
int32_t RegValueReadInt(HKEY key, const StrW& name, int32_t* error);
double RegValueReadDouble(HKEY key, const StrW& name, int32_t* error);
float RegValueReadFloat(HKEY key, const StrW& name, int32_t* error);
GUID RegValueReadGUIDOpen(HKEY key, const StrW& name, int32_t* error);
bool RegValueWriteDWordOpen(HKEY key, const StrW& name, uint32_t value, int32_t* error);
bool RegValueWriteStrOpen(HKEY key, const StrW& name, const StrW& value, int32_t* error);
bool RegValueDelete(HKEY key, const StrW& name, int32_t* error);
// type, data and size as the system call: a null data pointer asks for the size.
bool RegValueQuery(HKEY key, const StrW& name, uint32_t* type, void* data, uint32_t* size, int32_t* error);
bool RegValueSet(HKEY key, const StrW& name, uint32_t type, const void* data, uint32_t size, int32_t* error);
// Leaves the key open: the number of values and the length of the longest value name.
bool RegKeyQueryInfo(HKEY key, int32_t* valueCount, int32_t* maxValueNameLength, int32_t* error);

uint32_t RegValueReadDWord(HKEY root, const StrW& path, const StrW& name, int32_t* error);
int32_t RegValueReadIntDef(HKEY root, const StrW& path, const StrW& name, int32_t defaultValue);
bool RegValueReadBoolDef(HKEY root, const StrW& path, const StrW& name, bool defaultValue);
// The null GUID on any failure.
GUID RegValueReadGUID(HKEY root, const StrW& path, const StrW& name);
// `out` is emptied first; REG_SZ or REG_EXPAND_SZ (not expanded), taken up to its first zero.
bool RegValueReadStr(HKEY root, const StrW& path, const StrW& name, StrW& out, int32_t* error);
StrW RegValueReadStrDef(HKEY root, const StrW& path, const StrW& name, const StrW& defaultValue);
bool RegValueWriteBool(HKEY root, const StrW& path, const StrW& name, bool value, int32_t* error);
bool RegValueWriteDWord(HKEY root, const StrW& path, const StrW& name, uint32_t value, int32_t* error);

// A missing key is no error for the deletions and the clears.
bool RegKeyDeleteTree(HKEY root, const StrW& path, int32_t* error);
bool RegKeyDeleteValues(HKEY root, const StrW& path, int32_t* error);
bool RegKeyClear(HKEY root, const StrW& path, int32_t* error);
// As RegKeyClear, but path\kept survives with the keys on the way to it.
bool RegKeyClearExcept(HKEY root, const StrW& path, const StrW& kept, int32_t* error);
// A target equal to the source or inside it is refused (0x20001): the copy would never end.
bool RegKeyCopyTree(HKEY root, const StrW& source, const StrW& target, int32_t* error);
// The list is cleared, then gets the names in enumeration order with null objects.
bool RegKeyGetSubkeyNames(HKEY root, const StrW& path, CStrWList<void>& list, int32_t* error);
bool RegKeyGetValueNames(HKEY root, const StrW& path, CStrWList<void>& list, int32_t* error);

// The 16 bytes of a GUID as the registry stores them (data1, data2, data3 little-endian, data4).
void GUIDToBytes(const GUID& guid, uint8_t bytes[16]);
GUID GUIDFromBytes(const uint8_t bytes[16]);

// "UserGUID" under root\path; made, stored and returned when missing or null.
GUID GetUserGUID(HKEY root, const StrW& path);
