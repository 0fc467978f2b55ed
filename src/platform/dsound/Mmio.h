// Buffered RIFF file reading with the multimedia file calls' rules, on the platform file layer.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kMmioRead = 0x0;
inline constexpr uint32_t kMmioAllocBuf = 0x10000;
inline constexpr uint32_t kMmioFindChunk = 0x10;
inline constexpr uint32_t kMmioFindRiff = 0x20;
inline constexpr uint32_t kMmioFindList = 0x40;
inline constexpr uint32_t kMmioDirty = 0x10000000;

inline constexpr uint32_t kMmioErrCannotOpen = 259;
inline constexpr uint32_t kMmioErrCannotRead = 261;
inline constexpr uint32_t kMmioErrCannotSeek = 263;
inline constexpr uint32_t kMmioErrChunkNotFound = 265;
inline constexpr uint32_t kMmioErrPathNotFound = 267;
inline constexpr uint32_t kMmioErrAccessDenied = 268;
inline constexpr uint32_t kMmioErrSharingViolation = 269;

inline constexpr uint32_t MmioFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

struct MmioFile;
using MmioHandle = MmioFile*;

// The caller's view of the I/O buffer: bytes from pchNext up to pchEndRead are read and unused.
struct MmioInfo {
    uint32_t dwFlags;
    uint32_t wErrorRet; // set by a failed open
    int32_t cchBuffer;
    uint8_t* pchBuffer;
    uint8_t* pchNext;
    uint8_t* pchEndRead;
    int64_t lBufOffset; // file offset of pchBuffer
    int64_t lDiskOffset;
};

struct MmioChunk {
    uint32_t ckid;
    uint32_t cksize;
    uint32_t fccType;
    uint32_t dwDataOffset;
    uint32_t dwFlags;
};

// Opens for reading (the file stays readable and writable by other handles). Null on failure, with
// wErrorRet 267 (path or file not found), 268 (access), 269 (sharing) or 259.
MmioHandle MmioOpen(const char16_t* path, MmioInfo* info, uint32_t flags);
uint32_t MmioClose(MmioHandle handle);
// Bytes read (0 at the end), -1 on a read failure.
int32_t MmioRead(MmioHandle handle, void* buffer, int32_t count);
// The new position, -1 on failure (before the start).
int64_t MmioSeek(MmioHandle handle, int64_t offset, int32_t origin);
// Finds a chunk from the current position, inside `parent` when given; on success the position is
// the chunk's data. 265 when no chunk matches before the parent's or the file's end.
uint32_t MmioDescend(MmioHandle handle, MmioChunk* chunk, const MmioChunk* parent, uint32_t flags);
// Moves past the chunk's end and its pad byte.
uint32_t MmioAscend(MmioHandle handle, MmioChunk* chunk, uint32_t flags);
uint32_t MmioGetInfo(MmioHandle handle, MmioInfo* info, uint32_t flags);
uint32_t MmioSetInfo(MmioHandle handle, const MmioInfo* info, uint32_t flags);
// Refills the buffer from the file at the caller's pchNext; at the end pchNext equals pchEndRead.
uint32_t MmioAdvance(MmioHandle handle, MmioInfo* info, uint32_t flags);
// Size of the open file.
int64_t MmioFileSize(MmioHandle handle);

} // namespace platform
