// CFileStream and the open modes of the file streams.
#include "foundation/io/FileStream.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"

// Turns open modes into access parameters and runs CFileStream, which keeps its own name, position
// and size beside the system handle. Create mode takes a separate path that writes a new file
// beside the target, and savesByRename remembers this so that the destructor discards an
// unfinished save instead of closing it normally. Read and Write use the system file pointer
// without seeking first, so code that moves the pointer has to bring it back in line with
// `position`. An unknown mode throws.
FileOpenParams FileOpenModeToParams(int32_t mode) {
    using namespace platform;
    switch (mode) {
    case kFileOpenRead: return {kGenericRead, kShareRead, kOpenExisting};
    case kFileOpenWrite: return {kGenericWrite, kShareRead, kOpenExisting};
    case kFileOpenReadWrite: return {kGenericRead | kGenericWrite, kShareRead, kOpenExisting};
    case kFileOpenCreate: return {kGenericRead | kGenericWrite, kShareRead, kCreateAlways};
    default: throw CException(u"Invalid case");
    }
}

files::FileHandle FileStreamOpenHandle(const StrW& name, int32_t mode, bool* savesByRename, int32_t* error) {
    // For a new file only the access part is used, to classify an error.
    FileOpenParams params = FileOpenModeToParams(mode);
    *savesByRename = mode == kFileOpenCreate;
    if (!*savesByRename)
        return files::FileCreate(&name, params.access, params.sharing, params.creation, platform::kAttrNormal, error);
    // A new file is written beside the target and replaces it only when complete.
    files::FileHandle handle;
    uint32_t windowsError = platform::FileOpenForSave(name.chars, &handle);
    files::SetError(error, windowsError, files::kErrCreate, files::AccessKindOf(params.access));
    return handle;
}

void FileStreamDiscard(files::FileHandle handle, const StrW& name, bool savesByRename) {
    platform::FileCloseDiscard(handle);
    // In a save by rename the name still belongs to the older file, which must survive. Otherwise
    // the name is the file just written, and it is deleted once closed.
    if (!savesByRename)
        platform::PathDeleteFile(name.chars);
}

CFileStream::CFileStream() : handle(files::InvalidHandle()) {}

// Once the delegated constructor has finished, the destructor runs even if Open throws, so an
// opened handle is not leaked.
CFileStream::CFileStream(const StrW& name, int32_t mode, int32_t* error) : CFileStream() { Open(name, mode, error); }

// A save still open here was never closed successfully (an exception unwinding through the owner,
// or an early return after a failure): it is dropped, never committed.
CFileStream::~CFileStream() {
    if ((deleteOnClose || savesByRename) && IsOpen()) {
        FileStreamDiscard(handle, fileName, savesByRename);
        handle = files::InvalidHandle();
        return;
    }
    int32_t ignored;
    Close(&ignored);
}

void CFileStream::Open(const StrW& name, int32_t mode, int32_t* error) {
    bool rename = false;
    // The new handle is obtained before the old one is given up, so a failed open leaves the
    // current stream as it was.
    files::FileHandle opened = FileStreamOpenHandle(name, mode, &rename, error);
    if (*error)
        return;
    if (IsOpen()) {
        int32_t ignored;
        Close(&ignored);
    }
    handle = opened;
    savesByRename = rename; // before anything that can throw, so that the destructor drops the save
    fileName = name;
    // Seeking to the end (origin 2) yields the size, and the seek below returns to the start. If
    // either fails, the stream stays open with *error set.
    size = files::FileSeek(handle, 0, 2, error);
    if (*error) {
        size = 0;
        return;
    }
    files::FileSeek(handle, 0, 0, error);
}

// Closing a closed stream succeeds. deleteOnClose is not consulted here, only in the destructor,
// and it stays set for a later Open.
bool CFileStream::Close(int32_t* error) {
    *error = 0;
    if (!IsOpen())
        return true;
    bool closed = files::FileClose(handle, error);
    // The handle is gone either way; a stream kept "open" on it could only fail later.
    handle = files::InvalidHandle();
    fileName.Clear();
    position = 0;
    size = 0;
    savesByRename = false;
    return closed;
}

int32_t CFileStream::Read(void* buffer, int32_t count, int32_t* error) {
    *error = 0;
    if (count == 0)
        return 0;
    if (count < 0) {
        *error = Win32ErrorToError(platform::kErrInvalidParameter, files::kErrRead, kAccessRead);
        return -1;
    }
    uint32_t got = 0;
    files::FileRead(handle, buffer, uint32_t(count), &got, nullptr, error);
    if (*error)
        return -1;
    // Asking for 100 bytes with 40 left returns 40, moves the position by 40 and sets
    // kErrReadShort; -1 means the read itself failed.
    position += got;
    if (got < uint32_t(count))
        *error = files::kErrReadShort;
    return int32_t(got);
}

int32_t CFileStream::Write(const void* buffer, int32_t count, int32_t* error) {
    *error = 0;
    if (count == 0)
        return 0;
    if (count < 0) {
        *error = Win32ErrorToError(platform::kErrInvalidParameter, files::kErrWrite, kAccessWrite);
        return -1;
    }
    uint32_t put = 0;
    if (!files::FileWrite(handle, buffer, uint32_t(count), &put, nullptr, error))
        return -1;
    position += put;
    // Only writing past the end grows the size: 20 bytes at position 90 of 100 give 110, at
    // position 10 the size stays 100.
    if (position > size)
        size = position;
    if (put < uint32_t(count))
        *error = files::kErrWriteShort;
    return int32_t(put);
}

int64_t CFileStream::Seek(const int64_t& offset, int32_t origin, int32_t* error) {
    int64_t reached = files::FileSeek(handle, offset, uint32_t(origin), error);
    // A failed seek returns the old position, so only *error tells it from success.
    if (*error)
        return position;
    position = reached;
    return position;
}

bool CFileStream::SetSize(const int64_t& newSize, int32_t* error) {
    // The end of file is set at the file pointer, so the pointer must move there first and go back
    // afterwards.
    files::FileSeek(handle, newSize, 0, error);
    if (*error)
        return false;
    if (!files::FileSetEOF(handle, error)) {
        int32_t ignored;
        // Uses a separate error so that the cause of the failure is kept.
        files::FileSeek(handle, position, 0, &ignored);
        return false;
    }
    // The size is read back to confirm that all of it was granted.
    int64_t reached = files::FileGetSize(handle, error);
    if (*error)
        return false;
    if (reached != newSize) {
        *error = files::kErrDiskFull;
        return false;
    }
    size = newSize;
    // Shrinking to 200 with the position at 500 moves it to 200; growing leaves it alone.
    if (position > size)
        position = size;
    files::FileSeek(handle, position, 0, error);
    if (*error) {
        // The pointer is still at the new end from the first seek, so the position is set to
        // match.
        position = size;
        return false;
    }
    return true;
}
