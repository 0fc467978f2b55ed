// Temporary files of saves: unnamed where the file system has them, claimed by their writer, and
// the removal of what killed writers left behind.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// The first three are async-signal-safe and use no heap: the crash writer calls them.

// A new unnamed file in `folder`, open for reading and writing; -1 with errno set when the file
// system has no unnamed files (EOPNOTSUPP, EISDIR or EINVAL) or on another failure.
int TempUnnamedCreate(const char* folder, mode_t mode);
// Gives an unnamed file the name `path`; fails with EEXIST when the name is taken.
int TempUnnamedLink(int fd, const char* path);
// Marks a temporary file as being written: a lock on the open file, dropped by the system when the
// writer ends however it ends. Returns false where the file system has no locks (the writer's pid
// in the name is then the only mark).
bool TempClaim(int fd);

// How a file name in a folder names the process that wrote it: its pid, or 0 when the name is not
// one of the temporary names the caller owns.
using TempWriterOf = pid_t (*)(const char* name, const void* context);

// Removes from `folder` the temporary files (regular files, never links or anything else) whose
// names `writerOf` recognises and whose writer is gone: no process has the pid in the name (a
// process of another user counts as alive) and no open file holds the file's claim. A file that
// cannot be checked is kept. Returns the number removed.
int TempLeftoversRemove(const std::string& folder, TempWriterOf writerOf, const void* context);

// The pid in "<prefix><decimal pid>"; 0 when `name` has another form.
pid_t TempPidAfter(const char* name, const char* prefix);

} // namespace platform
