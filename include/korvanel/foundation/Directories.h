/* Folders, directory searches, the temporary folder, path forms, free disk space and backups. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/StringLists.h"
#include "korvanel/foundation/Strings.h"

/* A directory search of FileFindFirst; all bits set means none. */
typedef struct KvFileSearch* KvFindHandle;
#define KV_INVALID_FIND_HANDLE ((KvFindHandle)(intptr_t)-1)

/* One directory entry. Times are 100 ns units since 1601-01-01 UTC in two halves. */
typedef struct KvFindData {
    uint32_t attributes; /* 0x1 read-only, 0x2 hidden, 0x10 folder, 0x20 file, 0x400 symbolic link */
    uint32_t creationLow, creationHigh;
    uint32_t lastAccessLow, lastAccessHigh;
    uint32_t lastWriteLow, lastWriteHigh;
    uint32_t sizeHigh, sizeLow;
    uint32_t reserved0, reserved1;
    char16_t fileName[260]; /* the name as stored, without folder */
    char16_t alternateName[14]; /* always empty */
} KvFindData;

/* Called by FindFilesEx before each folder is searched, on the calling thread, with the caller's
 * context, the folder (with a trailing separator, valid during the call) and the stop flag; setting
 * *stop ends the walk. The result is ignored. */
typedef bool (*KvFindFolderCallback)(void* context, const StrW* folder, bool* stop);

KORVANEL_BEGIN_DECLS

/* Creates the folder and its missing parents; an existing folder is no error. */
KORVANEL_API void DirCreate(const StrW* path, int32_t* error);
/* Creates a folder under the first free name; `path` (from StrWCreate) receives it with a trailing
 * separator. */
KORVANEL_API void _DirCreateUnique(const StrW* parent, const StrW* name, StrW* path, int32_t* error);
/* The folder must be empty. */
KORVANEL_API bool DirDelete(const StrW* path, int32_t* error);
/* Empties a tree (files and/or subfolders) and optionally the folder itself; symbolic links are
 * removed, never followed. */
KORVANEL_API void DirDeleteTree(const StrW* path, bool deleteSelf, bool deleteFiles, bool deleteSubfolders, int32_t* error);
/* Patterns: folder + "\" + mask with "*" and "?", matched case-insensitively. Not found: false with
 * error 0. End a search with FileFindClose. */
KORVANEL_API bool FileFindFirst(const StrW* pattern, KvFindHandle* handle, KvFindData* data, int32_t* error);
KORVANEL_API bool FileFindNext(KvFindHandle handle, KvFindData* data, int32_t* error);
KORVANEL_API bool FileFindClose(KvFindHandle handle);
/* The searches below append full paths to `list` (a list of StrWListCreate) in the order found. They
 * report nothing: a folder or mask that cannot be searched adds nothing. An exhausted heap ends the
 * walk with the paths added so far, quietly before the library is started and by the library's
 * out-of-memory exception once it is (as in Memory.h). A null list is ignored. */
/* Empties the list, then adds the folder (without a trailing separator) + "\" + name of every
 * subfolder except "." and "..". */
KORVANEL_API void FindDirs(const StrW* folder, KvStrWList* list);
/* Adds folder + "\" + name of every file matching one of the ";"-separated masks, mask by mask, then
 * with `recurse` those of every subfolder (symbolic links are not entered); the list is not emptied
 * first. `callback` may be null; `stop` may be null (a flag of the call's own is used then). */
KORVANEL_API void FindFilesEx(const StrW* folder, const StrW* masks, bool recurse, KvFindFolderCallback callback, void* context, bool* stop, KvStrWList* list);
/* FindFilesEx without a callback. */
KORVANEL_API void FindFiles(const StrW* folder, const StrW* masks, bool recurse, KvStrWList* list);
/* $TMPDIR, else /tmp, with a trailing separator, into `path` (from StrWCreate). */
KORVANEL_API void _GetTempDir(StrW* path);
/* Names have one form on this system: the path comes back as given (error when it does not exist). */
KORVANEL_API void _PathGetLongName(const StrW* path, StrW* result, int32_t* error);
KORVANEL_API void _PathGetShortName(const StrW* path, StrW* result, int32_t* error);
/* Byte counts; null out-pointers are skipped. */
KORVANEL_API bool DiskGetFreeSpace(const StrW* path, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree, int32_t* error);
/* Before a save: move the file to its backup name (boat.mvshp -> boat.~mvshp). */
KORVANEL_API void BackupCreate(const StrW* path, int32_t* error);
/* After a failed save: delete the file and move the backup back. */
KORVANEL_API void BackupRestore(const StrW* path, int32_t* error);
/* After a successful save: delete the backup while the file exists. */
KORVANEL_API void BackupDelete(const StrW* path, int32_t* error);

KORVANEL_END_DECLS
