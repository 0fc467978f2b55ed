// The crash path's system calls: only async-signal-safe calls and caller-prepared buffers.
#include "platform/CrashFiles.h"

#include "platform/TempFiles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Wraps the file, lock and process calls used around a crash, reporting failure through return
// values. For a new file, CrashFolderPrepare yields a private folder path ending in a slash,
// CrashFileCreateTemporary opens the file, CrashFileWrite fills it, and CrashFileCommitAs syncs,
// names and closes it. Other functions list the loaded modules with their code ranges, compute a
// file's checksum, and run work in a child process or start a program.
extern char** environ;

namespace platform {

namespace {

// Appends text with its terminator, or changes nothing and returns false when both do not fit.
// `length` excludes the terminator, so the next call overwrites it.
bool Append(char* out, size_t capacity, size_t& length, const char* text) {
    size_t n = std::strlen(text);
    if (length + n + 1 > capacity) return false;
    std::memcpy(out + length, text, n + 1);
    length += n;
    return true;
}

// A folder that is ours, not a link, and closed to others.
bool SafeFolder(const char* path) {
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    // lstat looks at the entry itself, so a link to a folder fails S_ISDIR. An existing folder
    // must also belong to the effective user.
    if (lstat(path, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    // A folder that already existed may have wider rights; they are narrowed to 0700, and failure
    // to do so refuses it.
    return (info.st_mode & 077) == 0 || chmod(path, 0700) == 0;
}

CrashTime ToCrashTime(time_t when) {
    tm parts{};
    gmtime_r(&when, &parts);
    return {uint16_t(parts.tm_year + 1900), uint16_t(parts.tm_mon + 1), uint16_t(parts.tm_mday),
            uint16_t(parts.tm_hour),        uint16_t(parts.tm_min),     uint16_t(parts.tm_sec)};
}

// Leaves `p` on the first character that is not a lower-case hex digit, so the caller can check
// the separator. No digits give 0.
uintptr_t ParseHex(const char*& p) {
    uintptr_t value = 0;
    for (;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') value = value * 16 + uintptr_t(c - '0');
        else if (c >= 'a' && c <= 'f') value = value * 16 + uintptr_t(c - 'a' + 10);
        else return value;
    }
}

// Module files are large: this loop is built optimised even in checked builds.
__attribute__((optimize("O2"))) uint64_t XorWords(const unsigned char* data, size_t words) {
    uint64_t sum = 0;
    for (size_t i = 0; i < words; ++i) {
        uint64_t word;
        // Copying through memcpy avoids reading the bytes through a pointer of another type.
        std::memcpy(&word, data + 8 * i, 8);
        sum ^= word;
    }
    return sum;
}

} // namespace

// For user 1000 without TMPDIR the result is "/tmp/korvanel-1000/crash/". The capacity must be at
// least 1; on false the buffer may hold part of the path.
bool CrashFolderPrepare(char* out, size_t capacity) {
    const char* base = std::getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    size_t length = 0;
    out[0] = 0;
    char uid[24];
    int n = 0;
    for (unsigned value = geteuid();; value /= 10) {
        // Digits come out last first, 1000 as "0001", and are reversed below.
        uid[n++] = char('0' + value % 10);
        if (value < 10) break;
    }
    char digits[24];
    for (int i = 0; i < n; ++i) digits[i] = uid[n - 1 - i];
    digits[n] = 0;
    if (!Append(out, capacity, length, base) || !Append(out, capacity, length, "/korvanel-") ||
        !Append(out, capacity, length, digits) || !SafeFolder(out))
        return false;
    // The parent was checked before this one is created in it; the closing slash lets a file name
    // follow directly.
    if (!Append(out, capacity, length, "/crash") || !SafeFolder(out) || !Append(out, capacity, length, "/"))
        return false;
    return true;
}

int CrashFileCreate(const char* path) {
    // O_EXCL refuses a path that already exists, so an earlier file is never overwritten.
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int CrashFileCreateTemporary(const char* path) {
    char folder[kCrashPathCapacity] = ".";
    if (const char* slash = std::strrchr(path, '/')) {
        size_t length = slash == path ? 1 : size_t(slash - path); // "/" for a file in the root
        if (length >= sizeof folder)
            return -1;
        std::memcpy(folder, path, length);
        folder[length] = 0;
    }
    int fd = TempUnnamedCreate(folder, 0600);
    // Only these errors lead to a file created under its name; after another one the call fails
    // with -1.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        fd = CrashFileCreate(path);
    if (fd >= 0)
        TempClaim(fd);
    return fd;
}

bool CrashFileCommitAs(int fd, const char* path) {
    bool ok = fsync(fd) == 0;
    struct stat info;
    // No links means the file is still unnamed. It gets its name after the sync, so its content is
    // flushed before it appears in the folder. A file created by name skips this.
    if (ok && fstat(fd, &info) == 0 && info.st_nlink == 0)
        ok = TempUnnamedLink(fd, path) == 0;
    // close comes first in the test so that the descriptor is released even after a failure.
    return close(fd) == 0 && ok;
}

namespace {

pid_t CrashWriterOf(const char* name, const void*) {
    const char* marker = nullptr;
    // Stepping one character at a time finds the last marker, in case the name proper also
    // contains ".new-". A name without one gives 0.
    for (const char* at = std::strstr(name, ".new-"); at; at = std::strstr(at + 1, ".new-"))
        marker = at;
    return marker ? TempPidAfter(marker, ".new-") : 0;
}

} // namespace

void CrashLeftoversRemove(const char* folder) {
    TempLeftoversRemove(folder, CrashWriterOf, nullptr);
}

int CrashFileOpenRead(const char* path) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    // Only a regular file is accepted; folders and devices are closed again.
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. On false, part
// of the data may already be in the file.
bool CrashFileWrite(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = write(fd, p, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        size -= size_t(put);
    }
    return true;
}

// One read, repeated only when a signal interrupts it: the result may be short, 0 is the end and
// negative an error.
long CrashFileRead(int fd, void* data, size_t size) {
    for (;;) {
        ssize_t got = read(fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        return long(got);
    }
}

int64_t CrashFileSize(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 ? int64_t(info.st_size) : -1;
}

bool CrashFileCommit(int fd) {
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

void CrashFileClose(int fd) {
    if (fd >= 0) close(fd);
}

bool CrashFileExists(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool CrashFileRename(const char* from, const char* to) {
    struct stat info;
    // An existing file at the target is replaced in one step, as rename does; a link as the source
    // is refused.
    return lstat(from, &info) == 0 && S_ISREG(info.st_mode) && rename(from, to) == 0;
}

bool CrashFileRemove(const char* path) {
    return unlink(path) == 0;
}

int CrashLockTake(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // Waits until the present holder lets go; a signal only restarts the wait.
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    return fd;
}

void CrashLockRelease(int fd) {
    if (fd >= 0) close(fd); // closing drops the lock
}

// True when the file lies directly in the folder, not deeper. The parent is compared by its real
// path, so links and ".." on the way do not matter; the file itself must not be a link. A path
// without a slash is refused.
bool CrashPathInFolder(const char* path, const char* folder) {
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char parent[4096];
    const char* slash = std::strrchr(path, '/');
    if (!slash || size_t(slash - path) >= sizeof parent) return false;
    std::memcpy(parent, path, size_t(slash - path));
    parent[slash - path] = 0;
    // For a file in the root the part before the slash is empty, which realpath would reject.
    char* a = realpath(parent[0] ? parent : "/", nullptr);
    char* b = realpath(folder, nullptr);
    bool same = a && b && std::strcmp(a, b) == 0;
    std::free(a);
    std::free(b);
    return same;
}

uint32_t CrashProcessId() {
    return uint32_t(getpid());
}

uint64_t TotalPhysicalMemory() {
    struct sysinfo info{};
    if (sysinfo(&info) != 0) return 0;
    return uint64_t(info.totalram) * info.mem_unit;
}

CrashTime CrashTimeNow() {
    return ToCrashTime(time(nullptr));
}

// Joins consecutive lines of /proc/self/maps with the same path into one module and visits it once
// its last line is past. The path buffer is reused for the next module, so the visitor must finish
// with it before returning.
void CrashModulesForEach(void (*visit)(void* context, const CrashModule& module), void* context) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Lines come in ascending address order; a module's lines follow one another.
    char buffer[4096];
    char line[kCrashPathCapacity + 128];
    size_t lineLength = 0, used = 0, at = 0;
    CrashModule current{};
    char currentPath[kCrashPathCapacity] = {};
    bool haveCurrent = false;
    auto flush = [&] {
        if (haveCurrent) visit(context, current);
        haveCurrent = false;
    };
    for (;;) {
        if (at == used) {
            long got = CrashFileRead(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            used = size_t(got);
            at = 0;
        }
        char c = buffer[at++];
        if (c != '\n') {
            // Characters beyond the buffer are dropped, but the line is still read to its end.
            if (lineLength + 1 < sizeof line) line[lineLength++] = c;
            continue;
        }
        line[lineLength] = 0;
        lineLength = 0;
        // start-end perms offset dev inode path
        const char* p = line;
        uintptr_t start = ParseHex(p);
        if (*p++ != '-') continue;
        uintptr_t end = ParseHex(p);
        if (*p++ != ' ') continue;
        // In "r-xp " the third character marks code, and five characters lead on to the offset.
        bool executable = p[2] == 'x';
        p += 5;
        uintptr_t offset = ParseHex(p);
        const char* path = std::strchr(p, '/');
        // Mappings without a file, such as the stack, have no slash.
        if (!path) continue;
        if (!haveCurrent || std::strcmp(path, currentPath) != 0) {
            if (offset != 0) continue; // a mapping that does not start its file: not a module start
            flush();
            std::strncpy(currentPath, path, sizeof currentPath - 1);
            currentPath[sizeof currentPath - 1] = 0;
            current = {currentPath, start, 0, 0};
            haveCurrent = true;
        }
        // Only the first executable mapping counts: one from 0x1000 to 0x3000 gives a size of
        // 0x2000.
        if (executable && current.codeBase == 0) {
            current.codeBase = start;
            current.codeSize = end - start;
        }
    }
    // The last module has no following line to trigger its visit.
    flush();
    close(fd);
}

// The three outputs are written only on success.
bool CrashFileFacts(const char* path, uint64_t* checksum, uint32_t* size, CrashTime* written) {
    int fd = CrashFileOpenRead(path);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return false;
    }
    // XOR of the 64-bit little-endian words, the last partial word zero-padded.
    uint64_t sum = 0;
    alignas(8) unsigned char chunk[16384];
    size_t filled = 0;
    for (;;) {
        long got = CrashFileRead(fd, chunk + filled, sizeof chunk - filled);
        if (got < 0) {
            close(fd);
            return false;
        }
        filled += size_t(got);
        if (got == 0 || filled == sizeof chunk) {
            // Before the end only whole words are summed; at the end all bytes left are taken. A
            // 13-byte file is padded to 16 and gives two words.
            size_t whole = got == 0 ? filled : filled & ~size_t(7);
            if (got == 0 && whole % 8) {
                std::memset(chunk + whole, 0, 8 - whole % 8);
                whole += 8 - whole % 8;
            }
            sum ^= XorWords(chunk, whole / 8);
            // Bytes short of a word move to the front, to be completed by the next read.
            std::memmove(chunk, chunk + (filled & ~size_t(7)), filled & 7);
            filled = got == 0 ? 0 : filled & 7;
        }
        if (got == 0) break;
    }
    close(fd);
    *checksum = sum;
    *size = uint32_t(info.st_size);
    *written = ToCrashTime(info.st_mtime);
    return true;
}

// Runs the work in a forked copy: what it changes in memory is lost to the caller, and a crash in
// it only gives false. Results have to go out through files or the return value.
bool CrashRunIsolated(bool (*work)(void* context), void* context) {
    pid_t child = _Fork();
    if (child < 0) return work(context); // no copy: do it here
    // _exit skips the exit handlers and stream flushing that belong to the parent.
    if (child == 0) _exit(work(context) ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CrashRestart(const char* program, const char* argument1, const char* argument2) {
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument1), const_cast<char*>(argument2), nullptr};
    pid_t pid;
    // Returns once the program is started, without waiting for it. A null argument1 ends the list,
    // so argument2 is then not passed.
    return posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0;
}

} // namespace platform
