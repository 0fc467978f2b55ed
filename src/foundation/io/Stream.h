// CStream, the library's one abstraction for reading and writing bytes at a 64-bit position.
#pragma once

#include "foundation/core/Object.h"

#include <cstdint>

// Operations never throw for input/output failures: each clears `error` on entry, sets a library code
// when something fails and returns how far it got.
class CStream : public CObject {
public:
    ~CStream() override = default;
    virtual int64_t GetPosition() = 0;
    virtual int64_t GetSize() = 0;
    // Bytes placed into the buffer; -1 when the system read itself failed.
    virtual int32_t Read(void* buffer, int32_t count, int32_t* error) = 0;
    // origin 0 start, 1 current position, 2 end; the new position.
    virtual int64_t Seek(const int64_t& offset, int32_t origin, int32_t* error) = 0;
    virtual bool SetSize(const int64_t& size, int32_t* error) = 0;
    // Bytes taken from the buffer; -1 when the system write itself failed.
    virtual int32_t Write(const void* buffer, int32_t count, int32_t* error) = 0;
};

// How a file stream opens its file; every mode shares the file for reading only.
enum FileOpenMode : int32_t {
    kFileOpenRead = 0,      // an existing file, read access
    kFileOpenWrite = 1,     // an existing file, write access
    kFileOpenReadWrite = 2, // an existing file, read and write access
    kFileOpenCreate = 3,    // a new empty file replacing one of that name (saved by rename on close)
};

struct FileOpenParams {
    uint32_t access;
    uint32_t sharing;
    uint32_t creation;
};

// Throws CException("Invalid case") for a mode outside 0 to 3.
FileOpenParams FileOpenModeToParams(int32_t mode);
