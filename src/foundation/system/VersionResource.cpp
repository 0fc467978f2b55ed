// The version note reader: ELF section headers, the note, then the version block.
#include "foundation/system/VersionResource.h"

#include "foundation/core/MemMgr.h"
#include "foundation/io/FileStream.h"

#include <cstring>
#include <iterator>

namespace {

// Finds a version note in a 64-bit ELF file and takes the fixed version numbers and named texts
// out of it. VersionNoteLocate walks the section headers through a reader callback and yields the
// place of the note's description; VersionBlockLoad copies that description to the heap.
// VersionBlockGetFixed and VersionBlockQuery then parse the copy in memory, and the VersionInfo
// functions combine these steps for a path and free the block. Sizes taken from the file are
// checked before they are used to read or to step forward.
constexpr char kSectionName[] = ".note.korvanel.version";
constexpr char kNoteOwner[] = "Korvanel"; // with its terminator: 9 bytes
constexpr uint32_t kNoteType = 1;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
// Bytes; a version block is a few hundred, so anything larger is not ours.
constexpr uint32_t kMaxNoteSize = 65536;
constexpr uint32_t kElfSectionHeaderSize = 64;

uint16_t VersionResourceU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t VersionResourceU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) {
    return uint64_t(VersionResourceU32(p)) | (uint64_t(VersionResourceU32(p + 4)) << 32);
}

// Subtracts instead of adding, so that huge values from a file cannot wrap around. Offset 10 and
// size 5 in a total of 12 fail because 5 is more than the 2 bytes left.
bool Fits(uint64_t offset, uint64_t size, uint64_t total) {
    return offset <= total && size <= total - offset;
}

char16_t VersionResourceUpperAZ(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

struct VersionResourceSection {
    uint32_t name;
    uint64_t offset;
    uint64_t size;
};

// Takes only the three fields needed from a 64-byte ELF64 header: name offset at 0, file offset at
// 0x18, size at 0x20. The caller must have checked that `index` lies in the table.
bool VersionResourceReadSection(VersionByteReader read, void* context, uint64_t table, uint32_t index,
                                VersionResourceSection& out) {
    uint8_t header[kElfSectionHeaderSize];
    if (!read(context, table + uint64_t(index) * kElfSectionHeaderSize, kElfSectionHeaderSize, header))
        return false;
    out.name = VersionResourceU32(header);
    out.offset = U64(header + 0x18);
    out.size = U64(header + 0x20);
    return true;
}

// The note inside the section: owner "Korvanel", type 1; its description's place.
bool LocateDescription(VersionByteReader read, void* context, const VersionResourceSection& note,
                       uint64_t* offset, uint32_t* size) {
    if (note.size < 12 || note.size > kMaxNoteSize)
        return false;
    // Three 4-byte fields, then the owner name: 9 bytes padded to 12. A note shorter than these 24
    // bytes is refused.
    uint8_t header[12 + 12];
    uint32_t headerSize = note.size < sizeof header ? uint32_t(note.size) : uint32_t(sizeof header);
    if (headerSize < 24 || !read(context, note.offset, headerSize, header))
        return false;
    uint32_t nameSize = VersionResourceU32(header), descSize = VersionResourceU32(header + 4),
             type = VersionResourceU32(header + 8);
    // The name size is compared first, which keeps memcmp within the 12 name bytes that were read.
    if (nameSize != sizeof kNoteOwner || type != kNoteType || std::memcmp(header + 12, kNoteOwner, nameSize) != 0)
        return false;
    // The name is padded to a multiple of 4: 9 becomes 12, so the description starts at byte 24 of
    // the note.
    uint64_t descStart = 12 + ((uint64_t(nameSize) + 3) & ~uint64_t(3));
    if (!Fits(descStart, descSize, note.size))
        return false;
    *offset = note.offset + descStart;
    *size = descSize;
    return true;
}

// The VersionByteReader for an open CFileStream passed as `context`. A short read counts as
// failure, so `dest` is complete whenever this returns true.
bool VersionResourceFileRead(void* context, uint64_t offset, uint32_t size, uint8_t* dest) {
    auto* stream = static_cast<CFileStream*>(context);
    int32_t error = 0;
    if (stream->Seek(int64_t(offset), 0, &error) != int64_t(offset) || error)
        return false;
    return stream->Read(dest, int32_t(size), &error) == int32_t(size) && error == 0;
}

// Each 16-bit part keeps its low 8 bits. For fileVersionMS 0x00020005 and fileVersionLS 0x0001012C
// the bytes 3 to 0 are 2, 5, 1 and 44, since 0x12C is cut to 0x2C.
void FillVersion(const SFixedFileInfo& fixed, uint8_t version[4]) {
    version[3] = uint8_t(fixed.fileVersionMS >> 16);
    version[2] = uint8_t(fixed.fileVersionMS);
    version[1] = uint8_t(fixed.fileVersionLS >> 16);
    version[0] = uint8_t(fixed.fileVersionLS);
}

} // namespace

bool VersionNoteLocate(VersionByteReader read, void* context, uint64_t fileSize, uint64_t* offset,
                       uint32_t* size) {
    uint8_t header[64];
    if (fileSize < sizeof header || !read(context, 0, sizeof header, header))
        return false;
    // The literal is in two pieces because E is a hex digit and would otherwise join the \x7F
    // escape. Byte 4 must be 2 (64-bit) and byte 5 must be 1 (little-endian), as the readers above
    // assume both.
    if (std::memcmp(header, "\x7F" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1)
        return false;
    uint64_t table = U64(header + 0x28);
    uint16_t entrySize = VersionResourceU16(header + 0x3A);
    uint16_t count = VersionResourceU16(header + 0x3C);
    uint16_t namesIndex = VersionResourceU16(header + 0x3E);
    if (entrySize != kElfSectionHeaderSize || count == 0 || namesIndex >= count ||
        !Fits(table, uint64_t(count) * kElfSectionHeaderSize, fileSize))
        return false;
    VersionResourceSection names;
    if (!VersionResourceReadSection(read, context, table, namesIndex, names) ||
        !Fits(names.offset, names.size, fileSize))
        return false;
    constexpr uint32_t nameLength = sizeof kSectionName; // with the terminator
    for (uint16_t i = 0; i < count; ++i) {
        VersionResourceSection section;
        if (!VersionResourceReadSection(read, context, table, i, section))
            return false;
        uint8_t name[nameLength];
        // The size test comes before the subtraction, which would wrap otherwise. Comparing the
        // terminator as well rejects longer names that merely begin with the wanted one. A section
        // with an unusable name is skipped and does not end the search.
        if (section.name >= names.size || names.size - section.name < nameLength ||
            !read(context, names.offset + section.name, nameLength, name) ||
            std::memcmp(name, kSectionName, nameLength) != 0)
            continue;
        if (!Fits(section.offset, section.size, fileSize))
            return false;
        // The first section with the right name decides; a bad note in it is not followed by a
        // search for another.
        return LocateDescription(read, context, section, offset, size);
    }
    return false;
}

bool VersionBlockGetFixed(const uint8_t* block, uint32_t size, SFixedFileInfo* fixed) {
    if (size < sizeof(SFixedFileInfo) || VersionResourceU32(block) != kFixedSignature)
        return false;
    // Fields in file order, each read as 4 little-endian bytes, so the block needs no alignment.
    // The assertion below stops the build when the struct gains a field that is not listed here.
    static constexpr uint32_t SFixedFileInfo::*kFields[] = {
        &SFixedFileInfo::signature,        &SFixedFileInfo::strucVersion,  &SFixedFileInfo::fileVersionMS,
        &SFixedFileInfo::fileVersionLS,    &SFixedFileInfo::productVersionMS, &SFixedFileInfo::productVersionLS,
        &SFixedFileInfo::fileFlagsMask,    &SFixedFileInfo::fileFlags,     &SFixedFileInfo::fileOS,
        &SFixedFileInfo::fileType,         &SFixedFileInfo::fileSubtype,   &SFixedFileInfo::fileDateMS,
        &SFixedFileInfo::fileDateLS};
    static_assert(std::size(kFields) * 4 == sizeof(SFixedFileInfo));
    for (size_t i = 0; i < std::size(kFields); ++i)
        fixed->*kFields[i] = VersionResourceU32(block + 4 * i);
    return true;
}

// After the 52 fixed bytes comes a 4-byte entry count, then the entries from byte 56. An entry
// holds two 16-bit lengths, counted in characters, then the key and the value without padding: a
// key of 3 and a value of 2 take 4 + 6 + 4 = 14 bytes.
bool VersionBlockQuery(const uint8_t* block, uint32_t size, const char16_t* key, StrW& value) {
    uint32_t at = sizeof(SFixedFileInfo);
    if (size < at + 4)
        return false;
    uint32_t count = VersionResourceU32(block + at);
    at += 4;
    int32_t keyLength = StrWLengthOf(key);
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4)
            return false;
        uint32_t entryKey = VersionResourceU16(block + at), entryValue = VersionResourceU16(block + at + 2);
        at += 4;
        // Keeps `at` from passing `size`, so the subtractions `size - at` cannot wrap in later
        // rounds.
        if (uint64_t(size - at) < 2 * (uint64_t(entryKey) + entryValue))
            return false;
        // Equal lengths are required first, so the loop never reads `key` past its end.
        bool same = int32_t(entryKey) == keyLength;
        for (uint32_t k = 0; same && k < entryKey; ++k)
            same = VersionResourceUpperAZ(char16_t(VersionResourceU16(block + at + 2 * k))) ==
                   VersionResourceUpperAZ(key[k]);
        at += 2 * entryKey;
        if (same) {
            value.SetLength(int32_t(entryValue), false);
            for (uint32_t k = 0; k < entryValue; ++k)
                value.chars[k] = char16_t(VersionResourceU16(block + at + 2 * k));
            // The text ends at its first zero, as a zero-terminated resource string does.
            int32_t length = StrWLengthOf(value.chars);
            if (length < value.length)
                value.KeepLeft(length);
            return true;
        }
        at += 2 * entryValue;
    }
    return false;
}

uint8_t* VersionBlockLoad(const StrW& path, uint32_t* size) {
    *size = 0;
    int32_t error = 0;
    CFileStream stream(path, kFileOpenRead, &error);
    if (error || !stream.IsOpen())
        return nullptr;
    uint64_t offset = 0;
    uint32_t length = 0;
    // An empty description counts as no version block, so a non-null result has at least one byte.
    if (!VersionNoteLocate(VersionResourceFileRead, &stream, uint64_t(stream.GetSize()), &offset, &length) ||
        length == 0)
        return nullptr;
    auto* block = static_cast<uint8_t*>(MemMgrHeapAlloc(length));
    if (!block)
        return nullptr;
    if (!VersionResourceFileRead(&stream, offset, length, block)) {
        MemMgrHeapFree(block);
        return nullptr;
    }
    *size = length;
    return block;
}

bool VersionInfoGetFixed(const StrW& path, SFixedFileInfo* fixed) {
    uint32_t size = 0;
    uint8_t* block = VersionBlockLoad(path, &size);
    if (!block)
        return false;
    bool found = VersionBlockGetFixed(block, size, fixed);
    MemMgrHeapFree(block);
    return found;
}

namespace {

// The common steps: the block and its version bytes; the block is handed back for the name lookup.
uint8_t* VersionResourceReadVersion(const StrW& path, uint8_t version[4], uint32_t* size, int32_t* error) {
    *error = 0;
    uint8_t* block = VersionBlockLoad(path, size);
    if (!block) {
        *error = kErrorVersionResourceNotFound;
        return nullptr;
    }
    SFixedFileInfo fixed;
    // A block without usable fixed information is freed here, and `version` stays untouched. On
    // success the caller owns the block and must free it.
    if (!VersionBlockGetFixed(block, *size, &fixed)) {
        *error = kErrorVersionFileVersionNotFound;
        MemMgrHeapFree(block);
        return nullptr;
    }
    FillVersion(fixed, version);
    return block;
}

} // namespace

void sys::VersionInfoGetProgVersion(const StrW& path, uint8_t version[4], int32_t* error) {
    uint32_t size = 0;
    MemMgrHeapFree(VersionResourceReadVersion(path, version, &size, error));
}

void sys::VersionInfoGetProgNameAndVersion(const StrW& path, StrW& name, uint8_t version[4], int32_t* error) {
    *error = 0;
    if (name.length > 0)
        name.Clear();
    uint32_t size = 0;
    uint8_t* block = VersionResourceReadVersion(path, version, &size, error);
    if (!block)
        return;
    // The second key is tried only when the first is missing. If both are, the error is set, but
    // the version bytes are already filled and stay valid.
    if (!VersionBlockQuery(block, size, u"StringFileInfo\\041304b0\\ProductName", name) &&
        !VersionBlockQuery(block, size, u"StringFileInfo\\041304E4\\ProductName", name))
        *error = kErrorVersionProductNameNotFound;
    MemMgrHeapFree(block);
}
