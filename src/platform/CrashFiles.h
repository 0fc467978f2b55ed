// What the crash report needs of the system, usable after a crash: no heap, no locks of the
// process, paths in buffers the caller prepared. Descriptors are plain file descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr size_t kCrashPathCapacity = 1024;

// The per-user crash folder (mode 0700 inside the per-user temporary folder, ours, no link), with a
// trailing "/", into `out`. False when it cannot be made safe.
bool CrashFolderPrepare(char* out, size_t capacity);

// A new file (never an existing one, never through a link), mode 0600, for writing. -1 on failure.
int CrashFileCreate(const char* path);
// An existing regular file for reading, not through a link. -1 on failure.
int CrashFileOpenRead(const char* path);
// A file that is to replace another: unnamed in the folder of `path` where the file system allows,
// so that a writer killed meanwhile leaves nothing, else created as `path` itself (as
// CrashFileCreate). `path` ends in the writer's pid, so that a later start can tell a dead writer's
// leftover from a live one's. Mode 0600; -1 on failure.
int CrashFileCreateTemporary(const char* path);
// Flushes the file, gives it the name `path` when it has none yet, and closes it; false when any of
// these failed.
bool CrashFileCommitAs(int fd, const char* path);
// Removes from the crash folder the temporaries ("<name>.new-<pid>") of crash writers that are gone.
// For the start only: it uses the heap.
void CrashLeftoversRemove(const char* folder);
bool CrashFileWrite(int fd, const void* data, size_t size);
// Bytes read, 0 at the end, -1 on failure.
long CrashFileRead(int fd, void* data, size_t size);
// The file's size in bytes; -1 on failure.
int64_t CrashFileSize(int fd);
// Flushes and closes; false when either failed.
bool CrashFileCommit(int fd);
void CrashFileClose(int fd);
// A regular file, not a link.
bool CrashFileExists(const char* path);
// Replaces `to` by `from`; `from` must not be a link.
bool CrashFileRename(const char* from, const char* to);
bool CrashFileRemove(const char* path);
// Holds an exclusive lock on the lock file `path` (created when missing) until CrashLockRelease.
int CrashLockTake(const char* path);
void CrashLockRelease(int fd);

// True when `path` names a regular file (not a link) whose folder is `folder` itself (both resolved).
bool CrashPathInFolder(const char* path, const char* folder);

// The id of the calling process.
uint32_t CrashProcessId();

// The total physical memory in bytes; 0 when unknown.
uint64_t TotalPhysicalMemory();
// The current UTC time broken down.
struct CrashTime {
    uint16_t year, month, day, hour, minute, second;
};
CrashTime CrashTimeNow();

struct CrashModule {
    const char* path;   // valid during the callback
    uintptr_t base;     // the lowest address of its file's mapping at offset 0
    uintptr_t codeBase; // its first executable mapping; 0 when none
    uint64_t codeSize;
};
// Every file-backed module mapped into the process, in ascending order of base address.
void CrashModulesForEach(void (*visit)(void* context, const CrashModule& module), void* context);
// The 64-bit XOR checksum, size and last-write time (UTC) of a file. False when it cannot be read.
bool CrashFileFacts(const char* path, uint64_t* checksum, uint32_t* size, CrashTime* written);

// Runs `work` in a copy of this process and waits for it: a fault in there ends only the copy.
// True when the copy returned from `work` with true.
bool CrashRunIsolated(bool (*work)(void* context), void* context);
// Starts `program` with the two arguments, without a shell and without waiting.
bool CrashRestart(const char* program, const char* argument1, const char* argument2);

} // namespace platform
