// CFileView: a whole file seen in memory, through a read-only mapping where it is large.
#pragma once

#include "foundation/io/FileStream.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// The file stays open for reading while the view lives, so the in-process share modes keep writers
// away from the mapped bytes.
class CFileView {
public:
    // *error is the open's or the read's code. A large file that opens but cannot be mapped (a
    // pipe, a device) leaves *error 0 and data null: the caller reads it another way.
    CFileView(const StrW& name, int32_t* error);
    ~CFileView();
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;

    const char* data = nullptr; // size bytes and then a zero byte; null when not mapped
    int64_t size = 0;

private:
    CFileStream stream;
    char* copy = nullptr; // the bytes read, on the library heap; null when mapped

};
