// CFileView: a whole file read into memory at once, with a zero byte after it.
#pragma once

#include "foundation/io/FileStream.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CFileView {
public:
    // *error is the open's or the read's code. A file of 2 GiB or more, or one without a size (a pipe),
    // leaves *error 0 and data null: the caller reads it another way.
    CFileView(const StrW& name, int32_t* error);
    ~CFileView();
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;

    const char* data = nullptr; // size bytes and then a zero byte; null when not read
    int64_t size = 0;

private:
    CFileStream stream;
    char* copy = nullptr; // the bytes read, on the library heap
};
