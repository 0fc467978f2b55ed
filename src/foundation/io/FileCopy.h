// Chunked file copy with progress and cancellation, and whole text files by byte-order mark.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

namespace files {

// Called before the first chunk and after each chunk (flushed to disk); setting *cancel stops the copy
// with error 2. The result is ignored.
using FileCopyProgress = bool (*)(void* context, const StrW* source, const StrW* destination, int64_t copied,
                                  int64_t total, void* user, bool* cancel);

// Copies in chunks of 1024 to 524288 bytes (never more than the file), then the last-write time and
// the attributes (the source's, or `attributes` when copyAttributes is clear). The destination appears
// only when the copy is complete; a failed or cancelled copy leaves no partial file and keeps an older
// file of that name.
void FileCopyEx(const StrW* source, const StrW* destination, uint32_t bufferSize, bool copyAttributes,
                uint32_t attributes, FileCopyProgress progress, void* context, void* user, int32_t* error);
void FileCopy(const StrW* source, const StrW* destination, uint32_t bufferSize, FileCopyProgress progress,
              void* context, void* user, int32_t* error);

// Reads a whole text file; returns the mark kind found (TextMarkKind), 3 when the file cannot be
// opened. `codePage` is used for text without a mark.
int32_t FileReadText(const StrW* path, StrW* text, uint32_t codePage, int32_t* error);
// Writes the mark of `kind` and the text in that encoding, no terminator; other kinds use `codePage`.
// The file is replaced only when complete.
void FileWriteText(const StrW* path, const StrW* text, int32_t kind, uint32_t codePage, int32_t* error);

} // namespace files
