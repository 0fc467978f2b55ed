// CBufferedFileStream: one block buffer over a file handle.
#include "foundation/io/BufferedFileStream.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/io/FileStream.h"
#include "foundation/core/MemMgr.h"

#include <cstring>

// Keeps one block of a file in memory and serves reads, writes and seeks from it. Read and Write
// loop over PrepareRead and PrepareWrite, which load the block at blockStart or move on to the
// next one when the current one is used up. NextBlock and Seek write a dirty block back before
// they leave it. Open has to succeed before data can pass, and a null buffer marks the stream as
// not open for data. Close flushes and releases everything, while the destructor discards a save
// that is still open.
CBufferedFileStream::CBufferedFileStream() : handle(files::InvalidHandle()) {}

// Delegating matters here: once the plain constructor has finished, the destructor runs even if
// Open throws.
CBufferedFileStream::CBufferedFileStream(const StrW& name, int32_t mode, int32_t size, int32_t* error)
    : CBufferedFileStream() {
    Open(name, mode, size, error);
}

// As in CFileStream, a save still open here is dropped.
CBufferedFileStream::~CBufferedFileStream() {
    if ((deleteOnClose || savesByRename) && IsOpen()) {
        // Unwritten bytes are dropped on purpose, since the file they belong to is discarded next.
        ReleaseBuffer();
        FileStreamDiscard(handle, fileName, savesByRename);
        handle = files::InvalidHandle();
        return;
    }
    int32_t ignored;
    Close(true, &ignored);
    ReleaseBuffer();
}

void CBufferedFileStream::ReleaseBuffer() {
    MemMgrHeapFree(buffer);
    // Read, Write and Close test this pointer to see whether there is a block, so it must not be
    // left dangling.
    buffer = nullptr;
}

void CBufferedFileStream::Open(const StrW& name, int32_t mode, int32_t size, int32_t* error) {
    FileOpenModeToParams(mode); // refuses a bad mode before anything is opened
    if (size <= 0) {
        *error = Win32ErrorToError(platform::kErrInvalidParameter, files::kErrCreate, kAccessNeither);
        return;
    }
    // Memory first: an out-of-memory exception must not leave a save open that something could commit.
    uint8_t* block = MemMgrAllocArray<uint8_t>(size_t(size));
    bool rename = false;
    files::FileHandle opened = FileStreamOpenHandle(name, mode, &rename, error);
    // Up to here no member has changed, so a failed open leaves the stream with its earlier file.
    if (*error) {
        MemMgrHeapFree(block);
        return;
    }
    if (IsOpen()) {
        int32_t ignored;
        Close(true, &ignored);
    }
    ReleaseBuffer();
    handle = opened;
    savesByRename = rename;
    buffer = block;
    writable = mode != kFileOpenRead;
    bufferSize = size;
    fileName = name;
    // Origin 2 is the end of the file, so the position returned is the size.
    int64_t end = files::FileSeek(handle, 0, 2, error);
    if (*error)
        return;
    fileSize = end;
    blockStart = 0;
    blockOffset = 0;
    validCount = 0;
    dirty = false;
}

bool CBufferedFileStream::Close(bool force, int32_t* error) {
    *error = 0;
    if (buffer) {
        bool flushed = WriteBack(error);
        // Has to follow the write-back, or the last block would miss the flush. A read-only stream
        // has nothing to flush.
        if (flushed && writable)
            flushed = files::FileFlushBuffers(handle, error);
        if (!flushed && !force)
            return false;
        ReleaseBuffer();
        // A save whose last bytes could not be written must not replace the old file, so it is
        // discarded here; error keeps the reason.
        if (!flushed && savesByRename && IsOpen()) {
            FileStreamDiscard(handle, fileName, true);
            handle = files::InvalidHandle();
            writable = false;
            savesByRename = false;
            fileName.Clear();
            return false;
        }
    }
    if (IsOpen()) {
        // Closing gets its own error variable, so that a successful close does not wipe out the
        // flush error of a forced one.
        int32_t closeError = 0;
        bool closed = files::FileClose(handle, &closeError);
        // The handle is released either way.
        handle = files::InvalidHandle();
        writable = false;
        savesByRename = false;
        fileName.Clear();
        if (!closed) {
            *error = closeError;
            return false;
        }
    }
    // True means that the handle is gone. After a forced close error may still hold a flush
    // failure, so callers have to look at both.
    return true;
}

bool CBufferedFileStream::LoadBlock(int32_t count, int32_t* error) {
    files::FileSeek(handle, blockStart, 0, error);
    if (*error)
        return false;
    uint32_t got = 0;
    files::FileRead(handle, buffer, uint32_t(count), &got, nullptr, error);
    if (*error)
        return false;
    // The count was cut to the known file size beforehand, so a short read means the file is not
    // what it was and counts as a failure.
    if (got < uint32_t(count)) {
        *error = files::kErrRead;
        return false;
    }
    return true;
}

bool CBufferedFileStream::WriteBuffer(int32_t* error) {
    files::FileSeek(handle, blockStart, 0, error);
    if (*error)
        return false;
    uint32_t put = 0;
    // Writes the valid bytes and not the full buffer, so the last block does not stretch the file
    // beyond its size.
    if (!files::FileWrite(handle, buffer, uint32_t(validCount), &put, nullptr, error))
        return false;
    if (put < uint32_t(validCount)) {
        *error = files::kErrWrite;
        return false;
    }
    return true;
}

bool CBufferedFileStream::WriteBack(int32_t* error) {
    if (!dirty)
        return true;
    if (!WriteBuffer(error))
        return false;
    // Cleared only after the write succeeded, so a failed block stays dirty and can be tried
    // again.
    dirty = false;
    return true;
}

bool CBufferedFileStream::NextBlock(int32_t* error) {
    if (!WriteBack(error))
        return false;
    blockStart += bufferSize;
    blockOffset = 0;
    validCount = 0;
    return true;
}

bool CBufferedFileStream::LoadCurrentBlock(int32_t* error) {
    int64_t left = fileSize - blockStart;
    // With 4096-byte blocks, a 10000-byte file and blockStart 8192, 1808 bytes are left and only
    // those are loaded.
    int32_t count = left < bufferSize ? int32_t(left) : bufferSize;
    if (!LoadBlock(count, error))
        return false;
    validCount = count;
    return true;
}

int32_t CBufferedFileStream::PrepareRead(int32_t* error) {
    *error = 0;
    if (validCount - blockOffset > 0)
        return validCount - blockOffset;
    if (blockStart + blockOffset >= fileSize) {
        *error = files::kErrReadShort;
        return 0;
    }
    // A loaded block that is used up before the end of the file must have been a full one, so
    // reading goes on in the next. A validCount of 0 means that a seek landed here and this block
    // itself still has to be loaded.
    if (validCount != 0 && !NextBlock(error))
        return 0;
    if (!LoadCurrentBlock(error))
        return 0;
    return validCount - blockOffset;
}

int32_t CBufferedFileStream::PrepareWrite(int32_t* error) {
    *error = 0;
    // The move is put off until more bytes come, so a position may rest at the very end of a
    // block.
    if (blockOffset == bufferSize && !NextBlock(error))
        return 0;
    // A partial overwrite must keep the rest of the block, which is written back whole.
    if (validCount == 0 && blockStart < fileSize && !LoadCurrentBlock(error))
        return 0;
    // The room may reach past the end of the file, which is how writing makes it grow.
    return bufferSize - blockOffset;
}

// Large reads go straight into the caller's memory, whole blocks at a time, once the current block is
// used up: one system call instead of one per block, and no copy through the buffer.
bool CBufferedFileStream::ReadWholeBlocks(uint8_t* target, int32_t& count, int32_t* total, int32_t* error) {
    // Nothing moves unless a whole block lies between the position and the end of the file.
    if (count < bufferSize || dirty || validCount - blockOffset > 0 || blockStart + blockOffset + bufferSize > fileSize)
        return false;
    if (validCount != 0 && !NextBlock(error))
        return false;
    // After a seek into the middle of a block the buffered path has to take the rest of that block
    // first.
    if (blockOffset != 0)
        return false;
    const int64_t left = fileSize - blockStart;
    // Rounds down to whole blocks: a count of 10000 with 4096-byte blocks and enough file left
    // gives 8192, and the other 1808 bytes go through the buffer. This also keeps blockStart a
    // multiple of bufferSize.
    const int64_t wanted = (count < left ? count : left) / bufferSize * bufferSize;
    if (wanted <= 0)
        return false;
    files::FileSeek(handle, blockStart, 0, error);
    if (*error)
        return false;
    uint32_t got = 0;
    files::FileRead(handle, target, uint32_t(wanted), &got, nullptr, error);
    if (*error)
        return false;
    if (got < uint32_t(wanted)) {
        *error = files::kErrRead;
        return false;
    }
    blockStart += wanted;
    *total += int32_t(wanted);
    count -= int32_t(wanted);
    return true;
}

int32_t CBufferedFileStream::Read(void* out, int32_t count, int32_t* error) {
    *error = 0;
    if (!buffer) {
        *error = Win32ErrorToError(platform::kErrInvalidHandle, files::kErrRead, kAccessRead);
        return 0;
    }
    uint8_t* target = static_cast<uint8_t*>(out);
    int32_t total = 0;
    while (count > 0) {
        if (ReadWholeBlocks(target + total, count, &total, error))
            continue;
        // False without an error only means that the direct path does not apply; with an error the
        // loop must end.
        if (*error)
            break;
        int32_t available = PrepareRead(error);
        if (*error)
            break;
        int32_t piece = available < count ? available : count;
        memcpy(target + total, buffer + blockOffset, size_t(piece));
        blockOffset += piece;
        total += piece;
        count -= piece;
    }
    // Bytes copied before an error still count, so a read across the end returns what there was
    // together with the short-read error.
    return total;
}

int32_t CBufferedFileStream::Write(const void* in, int32_t count, int32_t* error) {
    *error = 0;
    if (!buffer) {
        *error = Win32ErrorToError(platform::kErrInvalidHandle, files::kErrWrite, kAccessWrite);
        return 0;
    }
    const uint8_t* source = static_cast<const uint8_t*>(in);
    int32_t total = 0;
    while (count > 0) {
        int32_t room = PrepareWrite(error);
        if (*error)
            break;
        int32_t piece = room < count ? room : count;
        memcpy(buffer + blockOffset, source + total, size_t(piece));
        blockOffset += piece;
        // Only grows: overwriting the front of a loaded block must not cut off the bytes behind
        // it.
        if (validCount < blockOffset)
            validCount = blockOffset;
        if (fileSize < blockStart + blockOffset)
            fileSize = blockStart + blockOffset;
        dirty = true;
        total += piece;
        count -= piece;
    }
    return total;
}

int64_t CBufferedFileStream::Seek(const int64_t& offset, int32_t origin, int32_t* error) {
    *error = 0;
    int64_t base = origin == 0 ? 0 : origin == 1 ? GetPosition() : fileSize;
    int64_t target;
    // The end itself is a legal target, anything beyond it is not. The bufferSize test keeps a
    // stream that was never opened from dividing by zero below.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > fileSize || bufferSize <= 0) {
        *error = files::kErrSeek;
        return -1;
    }
    int64_t block = target / bufferSize * bufferSize;
    // Moving within the block touches no file and keeps the loaded bytes. Target 10000 with
    // 4096-byte blocks gives block 8192 and offset 1808.
    if (block != blockStart) {
        if (!WriteBack(error))
            return -1;
        blockStart = block;
        validCount = 0;
    }
    blockOffset = int32_t(target - blockStart);
    return target;
}

bool CBufferedFileStream::SetSize(const int64_t& size, int32_t* error) {
    *error = 0;
    if (size == fileSize)
        return true;
    if (size < 0) {
        *error = files::kErrSetSize;
        return false;
    }
    if (size < fileSize) {
        // Must be lowered before the seek, which measures from fileSize when it goes to the end.
        fileSize = size;
        if (GetPosition() > size) {
            Seek(0, 2, error);
            if (*error)
                return false;
        }
        // Trims the block to the new end; otherwise a later write-back would make the file longer
        // again.
        if (validCount > 0 && blockStart + validCount > size)
            validCount = int32_t(size - blockStart);
    } else {
        if (validCount > 0 && fileSize < blockStart + bufferSize) {
            int64_t reach = size - blockStart;
            // For a file growing from 1000 to 3000 bytes in a 4096-byte block, validCount goes
            // from 1000 to 3000 and 2000 bytes are zeroed.
            int32_t grown = reach < bufferSize ? int32_t(reach) : bufferSize;
            // The bytes that growing adds to the loaded block read as zeros, like the file's own.
            memset(buffer + validCount, 0, size_t(grown - validCount));
            validCount = grown;
        }
        fileSize = size;
    }
    // The end is set at the file pointer, so that moves first. Loading and writing blocks seek for
    // themselves and do not mind.
    files::FileSeek(handle, size, 0, error);
    if (*error)
        return false;
    return files::FileSetEOF(handle, error);
}
