/*
 * Reads a file through an 8 KiB window and walks the RIFF chunks in it. The position is derived
 * from the window's file offset plus the cursor inside it, so reads, seeks and chunk calls share
 * it through the handle. Seeking only moves the cursor or empties the window; the file is touched
 * again when the next read needs bytes. A caller may also consume the buffer directly through
 * MmioInfo, and must then hand its pchNext back with MmioSetInfo or MmioAdvance before other calls
 * rely on the position.
 */
#include "platform/dsound/Mmio.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

struct MmioFile {
    FileHandle file = nullptr;
    int64_t size = 0;
    uint8_t buffer[8192];
    int64_t bufOffset = 0; // file offset of buffer[0]
    int32_t next = 0;      // position inside buffer
    int32_t end = 0;       // bytes valid in buffer

    int64_t Position() const { return bufOffset + next; }
    // The window fields change only after both the seek and the read succeed, so a failed fill
    // keeps the old position. At the end of the file it succeeds with end at 0.
    bool Fill(int64_t at) {
        int64_t position = 0;
        if (FileSeek(file, at, 0, &position) != 0)
            return false;
        uint32_t done = 0;
        if (FileRead(file, buffer, sizeof buffer, &done) != 0)
            return false;
        bufOffset = at;
        next = 0;
        end = int32_t(done);
        return true;
    }
};

MmioHandle MmioOpen(const char16_t* path, MmioInfo* info, uint32_t) {
    if (info)
        info->wErrorRet = 0;
    FileHandle file = nullptr;
    uint32_t error = FileOpen(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, 0, &file);
    int64_t size = 0;
    // A failed size query or allocation borrows this code, which the switch below reports as
    // kMmioErrCannotOpen.
    if (error == 0 && FileGetSize(file, &size) != 0)
        error = kErrInvalidHandle;
    MmioFile* handle = nullptr;
    if (error == 0) {
        handle = new (std::nothrow) MmioFile;
        if (!handle)
            error = kErrInvalidHandle;
    }
    if (error != 0) {
        // The file is open here when a later step failed, so it must be closed before returning.
        if (file && file != InvalidFileHandle())
            FileClose(file);
        if (info) {
            switch (error) {
            case kErrFileNotFound:
            case kErrPathNotFound:
                info->wErrorRet = kMmioErrPathNotFound;
                break;
            case kErrAccessDenied:
                info->wErrorRet = kMmioErrAccessDenied;
                break;
            case kErrSharingViolation:
                info->wErrorRet = kMmioErrSharingViolation;
                break;
            default:
                info->wErrorRet = kMmioErrCannotOpen;
                break;
            }
        }
        return nullptr;
    }
    handle->file = file;
    handle->size = size;
    return handle;
}

uint32_t MmioClose(MmioHandle handle) {
    if (!handle)
        return 0;
    // The handle is deleted even when closing fails, so it must not be used again whatever is
    // returned.
    uint32_t error = FileClose(handle->file);
    delete handle;
    return error ? kMmioErrCannotOpen : 0;
}

// Copies window by window: 10000 bytes from the start of a large file take 8192 from the first
// fill and 1808 from the second. A failed fill gives -1 even if earlier passes already copied
// bytes and moved the position.
int32_t MmioRead(MmioHandle handle, void* buffer, int32_t count) {
    if (count < 0)
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        // next can lie beyond end after MmioSetInfo, hence >= and a refill at the position rather
        // than at the window's end.
        if (handle->next >= handle->end) {
            if (!handle->Fill(handle->Position()))
                return -1;
            if (handle->end == 0)
                break;
        }
        int32_t take = std::min(count - done, handle->end - handle->next);
        std::memcpy(out + done, handle->buffer + handle->next, size_t(take));
        handle->next += take;
        done += take;
    }
    return done;
}

int64_t MmioSeek(MmioHandle handle, int64_t offset, int32_t origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? handle->Position() : handle->size;
    int64_t target = base + offset;
    if (target < 0)
        return -1;
    // The window's end counts as inside: with bufOffset 8192 and end 8192, targets 8192 to 16384
    // keep the buffer.
    if (target >= handle->bufOffset && target <= handle->bufOffset + handle->end) {
        handle->next = int32_t(target - handle->bufOffset);
    } else {
        // An empty window at the target makes the next read fill from there. The file's size is
        // not checked, so a target past the end is accepted.
        handle->bufOffset = target;
        handle->next = handle->end = 0;
    }
    return target;
}

namespace {

// The chunk header at the current position; false at the end of the file or a limit.
bool ReadHeader(MmioHandle handle, MmioChunk* chunk, int64_t limit) {
    int64_t at = handle->Position();
    if (at + 8 > limit)
        return false;
    // The words are used in host order, which matches MmioFourCC's first character in the low byte
    // on a little-endian machine.
    uint32_t header[2];
    if (MmioRead(handle, header, 8) != 8)
        return false;
    chunk->ckid = header[0];
    chunk->cksize = header[1];
    chunk->fccType = 0;
    chunk->dwFlags = 0;
    chunk->dwDataOffset = uint32_t(at + 8);
    bool list =
        chunk->ckid == MmioFourCC('R', 'I', 'F', 'F') || chunk->ckid == MmioFourCC('L', 'I', 'S', 'T');
    if (list) {
        if (at + 12 > limit || MmioRead(handle, &chunk->fccType, 4) != 4)
            return false;
        // Steps back over the form type so that the position is at dwDataOffset for every kind of
        // chunk.
        MmioSeek(handle, -4, 1);
    }
    return true;
}

} // namespace

uint32_t MmioDescend(MmioHandle handle, MmioChunk* chunk, const MmioChunk* parent, uint32_t flags) {
    // Chunk offsets are 32-bit: nothing past 4 GiB can be addressed, and a wrapped offset would lead back.
    int64_t limit = std::min<int64_t>(handle->size, 0xFFFFFFFFll);
    if (parent)
        limit = std::min<int64_t>(limit, int64_t(parent->dwDataOffset) + parent->cksize);
    // ckid and fccType carry the search request in, and ReadHeader overwrites them, so they are
    // saved first. After a failed search the chunk may hold the last header read.
    uint32_t wanted = chunk->ckid;
    uint32_t wantedType = chunk->fccType;
    uint32_t wantedId = flags & kMmioFindRiff   ? MmioFourCC('R', 'I', 'F', 'F')
                        : flags & kMmioFindList ? MmioFourCC('L', 'I', 'S', 'T')
                                                : wanted;
    for (;;) {
        if (!ReadHeader(handle, chunk, limit))
            return kMmioErrChunkNotFound;
        bool list =
            chunk->ckid == MmioFourCC('R', 'I', 'F', 'F') || chunk->ckid == MmioFourCC('L', 'I', 'S', 'T');
        // A descent into this list can then start at its first subchunk.
        if (list)
            MmioSeek(handle, 4, 1); // past the form type
        // Without a find flag the chunk at the current position is taken, whatever its id.
        if (!(flags & (kMmioFindChunk | kMmioFindRiff | kMmioFindList)))
            return 0;
        bool match = chunk->ckid == wantedId;
        // A requested form type of 0 accepts any form.
        if (match && (flags & (kMmioFindRiff | kMmioFindList)) && wantedType != 0)
            match = chunk->fccType == wantedType;
        if (match)
            return 0;
        // Past this chunk and its pad byte.
        int64_t after = int64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
        if (after >= limit)
            return kMmioErrChunkNotFound;
        // The seek is absolute, so it does not matter that a list's form type was already passed.
        // Subchunks are skipped with their list: only siblings are searched.
        MmioSeek(handle, after, 0);
    }
}

// Needs dwDataOffset and cksize as MmioDescend left them, but not the current position. Data at 20
// with size 5 ends at 25 and the pad byte moves the target to 26.
uint32_t MmioAscend(MmioHandle handle, MmioChunk* chunk, uint32_t) {
    int64_t after = int64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    return MmioSeek(handle, after, 0) < 0 ? kMmioErrCannotSeek : 0;
}

int64_t MmioFileSize(MmioHandle handle) {
    return handle->size;
}

uint32_t MmioGetInfo(MmioHandle handle, MmioInfo* info, uint32_t) {
    std::memset(info, 0, sizeof *info);
    info->cchBuffer = int32_t(sizeof handle->buffer);
    info->pchBuffer = handle->buffer;
    info->pchNext = handle->buffer + handle->next;
    // Keeps pchEndRead from falling before pchNext when the cursor was set beyond the valid bytes.
    info->pchEndRead = handle->buffer + std::max(handle->end, handle->next);
    info->lBufOffset = handle->bufOffset;
    info->lDiskOffset = handle->bufOffset + handle->end;
    return 0;
}

// Only pchNext is taken from info; it must point into this handle's buffer or just past it.
uint32_t MmioSetInfo(MmioHandle handle, const MmioInfo* info, uint32_t) {
    if (info->pchNext < handle->buffer || info->pchNext > handle->buffer + sizeof handle->buffer)
        return kMmioErrCannotSeek;
    handle->next = int32_t(info->pchNext - handle->buffer);
    return 0;
}

uint32_t MmioAdvance(MmioHandle handle, MmioInfo* info, uint32_t) {
    if (info->pchNext < handle->buffer || info->pchNext > handle->buffer + sizeof handle->buffer)
        return kMmioErrCannotRead;
    // Filling starts at the caller's pchNext, not at the handle's own cursor, so unused bytes are
    // read again: with 100 left, they become the first 100 of the new window. MmioGetInfo then
    // rewrites the caller's pointers.
    if (!handle->Fill(handle->bufOffset + (info->pchNext - handle->buffer)))
        return kMmioErrCannotRead;
    return MmioGetInfo(handle, info, 0);
}

} // namespace platform
