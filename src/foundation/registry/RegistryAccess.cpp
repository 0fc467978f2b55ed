// Registry helpers over the platform's store: error translation, typed values and tree operations.
#include "foundation/registry/RegistryAccess.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"
#include "foundation/containers/HeapBuffer.h"
#include "platform/FileSystem.h"

#include <cstring>

namespace {

// Library heap; null outside the started library.
int32_t* openKeyCounter = nullptr;

// Runs as a library finalizer. Resetting the pointer makes later opens and closes go uncounted and
// RegOpenKeyCount return 0, instead of touching freed memory.
void RegOpenKeyCounterFree() {
    MemMgrHeapFree(openKeyCounter);
    openKeyCounter = nullptr;
}

// Called after each successful open or create in this file; RegKeyClose takes the count back.
void CountOpened() {
    if (openKeyCounter)
        ++*openKeyCounter;
}

// Callers may pass a null error when they don't need the reason, so every write to it that is not
// behind a test of its own goes through here.
void RegistryAccessSetError(int32_t* error, int32_t code) {
    if (error)
        *error = code;
}

// Sets the error from a system result; true when the call succeeded.
bool RegistryAccessCheck(uint32_t result, int32_t* error) {
    // Success leaves the error as it was; clearing it is the job of the public function that
    // starts the operation.
    if (result == 0)
        return true;
    RegistryAccessSetError(error, RegErrorToError(result));
    return false;
}

HKEY RegistryAccessOpen(HKEY root, const StrW& path, uint32_t access, int32_t* error) {
    HKEY key = nullptr;
    // The error is written only on failure, so callers clear it first. The key returned is counted
    // and must be closed with RegKeyClose, directly or through a KeyGuard.
    if (!RegistryAccessCheck(RegOpenKey(root, path.chars, access, &key), error))
        return nullptr;
    CountOpened();
    return key;
}

// The start of every call handed an open key: clears the error and refuses a null key.
bool KeyHanded(HKEY key, int32_t* error) {
    // A null key usually comes from a failed open passed straight in. The error of that open is
    // then replaced by kErrorRegistryInvalidKey.
    RegistryAccessSetError(error, 0);
    if (key)
        return true;
    RegistryAccessSetError(error, kErrorRegistryInvalidKey);
    return false;
}

// Closes the key when the scope ends: the key forms own the key they were handed.
class KeyGuard {
public:
    // Built only once the key is known to be wanted, so that each early return after it still
    // closes the handle. Copying is deleted because two guards would close the same key twice.
    explicit KeyGuard(HKEY k) : key(k) {}
    ~KeyGuard() { RegKeyClose(key); }
    KeyGuard(const KeyGuard&) = delete;
    KeyGuard& operator=(const KeyGuard&) = delete;

private:
    HKEY key;
};

// A value of a fixed size and type read into `buffer`.
bool RegistryAccessReadFixed(HKEY key, const StrW& name, uint32_t wantedType, void* buffer, uint32_t size,
                             int32_t* error) {
    uint32_t type = 0, got = 0;
    // The first query passes no buffer and only asks for type and size, so a value of the wrong
    // size is refused before anything is written to the caller's buffer.
    if (!RegistryAccessCheck(RegQueryValue(key, name.chars, &type, nullptr, &got), error))
        return false;
    if (type != wantedType || got != size) {
        RegistryAccessSetError(error, kErrorRegistry);
        return false;
    }
    // The size goes in as the buffer's capacity and comes back as the bytes read, so it is set
    // again before the second query.
    got = size;
    if (!RegistryAccessCheck(RegQueryValue(key, name.chars, &type, buffer, &got), error))
        return false;
    // Checked again because another process may replace the value between the two queries.
    if (type != wantedType || got != size) {
        RegistryAccessSetError(error, kErrorRegistry);
        return false;
    }
    return true;
}

// The size is in bytes, and for texts it includes the terminator. The key is not closed here; that
// is left to the caller's guard.
bool SetOn(HKEY key, const StrW& name, uint32_t type, const void* data, uint32_t size, int32_t* error) {
    return RegistryAccessCheck(RegSetValue(key, name.chars, type, data, size), error);
}

// Writes through a key opened for writing by the rule of the write helpers.
bool RegistryAccessWriteValue(HKEY root, const StrW& path, const StrW& name, uint32_t type, const void* data,
                              uint32_t size, int32_t* error) {
    RegistryAccessSetError(error, 0);
    // The key is created if it does not exist, so writing a value also makes its path.
    HKEY key = RegKeyOpenForWrite(root, path, error);
    if (!key)
        return false;
    KeyGuard guard(key);
    return SetOn(key, name, type, data, size, error);
}

StrW RegistryAccessChild(const StrW& path, const char16_t* name, int32_t length) {
    StrW child(path);
    // An empty path stands for the root itself, so no separator is put in front: "" and "A" give
    // "A", while "X" and "A" give "X\A".
    if (child.length > 0)
        child.AppendChar(u'\\');
    child += StrW(name, length);
    return child;
}

// The subkey names of an open key, listed in one call.
bool EnumSubkeys(HKEY key, CStrWList<void>& list, int32_t* error) {
    // Names are appended to the list, which is not cleared here. As they are all fetched before
    // the caller acts on them, it may add or delete subkeys while it walks the list.
    std::vector<std::u16string> names;
    if (!RegistryAccessCheck(RegEnumKeyNames(key, &names), error))
        return false;
    for (const std::u16string& name : names)
        list.Add(name.data(), int32_t(name.size()), nullptr);
    return true;
}

bool EnumValueNames(HKEY key, CStrWList<void>& list, int32_t* error) {
    uint32_t longest = 0;
    if (!RegistryAccessCheck(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &longest, nullptr), error))
        return false;
    // The longest name is reported without its terminator, hence one unit more: a longest name of
    // 10 units needs a buffer of 11.
    CHeapBuffer<char16_t> name(int32_t(longest) + 1);
    for (uint32_t index = 0;; ++index) {
        // The call overwrites the length with that of the name it found, so the full capacity is
        // restored for each value. Otherwise a short name would shrink the room for the next.
        uint32_t length = longest + 1;
        uint32_t result = RegEnumValue(key, index, name.data, &length, nullptr, nullptr, nullptr);
        // Running out of items is the normal end of the loop, so it is tested before the result is
        // treated as an error.
        if (result == platform::kErrRegNoMoreItems)
            return true;
        if (!RegistryAccessCheck(result, error))
            return false;
        list.Add(name.data, int32_t(length), nullptr);
    }
}

// Registry key names ignore case, so paths are compared in upper case.
bool RegistryAccessEqualsIgnoringCase(const StrW& a, const StrW& b) {
    return a.ToUpper().Equals(b.ToUpper());
}

// True when `inner` is `outer` or lies below it.
bool IsSameOrBelow(const StrW& inner, const StrW& outer) {
    StrW in = inner.ToUpper();
    StrW out = outer.ToUpper();
    // An empty outer path is the root, and everything lies below it.
    if (out.length == 0)
        return true;
    if (in.length < out.length || std::memcmp(in.chars, out.chars, size_t(out.length) * 2) != 0)
        return false;
    // A matching prefix is not enough: "A\BC" starts with "A\B" but is its sibling. The prefix
    // must end the path or be followed by a separator, as in "A\B\C".
    return in.length == out.length || in.chars[out.length] == u'\\';
}

bool CopyValues(HKEY from, HKEY to, int32_t* error) {
    uint32_t longestName = 0, largest = 0;
    if (!RegistryAccessCheck(RegQueryInfoKey(from, nullptr, nullptr, nullptr, &longestName, &largest), error))
        return false;
    // Both buffers are sized once from the key's largest name and largest value. The extra byte
    // for the data keeps the buffer from being empty when all values are.
    CHeapBuffer<char16_t> name(int32_t(longestName) + 1);
    CHeapBuffer<uint8_t> data(int32_t(largest) + 1);
    for (uint32_t index = 0;; ++index) {
        // Length and size are both capacity and result, so they start afresh for each value.
        uint32_t length = longestName + 1, type = 0, size = largest;
        uint32_t result = RegEnumValue(from, index, name.data, &length, &type, data.data, &size);
        if (result == platform::kErrRegNoMoreItems)
            return true;
        // The value is written with the type and byte count it was read with, so texts, numbers
        // and binary data are copied without being interpreted.
        if (!RegistryAccessCheck(result, error) ||
            !RegistryAccessCheck(RegSetValue(to, name.data, type, data.data, size), error))
            return false;
    }
}

// Copies depth first: the subkeys, then the values of this key. One source handle stays open per
// level of the recursion. A failure stops the copy, and what was already written stays in the
// target.
bool CopyTree(HKEY root, const StrW& source, const StrW& target, int32_t* error) {
    HKEY from = RegKeyOpenRead(root, source, error);
    if (!from)
        return false;
    KeyGuard fromGuard(from);
    CStrWList<void> names;
    if (!EnumSubkeys(from, names, error))
        return false;
    for (int32_t i = 0; i < names.count; ++i) {
        const StrW& name = names.Name(i);
        if (!CopyTree(root, RegistryAccessChild(source, name.chars, name.length),
                      RegistryAccessChild(target, name.chars, name.length), error))
            return false;
    }
    // Opened even if the source holds no values, so that empty keys exist in the target too.
    HKEY to = RegKeyOpenForWrite(root, target, error);
    if (!to)
        return false;
    KeyGuard toGuard(to);
    return CopyValues(from, to, error);
}

// True when path or something below it is the kept key; everything else below is deleted.
bool ClearExceptWalk(HKEY root, const StrW& path, const StrW& keptPath, int32_t* error) {
    // The kept key is recognised before its contents are listed, so nothing in it or below it is
    // touched.
    if (RegistryAccessEqualsIgnoringCase(path, keptPath))
        return true;
    CStrWList<void> names;
    if (!RegKeyGetSubkeyNames(root, path, names, error))
        return false;
    bool keep = false;
    // With path "A" and kept path "A\B\C", the subkey A\X is deleted whole. A\B survives because
    // the walk below it returns true, but it loses its values, and A\B\C stays as it is.
    for (int32_t i = names.count - 1; i >= 0; --i) {
        const StrW& name = names.Name(i);
        StrW child = RegistryAccessChild(path, name.chars, name.length);
        // False can mean either that the kept key is not in this branch or that the walk failed.
        // The error tells them apart, and must be looked at before the branch is deleted.
        if (ClearExceptWalk(root, child, keptPath, error))
            keep = true;
        else if (error && *error)
            return false;
        else
            RegKeyDeleteTree(root, child, error);
    }
    // Only keys on the way to the kept one need their values removed here; a branch without it is
    // deleted whole by the caller.
    if (keep)
        RegKeyDeleteValues(root, path, error);
    return keep;
}

} // namespace

// The cases come before the general translation because callers rely on them: the deleting and
// clearing functions take kErrorRegistryNotFound to mean that there is nothing left to do.
int32_t RegErrorToError(uint32_t windowsError) {
    if (windowsError == 0)
        return 0;
    if (windowsError == platform::kErrFileNotFound)
        return kErrorRegistryNotFound;
    if (windowsError == platform::kErrInvalidParameter || windowsError == platform::kErrRegBadPath)
        return kErrorRegistryInvalidKey;
    return Win32ErrorToError(windowsError, kErrorRegistry, kAccessNeither);
}

void RegOpenKeyCounterCreate() {
    // The finalizer is registered before the allocation, so the counter never exists without
    // something to free it.
    LibFinalizerAdd(RegOpenKeyCounterFree);
    openKeyCounter = static_cast<int32_t*>(MemMgrHeapAllocOrThrow(sizeof(int32_t)));
    *openKeyCounter = 0;
}

// Keys opened and not yet closed through this file's functions; 0 also while no counter exists.
int32_t RegOpenKeyCount() { return openKeyCounter ? *openKeyCounter : 0; }

HKEY RegKeyOpenRead(HKEY root, const StrW& path, int32_t* error) {
    RegistryAccessSetError(error, 0);
    // Narrower rights are tried in turn, as a caller without full read rights still gets a handle.
    for (uint32_t access :
         {platform::kKeyRead,
          platform::kStandardRightsRead | platform::kKeyQueryValue | platform::kKeyEnumerateSubKeys,
          platform::kKeyQueryValue}) {
        // Cleared before each attempt, so success with narrower rights does not leave the error of
        // a refused attempt behind. If all three fail, the error is that of the last.
        RegistryAccessSetError(error, 0);
        if (HKEY key = RegistryAccessOpen(root, path, access, error))
            return key;
    }
    return nullptr;
}

// Asks for all access and has no fallback, unlike RegKeyOpenRead. It does not create a missing
// key.
HKEY RegKeyOpenFull(HKEY root, const StrW& path, int32_t* error) {
    RegistryAccessSetError(error, 0);
    return RegistryAccessOpen(root, path, platform::kKeyAllAccess, error);
}

HKEY RegKeyCreate(HKEY root, const StrW& path, int32_t* error) {
    RegistryAccessSetError(error, 0);
    HKEY key = nullptr;
    if (!RegistryAccessCheck(RegCreateKey(root, path.chars, platform::kKeyAllAccess, &key), error))
        return nullptr;
    CountOpened();
    return key;
}

HKEY RegKeyOpenForWrite(HKEY root, const StrW& path, int32_t* error) {
    // An empty path means the root handle's own key, which exists already and is only opened. Any
    // other path is created when absent.
    return path.length == 0 ? RegKeyOpenFull(root, path, error) : RegKeyCreate(root, path, error);
}

void RegKeyClose(HKEY key) {
    if (!key)
        return;
    // The count drops only when the system confirms the close, so a handle it rejects does not
    // unbalance the counter.
    if (RegCloseKey(key) == 0 && openKeyCounter)
        --*openKeyCounter;
}

// The size is in bytes and includes a stored text's terminator. As 0 is returned both for an empty
// value and on failure, only the error tells them apart. The key is closed on return.
int32_t RegValueGetSize(HKEY key, const StrW& name, int32_t* error) {
    if (!KeyHanded(key, error))
        return 0;
    KeyGuard guard(key);
    uint32_t size = 0;
    if (!RegistryAccessCheck(RegQueryValue(key, name.chars, nullptr, nullptr, &size), error))
        return 0;
    return int32_t(size);
}

bool RegValueReadBinary(HKEY key, const StrW& name, void* buffer, int32_t size, int32_t* error) {
    if (!KeyHanded(key, error))
        return false;
    KeyGuard guard(key);
    uint32_t type = 0, got = 0;
    if (!RegistryAccessCheck(RegQueryValue(key, name.chars, &type, nullptr, &got), error))
        return false;
    // The size must match exactly, not just fit. The negative test comes first because the
    // conversion to unsigned would turn -1 into 4294967295.
    if (size < 0 || type == platform::kRegNone || got != uint32_t(size)) {
        RegistryAccessSetError(error, kErrorRegistry);
        return false;
    }
    got = uint32_t(size);
    // If the value changes between the two queries, the function can fail after the buffer has
    // been written, so its contents count only when true is returned.
    if (!RegistryAccessCheck(RegQueryValue(key, name.chars, &type, buffer, &got), error))
        return false;
    if (got != uint32_t(size)) {
        RegistryAccessSetError(error, kErrorRegistry);
        return false;
    }
    return true;
}

int32_t RegValueReadInt(HKEY key, const StrW& name, int32_t* error) {
    if (!KeyHanded(key, error))
        return 0;
    KeyGuard guard(key);
    uint8_t bytes[4];
    if (!RegistryAccessReadFixed(key, name, platform::kRegDWord, bytes, 4, error))
        return 0;
    // The bytes are stored lowest first: 01 02 00 00 gives 513, and FF FF FF FF gives -1.
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

double RegValueReadDouble(HKEY key, const StrW& name, int32_t* error) {
    if (!KeyHanded(key, error))
        return 0.0;
    KeyGuard guard(key);
    double value = 0.0;
    // The eight bytes are taken as the double's own memory image, and must be stored as binary. A
    // value of another type or size gives 0.0 and an error.
    if (!RegistryAccessReadFixed(key, name, platform::kRegBinary, &value, 8, error))
        return 0.0;
    return value;
}

float RegValueReadFloat(HKEY key, const StrW& name, int32_t* error) {
    if (!KeyHanded(key, error))
        return 0.0f;
    KeyGuard guard(key);
    float value = 0.0f;
    if (!RegistryAccessReadFixed(key, name, platform::kRegBinary, &value, 4, error))
        return 0.0f;
    return value;
}

// The null GUID is returned on failure, so a caller that ignores the error cannot tell a failed
// read from a stored null GUID.
GUID RegValueReadGUIDOpen(HKEY key, const StrW& name, int32_t* error) {
    if (!KeyHanded(key, error))
        return kGUIDNull;
    KeyGuard guard(key);
    uint8_t bytes[16];
    if (!RegistryAccessReadFixed(key, name, platform::kRegBinary, bytes, 16, error))
        return kGUIDNull;
    return GUIDFromBytes(bytes);
}

bool RegValueWriteDWordOpen(HKEY key, const StrW& name, uint32_t value, int32_t* error) {
    if (!KeyHanded(key, error))
        return false;
    KeyGuard guard(key);
    // Split lowest byte first, matching the way RegValueReadInt puts the number together.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return SetOn(key, name, platform::kRegDWord, bytes, 4, error);
}

bool RegValueWriteStrOpen(HKEY key, const StrW& name, const StrW& value, int32_t* error) {
    if (!KeyHanded(key, error))
        return false;
    KeyGuard guard(key);
    // The byte count includes the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
    return SetOn(key, name, platform::kRegSz, value.chars, uint32_t(value.length + 1) * 2, error);
}

bool RegValueDelete(HKEY key, const StrW& name, int32_t* error) {
    if (!KeyHanded(key, error))
        return false;
    KeyGuard guard(key);
    return RegistryAccessCheck(RegDeleteValue(key, name.chars), error);
}

// Type, data and size are handed on as they are. The key is closed after this one query, so asking
// for the size first and the data next takes two opened keys.
bool RegValueQuery(HKEY key, const StrW& name, uint32_t* type, void* data, uint32_t* size, int32_t* error) {
    if (!KeyHanded(key, error))
        return false;
    KeyGuard guard(key);
    return RegistryAccessCheck(RegQueryValue(key, name.chars, type, data, size), error);
}

bool RegValueSet(HKEY key, const StrW& name, uint32_t type, const void* data, uint32_t size, int32_t* error) {
    if (!KeyHanded(key, error))
        return false;
    KeyGuard guard(key);
    return SetOn(key, name, type, data, size, error);
}

bool RegKeyQueryInfo(HKEY key, int32_t* valueCount, int32_t* maxValueNameLength, int32_t* error) {
    // Unlike the value functions above, this one neither closes the key nor tests it for null: the
    // caller still owns it afterwards. Either output may be null.
    RegistryAccessSetError(error, 0);
    uint32_t values = 0, longest = 0;
    if (!RegistryAccessCheck(RegQueryInfoKey(key, nullptr, nullptr, &values, &longest, nullptr), error))
        return false;
    if (valueCount)
        *valueCount = int32_t(values);
    if (maxValueNameLength)
        *maxValueNameLength = int32_t(longest);
    return true;
}

uint32_t RegValueReadDWord(HKEY root, const StrW& path, const StrW& name, int32_t* error) {
    // The key goes straight from the open to the read, which closes it. When the open fails, the
    // read gets a null key and reports kErrorRegistryInvalidKey in place of the open's error.
    return uint32_t(RegValueReadInt(RegKeyOpenRead(root, path, error), name, error));
}

int32_t RegValueReadIntDef(HKEY root, const StrW& path, const StrW& name, int32_t defaultValue) {
    int32_t error = 0;
    HKEY key = RegKeyOpenRead(root, path, &error);
    if (!key)
        return defaultValue;
    // The read closes the key, so it must not be closed again here. Any failure gives the default,
    // including a value that is not a four-byte DWORD.
    int32_t value = RegValueReadInt(key, name, &error);
    return error ? defaultValue : value;
}

bool RegValueReadBoolDef(HKEY root, const StrW& path, const StrW& name, bool defaultValue) {
    int32_t error = 0;
    HKEY key = RegKeyOpenRead(root, path, &error);
    if (!key)
        return defaultValue;
    int32_t value = RegValueReadInt(key, name, &error);
    // Any stored number but 0 counts as true.
    return error ? defaultValue : value != 0;
}

GUID RegValueReadGUID(HKEY root, const StrW& path, const StrW& name) {
    int32_t error = 0;
    HKEY key = RegKeyOpenRead(root, path, &error);
    if (!key)
        return kGUIDNull;
    return RegValueReadGUIDOpen(key, name, &error);
}

bool RegValueReadStr(HKEY root, const StrW& path, const StrW& name, StrW& out, int32_t* error) {
    RegistryAccessSetError(error, 0);
    out.Clear();
    // Most texts are short: one read into a local buffer, without a handle, serves them.
    char16_t local[256];
    // The capacity offered is 510 bytes, or 255 units, which keeps the last unit free for a
    // terminator.
    uint32_t type = 0, got = sizeof local - sizeof local[0];
    uint32_t result = RegGetValue(root, path.chars, name.chars, &type, local, &got);
    // Only a text too long for the local buffer goes on to the second way below; every other
    // result is settled here.
    if (result != platform::kErrRegMoreData) {
        if (!RegistryAccessCheck(result, error))
            return false;
        // An empty value counts as an empty text whatever its type, as the type is tested only
        // afterwards.
        if (got == 0)
            return true;
        if (type != platform::kRegSz && type != platform::kRegExpandSz) {
            RegistryAccessSetError(error, kErrorRegistryInvalidType);
            return false;
        }
        // The index is at most 255, the last element. "abc" stored with its terminator has 8
        // bytes, so index 4 is set, and the assignment below ends at the stored zero at index 3.
        local[got / 2] = 0;
        out = local;
        return true;
    }
    HKEY key = RegKeyOpenRead(root, path, error);
    if (!key)
        return false;
    KeyGuard guard(key);
    uint32_t size = 0;
    if (!RegistryAccessCheck(RegQueryValue(key, name.chars, &type, nullptr, &size), error))
        return false;
    if (size == 0)
        return true;
    // One unit more than the value holds, so that a text stored without its terminator ends too.
    CHeapBuffer<char16_t> buffer(int32_t(size / 2 + 1));
    buffer.data[size / 2] = 0;
    // For a value of 600 bytes the buffer has 301 units, and 602 bytes are offered.
    got = (size / 2 + 1) * 2;
    if (!RegistryAccessCheck(RegQueryValue(key, name.chars, &type, buffer.data, &got), error))
        return false;
    if (type != platform::kRegSz && type != platform::kRegExpandSz) {
        RegistryAccessSetError(error, kErrorRegistryInvalidType);
        return false;
    }
    // The second read may return fewer bytes than the first announced, so the end is set from what
    // was read, but never beyond the last unit: 600 bytes put it at index 300.
    buffer.data[got / 2 < size / 2 ? got / 2 : size / 2] = 0;
    out = buffer.data;
    return true;
}

// The default replaces only a failed read. A stored empty text is returned as empty.
StrW RegValueReadStrDef(HKEY root, const StrW& path, const StrW& name, const StrW& defaultValue) {
    StrW text;
    int32_t error = 0;
    if (!RegValueReadStr(root, path, name, text, &error))
        return defaultValue;
    return text;
}

bool RegValueWriteBool(HKEY root, const StrW& path, const StrW& name, bool value, int32_t* error) {
    return RegValueWriteDWord(root, path, name, value ? 1 : 0, error);
}

bool RegValueWriteDWord(HKEY root, const StrW& path, const StrW& name, uint32_t value, int32_t* error) {
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return RegistryAccessWriteValue(root, path, name, platform::kRegDWord, bytes, 4, error);
}

bool RegKeyDeleteTree(HKEY root, const StrW& path, int32_t* error) {
    RegistryAccessSetError(error, 0);
    HKEY key = RegKeyOpenFull(root, path, error);
    if (!key) {
        // A key that does not exist counts as deleted. This can only be recognised through the
        // error, so with a null error a missing key gives false.
        if (error && *error == kErrorRegistryNotFound)
            *error = 0;
        return error ? *error == 0 : false;
    }
    bool ok = true;
    char16_t name[256];
    while (ok) {
        uint32_t length = 256;
        // Index 0 is asked for each time, because deleting a subkey moves the others down. The
        // loop cannot stick on a subkey that resists deletion, as the first failure ends it.
        uint32_t result = RegEnumKey(key, 0, name, &length);
        if (result == platform::kErrRegNoMoreItems)
            break;
        ok = RegistryAccessCheck(result, error) &&
             RegKeyDeleteTree(root, RegistryAccessChild(path, name, int32_t(length)), error);
    }
    // The handle is closed before the key is deleted. By then its subkeys must be gone, since the
    // system's delete call refuses a key that still has some.
    RegKeyClose(key);
    return ok && RegistryAccessCheck(RegDeleteKey(root, path.chars), error);
}

bool RegKeyDeleteValues(HKEY root, const StrW& path, int32_t* error) {
    RegistryAccessSetError(error, 0);
    HKEY key = RegKeyOpenFull(root, path, error);
    if (!key) {
        if (error && *error == kErrorRegistryNotFound)
            *error = 0;
        return error ? *error == 0 : false;
    }
    KeyGuard guard(key);
    CStrWList<void> names;
    // All names are collected before the first deletion; deleting during the enumeration would
    // shift the indexes and skip values.
    if (!EnumValueNames(key, names, error))
        return false;
    for (int32_t i = 0; i < names.count; ++i)
        if (!RegistryAccessCheck(RegDeleteValue(key, names.Name(i).chars), error))
            return false;
    return true;
}

bool RegKeyClear(HKEY root, const StrW& path, int32_t* error) {
    CStrWList<void> names;
    // The key itself stays: its subkeys are deleted with all they hold, then its values. A missing
    // key counts as cleared if an error pointer was given.
    if (!RegKeyGetSubkeyNames(root, path, names, error)) {
        if (error && *error == kErrorRegistryNotFound)
            *error = 0;
        return error ? *error == 0 : false;
    }
    for (int32_t i = 0; i < names.count; ++i) {
        const StrW& name = names.Name(i);
        if (!RegKeyDeleteTree(root, RegistryAccessChild(path, name.chars, name.length), error))
            return false;
    }
    return RegKeyDeleteValues(root, path, error);
}

bool RegKeyClearExcept(HKEY root, const StrW& path, const StrW& kept, int32_t* error) {
    RegistryAccessSetError(error, 0);
    // The probe has an error of its own, so a missing key returns true and leaves the caller's
    // error at 0.
    int32_t probe = 0;
    HKEY top = RegKeyOpenRead(root, path, &probe);
    if (!top)
        return probe == kErrorRegistryNotFound;
    RegKeyClose(top);
    ClearExceptWalk(root, path, RegistryAccessChild(path, kept.chars, kept.length), error);
    if (error && *error)
        return false;
    // The walk removes the top key's values only when it met the kept key, so they are deleted
    // here for the other case as well.
    return RegKeyDeleteValues(root, path, error);
}

bool RegKeyCopyTree(HKEY root, const StrW& source, const StrW& target, int32_t* error) {
    RegistryAccessSetError(error, 0);
    // Refused before anything is opened, so that a copy never writes into the tree it is reading.
    // An empty source path is the whole root and therefore refused for every target.
    if (IsSameOrBelow(target, source)) {
        RegistryAccessSetError(error, kErrorRegistryInvalidKey);
        return false;
    }
    return CopyTree(root, source, target, error);
}

bool RegKeyGetSubkeyNames(HKEY root, const StrW& path, CStrWList<void>& list, int32_t* error) {
    // The list is emptied before the key is opened, so a failed open does not leave old names in
    // it.
    list.SetCount(0);
    HKEY key = RegKeyOpenRead(root, path, error);
    if (!key)
        return false;
    KeyGuard guard(key);
    return EnumSubkeys(key, list, error);
}

bool RegKeyGetValueNames(HKEY root, const StrW& path, CStrWList<void>& list, int32_t* error) {
    // If the enumeration fails part of the way, the names found so far remain in the list.
    list.SetCount(0);
    HKEY key = RegKeyOpenRead(root, path, error);
    if (!key)
        return false;
    KeyGuard guard(key);
    return EnumValueNames(key, list, error);
}

// The first three fields are written lowest byte first and the last eight bytes as they are: a
// data1 of 0x11223344 becomes 44 33 22 11. GUIDFromBytes must mirror this order, or stored GUIDs
// would read back changed.
void GUIDToBytes(const GUID& guid, uint8_t bytes[16]) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(guid.data1 >> (8 * i));
    bytes[4] = uint8_t(guid.data2);
    bytes[5] = uint8_t(guid.data2 >> 8);
    bytes[6] = uint8_t(guid.data3);
    bytes[7] = uint8_t(guid.data3 >> 8);
    std::memcpy(bytes + 8, guid.data4, 8);
}

GUID GUIDFromBytes(const uint8_t bytes[16]) {
    GUID guid;
    guid.data1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    guid.data2 = uint16_t(bytes[4] | bytes[5] << 8);
    guid.data3 = uint16_t(bytes[6] | bytes[7] << 8);
    std::memcpy(guid.data4, bytes + 8, 8);
    return guid;
}

GUID GetUserGUID(HKEY root, const StrW& path) {
    StrW kName(u"UserGUID");
    GUID guid = RegValueReadGUID(root, path, kName);
    // A null GUID stands for a missing, unreadable or wrongly typed value alike, and in each case
    // a new one is made and written over it.
    if (!GUIDEquals(guid, kGUIDNull))
        return guid;
    guid = GUIDCreateNew();
    uint8_t bytes[16];
    GUIDToBytes(guid, bytes);
    // The result of the write is not reported. If it fails, the new GUID is still returned, but
    // the next call finds none stored and makes another.
    int32_t ignored = 0;
    RegistryAccessWriteValue(root, path, kName, platform::kRegBinary, bytes, 16, &ignored);
    return guid;
}
