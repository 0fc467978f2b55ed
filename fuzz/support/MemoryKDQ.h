// A structured-data reader over the fuzzer's bytes in memory, with links resolved against a fixed
// folder: the file loaders' bodies run without a scratch file.
#pragma once

#include "foundation/io/MemoryStream.h"
#include "kdqfile/KDQFileReader.h"

#include <cstdint>
#include <memory>

// Null when the bytes are no structured data file; the reader is then already gone. Links resolve
// against linkFolder when one is given.
inline std::unique_ptr<CKDQFileReader> FuzzMemoryKDQReader(const uint8_t* data, size_t size,
                                                           const StrW* linkFolder = nullptr) {
    static const StrW fixedFolder(u"/fuzz-links/");
    const StrW& folder = linkFolder ? *linkFolder : fixedFolder;
    auto* stream = new CMemoryStream();
    int32_t error = 0;
    if (size > 0)
        stream->Write(data, int32_t(size), &error);
    stream->Seek(0, 0, &error);
    auto reader = std::make_unique<CKDQFileReader>(stream, folder, false, nullptr, 0, &error);
    if (error != 0)
        return nullptr;
    return reader;
}
