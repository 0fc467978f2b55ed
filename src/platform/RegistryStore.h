// The registry of this platform: a file-backed store of two hives with typed values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Calls return a Windows error number (0 on success). Key and value names are compared without
// regard to case and keep the case they were created with; subkeys and values enumerate in name
// order (case-insensitive), so that an index walk is stable. Each hive is one file in the store's
// folder; every change rewrites it under a file lock, to a temporary name that is then renamed over
// it, so that concurrent processes lose nothing and a reader sees the old or the new hive whole.
// A key handle names a path, not a snapshot: it sees what other handles and processes change, and
// gives 1018 once its key is deleted.
namespace platform {

struct RegKeyObject;
using RegKey = RegKeyObject*;

// The two hive roots: predefined handles, never opened and never closed.
inline RegKey RegRootCurrentUser() { return reinterpret_cast<RegKey>(uintptr_t(0x80000001u)); }
inline RegKey RegRootLocalMachine() { return reinterpret_cast<RegKey>(uintptr_t(0x80000002u)); }

// Value types the engine uses; any other number is stored as it is.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDWord = 4;

// Access rights of a key handle.
inline constexpr uint32_t kKeyQueryValue = 0x1;
inline constexpr uint32_t kKeySetValue = 0x2;
inline constexpr uint32_t kKeyCreateSubKey = 0x4;
inline constexpr uint32_t kKeyEnumerateSubKeys = 0x8;
inline constexpr uint32_t kStandardRightsRead = 0x20000;
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;

// Windows error numbers of this layer beyond those of the file layer.
inline constexpr uint32_t kErrRegBadPath = 161;
inline constexpr uint32_t kErrRegMoreData = 234;
inline constexpr uint32_t kErrRegNoMoreItems = 259;
inline constexpr uint32_t kErrRegCorrupt = 1015; // the hive file was damaged and has been kept aside
inline constexpr uint32_t kErrRegKeyDeleted = 1018;
inline constexpr uint32_t kErrNotEnoughMemory = 8;
inline constexpr uint32_t kErrNoSystemResources = 1450; // the change would outgrow the hive's cap

// Longest key name (one path component) and value name, in UTF-16 units.
inline constexpr uint32_t kRegMaxKeyName = 255;
inline constexpr uint32_t kRegMaxValueName = 16383;
// bytes; a larger value is refused (87) so that a hive stays a file that loads in one read
inline constexpr uint32_t kRegMaxValueSize = 16u << 20;
// bytes; a larger hive file is refused as damaged, so that a stray or sparse file costs neither
// time nor memory, and a change that would make a hive larger is refused (1450)
inline constexpr uint64_t kRegMaxHiveSize = 256u << 20;

// Paths are "a\b\c" below the parent; empty is the parent itself; a trailing "\" is allowed, a
// leading one or an empty component gives 161. Missing keys give 2.
uint32_t RegOpenKey(RegKey parent, const char16_t* path, uint32_t access, RegKey* key);
// Opens the key, creating it and the missing keys above it.
uint32_t RegCreateKey(RegKey parent, const char16_t* path, uint32_t access, RegKey* key);
// Roots are accepted and left alone.
uint32_t RegCloseKey(RegKey key);

// With `data` null only type and size are told. A buffer smaller than the value gives 234 with
// *size set to what is needed. Null `name` is the key's default value, as is "".
uint32_t RegQueryValue(RegKey key, const char16_t* name, uint32_t* type, void* data, uint32_t* size);
// RegQueryValue of the key at `path` below `parent`, in one step and without a handle; `parent`
// needs read access.
uint32_t RegGetValue(RegKey parent, const char16_t* path, const char16_t* name, uint32_t* type, void* data,
                     uint32_t* size);
uint32_t RegSetValue(RegKey key, const char16_t* name, uint32_t type, const void* data, uint32_t size);
uint32_t RegDeleteValue(RegKey key, const char16_t* name);
// Deletes one key that has no subkeys (5 when it has); a root cannot be deleted.
uint32_t RegDeleteKey(RegKey parent, const char16_t* path);

// `nameLength`: in, the buffer's capacity in units with the terminator; out, the units written
// without it. 259 when the index is past the end, 234 when the buffer is too small.
uint32_t RegEnumKey(RegKey key, uint32_t index, char16_t* name, uint32_t* nameLength);
// Every subkey name at once, in enumeration order: one consistent listing for a whole walk.
uint32_t RegEnumKeyNames(RegKey key, std::vector<std::u16string>* names);
// As RegEnumKey for the name; type, data and size as RegQueryValue (each may be null).
uint32_t RegEnumValue(RegKey key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type,
                      void* data, uint32_t* size);
// Each output may be null. Lengths are in units without the terminator.
uint32_t RegQueryInfoKey(RegKey key, uint32_t* subkeys, uint32_t* maxSubkeyLength, uint32_t* values,
                         uint32_t* maxValueNameLength, uint32_t* maxValueSize);

// The folder of the hive files (UTF-8): KORVANEL_REGISTRY_DIR, else $XDG_CONFIG_HOME/mervale/registry,
// else ~/.config/mervale/registry. Read at every call, so that a test can point it elsewhere.
std::string RegStoreFolder();
// The hive file of a root (UTF-8); empty for any other handle.
std::string RegStoreHiveFile(RegKey root);

// No call throws: running out of memory gives 8. A hive file, or its lock file, that is not a
// regular file gives 5 and is left in place.

// Hive file layout, for tests and the fuzz target: a whole file (header and checked payload), or a
// payload alone. Parsing never trusts a count or a length that the remaining bytes cannot hold.
bool RegHiveParseForCheck(const uint8_t* bytes, size_t size);
bool RegHivePayloadParseForCheck(const uint8_t* bytes, size_t size);
// Test hook: the hive cap in bytes in place of kRegMaxHiveSize; 0 restores it.
void RegStoreSetHiveCapForTest(uint64_t bytes);

} // namespace platform
