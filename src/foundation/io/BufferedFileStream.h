// CBufferedFileStream: a file seen through one block buffer, so that small reads and writes reach the
// file once per block.
#pragma once

#include "foundation/io/Files.h"
#include "foundation/io/Stream.h"
#include "foundation/text/StrW.h"

class CBufferedFileStream : public CStream {
public:
    CBufferedFileStream();
    CBufferedFileStream(const StrW& name, int32_t mode, int32_t bufferSize, int32_t* error);
    // Closes with force; with deleteOnClose set while still open the file is removed (a new file in
    // create mode is dropped and the old file of that name kept). A create-mode file still open is
    // dropped too: only a successful Close commits a save.
    ~CBufferedFileStream() override;

    // bufferSize: bytes per block; the structured data files use 4096, other creators 1024 to 65536.
    void Open(const StrW& name, int32_t mode, int32_t bufferSize, int32_t* error);
    // Writes the block back and flushes. Without `force` a failed flush leaves the stream open and
    // unchanged; with it the close goes on and the flush error stays in `error`, and a save is then
    // dropped, not committed.
    bool Close(bool force, int32_t* error);

    int64_t GetPosition() override { return blockStart + blockOffset; }
    int64_t GetSize() override { return fileSize; }
    int32_t Read(void* buffer, int32_t count, int32_t* error) override;
    int64_t Seek(const int64_t& offset, int32_t origin, int32_t* error) override;
    bool SetSize(const int64_t& size, int32_t* error) override;
    int32_t Write(const void* buffer, int32_t count, int32_t* error) override;

    const StrW& GetFileName() const { return fileName; }
    bool IsOpen() const { return handle != files::InvalidHandle(); }

    bool deleteOnClose = false; // as in CFileStream

private:
    int32_t PrepareRead(int32_t* error);
    int32_t PrepareWrite(int32_t* error);
    bool LoadBlock(int32_t count, int32_t* error);
    bool ReadWholeBlocks(uint8_t* target, int32_t& count, int32_t* total, int32_t* error);
    // The block that starts at blockStart, as far as the file reaches.
    bool LoadCurrentBlock(int32_t* error);
    bool WriteBuffer(int32_t* error);
    // Writes the block when it holds unwritten bytes.
    bool WriteBack(int32_t* error);
    // Writes the block back and moves to the start of the next one, not yet loaded.
    bool NextBlock(int32_t* error);
    void ReleaseBuffer();

    // Invariant: when validCount is not 0 it equals min(bufferSize, fileSize - blockStart).
    int32_t validCount = 0; // bytes of the current block loaded or written; 0 = not loaded
    bool dirty = false;     // the buffer holds bytes not yet written to the file
    StrW fileName;
    files::FileHandle handle;
    bool writable = false;  // opened with a mode other than read: flushing asks the system too
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    int64_t blockStart = 0;  // a multiple of bufferSize
    int32_t blockOffset = 0; // 0 to bufferSize
    int64_t fileSize = 0;    // including bytes still in the buffer
    bool savesByRename = false;
};
