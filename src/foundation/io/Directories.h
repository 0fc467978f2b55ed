// Folders, searches, the temporary folder, path forms, free disk space and three-step backups.
#pragma once

#include "foundation/io/Files.h"
#include "foundation/text/StrW.h"
#include "foundation/containers/StrWList.h"
#include "platform/FileSystem.h"

#include <cstdint>

// The error convention is that of Files.h.
namespace files {

using SearchHandle = platform::SearchHandle;
using FindData = platform::FindData;

// Called before each folder is searched, with the folder (trailing separator) and the stop flag;
// its result is ignored.
using FindFolderCallback = bool (*)(void* context, const StrW* folder, bool* stop);

// Creates the folder and every missing parent; an existing folder is no error.
void DirCreate(const StrW* path, int32_t* error);
// Creates a new folder under the first free name; its path with a trailing separator, or the failed
// candidate with the error set.
StrW DirCreateUniqueStr(const StrW& parent, const StrW& name, int32_t* error);
// The folder must be empty; a link to a folder is removed as the link.
bool DirDelete(const StrW* path, int32_t* error);
// Empties and optionally removes a tree; never follows links; ends with one code.
void DirDeleteTree(const StrW* path, bool deleteSelf, bool deleteFiles, bool deleteSubfolders, int32_t* error);

// True when an entry was found; "not found" is no error. The caller ends the search with FileFindClose.
bool FileFindFirst(const StrW* pattern, SearchHandle* handle, FindData* data, int32_t* error);
bool FileFindNext(SearchHandle handle, FindData* data, int32_t* error);
bool FileFindClose(SearchHandle handle);

// The searches add paths through the list's own Add, so that a sorted list keeps them in its order
// and may refuse duplicates; objects stay null. A folder or mask that cannot be searched adds
// nothing. An exception of the Add (the heap ran out) leaves the call with every search closed and
// the list holding what was added so far.
// Empties the list (releasing its slots), then adds the folder without a trailing separator + "\" +
// name of every subfolder (links to folders included).
void FindDirs(const StrW& folder, CStrWList<void>* list);
// Adds the files matching the ";"-separated masks, optionally through all subfolders (never through
// links, so that link cycles end). The list is not emptied first.
void FindFilesEx(const StrW& folder, const StrW& masks, bool recurse, FindFolderCallback callback, void* context,
                 bool* stop, CStrWList<void>* list);
void FindFiles(const StrW& folder, const StrW& masks, bool recurse, CStrWList<void>* list);

// $TMPDIR or /tmp with a trailing separator; empty on failure.
StrW TempDirGet();
// A per-user folder (mode 0700) in the temporary folder for files with fixed names; empty on failure.
// Open such files with platform::kFlagOpenReparsePoint so that a planted link is not followed.
StrW TempDirGetPrivate();
// Names have one form here: the path itself when it exists, else the error and the path unchanged.
StrW PathGetLongNameStr(const StrW& path, int32_t* error);
StrW PathGetShortNameStr(const StrW& path, int32_t* error);
bool DiskGetFreeSpace(const StrW* path, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree,
                      int32_t* error);

// boat.mvshp -> boat.~mvshp, log -> log.~, x. -> x.~
StrW BackupName(const StrW& path);
// Before a save: delete an old backup, then move the file to its backup name.
void BackupCreate(const StrW* path, int32_t* error);
// After a failed save: delete the file, then move the backup back.
void BackupRestore(const StrW* path, int32_t* error);
// After a successful save: delete the backup, only while the file exists.
void BackupDelete(const StrW* path, int32_t* error);

} // namespace files
