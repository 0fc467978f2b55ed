// Version resources: the program name and version that korvanel_version_resource embeds in an
// executable file (an ELF note ".note.korvanel.version"), read back from any file path.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

// The fixed file information, 52 bytes, in the layout of the system's record.
struct SFixedFileInfo {
    uint32_t signature; // 0xFEEF04BD
    uint32_t strucVersion;
    uint32_t fileVersionMS; // major << 16 | minor
    uint32_t fileVersionLS; // build << 16 | revision
    uint32_t productVersionMS;
    uint32_t productVersionLS;
    uint32_t fileFlagsMask;
    uint32_t fileFlags;
    uint32_t fileOS;
    uint32_t fileType; // 1 application, 2 library
    uint32_t fileSubtype;
    uint32_t fileDateMS;
    uint32_t fileDateLS;
};
static_assert(sizeof(SFixedFileInfo) == 52);

inline constexpr int32_t kErrorVersionResourceNotFound = 0x70000;
inline constexpr int32_t kErrorVersionProductNameNotFound = 0x70001;
inline constexpr int32_t kErrorVersionFileVersionNotFound = 0x70002;

// Reads `size` bytes at `offset` of the file into `dest`; false when they are not all there.
using VersionByteReader = bool (*)(void* context, uint64_t offset, uint32_t size, uint8_t* dest);

// The version block (the note's description) of an ELF file: its place, or false when the file is no
// 64-bit little-endian ELF file or has no such note. Every offset and size is checked against the
// file's size.
bool VersionNoteLocate(VersionByteReader read, void* context, uint64_t fileSize, uint64_t* offset,
                       uint32_t* size);
// The fixed information of a version block; false when it is shorter or its signature differs.
bool VersionBlockGetFixed(const uint8_t* block, uint32_t size, SFixedFileInfo* fixed);
// The text under `key` ("StringFileInfo\041304b0\ProductName"), compared without regard to the case
// of A to Z; false when the block has no such entry or is damaged.
bool VersionBlockQuery(const uint8_t* block, uint32_t size, const char16_t* key, StrW& value);

// The version block of a file on the library heap (free with MemMgrHeapFree); null and 0 when the
// file cannot be read or has none.
uint8_t* VersionBlockLoad(const StrW& path, uint32_t* size);

// True when the file has a version resource with the 52-byte fixed information; it is copied out.
bool VersionInfoGetFixed(const StrW& path, SFixedFileInfo* fixed);
namespace sys {
// Byte 3 major, 2 minor, 1 build, 0 revision (the low 8 bits of each 16-bit part).
void VersionInfoGetProgVersion(const StrW& path, uint8_t version[4], int32_t* error);
// The product name of the block 041304b0, else 041304E4, and the version bytes.
void VersionInfoGetProgNameAndVersion(const StrW& path, StrW& name, uint8_t version[4], int32_t* error);
} // namespace sys
