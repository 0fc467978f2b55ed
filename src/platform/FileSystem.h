// Files, folders and searches with the Windows calling rules, over POSIX.
#pragma once

#include <cstdint>

// Every call returns a Windows error number (0 on success). Paths are zero-terminated UTF-16 with
// either separator; a path not found with its exact case is looked up again case-insensitively,
// component by component. File times are 100 ns units since 1601-01-01 UTC.
namespace platform {

struct FileObject;
using FileHandle = FileObject*;
// All bits set, as the engine's callers expect.
inline FileHandle InvalidFileHandle() { return reinterpret_cast<FileHandle>(~uintptr_t(0)); }

inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
inline constexpr uint32_t kShareRead = 0x1;
inline constexpr uint32_t kShareWrite = 0x2;
inline constexpr uint32_t kShareDelete = 0x4;

inline constexpr uint32_t kCreateNew = 1;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kTruncateExisting = 5;

// Flag of the open call: a link in the last component is not followed (the open fails instead).
inline constexpr uint32_t kFlagOpenReparsePoint = 0x00200000u;

inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrNormal = 0x80;
inline constexpr uint32_t kAttrReparsePoint = 0x400; // a symbolic link; never descended into
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// Windows error numbers this layer reports.
inline constexpr uint32_t kErrFileNotFound = 2;
inline constexpr uint32_t kErrPathNotFound = 3;
inline constexpr uint32_t kErrAccessDenied = 5;
inline constexpr uint32_t kErrInvalidHandle = 6;
inline constexpr uint32_t kErrNoMoreFiles = 18;
inline constexpr uint32_t kErrSharingViolation = 32;
inline constexpr uint32_t kErrFileExists = 80;
inline constexpr uint32_t kErrInvalidParameter = 87;
inline constexpr uint32_t kErrDiskFull = 112;
inline constexpr uint32_t kErrNegativeSeek = 131;
inline constexpr uint32_t kErrDirNotEmpty = 145;
inline constexpr uint32_t kErrAlreadyExists = 183;

// How an errno is read where it is ambiguous: "exists" is 80 for files and 183 for folders and moves.
enum class ErrnoUse { File, FolderOrMove };
uint32_t ErrnoToWindowsError(int errnoValue, ErrnoUse use = ErrnoUse::File);

// Opens or creates a file. Share modes hold between the handles of this process (an open-file
// table keyed by device and inode): an open that conflicts fails with 32 before anything is
// truncated. A file without write permission refuses write access with 5, also for root.
uint32_t FileOpen(const char16_t* path, uint32_t access, uint32_t share, uint32_t creation,
                  uint32_t flagsAndAttributes, FileHandle* handle);
// A save: read and write access, read sharing, a new file in the target's folder (unnamed where the
// file system allows, so that a killed process leaves nothing; else under a short temporary name).
// FileClose commits it: when every write, size change and flush on the handle succeeded it is synced
// and renamed over the target; otherwise the first failure is reported and the target kept.
// FileCloseDiscard drops it. Fails with 32 when the target is open without write sharing. Through a
// link the save replaces the file the link names; a link that names nothing is refused (2 or 3 when
// dangling, 1921 for a loop) and kept. The first save into a folder in a process removes the
// temporary files that killed saves of processes now gone left there.
uint32_t FileOpenForSave(const char16_t* path, FileHandle* handle);
// Releases the handle in every case; a save that failed earlier or cannot be flushed or renamed
// reports here and leaves the old target untouched.
uint32_t FileClose(FileHandle handle);
void FileCloseDiscard(FileHandle handle);

// Files that belong together (a saved set) are first written under temporary names in their
// targets' folders, then put in place at once by FileSetCommit.
// A fresh file name (no folder) of the form of a save's temporary files, so that what a killed
// process leaves under it goes with a killed save's leftovers. Each call gives another name. The
// same return rule as TempFolderGet.
uint32_t SaveTemporaryLeafGet(char16_t* buffer, uint32_t length);
// Renames each temporary file over its target, in order and back to back. A target that is a folder,
// read-only or open without write sharing refuses the whole set before anything is renamed; the old
// files keep second names until the last rename has succeeded, so that when one rename fails the
// targets already replaced get their old files back (a target that had none is removed again).
// Afterwards no temporary file is left. 0, or the Windows error of the target that failed, its
// index in *failed.
uint32_t FileSetCommit(const char16_t* const* temporaries, const char16_t* const* targets, uint32_t count,
                       uint32_t* failed);

// An anonymous pipe as two handles: one to read, one to write. `bufferSize` 0 keeps the system's
// size; another is a hint.
uint32_t PipeOpen(FileHandle* readEnd, FileHandle* writeEnd, uint32_t bufferSize);

uint32_t FileRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* done);
uint32_t FileWrite(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done);
// origin 0 begin, 1 current, 2 end; a target below 0 fails with 131.
uint32_t FileSeek(FileHandle handle, int64_t offset, uint32_t origin, int64_t* position);
uint32_t FileGetSize(FileHandle handle, int64_t* size);
// Cuts or extends the file at the current position.
uint32_t FileSetEnd(FileHandle handle);
uint32_t FileFlush(FileHandle handle);
// Null pointers are skipped; creation cannot be set here and is ignored.
uint32_t FileGetTimes(FileHandle handle, uint64_t* creation, uint64_t* access, uint64_t* write);
uint32_t FileSetTimes(FileHandle handle, const uint64_t* creation, const uint64_t* access,
                      const uint64_t* write);

uint32_t PathGetAttributes(const char16_t* path, uint32_t* attributes);
// Only the read-only bit has a meaning here.
uint32_t PathSetAttributes(const char16_t* path, uint32_t attributes);
// A link is deleted itself. A read-only file gives 5; a file open without delete sharing gives 32.
uint32_t PathDeleteFile(const char16_t* path);
// Across devices the file is copied and the source deleted. Without `replace` an existing target
// gives 183; with it, a target open without delete sharing gives 32.
uint32_t PathMove(const char16_t* from, const char16_t* to, bool replace);
// One level; an existing entry gives 183.
uint32_t DirCreateOne(const char16_t* path);
uint32_t DirRemoveOne(const char16_t* path);
// True when the entry, with every link on its way followed, lies inside the folder (its links
// followed too) or below it. False when either does not exist.
bool PathLiesInside(const char16_t* path, const char16_t* folder);
// 0 when an entry of that name exists (a link counts, whatever it points to), else 2 or 3.
uint32_t PathCheckExists(const char16_t* path);
uint32_t DiskGetFreeSpace(const char16_t* path, uint64_t* freeToCaller, uint64_t* total,
                          uint64_t* totalFree);
// $TMPDIR, else /tmp, with a trailing "/". Returns the units written (without terminator) or, when
// `length` is too small, the units needed including the terminator; 0 on failure.
uint32_t TempFolderGet(char16_t* buffer, uint32_t length);
// A per-user folder inside the temporary folder, mode 0700, checked to be ours and no link; the
// same return rule as TempFolderGet.
uint32_t TempUserFolderGet(char16_t* buffer, uint32_t length);

// The local time of a UTC file time with the zone's offset of now (daylight-saving time included),
// as the Windows conversion of file times does: a summer time read in winter is an hour off.
uint64_t FileTimeToLocal(uint64_t utc);

// One directory entry, laid out like the search record the engine's callers read.
struct FindData {
    uint32_t attributes;
    uint32_t creationLow, creationHigh;
    uint32_t accessLow, accessHigh;
    uint32_t writeLow, writeHigh;
    uint32_t sizeHigh, sizeLow;
    uint32_t reserved0, reserved1;
    char16_t fileName[260];
    char16_t alternateName[14];
};

struct FileSearch;
using SearchHandle = FileSearch*;
inline SearchHandle InvalidSearchHandle() { return reinterpret_cast<SearchHandle>(~uintptr_t(0)); }

// "folder\mask": the entries of the folder whose names match the mask with the Windows rules.
// No match gives 2 (3 when the folder is missing) and an invalid handle.
uint32_t SearchFirst(const char16_t* pattern, SearchHandle* handle, FindData* data);
// The name, size and last write time SearchFirst reports for a path without wildcards, from one
// stat of the path as written; false (nothing filled) when that finds nothing, so the caller
// searches instead (a name that differs in case, a dangling link, a wildcard, a folder path).
bool StatExactEntry(const char16_t* path, FindData* data);
// 18 when no entry is left.
uint32_t SearchNext(SearchHandle handle, FindData* data);
bool SearchClose(SearchHandle handle);
// Case-insensitive; "*" and "*.*" match every name, "?" one character, "*." names without a dot.
bool WildcardMatch(const char16_t* mask, const char16_t* name);

// Test hook: called for every write that reaches a file, with its byte count.
using FileWriteObserver = void (*)(void* context, uint32_t count);
void FileSetWriteObserver(FileWriteObserver observer, void* context);
// Test hook: after `bytes` more bytes have been written to any file, every write fails with
// `errnoValue` (ENOSPC for a full disk) as the system's write would. A negative count ends it.
void FileFailWritesAfter(int64_t bytes, int errnoValue);
// Test hook: false makes saves name their file from the start, as on file systems without unnamed
// files; true (the default) uses unnamed files where the file system has them.
void FileUseUnnamedSaves(bool use);

} // namespace platform
