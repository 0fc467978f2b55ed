// Folders, searches and backups over the platform's file functions.
#include "foundation/io/Directories.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/containers/HeapBuffer.h"
#include "foundation/text/TextHelpers.h"

namespace files {

namespace {

// True for "." and ".." alone; a name such as ".x" or "..." is an ordinary entry. The tests stop
// at the terminator, so short names are not read past their end.
bool IsDots(const char16_t* name) { return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2])); }

bool IsFolder(const FindData& data) { return data.attributes & platform::kAttrDirectory; }
bool IsLink(const FindData& data) { return data.attributes & platform::kAttrReparsePoint; }

// Closes a search on every way out, also when a list's Add throws for want of memory.
class SearchCloser {
public:
    explicit SearchCloser(SearchHandle searchHandle) : search(searchHandle) {}
    ~SearchCloser() { platform::SearchClose(search); }
    // A copy would close the same search twice.
    SearchCloser(const SearchCloser&) = delete;
    SearchCloser& operator=(const SearchCloser&) = delete;

private:
    SearchHandle search;
};

// Runs `visit` for every entry of the pattern; a pattern that cannot be searched has no entries.
template <typename Visit>
void ForEachEntry(const StrW& pattern, Visit visit) {
    SearchHandle search;
    FindData data;
    if (platform::SearchFirst(pattern.chars, &search, &data))
        return;
    SearchCloser closer(search);
    do {
        // The first entry came from SearchFirst, so it is visited before SearchNext is asked. A
        // visitor ends the walk by returning false.
        if (!visit(data))
            break;
    } while (platform::SearchNext(search, &data) == 0);
}

// Length of the prefix that DirCreate leaves alone; -1 when the path is refused.
int32_t CreationStart(const StrW& path) {
    const char16_t* p = path.chars;
    // A network path needs a server and a share, and neither can be created as a folder. For
    // \\srv\data\a the separators are found at 5 and 10, so creation starts at 11. With nothing
    // after the share the path is refused.
    if (path.length >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
        if (path.length == 2)
            return -1;
        int32_t server = -1, share = -1;
        for (int32_t i = 2; i < path.length; ++i) {
            if (!IsSeparator(p[i]))
                continue;
            if (server < 0) {
                server = i;
            } else {
                share = i;
                break;
            }
        }
        return share < 0 ? -1 : share + 1;
    }
    if (path.length > 0 && IsSeparator(p[0]))
        return 1;
    if (path.length >= 3 && p[1] == u':' && IsSeparator(p[2]))
        return 3;
    return 0;
}

int32_t NextSeparator(const StrW& path, int32_t from) {
    for (int32_t i = from; i < path.length; ++i)
        if (IsSeparator(path.chars[i]))
            return i;
    return -1;
}

} // namespace

void DirCreate(const StrW* path, int32_t* error) {
    int32_t ignored;
    if (!error)
        error = &ignored;
    *error = kErrPathInvalid;
    if (!path)
        return;
    StrW p = PathRemoveBackslash(*path);
    int32_t start = CreationStart(p);
    if (start < 0)
        return;
    for (;;) {
        // Creates one level at a time, because a folder needs its parent first: C:\a\b makes C:\a
        // and then C:\a\b. Levels made before a failure stay.
        int32_t separator = NextSeparator(p, start);
        StrW prefix = separator < 0 ? p : p.Left(separator);
        uint32_t windowsError = platform::DirCreateOne(prefix.chars);
        // Levels that exist already are no error, so calling this for an existing folder succeeds.
        if (windowsError && windowsError != platform::kErrAlreadyExists) {
            SetError(error, windowsError, kErrDirCreate, kAccessWrite);
            return;
        }
        if (separator < 0)
            break;
        start = separator + 1;
    }
    *error = 0;
}

StrW DirCreateUniqueStr(const StrW& parent, const StrW& name, int32_t* error) {
    SetError(error, 0, 0, 0);
    StrW stem, extension;
    SplitName(name, &stem, &extension);
    stem = PathAddBackslash(parent) + stem;
    for (uint64_t n = 0;; ++n) {
        StrW candidate = UniqueCandidate(stem, extension, n);
        // Creating the folder is itself the test for a free name, so no other process can take the
        // name between a check and the creation.
        uint32_t windowsError = platform::DirCreateOne(candidate.chars);
        if (!windowsError)
            return candidate + u'\\';
        if (windowsError != platform::kErrAlreadyExists) {
            SetError(error, windowsError, kErrDirCreate, kAccessWrite);
            // On failure the last candidate comes back without the trailing backslash that a
            // created folder has.
            return candidate;
        }
    }
}

bool DirDelete(const StrW* path, int32_t* error) {
    StrW folder = path ? PathRemoveBackslash(*path) : StrW();
    uint32_t windowsError = path ? platform::DirRemoveOne(folder.chars) : platform::kErrInvalidParameter;
    SetError(error, windowsError, kErrDirDelete, kAccessWrite);
    return windowsError == 0;
}

void DirDeleteTree(const StrW* path, bool deleteSelf, bool deleteFiles, bool deleteSubfolders, int32_t* error) {
    int32_t ignored;
    if (!error)
        error = &ignored;
    *error = 0;
    if (!path)
        return;
    StrW folder = PathAddBackslash(*path);
    ForEachEntry(folder + u"*", [&](const FindData& data) {
        // These two entries name the folder itself and its parent; following them would lead the
        // deletion round in circles or out of the tree.
        if (IsDots(data.fileName))
            return true;
        StrW full = folder + data.fileName;
        if (!IsFolder(data)) {
            if (deleteFiles && platform::PathDeleteFile(full.chars))
                *error = kErrDelete;
        } else if (IsLink(data)) {
            // A link to a folder is never entered; it goes as a whole when subfolders go.
            if (deleteSubfolders && platform::DirRemoveOne(full.chars) && *error == 0)
                *error = kErrDirDelete;
        } else {
            int32_t inner = 0;
            // Subfolders are entered even when they are to stay, so that their files can still be
            // deleted. The same flag decides whether each one removes itself afterwards.
            files::DirDeleteTree(&full, deleteSubfolders, deleteFiles, deleteSubfolders, &inner);
            // A failed file deletion outranks a failed folder removal, since a file left behind is
            // usually why its folder could not go.
            if (*error == 0)
                *error = inner;
            else if (*error == kErrDirDelete && inner == kErrDelete)
                *error = kErrDelete;
        }
        return true;
    });
    // The folder goes last because it has to be empty by then. An error from its contents is kept,
    // as it names the cause.
    if (deleteSelf) {
        int32_t code = 0;
        if (!files::DirDelete(path, &code) && *error == 0)
            *error = kErrDirDelete;
    }
}

bool FileFindFirst(const StrW* pattern, SearchHandle* handle, FindData* data, int32_t* error) {
    uint32_t windowsError = platform::SearchFirst(pattern ? pattern->chars : nullptr, handle, data);
    // No match is an ordinary outcome: the result is false but error stays 0, so callers need both
    // to tell an empty search from a failed one.
    SetError(error, windowsError == platform::kErrFileNotFound ? 0 : windowsError, kErrFind, kAccessRead);
    return windowsError == 0;
}

bool FileFindNext(SearchHandle handle, FindData* data, int32_t* error) {
    uint32_t windowsError = platform::SearchNext(handle, data);
    // The end of the search is reported in the same way, as false with error 0.
    SetError(error, windowsError == platform::kErrNoMoreFiles ? 0 : windowsError, kErrFind, kAccessRead);
    return windowsError == 0;
}

bool FileFindClose(SearchHandle handle) { return platform::SearchClose(handle); }

void FindDirs(const StrW& folder, CStrWList<void>* list) {
    // The list starts empty here, whereas FindFilesEx adds to what its list already holds.
    list->SetCount(0);
    list->SetCapacity(0);
    StrW base = PathAddBackslash(folder);
    ForEachEntry(base + u"*", [&](const FindData& data) {
        if (IsFolder(data) && !IsDots(data.fileName))
            list->Add(PathRemoveBackslash(folder) + u'\\' + data.fileName, nullptr);
        return true;
    });
}

void FindFilesEx(const StrW& folder, const StrW& masks, bool recurse, FindFolderCallback callback, void* context,
                 bool* stop, CStrWList<void>* list) {
    StrW base = PathAddBackslash(folder);
    *stop = false;
    if (callback) {
        // Each folder is announced before its files are listed, so a callback that sets stop keeps
        // this folder's files out too.
        callback(context, &base, stop);
        if (*stop)
            return;
    }
    // Masks are separated by semicolons, as in *.txt;*.doc, and empty ones are skipped. The masks
    // run one after another, so a file that matches two of them is listed twice.
    for (int32_t start = 0; start <= masks.length;) {
        int32_t end = start;
        while (end < masks.length && masks.chars[end] != u';')
            ++end;
        if (end - start > 0) {
            ForEachEntry(base + masks.Mid(start, end - start), [&](const FindData& data) {
                if (!IsFolder(data))
                    list->Add(base + data.fileName, nullptr);
                return true;
            });
        }
        start = end + 1;
    }
    if (!recurse)
        return;
    // Subfolders need their own pass with "*", because the masks are meant for file names. Links
    // are not entered, which keeps a link to a parent folder from recursing without end.
    ForEachEntry(base + u"*", [&](const FindData& data) {
        if (!IsFolder(data) || IsLink(data) || IsDots(data.fileName))
            return true;
        FindFilesEx(base + data.fileName + u'\\', masks, recurse, callback, context, stop, list);
        // The stop flag is shared by all levels, so setting it deep down ends the walk in every
        // folder above.
        return !*stop;
    });
}

void FindFiles(const StrW& folder, const StrW& masks, bool recurse, CStrWList<void>* list) {
    bool stop = false;
    FindFilesEx(folder, masks, recurse, nullptr, nullptr, &stop, list);
}

namespace {

// The platform's "fill a buffer, or tell the size needed" calls, with the 260-unit first try.
template <typename Get>
StrW FromSizedCall(Get get) {
    char16_t first[260];
    uint32_t got = get(first, 260u);
    if (got == 0)
        return StrW();
    // Below 260 the result is the length of the text; from 260 on it is the size the buffer needs.
    if (got < 260)
        return StrW(first, int32_t(got));
    CHeapBuffer<char16_t> larger{int32_t(got)};
    uint32_t again = get(larger.data, got);
    // The value may have grown between the two calls; if it still does not fit, the result is
    // empty and not cut short.
    return again > 0 && again < got ? StrW(larger.data, int32_t(again)) : StrW();
}

} // namespace

StrW TempDirGet() {
    StrW folder = FromSizedCall(platform::TempFolderGet);
    int32_t ignored;
    return folder.length ? PathGetLongNameStr(folder, &ignored) : folder;
}

StrW TempDirGetPrivate() { return FromSizedCall(platform::TempUserFolderGet); }

StrW PathGetLongNameStr(const StrW& path, int32_t* error) {
    // Only checks that the path exists and reports through error; the text comes back unchanged
    // either way.
    SetError(error, platform::PathCheckExists(path.chars), kErrLongName, kAccessNeither);
    return path;
}

StrW PathGetShortNameStr(const StrW& path, int32_t* error) {
    SetError(error, platform::PathCheckExists(path.chars), kErrShortName, kAccessNeither);
    return path;
}

bool DiskGetFreeSpace(const StrW* path, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree,
                      int32_t* error) {
    uint32_t windowsError = platform::DiskGetFreeSpace(path ? path->chars : nullptr, freeToCaller, total, totalFree);
    SetError(error, windowsError, kErrFreeSpace, kAccessRead);
    return windowsError == 0;
}

StrW BackupName(const StrW& path) {
    StrW extension = PathGetExt(path);
    if (extension.length == 0)
        return path + u".~";
    if (extension.length == 1)
        return path + u"~";
    // The tilde goes behind the dot: data.txt becomes data.~txt. Without an extension, data
    // becomes data.~ instead.
    return path.Left(path.length - extension.length) + u".~" + extension.Right(extension.length - 1);
}

namespace {

// Frees `to` (a file there is deleted) and moves `from` there when it exists; stops at the first
// failure. Creating and restoring a backup are this move in opposite directions.
void MoveOver(const StrW& from, const StrW& to, int32_t* error) {
    // If the old file cannot be deleted the move is not tried, so the source stays where it is.
    if (FileExists(to) && !files::FileDelete(&to, error))
        return;
    // The source is looked for only after the target is gone, so with no source the target is
    // still deleted.
    if (FileExists(from))
        files::FileMove(&from, &to, false, error);
}

} // namespace

void BackupCreate(const StrW* path, int32_t* error) {
    SetError(error, 0, 0, 0);
    if (path)
        MoveOver(*path, BackupName(*path), error);
}

void BackupRestore(const StrW* path, int32_t* error) {
    SetError(error, 0, 0, 0);
    if (path)
        MoveOver(BackupName(*path), *path, error);
}

void BackupDelete(const StrW* path, int32_t* error) {
    SetError(error, 0, 0, 0);
    // A backup is deleted only while the file itself exists, so a backup that is the last copy
    // stays.
    if (!path || !FileExists(*path))
        return;
    StrW backup = BackupName(*path);
    if (FileExists(backup))
        files::FileDelete(&backup, error);
}

} // namespace files
