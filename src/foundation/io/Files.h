// The file layer: file functions with the library's error out-argument, its path pieces, first free
// names, stamps, whole-file checksums and the GUID fold of a byte block.
#pragma once

#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "platform/FileSystem.h"

#include <cstdint>

// Every function with an `error` argument sets it to 0 on success and otherwise to the
// Win32ErrorToError translation of the system error with the function's default code; a null
// `error` is allowed and ignored. Paths may be null (error: invalid parameter).
namespace files {

using FileHandle = platform::FileHandle;
inline FileHandle InvalidHandle() { return platform::InvalidFileHandle(); }

// Default codes by meaning.
inline constexpr int32_t kErrCancelled = 2;
inline constexpr int32_t kErrPathInvalid = 0x14;
inline constexpr int32_t kErrLongName = 0x16;
inline constexpr int32_t kErrShortName = 0x17;
inline constexpr int32_t kErrDirCreate = 0x1f;
inline constexpr int32_t kErrDirDelete = 0x20;
inline constexpr int32_t kErrDiskFull = 0x21;
inline constexpr int32_t kErrFreeSpace = 0x22;
inline constexpr int32_t kErrCreate = 0x10001;
inline constexpr int32_t kErrRead = 0x10005;
inline constexpr int32_t kErrReadShort = 0x10006;
inline constexpr int32_t kErrWrite = 0x10007;
inline constexpr int32_t kErrWriteShort = 0x10008;
inline constexpr int32_t kErrSeek = 0x10009;
inline constexpr int32_t kErrDelete = 0x1000a;
inline constexpr int32_t kErrGetTime = 0x1000c;
inline constexpr int32_t kErrSetTime = 0x1000d;
inline constexpr int32_t kErrGetSize = 0x1000e;
inline constexpr int32_t kErrSetSize = 0x1000f;
inline constexpr int32_t kErrGetAttributes = 0x10010;
inline constexpr int32_t kErrSetAttributes = 0x10011;
inline constexpr int32_t kErrFlush = 0x10012;
inline constexpr int32_t kErrClose = 0x10013;
inline constexpr int32_t kErrFind = 0x10014;
inline constexpr int32_t kErrExists = 0x10017;
inline constexpr int32_t kErrMove = 0x10019;
inline constexpr int32_t kErrFormat = 0x1001f;
inline constexpr int32_t kErrHeader = 0x10020;
inline constexpr int32_t kErrTooLarge = 0x10028;

// Sets *error from a Windows error number: 0 stays 0, anything else is translated.
void SetError(int32_t* error, uint32_t windowsError, int32_t defaultCode, int32_t accessKind);

// Access kind of an open: 1 read without write, 2 write without read, else 0.
int32_t AccessKindOf(uint32_t access);

FileHandle FileCreate(const StrW* path, uint32_t access, uint32_t sharing, uint32_t creation,
                      uint32_t flagsAndAttributes, int32_t* error);
// Closes a handle of FileCreate; the handle is released whatever the result.
bool FileClose(FileHandle handle, int32_t* error);
// `overlapped` must be null: this layer has no asynchronous transfers.
void FileRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* bytesRead, void* overlapped,
              int32_t* error);
bool FileWrite(FileHandle handle, const void* buffer, uint32_t count, uint32_t* bytesWritten,
               void* overlapped, int32_t* error);
// The new position, -1 on failure.
int64_t FileSeek(FileHandle handle, int64_t offset, uint32_t origin, int32_t* error);
bool FileSetEOF(FileHandle handle, int32_t* error);
bool FileFlushBuffers(FileHandle handle, int32_t* error);
int64_t FileGetSize(FileHandle handle, int32_t* error);
// From the directory entry; a folder gives 0 without error.
int64_t FileGetSize_F(const StrW* path, int32_t* error);
uint32_t FileGetAttributes(const StrW* path, int32_t* error);
bool FileSetAttributes(const StrW* path, uint32_t attributes, int32_t* error);
bool FileGetTimeUTC(FileHandle handle, uint64_t* creation, uint64_t* access, uint64_t* write, int32_t* error);
bool FileSetTimeUTC(FileHandle handle, const uint64_t* creation, const uint64_t* access, const uint64_t* write,
                    int32_t* error);
void FileGetTimeUTC_F(const StrW* path, uint64_t* creation, uint64_t* access, uint64_t* write, int32_t* error);
void FileSetTimeUTC_F(const StrW* path, const uint64_t* creation, const uint64_t* access, const uint64_t* write,
                      int32_t* error);
// A local DateTime (days since 1899-12-30); 0.0 on failure. The local time uses the zone's current
// offset, as the system's conversion of file times does. A time the date form cannot hold (before
// 1601, from the year 10000 on) fails with kErrGetTime.
double FileGetTimeCreated(const StrW* path, int32_t* error);
// A local file time (100 ns units since 1601-01-01) as a DateTime; false and 0.0 from the year 10000
// on (and for a wrapped time before 1601).
bool LocalFileTimeToDateTime(uint64_t local, double* dateTime);
double FileGetTimeModified(const StrW* path, int32_t* error);
bool FileDelete(const StrW* path, int32_t* error);
bool FileMove(const StrW* source, const StrW* destination, bool replaceExisting, int32_t* error);
void FileSetReadOnly(const StrW* path, bool readOnly, int32_t* error);

// Paths keep the separator they were built with, so "\" and "/" both end a folder part.
inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The first-free-name rule for new files, moved files and new folders: the name split at its
// extension, then candidate n = stem + " (n)" + extension, where n = 0 is the name itself.
void SplitName(const StrW& name, StrW* stem, StrW* extension);
StrW UniqueCandidate(const StrW& stem, const StrW& extension, uint64_t n);

// Creates an empty file under the first free name "stem (n).ext" in the folder; the path made, or the
// candidate that failed with the error set.
StrW FileCreateUniqueStr(const StrW& folder, const StrW& name, int32_t* error);
// Moves the source to the first free form of the target; the path it now has, empty on failure.
StrW FileMoveUnique(const StrW& target, const StrW& source, int32_t* error);
// A directory entry of that name exists and is no folder.
bool FileExists(const StrW& path);
// Name, size and last-write time as one text, for cache keys; empty on failure.
StrW FileGetStampStr(const StrW& path, int32_t* error);
// XOR checksums of the whole file; the position is kept. 0 on failure.
uint32_t FileGetChecksum32(FileHandle handle, int32_t* error);
uint64_t FileGetChecksum64(FileHandle handle, int32_t* error);
// Folds a byte block into a GUID (chart identities).
void GUIDFromDataXor(const void* data, GUID* guid, int32_t count);

} // namespace files
