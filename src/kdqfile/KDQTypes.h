// The structured data container's shared vocabulary: header texts, format version, value types and
// structure definitions.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/StrWList.h"
#include "foundation/text/StrW.h"

#include "korvanel/KDQFile.hpp"

#include <cstdint>

class CKDQFileReader;
class CKDQFileWriter;

// Packed version: major in bits 24-31, minor 16-23, release 8-15, build 0-7.
inline constexpr uint32_t kKDQFormatVersion = 0x01000000;

enum KDQMode : int32_t { kKDQModeBinary = 0, kKDQModeEnciphered = 1, kKDQModeText = 2 };

// The 16 UTF-16 units of each variant's header (byte-order mark first), without terminator.
inline constexpr int32_t kKDQHeaderUnits = 16;
inline constexpr int32_t kKDQHeaderBytes = 32;
extern const char16_t kKDQHeaderBin[kKDQHeaderUnits + 1];
extern const char16_t kKDQHeaderEnc[kKDQHeaderUnits + 1];
extern const char16_t kKDQHeaderAsc[kKDQHeaderUnits + 1];
// The header of a variant (0, 1 or 2).
const char16_t* KDQHeaderOf(int32_t mode);

// Key lengths in bytes that the enciphered variant accepts.
inline constexpr int32_t kKDQKeyMin = 16;
inline constexpr int32_t kKDQKeyMax = 256;

// Error codes of the container and its reader and writer.
enum : int32_t {
    kErrorKDQPathSyntax = 20,           // a file link outside the file's folder
    kErrorKDQRead = 60,                 // a format error of the reader; message in its error text
    kErrorKDQWrite = 61,                // a writer error with a message
    kErrorKDQPassword = 100,            // wrong key
    kErrorKDQPasswordSyntax = 101,      // key length outside 16..256
    kErrorKDQHeader = 0x10020,          // a kind's loader found another "FileHeader" text
    kErrorKDQVersionUnknown = 0x10021,  // version below the supported one
    kErrorKDQVersionNewer = 0x10022,    // version above the supported one
};

inline constexpr int32_t kKDQTypeCount = 41;

// Bytes of one binary value of a fixed-size type (the table's sizes); 0 for the others.
constexpr uint8_t KDQBinarySize(uint8_t code) {
    switch (code) {
    case kKDQInt8: case kKDQUInt8: case kKDQBool: return 1;
    case kKDQInt16: case kKDQUInt16: return 2;
    case kKDQInt32: case kKDQUInt32: case kKDQFloat: case kKDQVersion: case kKDQArgb: return 4;
    case kKDQObjRef: case kKDQFileLink: return 4;
    case kKDQInt64: case kKDQUInt64: case kKDQFloat2: case kKDQDouble: case kKDQDate: case kKDQTime:
    case kKDQDateTime: case kKDQPoint: return 8;
    case kKDQFloat3: return 12;
    case kKDQFloat4: case kKDQDouble2: case kKDQGuid: case kKDQGeo2: return 16;
    case kKDQDouble3: case kKDQGeo3: return 24;
    case kKDQDouble4: return 32;
    case kKDQFloat4x4: return 64;
    case kKDQDouble4x4: return 128;
    default: return 0;
    }
}

// Reads one value of the entry's type at the text reader's cursor into `value`; writes one value as
// text. Both report through the reader's or writer's error.
using KDQTextReadFunc = bool (*)(CKDQFileReader& reader, void* value, int32_t* error);
using KDQTextWriteFunc = bool (*)(CKDQFileWriter& writer, const void* value, int32_t* error);

struct SKDQTypeInfo {
    const char16_t* name; // null for the unassigned codes 7, 30, 31 and 32
    KDQTextReadFunc readText;
    KDQTextWriteFunc writeText;
    uint8_t code;
    uint8_t size; // bytes of one binary value; 0 for markers, structures and strings
};

// Fills the table's name index; a start step that registers its finalizer first.
void KDQFileInitTypeTable();
// Entry of codes 0 to 40 (unassigned codes have a null name); the array bit is ignored.
const SKDQTypeInfo& KDQTypeInfo(uint8_t code);
// 0 when the name is not in the table.
uint8_t KDQTypeCodeFromName(const StrW& name);
// A name for any code, also unassigned ones, for messages: the table's name and " [..]" for arrays.
StrW KDQTypeDisplayName(uint8_t code);
// The fixed-size value types that structure members may have: 8 to 29, 34 to 37, 39 and 40.
bool KDQIsStructMemberType(uint8_t code);
// Types whose values are memory images of a fixed binary size (the member types plus nothing else).
inline bool KDQIsFixedSizeType(uint8_t code) { return KDQIsStructMemberType(code); }

// A structure definition as a reader or writer keeps it, identified by the caller's member table.
struct SKDQStructDef {
    int32_t index;                    // position among the file's definitions, from 0
    StrW name;
    const SKDQStructMember* members;  // the caller's table; null until a reader has matched it
    int32_t size = 0;                 // bytes of one record: the sum of the member sizes
    CStrWList<void> memberNames{16};
    CItemArray<uint8_t> memberTypes;

    SKDQStructDef(const StrW& defName, const SKDQStructMember* table, int32_t defIndex);
    void AddMember(const StrW& memberName, uint8_t code);
    // Appends every member of the table up to its end entry.
    void AddMembersOf(const SKDQStructMember* table);
    // Same count, codes and names (ordinal) as the table.
    bool Matches(const SKDQStructMember* table) const;
};

// A definition record on the library heap, owned by whoever appends it to a definition list (the
// lists delete it with ListDeleteItem).
SKDQStructDef* KDQNewStructDef(const StrW& name, const SKDQStructMember* members, int32_t index);

// A stored file link stays inside the folder of its file: not absolute (no leading separator, no
// drive prefix) and no ".." component. An empty link does.
bool KDQLinkStaysInside(const StrW& link);
