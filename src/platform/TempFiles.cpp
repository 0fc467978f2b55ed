// Unnamed and claimed temporary files, and the removal of dead writers' leftovers.
#include "platform/TempFiles.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int TempUnnamedCreate(const char* folder, mode_t mode) {
    return open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

int TempUnnamedLink(int fd, const char* path) {
    if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM) // AT_EMPTY_PATH needs a capability on older kernels
        return -1;
    // "/proc/self/fd/<fd>" without the heap or the formatting functions.
    char self[40] = "/proc/self/fd/";
    char digits[12];
    int n = 0;
    for (unsigned value = unsigned(fd);; value /= 10) {
        digits[n++] = char('0' + value % 10);
        if (value < 10)
            break;
    }
    size_t at = std::strlen(self);
    while (n > 0)
        self[at++] = digits[--n];
    self[at] = 0;
    return linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

// An open-file-description lock rather than a process lock: it is not dropped when another
// descriptor of the file closes, and a cleaner in another pid namespace, where the pid in the name
// means nothing, still sees it.
bool TempClaim(int fd) {
    struct flock claim {};
    claim.l_type = F_WRLCK;
    claim.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &claim) == 0;
}

pid_t TempPidAfter(const char* name, const char* prefix) {
    size_t skip = std::strlen(prefix);
    if (std::strncmp(name, prefix, skip) != 0 || !name[skip])
        return 0;
    long long pid = 0;
    for (const char* p = name + skip; *p; ++p) {
        if (*p < '0' || *p > '9' || pid > INT_MAX / 10)
            return 0;
        pid = pid * 10 + (*p - '0');
    }
    return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

namespace {

// A process that exists, also one of another user or a zombie, counts as the writer being alive.
bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// True when the entry is a regular file that no one claims. A file system without locks leaves
// the pid as the only mark.
bool Unclaimed(int folder, const char* name, struct stat* info) {
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    bool free = false;
    if (fstat(fd, info) == 0 && S_ISREG(info->st_mode)) {
        struct flock probe {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_GETLK, &probe) == 0)
            free = probe.l_type == F_UNLCK;
        else
            free = errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP;
    }
    close(fd);
    return free;
}

} // namespace

int TempLeftoversRemove(const std::string& folder, TempWriterOf writerOf, const void* context) {
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    DIR* listing = fdopendir(descriptor);
    if (!listing) {
        close(descriptor);
        return 0;
    }
    int removed = 0;
    while (dirent* entry = readdir(listing)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        pid_t pid = writerOf(entry->d_name, context);
        struct stat checked, now;
        if (pid <= 0 || !ProcessGone(pid) || !Unclaimed(descriptor, entry->d_name, &checked))
            continue;
        // Only the file just checked goes, not one renamed into its place since.
        if (fstatat(descriptor, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == checked.st_dev &&
            now.st_ino == checked.st_ino && unlinkat(descriptor, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(listing);
    return removed;
}

} // namespace platform
