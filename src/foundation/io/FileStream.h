// CFileStream: a stream directly on a file handle, one system call per operation.
#pragma once

#include "foundation/io/Files.h"
#include "foundation/io/Stream.h"
#include "foundation/text/StrW.h"

class CFileStream : public CStream {
public:
    CFileStream();
    // A failed open leaves a closed stream and the error set.
    CFileStream(const StrW& name, int32_t mode, int32_t* error);
    // Closes; with deleteOnClose set while still open, the file is removed (a new file in create
    // mode is dropped and the old file of that name kept). A create-mode file still open is dropped
    // too: only a successful Close commits a save.
    ~CFileStream() override;

    void Open(const StrW& name, int32_t mode, int32_t* error);
    // True at once when closed. In create mode the file replaces the target here, but only when
    // every write since the open succeeded; a failure is reported, the target kept and the handle
    // released all the same.
    bool Close(int32_t* error);

    int64_t GetPosition() override { return position; }
    int64_t GetSize() override { return size; }
    int32_t Read(void* buffer, int32_t count, int32_t* error) override;
    int64_t Seek(const int64_t& offset, int32_t origin, int32_t* error) override;
    bool SetSize(const int64_t& newSize, int32_t* error) override;
    int32_t Write(const void* buffer, int32_t count, int32_t* error) override;

    files::FileHandle GetHandle() const { return handle; }
    const StrW& GetFileName() const { return fileName; }
    bool IsOpen() const { return handle != files::InvalidHandle(); }

    bool deleteOnClose = false; // set by the owner right after opening a temporary file

private:
    StrW fileName;              // empty when closed
    files::FileHandle handle;   // invalid when closed
    int64_t position = 0;
    int64_t size = 0;
    bool savesByRename = false; // create mode: the handle writes a new file beside the target
};

// Opens a file handle for a stream mode: create mode becomes a save by rename. Shared by the file
// streams.
files::FileHandle FileStreamOpenHandle(const StrW& name, int32_t mode, bool* savesByRename, int32_t* error);
// Ends an open stream's file without keeping it (deleteOnClose): a new file in create mode is dropped
// and the old file of that name kept; any other file is deleted. The handle is gone afterwards.
void FileStreamDiscard(files::FileHandle handle, const StrW& name, bool savesByRename);
