// Directory searches with the Windows wildcard rules.
#include "platform/FileSystem.h"

#include "platform/FileTime.h"
#include "platform/PosixPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace platform {

// Lists folder entries by Windows wildcard masks and reports them as Windows find data.
// SearchFirst splits the pattern into a folder and a mask, then either looks up one exact name or
// opens the folder and lets Advance pair each entry with WildcardMatch and Fill. SearchNext
// resumes from the same open folder, and SearchClose frees what a successful SearchFirst handed
// out. StatExactEntry answers for a single path without creating a search.
struct FileSearch {
    static constexpr uint32_t kAlive = 0x4B465345;
    uint32_t magic = kAlive;
    DIR* dir = nullptr; // null for a search of one exact name, which has no further entries
    std::string folder;
    std::u16string mask;
};

namespace {

void SplitStamp(const timespec& time, uint32_t* low, uint32_t* high) {
    uint64_t stamp = ToFileTime(time);
    *low = uint32_t(stamp);
    *high = uint32_t(stamp >> 32);
}

// Backtracking match of "*" and "?" on case-folded units.
bool Glob(const char16_t* mask, const char16_t* name) {
    // Only the last star needs remembering. With "*.txt" and "a.b.txt", the first dot matches, "b"
    // fails against "t", and the star takes one more unit until ".txt" lines up with the end.
    const char16_t* starMask = nullptr;
    const char16_t* starName = nullptr;
    while (*name) {
        // Tested before equality, because a POSIX name may itself contain "*" and would otherwise
        // use up the star as a plain character.
        if (*mask == u'*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == u'?' || (*mask && FoldCase(*mask) == FoldCase(*name))) {
            ++mask;
            ++name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so "a*" accepts "a".
    while (*mask == u'*')
        ++mask;
    return *mask == 0;
}

bool HasDot(const char16_t* name) {
    for (; *name; ++name)
        if (*name == u'.')
            return true;
    return false;
}

bool HasWildcard(const std::u16string& mask) { return mask.find_first_of(u"*?") != std::u16string::npos; }

bool Fill(const std::string& folder, const char* name, FindData* data) {
    // The root already ends in its separator, so joining it the usual way would give "//name".
    std::string full = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
    struct stat link;
    if (lstat(full.c_str(), &link) != 0)
        return false;
    struct stat info = link;
    bool isLink = S_ISLNK(link.st_mode);
    // A link is described by its target, but a dangling one falls back to the link's own data
    // instead of vanishing from the listing.
    if (isLink && stat(full.c_str(), &info) != 0)
        info = link;
    *data = FindData{};
    data->attributes = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
    // Read-only means that no write bit is set at all: mode 0444 counts, 0464 does not.
    if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0)
        data->attributes |= kAttrReadOnly;
    // Dot names are hidden except "." and ".." themselves; "..a" is hidden too.
    if (name[0] == '.' && name[1] && !(name[1] == '.' && !name[2]))
        data->attributes |= kAttrHidden;
    if (isLink)
        data->attributes |= kAttrReparsePoint;
    // Creation is the birth time where the file system keeps one, else the last status change.
    struct statx birth;
    timespec created = info.st_ctim;
    // This call follows links, as the stat above does. The mask is checked because statx can
    // succeed without a birth time.
    if (statx(AT_FDCWD, full.c_str(), 0, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME))
        created = timespec{time_t(birth.stx_btime.tv_sec), long(birth.stx_btime.tv_nsec)};
    SplitStamp(created, &data->creationLow, &data->creationHigh);
    SplitStamp(info.st_atim, &data->accessLow, &data->accessHigh);
    SplitStamp(info.st_mtim, &data->writeLow, &data->writeHigh);
    uint64_t size = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
    // A file of 5368709120 bytes gives high 1 and low 1073741824. Anything but a regular file
    // reports 0.
    data->sizeHigh = uint32_t(size >> 32);
    data->sizeLow = uint32_t(size);
    std::u16string wide = Utf8ToUtf16(name);
    // A longer name is cut to 259 units, which puts the terminator at index 259 at the latest.
    size_t count = wide.size() < 259 ? wide.size() : 259;
    wide.copy(data->fileName, count);
    data->fileName[count] = 0;
    return true;
}

// The next entry of the open folder that matches; false when none is left.
bool Advance(FileSearch* search, FindData* data) {
    while (dirent* entry = readdir(search->dir)) {
        std::u16string name = Utf8ToUtf16(entry->d_name);
        // An entry that disappears between readdir and Fill is skipped and the scan goes on.
        // Entries come in the order readdir gives them, unsorted.
        if (WildcardMatch(search->mask.c_str(), name.c_str()) && Fill(search->folder, entry->d_name, data))
            return true;
    }
    return false;
}

} // namespace

bool WildcardMatch(const char16_t* mask, const char16_t* name) {
    std::u16string text(mask);
    // "*.*" accepts every name, even one without a dot, which Glob alone would refuse.
    if (text == u"*" || text == u"*.*")
        return true;
    // The extension is optional for a name without a dot: "read.*" matches "read.txt" through the
    // first Glob and "read" through the second, which uses the mask "read".
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, u".*") == 0)
        return Glob(mask, name) || (!HasDot(name) && Glob(text.substr(0, text.size() - 2).c_str(), name));
    // A closing dot asks for a name without an extension: "*." takes "README" and refuses "a.txt".
    if (text.size() >= 2 && text.back() == u'.')
        return !HasDot(name) && Glob(text.substr(0, text.size() - 1).c_str(), name);
    return Glob(mask, name);
}

// On success the caller owns the handle until SearchClose; on any error the handle stays invalid
// and there is nothing to close.
uint32_t SearchFirst(const char16_t* pattern, SearchHandle* handle, FindData* data) {
    *handle = InvalidSearchHandle();
    if (!pattern)
        return kErrInvalidParameter;
    std::u16string text(pattern);
    size_t split = text.find_last_of(u"/\\");
    std::u16string folderPart = split == std::u16string::npos ? u"" : text.substr(0, split);
    std::u16string mask = split == std::u16string::npos ? text : text.substr(split + 1);
    // A pattern that ends in a separator names no entry.
    if (mask.empty())
        return kErrFileNotFound;
    // "/x*" searches the root, "x*" the working folder, and "a/b/x*" the resolved "a/b".
    std::string folder = split == 0 ? std::string("/") : folderPart.empty() ? std::string(".") : ResolvePath(folderPart.c_str());
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return kErrPathNotFound;

    FileSearch* search = new FileSearch;
    search->folder = folder;
    search->mask = mask;
    // `dir` stays null on this path, so a following SearchNext reports kErrNoMoreFiles.
    if (!HasWildcard(mask)) {
        // One exact name: found through the case-insensitive lookup, reported as stored.
        std::string full = ResolvePath(text.c_str());
        std::string leaf = PathLeafOf(full);
        if (!Fill(folder, leaf.c_str(), data)) {
            delete search;
            return kErrFileNotFound;
        }
        *handle = search;
        return 0;
    }
    search->dir = opendir(folder.c_str());
    if (!search->dir || !Advance(search, data)) {
        // The error is chosen before SearchClose, which deletes `search`. An open folder without a
        // match is "file not found", a folder that would not open "path not found".
        uint32_t error = search->dir ? kErrFileNotFound : kErrPathNotFound;
        SearchClose(search);
        return error;
    }
    *handle = search;
    return 0;
}

// Fills only the write time, size and name; the other fields keep their defaults. False does not
// prove the file missing, since a name stored in another case is not looked for here.
bool StatExactEntry(const char16_t* path, FindData* data) {
    if (!path || !*path)
        return false;
    std::u16string text(path);
    if (text.back() == u'/' || text.back() == u'\\' || HasWildcard(text))
        return false;
    std::string exact = Utf16ToUtf8(path);
    for (char& c : exact)
        if (c == '\\')
            c = '/';
    // Found as written, the path is what the search's case-insensitive lookup resolves it to.
    struct stat info;
    if (stat(exact.c_str(), &info) != 0)
        return false;
    *data = FindData{};
    SplitStamp(info.st_mtim, &data->writeLow, &data->writeHigh);
    const uint64_t size = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
    data->sizeHigh = uint32_t(size >> 32);
    data->sizeLow = uint32_t(size);
    std::u16string wide = Utf8ToUtf16(PathLeafOf(exact).c_str());
    const size_t count = wide.size() < 259 ? wide.size() : 259;
    wide.copy(data->fileName, count);
    data->fileName[count] = 0;
    return true;
}

uint32_t SearchNext(SearchHandle handle, FindData* data) {
    if (!handle || handle == InvalidSearchHandle() || handle->magic != FileSearch::kAlive)
        return kErrInvalidHandle;
    if (!handle->dir || !Advance(handle, data))
        return kErrNoMoreFiles;
    return 0;
}

bool SearchClose(SearchHandle handle) {
    if (!handle || handle == InvalidSearchHandle() || handle->magic != FileSearch::kAlive)
        return false;
    if (handle->dir)
        closedir(handle->dir);
    handle->magic = 0;
    delete handle;
    return true;
}

} // namespace platform
