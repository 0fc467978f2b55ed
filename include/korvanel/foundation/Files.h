/* Files: open, read, write, times, attributes, moves, checksums, copies and whole text files. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* An open file. The invalid handle has all bits set (KV_INVALID_FILE_HANDLE). */
typedef struct KvFile* KvFileHandle;
#define KV_INVALID_FILE_HANDLE ((KvFileHandle)(intptr_t)-1)

/* Copy progress: called with 0 copied before the first chunk and after every chunk (already on disk);
 * setting *cancel stops the copy with error 2. The result is ignored. */
typedef bool (*KvFileCopyProgress)(void* context, const StrW* source, const StrW* destination, int64_t copied,
                                   int64_t total, void* user, bool* cancel);

/* Conventions: `error` (last) receives 0 on success or a library error code; paths are StrW records
 * whose text is used as it is, with either separator. File times are 100 ns units since 1601-01-01 UTC
 * (laid out as a Windows FILETIME: low half first). Sharing between handles of this process follows
 * the share-mode rules: an open that conflicts fails (sharing violation) and truncates nothing. */

KORVANEL_BEGIN_DECLS

/* access: 0x80000000 read, 0x40000000 write; sharing: 1 read, 2 write, 4 delete; creation: 1 new,
 * 2 always, 3 existing, 4 open always, 5 truncate existing. Close the handle with FileClose. */
KORVANEL_API KvFileHandle FileCreate(const StrW* path, uint32_t access, uint32_t sharing, uint32_t creation, uint32_t flagsAndAttributes, int32_t* error);
/* Releases the handle whatever the result. */
KORVANEL_API bool FileClose(KvFileHandle handle, int32_t* error);
/* `overlapped` must be null. A count of 0 touches nothing. */
KORVANEL_API void FileRead(KvFileHandle handle, void* buffer, uint32_t count, uint32_t* bytesRead, void* overlapped, int32_t* error);
KORVANEL_API bool FileWrite(KvFileHandle handle, const void* buffer, uint32_t count, uint32_t* bytesWritten, void* overlapped, int32_t* error);
/* origin 0 begin, 1 current, 2 end; the new position, -1 on failure. */
KORVANEL_API int64_t FileSeek(KvFileHandle handle, uint32_t offsetLow, int32_t offsetHigh, uint32_t origin, int32_t* error);
KORVANEL_API bool FileSetEOF(KvFileHandle handle, int32_t* error);
KORVANEL_API bool FileFlushBuffers(KvFileHandle handle, int32_t* error);
/* 0 on failure. */
KORVANEL_API int64_t FileGetSize(KvFileHandle handle, int32_t* error);
/* From the directory entry, without opening the file; a folder gives 0. */
KORVANEL_API int64_t FileGetSize_F(const StrW* path, int32_t* error);
/* All bits set on failure. 0x1 read-only, 0x10 folder, 0x20 file, 0x400 symbolic link. */
KORVANEL_API uint32_t FileGetAttributes(const StrW* path, int32_t* error);
/* Only the read-only bit takes effect. */
KORVANEL_API bool FileSetAttributes(const StrW* path, uint32_t attributes, int32_t* error);
/* Null out-pointers are skipped. */
KORVANEL_API bool FileGetTimeUTC(KvFileHandle handle, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite, int32_t* error);
/* A null pointer leaves that time; the creation time cannot be set on this system. */
KORVANEL_API bool FileSetTimeUTC(KvFileHandle handle, const uint64_t* creation, const uint64_t* lastAccess, const uint64_t* lastWrite, int32_t* error);
KORVANEL_API void FileGetTimeUTC_F(const StrW* path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite, int32_t* error);
KORVANEL_API void FileSetTimeUTC_F(const StrW* path, const uint64_t* creation, const uint64_t* lastAccess, const uint64_t* lastWrite, int32_t* error);
/* Local time as days since 1899-12-30; 0.0 on failure. */
KORVANEL_API double FileGetTimeCreated(const StrW* path, int32_t* error);
KORVANEL_API double FileGetTimeModified(const StrW* path, int32_t* error);
KORVANEL_API bool FileDelete(const StrW* path, int32_t* error);
/* Also across devices (copied, then the source deleted). */
KORVANEL_API bool FileMove(const StrW* source, const StrW* destination, bool replaceExisting, int32_t* error);
KORVANEL_API void FileSetReadOnly(const StrW* path, bool readOnly, int32_t* error);
/* Creates an empty file named `name`, or "stem (n).ext" for the first free n, in the folder; `path`
 * (a string of StrWCreate, still owned by the caller) receives its path. */
KORVANEL_API void _FileCreateUnique(const StrW* folder, const StrW* name, StrW* path, int32_t* error);
/* XOR checksums of the whole file; the file position is kept. 0 on failure. */
KORVANEL_API uint32_t FileGetChecksum32(KvFileHandle handle, int32_t* error);
KORVANEL_API uint64_t FileGetChecksum64(KvFileHandle handle, int32_t* error);

/* Copies in chunks (bufferSize clamped to 1024..524288), then the last-write time and the attributes
 * (the source's when copyAttributes is set). The destination appears only when complete. */
KORVANEL_API void FileCopyEx(const StrW* source, const StrW* destination, uint32_t bufferSize, bool copyAttributes, uint32_t attributes, KvFileCopyProgress progress, void* context, void* user, int32_t* error);
KORVANEL_API void FileCopy(const StrW* source, const StrW* destination, uint32_t bufferSize, KvFileCopyProgress progress, void* context, void* user, int32_t* error);
/* Returns the mark kind: 0 UTF-16LE, 1 UTF-16BE, 2 UTF-8, 3 none (8-bit text in `codePage`).
 * `text` is a string of StrWCreate, owned by the caller. */
KORVANEL_API int32_t FileReadText(const StrW* path, StrW* text, uint32_t codePage, int32_t* error);
/* Writes the mark of `kind` and the text, no terminator; the file is replaced only when complete. */
KORVANEL_API void FileWriteText(const StrW* path, const StrW* text, int32_t kind, uint32_t codePage, int32_t* error);

KORVANEL_END_DECLS
