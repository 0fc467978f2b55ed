// Files and folders over POSIX with Windows error numbers, share modes and saves by rename.
#include "platform/FileSystem.h"

#include "platform/FileTime.h"
#include "platform/PosixPath.h"
#include "platform/ShareTable.h"
#include "platform/TempFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

struct FileObject {
    static constexpr uint32_t kAlive = 0x4B464C45;
    uint32_t magic = kAlive;
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    ShareEntry share{};
    std::string saveTarget; // empty unless this handle is a save by rename
    std::string savePath;   // the temporary name being written; empty while the file has no name
    uint32_t saveError = 0; // the first failed write, size change or flush of a save; 0 = none
};

namespace {

std::atomic<FileWriteObserver> writeObserver{nullptr};
std::atomic<void*> writeObserverContext{nullptr};
std::atomic<int64_t> writeBudget{-1}; // bytes before injected write failures; -1 = none
std::atomic<int> writeFailure{0};     // the errno of those failures
std::atomic<bool> unnamedSaves{true}; // false: saves are named from the start, as where O_TMPFILE is missing

bool Valid(FileHandle handle) {
    return handle && handle != InvalidFileHandle() && handle->magic == FileObject::kAlive;
}

// 6 for a handle that is not open, 5 when it lacks the access (kGenericRead or kGenericWrite) that
// the call needs, else 0.
uint32_t AccessRefused(FileHandle handle, uint32_t needed) {
    if (!Valid(handle))
        return kErrInvalidHandle;
    bool granted = needed == kGenericWrite ? handle->canWrite : handle->canRead;
    return granted ? 0 : kErrAccessDenied;
}

// ENOENT is "path not found" (3) when the folder itself is missing.
uint32_t PathError(int errnoValue, const std::string& path, ErrnoUse use = ErrnoUse::File) {
    if (errnoValue == ENOENT) {
        struct stat info;
        std::string folder = PathFolderOf(path);
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return kErrPathNotFound;
        return kErrFileNotFound;
    }
    return ErrnoToWindowsError(errnoValue, use);
}

bool IsReadOnly(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0; }

uint32_t CopyFileContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ErrnoToWindowsError(errno);
        if (got == 0)
            return 0;
        for (ssize_t put = 0; put < got;) {
            ssize_t n = write(to, buffer + put, size_t(got - put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return ErrnoToWindowsError(errno);
            put += n;
        }
    }
}

// A fresh file name of fixed length whatever the target's name: a name of the file system's full
// length must still be savable.
std::string SiblingLeaf() {
    static std::atomic<uint32_t> counter{0};
    char leaf[32];
    snprintf(leaf, sizeof leaf, ".~kv%08x%08x.tmp", unsigned(getpid()), unsigned(counter.fetch_add(1)));
    return leaf;
}

std::string SiblingName(const std::string& target) { return PathFolderOf(target) + "/" + SiblingLeaf(); }

// A file beside `target` that will be renamed over it; opened exclusively and claimed, so that a
// cleaner never takes it for a dead writer's leftover.
int CreateSibling(const std::string& target, std::string* siblingPath, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *siblingPath = SiblingName(target);
        int fd = open(siblingPath->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            TempClaim(fd);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives an unnamed file a fresh name beside `target`.
int LinkSibling(int fd, const std::string& target, std::string* siblingPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *siblingPath = SiblingName(target);
        int result = TempUnnamedLink(fd, siblingPath->c_str());
        if (result == 0 || errno != EEXIST)
            return result;
    }
    errno = EEXIST;
    return -1;
}

// Where the file system can, a save writes an unnamed file, so that a process killed in the middle
// leaves nothing behind; it gets its temporary name only at the commit. Elsewhere it is named at once.
int CreateSaveFile(const std::string& target, std::string* siblingPath, mode_t mode) {
    siblingPath->clear();
    if (unnamedSaves.load()) {
        int fd = TempUnnamedCreate(PathFolderOf(target).c_str(), mode);
        if (fd >= 0)
            TempClaim(fd); // it gets a name for a moment at the commit
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
    return CreateSibling(target, siblingPath, mode);
}

// The pid in a name of SiblingName's form; 0 for any other name.
pid_t SaveWriterOf(const char* name, const void*) {
    if (std::strncmp(name, ".~kv", 4) != 0 || std::strlen(name) != 24 || std::strcmp(name + 20, ".tmp") != 0)
        return 0;
    uint32_t pid = 0;
    for (int i = 4; i < 20; ++i) {
        char c = name[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return 0;
        if (i < 12)
            pid = pid * 16 + uint32_t(digit);
    }
    return pid > 0 && pid <= uint32_t(INT32_MAX) ? pid_t(pid) : 0;
}

// The first save into a folder in this process removes the temporary files that killed saves left
// there. Once per folder, not per save: a folder of many files is listed once, however often it is
// saved into. A later start, or a save into the folder by another process, takes what is left.
void RemoveSaveLeftoversOnce(const std::string& target) {
    static std::mutex lock;
    static std::set<std::pair<std::pair<dev_t, ino_t>, std::string>> done;
    std::string folder = PathFolderOf(target);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (done.size() >= 4096) // bounded memory in a process that saves into very many folders
            done.clear();
        if (!done.insert({{info.st_dev, info.st_ino}, folder}).second)
            return;
    }
    TempLeftoversRemove(folder, SaveWriterOf, nullptr);
}

// What the link `path` names, relative names taken from the link's folder; "" when unreadable.
std::string LinkTargetOf(const std::string& path) {
    char named[4096];
    ssize_t length = readlink(path.c_str(), named, sizeof named - 1);
    if (length <= 0)
        return std::string();
    std::string text(named, size_t(length));
    return text[0] == '/' ? text : PathFolderOf(path) + "/" + text;
}

void NoteSaveFailure(FileHandle handle, uint32_t error) {
    if (!handle->saveTarget.empty() && handle->saveError == 0)
        handle->saveError = error;
}

// One write(2), cut to the injected failure budget when a test has set one.
ssize_t WriteSome(int fd, const char* bytes, size_t count) {
    int64_t budget = writeBudget.load();
    if (budget >= 0) {
        if (budget == 0) {
            errno = writeFailure.load();
            return -1;
        }
        if (int64_t(count) > budget)
            count = size_t(budget);
    }
    ssize_t put = write(fd, bytes, count);
    if (put > 0 && budget >= 0)
        writeBudget.fetch_sub(put);
    return put;
}

// Makes a rename in the folder durable; a folder that cannot be synced costs only durability.
void SyncFolder(const std::string& path) {
    int folder = open(PathFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

FileHandle Register(int fd, uint32_t access, uint32_t share, const struct stat& info) {
    FileObject* file = new FileObject;
    file->fd = fd;
    file->canRead = (access & kGenericRead) != 0;
    file->canWrite = (access & kGenericWrite) != 0;
    file->share.device = info.st_dev;
    file->share.inode = info.st_ino;
    file->share.access = access & (kGenericRead | kGenericWrite);
    file->share.share = share;
    if (!ShareTableAdd(&file->share)) {
        delete file;
        return nullptr;
    }
    return file;
}

void Release(FileHandle handle) {
    ShareTableRemove(&handle->share);
    handle->magic = 0;
    delete handle;
}

// Moves a file across devices: copy to a sibling of the target, then rename, then delete the source.
uint32_t MoveByCopy(const std::string& from, const std::string& to, bool replace) {
    struct stat info;
    if (stat(from.c_str(), &info) != 0)
        return PathError(errno, from);
    if (!S_ISREG(info.st_mode))
        return 17; // not the same device: folders do not move across devices
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return PathError(errno, from);
    std::string sibling;
    int dest = CreateSibling(to, &sibling, info.st_mode & 07777);
    if (dest < 0) {
        uint32_t error = PathError(errno, to);
        close(source);
        return error;
    }
    uint32_t error = CopyFileContents(source, dest);
    timespec times[2] = {info.st_atim, info.st_mtim};
    if (!error && futimens(dest, times) != 0)
        error = ErrnoToWindowsError(errno);
    if (!error && fsync(dest) != 0)
        error = ErrnoToWindowsError(errno);
    if (close(dest) != 0 && !error)
        error = ErrnoToWindowsError(errno);
    close(source);
    if (!error) {
        int result = replace ? rename(sibling.c_str(), to.c_str())
                             : renameat2(AT_FDCWD, sibling.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (result != 0)
            error = PathError(errno, to, ErrnoUse::FolderOrMove);
    }
    if (error) {
        unlink(sibling.c_str());
        return error;
    }
    unlink(from.c_str());
    return 0;
}

} // namespace

uint32_t ErrnoToWindowsError(int errnoValue, ErrnoUse use) {
    switch (errnoValue) {
    case 0: return 0;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrAccessDenied;
    case EBADF: return kErrInvalidHandle;
    case EMFILE:
    case ENFILE: return 4;        // too many open files
    case ENOMEM: return 8;        // not enough memory
    case EROFS: return 19;        // write-protected medium
    case EXDEV: return 17;        // not the same device
    case ETXTBSY: return kErrSharingViolation;
    case EEXIST: return use == ErrnoUse::File ? kErrFileExists : kErrAlreadyExists;
    case EINVAL: return kErrInvalidParameter;
    case ENOSPC:
    case EDQUOT: return kErrDiskFull;
    case ENOTEMPTY: return kErrDirNotEmpty;
    case EBUSY: return 170;       // the resource is in use
    case ENAMETOOLONG: return 206; // file name too long
    case EFBIG: return 223;       // file too large
    case ELOOP: return 1921;      // the name cannot be resolved (link loop)
    case EIO: return 1117;        // device input/output error
    default: return 31;           // a device attached to the system is not functioning
    }
}

uint32_t FileOpen(const char16_t* path, uint32_t access, uint32_t share, uint32_t creation,
                  uint32_t flagsAndAttributes, FileHandle* handle) {
    *handle = InvalidFileHandle();
    if (!path || creation < kCreateNew || creation > kTruncateExisting)
        return kErrInvalidParameter;
    if (access & 0x10000000u) // all access
        access |= kGenericRead | kGenericWrite;
    bool wantsRead = access & kGenericRead;
    bool wantsWrite = access & kGenericWrite;
    bool truncates = creation == kCreateAlways || creation == kTruncateExisting;
    if (creation == kTruncateExisting && !wantsWrite)
        return kErrInvalidParameter;
    std::string system = ResolvePath(path);

    struct stat before;
    bool existed = stat(system.c_str(), &before) == 0;
    if (existed && creation == kCreateNew)
        return kErrFileExists;
    if (existed && S_ISDIR(before.st_mode))
        return kErrAccessDenied;
    // Windows refuses write access to a read-only file, even to administrators.
    if (existed && (wantsWrite || truncates) && IsReadOnly(before))
        return kErrAccessDenied;

    int accessMode = wantsRead && wantsWrite ? O_RDWR : wantsWrite ? O_WRONLY : O_RDONLY;
    if (truncates && accessMode == O_RDONLY)
        accessMode = O_RDWR; // truncating needs a writable descriptor
    // Without blocking: a FIFO or a device in place of the file would otherwise hold the open forever;
    // anything but a regular file is refused below.
    int flags = O_CLOEXEC | O_NONBLOCK | accessMode;
    if (flagsAndAttributes & kFlagOpenReparsePoint)
        flags |= O_NOFOLLOW;
    if (creation == kCreateNew)
        flags |= O_CREAT | O_EXCL;
    else if (creation == kCreateAlways || creation == kOpenAlways)
        flags |= O_CREAT;
    int fd = open(system.c_str(), flags, 0666);
    if (fd < 0)
        return PathError(errno, system);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        uint32_t error = ErrnoToWindowsError(errno);
        close(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return kErrAccessDenied;
    }
    // The share check comes before any truncation, so that a refused open changes nothing.
    FileHandle file = Register(fd, access, share, info);
    if (!file) {
        close(fd);
        return kErrSharingViolation;
    }
    if (truncates && info.st_size > 0 && ftruncate(fd, 0) != 0) {
        uint32_t error = ErrnoToWindowsError(errno);
        close(fd);
        Release(file);
        return error;
    }
    *handle = file;
    return 0;
}

bool PathLiesInside(const char16_t* path, const char16_t* folder) {
    if (!path || !folder)
        return false;
    char* entry = realpath(ResolvePath(path).c_str(), nullptr);
    char* base = realpath(ResolvePath(folder).c_str(), nullptr);
    bool inside = false;
    if (entry && base) {
        const size_t length = std::strlen(base);
        // "/" itself ends in the separator; any other folder needs one after its name.
        inside = std::strncmp(entry, base, length) == 0 &&
                 (entry[length] == '/' || (length > 0 && base[length - 1] == '/' && entry[length] != 0));
    }
    free(entry);
    free(base);
    return inside;
}

namespace {

// Where a save of `path` lands. A save through a link replaces the file it points to, as writing into
// it would, not the link. A link that leads nowhere (dangling or a loop) is refused: replacing it
// would lose the link.
uint32_t SaveTargetOf(const char16_t* path, std::string* target) {
    *target = ResolvePath(path);
    // An empty name is no file: its save would be written beside the working folder's files and,
    // with no target to rename it to, closed there as if it had been committed.
    if (target->empty())
        return kErrPathNotFound;
    struct stat link;
    if (lstat(target->c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(target->c_str(), nullptr);
        if (!real)
            return errno == ENOENT ? PathError(ENOENT, LinkTargetOf(*target)) : ErrnoToWindowsError(errno);
        *target = real;
        free(real);
    }
    return 0;
}

} // namespace

uint32_t FileOpenForSave(const char16_t* path, FileHandle* handle) {
    *handle = InvalidFileHandle();
    if (!path)
        return kErrInvalidParameter;
    std::string target;
    if (uint32_t refused = SaveTargetOf(path, &target))
        return refused;
    mode_t mode = 0666;
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode) || IsReadOnly(existing))
            return kErrAccessDenied;
        if (ShareTableRefuses(existing.st_dev, existing.st_ino, kShareWrite))
            return kErrSharingViolation;
        mode = existing.st_mode & 07777;
    }
    RemoveSaveLeftoversOnce(target);
    std::string sibling;
    int fd = CreateSaveFile(target, &sibling, mode);
    if (fd < 0)
        return PathError(errno, target);
    struct stat info;
    fstat(fd, &info);
    FileHandle file = Register(fd, kGenericRead | kGenericWrite, kShareRead, info);
    if (!file) {
        close(fd);
        if (!sibling.empty())
            unlink(sibling.c_str());
        return kErrSharingViolation;
    }
    file->saveTarget = target;
    file->savePath = sibling;
    *handle = file;
    return 0;
}

namespace {

// The commit of a save: only a file whose every write, size change and flush succeeded, that syncs,
// gets its name and closes, replaces the target. Anything else leaves the target as it was.
uint32_t CommitSave(FileHandle handle) {
    uint32_t error = handle->saveError;
    if (!error && fsync(handle->fd) != 0)
        error = ErrnoToWindowsError(errno);
    if (!error && handle->savePath.empty() && LinkSibling(handle->fd, handle->saveTarget, &handle->savePath) != 0) {
        error = PathError(errno, handle->saveTarget);
        handle->savePath.clear();
    }
    // A copy of the descriptor keeps the file claimed until the rename; the close still reports
    // what the file system failed to write.
    int claim = fcntl(handle->fd, F_DUPFD_CLOEXEC, 0);
    if (close(handle->fd) != 0 && !error)
        error = ErrnoToWindowsError(errno);
    struct stat target;
    if (!error && stat(handle->saveTarget.c_str(), &target) == 0 &&
        ShareTableRefuses(target.st_dev, target.st_ino, kShareWrite))
        error = kErrSharingViolation;
    if (!error && rename(handle->savePath.c_str(), handle->saveTarget.c_str()) != 0)
        error = PathError(errno, handle->saveTarget, ErrnoUse::FolderOrMove);
    if (claim >= 0)
        close(claim);
    if (!error) {
        SyncFolder(handle->saveTarget);
        return 0;
    }
    if (!handle->savePath.empty())
        unlink(handle->savePath.c_str());
    return error;
}

} // namespace

uint32_t FileClose(FileHandle handle) {
    if (!Valid(handle))
        return kErrInvalidHandle;
    uint32_t error = 0;
    if (!handle->saveTarget.empty())
        error = CommitSave(handle);
    else if (close(handle->fd) != 0)
        error = ErrnoToWindowsError(errno);
    Release(handle);
    return error;
}

void FileCloseDiscard(FileHandle handle) {
    if (!Valid(handle))
        return;
    close(handle->fd);
    if (!handle->saveTarget.empty() && !handle->savePath.empty())
        unlink(handle->savePath.c_str());
    Release(handle);
}

uint32_t FileRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    if (uint32_t refused = AccessRefused(handle, kGenericRead))
        return refused;
    char* out = static_cast<char*>(buffer);
    while (*done < count) {
        ssize_t got = read(handle->fd, out + *done, count - *done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ErrnoToWindowsError(errno);
        if (got == 0)
            break;
        *done += uint32_t(got);
    }
    return 0;
}

uint32_t FileWrite(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    if (uint32_t refused = AccessRefused(handle, kGenericWrite))
        return refused;
    if (FileWriteObserver observer = writeObserver.load(); observer && count > 0)
        observer(writeObserverContext.load(), count);
    const char* in = static_cast<const char*>(buffer);
    while (*done < count) {
        ssize_t put = WriteSome(handle->fd, in + *done, count - *done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            uint32_t error = put == 0 ? kErrDiskFull : ErrnoToWindowsError(errno);
            NoteSaveFailure(handle, error);
            return error;
        }
        *done += uint32_t(put);
    }
    return 0;
}

uint32_t FileSeek(FileHandle handle, int64_t offset, uint32_t origin, int64_t* position) {
    if (!Valid(handle))
        return kErrInvalidHandle;
    int64_t base = 0;
    if (origin == 1) {
        base = lseek(handle->fd, 0, SEEK_CUR);
    } else if (origin == 2) {
        struct stat info;
        base = fstat(handle->fd, &info) == 0 ? int64_t(info.st_size) : -1;
    } else if (origin != 0) {
        return kErrInvalidParameter;
    }
    if (base < 0)
        return ErrnoToWindowsError(errno);
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        return kErrNegativeSeek;
    off_t reached = lseek(handle->fd, off_t(base + offset), SEEK_SET);
    if (reached < 0)
        return ErrnoToWindowsError(errno);
    if (position)
        *position = reached;
    return 0;
}

uint32_t FileGetSize(FileHandle handle, int64_t* size) {
    *size = 0;
    if (!Valid(handle))
        return kErrInvalidHandle;
    struct stat info;
    if (fstat(handle->fd, &info) != 0)
        return ErrnoToWindowsError(errno);
    *size = info.st_size;
    return 0;
}

uint32_t FileSetEnd(FileHandle handle) {
    if (uint32_t refused = AccessRefused(handle, kGenericWrite))
        return refused;
    off_t position = lseek(handle->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(handle->fd, position) != 0) {
        uint32_t error = ErrnoToWindowsError(errno);
        NoteSaveFailure(handle, error);
        return error;
    }
    return 0;
}

uint32_t FileFlush(FileHandle handle) {
    if (uint32_t refused = AccessRefused(handle, kGenericWrite))
        return refused;
    if (fsync(handle->fd) == 0)
        return 0;
    uint32_t error = ErrnoToWindowsError(errno);
    NoteSaveFailure(handle, error);
    return error;
}

uint32_t FileGetTimes(FileHandle handle, uint64_t* creation, uint64_t* access, uint64_t* write) {
    if (!Valid(handle))
        return kErrInvalidHandle;
    struct statx info;
    if (statx(handle->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return ErrnoToWindowsError(errno);
    auto stamp = [](const statx_timestamp& t) { return ToFileTime(timespec{time_t(t.tv_sec), long(t.tv_nsec)}); };
    if (creation)
        *creation = stamp((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime);
    if (access)
        *access = stamp(info.stx_atime);
    if (write)
        *write = stamp(info.stx_mtime);
    return 0;
}

uint32_t FileSetTimes(FileHandle handle, const uint64_t*, const uint64_t* access, const uint64_t* write) {
    if (uint32_t refused = AccessRefused(handle, kGenericWrite))
        return refused;
    timespec times[2];
    times[0] = access ? FromFileTime(*access) : timespec{0, UTIME_OMIT};
    times[1] = write ? FromFileTime(*write) : timespec{0, UTIME_OMIT};
    return futimens(handle->fd, times) == 0 ? 0 : ErrnoToWindowsError(errno);
}

uint32_t PathGetAttributes(const char16_t* path, uint32_t* attributes) {
    *attributes = kInvalidAttributes;
    if (!path)
        return kErrInvalidParameter;
    std::string system = ResolvePath(path);
    struct stat link;
    if (lstat(system.c_str(), &link) != 0)
        return PathError(errno, system);
    struct stat info = link;
    bool isLink = S_ISLNK(link.st_mode);
    if (isLink && stat(system.c_str(), &info) != 0)
        info = link;
    uint32_t result = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
    if (IsReadOnly(info))
        result |= kAttrReadOnly;
    std::string leaf = PathLeafOf(system);
    if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..")
        result |= kAttrHidden;
    if (isLink)
        result |= kAttrReparsePoint;
    *attributes = result;
    return 0;
}

uint32_t PathSetAttributes(const char16_t* path, uint32_t attributes) {
    if (!path)
        return kErrInvalidParameter;
    std::string system = ResolvePath(path);
    struct stat info;
    if (stat(system.c_str(), &info) != 0)
        return PathError(errno, system);
    if (!S_ISREG(info.st_mode))
        return 0;
    mode_t mode = info.st_mode & 07777;
    if (attributes & kAttrReadOnly)
        mode &= ~mode_t(0222);
    else if ((mode & 0222) == 0)
        mode |= S_IWUSR;
    if (mode != (info.st_mode & 07777) && chmod(system.c_str(), mode) != 0)
        return PathError(errno, system);
    return 0;
}

uint32_t PathDeleteFile(const char16_t* path) {
    if (!path)
        return kErrInvalidParameter;
    std::string system = ResolvePath(path);
    struct stat info;
    if (lstat(system.c_str(), &info) != 0)
        return PathError(errno, system);
    if (S_ISDIR(info.st_mode) || IsReadOnly(info))
        return kErrAccessDenied;
    if (ShareTableRefuses(info.st_dev, info.st_ino, kShareDelete))
        return kErrSharingViolation;
    return unlink(system.c_str()) == 0 ? 0 : PathError(errno, system);
}

uint32_t PathMove(const char16_t* from, const char16_t* to, bool replace) {
    if (!from || !to)
        return kErrInvalidParameter;
    std::string source = ResolvePath(from);
    std::string target = ResolvePath(to);
    struct stat sourceInfo;
    if (lstat(source.c_str(), &sourceInfo) != 0)
        return PathError(errno, source);
    if (ShareTableRefuses(sourceInfo.st_dev, sourceInfo.st_ino, kShareDelete))
        return kErrSharingViolation;
    struct stat targetInfo;
    if (lstat(target.c_str(), &targetInfo) == 0) {
        bool sameEntry = targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino;
        if (sameEntry) {
            // Only the case differs: rename to the name as written.
            target = Utf16ToUtf8(to);
            for (char& c : target)
                if (c == '\\')
                    c = '/';
            replace = true;
        } else {
            if (!replace)
                return kErrAlreadyExists;
            if (S_ISDIR(targetInfo.st_mode) || IsReadOnly(targetInfo))
                return kErrAccessDenied;
            if (ShareTableRefuses(targetInfo.st_dev, targetInfo.st_ino, kShareDelete))
                return kErrSharingViolation;
        }
    }
    int result = replace ? rename(source.c_str(), target.c_str())
                         : renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result == 0)
        return 0;
    if (errno == EXDEV)
        return MoveByCopy(source, target, replace);
    return PathError(errno, target, ErrnoUse::FolderOrMove);
}

uint32_t DirCreateOne(const char16_t* path) {
    if (!path)
        return kErrInvalidParameter;
    std::string system = ResolvePath(path);
    return mkdir(system.c_str(), 0777) == 0 ? 0 : PathError(errno, system, ErrnoUse::FolderOrMove);
}

uint32_t DirRemoveOne(const char16_t* path) {
    if (!path)
        return kErrInvalidParameter;
    std::string system = ResolvePath(path);
    while (system.size() > 1 && system.back() == '/')
        system.pop_back();
    struct stat info;
    if (lstat(system.c_str(), &info) != 0)
        return PathError(errno, system);
    if (S_ISLNK(info.st_mode)) {
        // A link to a folder goes as the link itself; its target is never touched.
        struct stat target;
        if (stat(system.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
            return 267; // the directory name is invalid
        return unlink(system.c_str()) == 0 ? 0 : PathError(errno, system);
    }
    if (!S_ISDIR(info.st_mode))
        return 267;
    if (rmdir(system.c_str()) == 0)
        return 0;
    return errno == EEXIST ? kErrDirNotEmpty : PathError(errno, system);
}

uint32_t PathCheckExists(const char16_t* path) {
    if (!path)
        return kErrInvalidParameter;
    std::string system = ResolvePath(path);
    struct stat info;
    return lstat(system.c_str(), &info) == 0 ? 0 : PathError(errno, system);
}

uint32_t DiskGetFreeSpace(const char16_t* path, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree) {
    std::string system = path && *path ? ResolvePath(path) : std::string(".");
    struct statvfs info;
    if (statvfs(system.c_str(), &info) != 0)
        return PathError(errno, system);
    if (freeToCaller)
        *freeToCaller = uint64_t(info.f_bavail) * info.f_frsize;
    if (total)
        *total = uint64_t(info.f_blocks) * info.f_frsize;
    if (totalFree)
        *totalFree = uint64_t(info.f_bfree) * info.f_frsize;
    return 0;
}

namespace {

std::string TempFolderSystem() {
    const char* variable = getenv("TMPDIR");
    std::string folder = variable && *variable ? variable : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

uint32_t CopyOut(const std::string& text, char16_t* buffer, uint32_t length) {
    std::u16string wide = Utf8ToUtf16(text.c_str());
    if (!buffer || length < wide.size() + 1)
        return uint32_t(wide.size() + 1);
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = 0;
    return uint32_t(wide.size());
}

} // namespace

uint32_t TempFolderGet(char16_t* buffer, uint32_t length) { return CopyOut(TempFolderSystem(), buffer, length); }

uint32_t SaveTemporaryLeafGet(char16_t* buffer, uint32_t length) {
    return CopyOut(SiblingLeaf(), buffer, length);
}

namespace {

struct SSaveSetMember {
    std::string temporary;
    std::string target;
    std::string oldFile; // the target's old file under a second name; empty when there was none
};

// Anything but a replaceable file in the target's place is refused before a set renames anything.
uint32_t SaveSetRefused(const std::string& target) {
    struct stat info;
    if (stat(target.c_str(), &info) != 0)
        return errno == ENOENT ? 0 : PathError(errno, target);
    if (S_ISDIR(info.st_mode) || IsReadOnly(info))
        return kErrAccessDenied;
    return ShareTableRefuses(info.st_dev, info.st_ino, kShareWrite) ? kErrSharingViolation : 0;
}

// A second name beside the target for its present file: a hard link, so that the target itself is
// never missing; a copy where the file system has no links.
uint32_t SaveSetKeepOld(const std::string& target, std::string* oldFile) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *oldFile = SiblingName(target);
        if (link(target.c_str(), oldFile->c_str()) == 0)
            return 0;
        if (errno != EEXIST)
            break;
    }
    int source = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (source < 0 || fstat(source, &info) != 0) {
        uint32_t error = PathError(errno, target);
        if (source >= 0)
            close(source);
        oldFile->clear();
        return error;
    }
    int copy = CreateSibling(target, oldFile, info.st_mode & 07777);
    uint32_t error = copy < 0 ? PathError(errno, target) : CopyFileContents(source, copy);
    if (copy >= 0 && close(copy) != 0 && !error)
        error = ErrnoToWindowsError(errno);
    close(source);
    if (error) {
        if (copy >= 0)
            unlink(oldFile->c_str());
        oldFile->clear();
    }
    return error;
}

// The targets replaced so far get their old files back; one that had none goes again.
void SaveSetRollBack(const std::vector<SSaveSetMember>& set, size_t replaced) {
    while (replaced-- > 0) {
        const SSaveSetMember& m = set[replaced];
        if (m.oldFile.empty())
            unlink(m.target.c_str());
        else
            rename(m.oldFile.c_str(), m.target.c_str());
    }
}

} // namespace

uint32_t FileSetCommit(const char16_t* const* temporaries, const char16_t* const* targets, uint32_t count,
                       uint32_t* failed) {
    *failed = 0;
    if (count > 0 && (!temporaries || !targets))
        return kErrInvalidParameter;
    for (uint32_t k = 0; k < count; ++k)
        if (!temporaries[k] || !targets[k])
            return kErrInvalidParameter;
    std::vector<SSaveSetMember> set(count);
    for (uint32_t k = 0; k < count; ++k)
        set[k].temporary = ResolvePath(temporaries[k]);
    uint32_t error = 0;
    size_t at = 0;
    for (; at < count; ++at)
        if ((error = SaveTargetOf(targets[at], &set[at].target)) != 0 ||
            (error = SaveSetRefused(set[at].target)) != 0)
            break;
    // Every old file gets its second name before the first rename, so that the renames follow each
    // other with nothing in between.
    struct stat info;
    for (size_t k = 0; k < count && !error; ++k) {
        if (stat(set[k].target.c_str(), &info) != 0)
            continue;
        if ((error = SaveSetKeepOld(set[k].target, &set[k].oldFile)) != 0)
            at = k;
    }
    size_t replaced = 0;
    for (; replaced < count && !error; ++replaced)
        if (rename(set[replaced].temporary.c_str(), set[replaced].target.c_str()) != 0) {
            error = PathError(errno, set[replaced].target, ErrnoUse::FolderOrMove);
            at = replaced;
            break;
        }
    if (error) {
        *failed = uint32_t(at);
        SaveSetRollBack(set, replaced);
    }
    // What is left under temporary names: the files not put in place and the old files not put back.
    for (size_t k = 0; k < count; ++k) {
        if (k >= replaced)
            unlink(set[k].temporary.c_str());
        if (!set[k].oldFile.empty() && (!error || k >= replaced))
            unlink(set[k].oldFile.c_str());
    }
    if (!error)
        for (const SSaveSetMember& m : set)
            SyncFolder(m.target);
    return error;
}

uint32_t TempUserFolderGet(char16_t* buffer, uint32_t length) {
    std::string folder = TempFolderSystem() + "korvanel-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return 0;
    // Someone else's folder or a planted link under our name is refused, never followed.
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return 0;
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return 0;
    return CopyOut(folder + "/", buffer, length);
}

uint64_t FileTimeToLocal(uint64_t utc) {
    time_t now = time(nullptr);
    tm parts;
    if (!localtime_r(&now, &parts))
        return utc;
    return uint64_t(int64_t(utc) + int64_t(parts.tm_gmtoff) * 10000000LL);
}

void FileUseUnnamedSaves(bool use) { unnamedSaves.store(use); }

void FileFailWritesAfter(int64_t bytes, int errnoValue) {
    writeFailure.store(errnoValue);
    writeBudget.store(bytes < 0 ? -1 : bytes);
}

void FileSetWriteObserver(FileWriteObserver observer, void* context) {
    writeObserverContext.store(context);
    writeObserver.store(observer);
}

uint32_t PipeOpen(FileHandle* readEnd, FileHandle* writeEnd, uint32_t bufferSize) {
    *readEnd = InvalidFileHandle();
    *writeEnd = InvalidFileHandle();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return ErrnoToWindowsError(errno);
    if (bufferSize > 0)
        fcntl(fds[1], F_SETPIPE_SZ, int(bufferSize)); // a hint: the system rounds or refuses it
    struct stat info[2];
    FileHandle ends[2] = {nullptr, nullptr};
    constexpr uint32_t kShareAll = kShareRead | kShareWrite | kShareDelete;
    if (fstat(fds[0], &info[0]) == 0 && fstat(fds[1], &info[1]) == 0) {
        ends[0] = Register(fds[0], kGenericRead, kShareAll, info[0]);
        ends[1] = Register(fds[1], kGenericWrite, kShareAll, info[1]);
    }
    if (!ends[0] || !ends[1]) {
        if (ends[0]) Release(ends[0]);
        if (ends[1]) Release(ends[1]);
        close(fds[0]);
        close(fds[1]);
        return kErrAccessDenied;
    }
    *readEnd = ends[0];
    *writeEnd = ends[1];
    return 0;
}

} // namespace platform
