// Exports: folders, searches, the temporary folder, path forms, disk space and backups.
#include "korvanel/foundation/Directories.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/ExportGuard.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/Directories.h"
#include "foundation/exports/Handles.h"

#include <new>
#include <type_traits>

// The host's callback is handed on as it is.
static_assert(std::is_same_v<KvFindFolderCallback, files::FindFolderCallback>);

void DirCreate(const StrW* path, int32_t* error) { files::DirCreate(path, error); }

void _DirCreateUnique(const StrW* parent, const StrW* name, StrW* path, int32_t* error) {
    StrW made = files::DirCreateUniqueStr(parent ? *parent : StrW(), name ? *name : StrW(), error);
    StrWPut(path, made);
}

bool DirDelete(const StrW* path, int32_t* error) { return files::DirDelete(path, error); }

void DirDeleteTree(const StrW* path, bool deleteSelf, bool deleteFiles, bool deleteSubfolders, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path)) {
        *error = kErrorInvalidParameter;
        return;
    }
    files::DirDeleteTree(path, deleteSelf, deleteFiles, deleteSubfolders, error);
}

bool FileFindFirst(const StrW* pattern, KvFindHandle* handle, KvFindData* data, int32_t* error) {
    platform::SearchHandle search;
    platform::FindData ignored;
    bool found = files::FileFindFirst(pattern, &search, data ? ToFindData(data) : &ignored, error);
    if (handle)
        *handle = ToHandle(search);
    else if (found)
        files::FileFindClose(search);
    return found;
}

bool FileFindNext(KvFindHandle handle, KvFindData* data, int32_t* error) {
    platform::FindData ignored;
    return files::FileFindNext(ToSearch(handle), data ? ToFindData(data) : &ignored, error);
}

bool FileFindClose(KvFindHandle handle) { return files::FileFindClose(ToSearch(handle)); }

// The searches report nothing: running out of memory (std::bad_alloc before the library start, the
// library heap's reaction after it) ends the walk here, never in the host.
void FindDirs(const StrW* folder, KvStrWList* list) {
    if (!ToStrWList(list))
        return;
    ExportGuardedVoid(nullptr, [&] { files::FindDirs(folder ? *folder : StrW(), ToStrWList(list)); });
}

void FindFilesEx(const StrW* folder, const StrW* masks, bool recurse, KvFindFolderCallback callback, void* context,
                 bool* stop, KvStrWList* list) {
    if (!ToStrWList(list))
        return;
    bool ownStop = false;
    ExportGuardedVoid(nullptr, [&] {
        files::FindFilesEx(folder ? *folder : StrW(), masks ? *masks : StrW(), recurse, callback, context,
                           stop ? stop : &ownStop, ToStrWList(list));
    });
}

void FindFiles(const StrW* folder, const StrW* masks, bool recurse, KvStrWList* list) {
    FindFilesEx(folder, masks, recurse, nullptr, nullptr, nullptr, list);
}

void _GetTempDir(StrW* path) {
    StrWPut(path, files::TempDirGet());
}

void _PathGetLongName(const StrW* path, StrW* result, int32_t* error) {
    StrW found = files::PathGetLongNameStr(path ? *path : StrW(), error);
    StrWPut(result, found);
}

void _PathGetShortName(const StrW* path, StrW* result, int32_t* error) {
    StrW found = files::PathGetShortNameStr(path ? *path : StrW(), error);
    StrWPut(result, found);
}

bool DiskGetFreeSpace(const StrW* path, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree,
                      int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    return files::DiskGetFreeSpace(path, freeToCaller, total, totalFree, error);
}

void BackupCreate(const StrW* path, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path)) {
        *error = kErrorInvalidParameter;
        return;
    }
    files::BackupCreate(path, error);
}

void BackupRestore(const StrW* path, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path)) {
        *error = kErrorInvalidParameter;
        return;
    }
    files::BackupRestore(path, error);
}

void BackupDelete(const StrW* path, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(path)) {
        *error = kErrorInvalidParameter;
        return;
    }
    files::BackupDelete(path, error);
}
