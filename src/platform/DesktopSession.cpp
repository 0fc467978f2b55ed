// The desktop session's hooks and the single-instance lock on flock.
#include "platform/DesktopSession.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>

namespace platform {

// Keeps a host-installed window hook and a screen depth in process-wide variables, and builds a
// per-user instance lock on flock. The hook and its context change as a pair under one mutex,
// while the depth is a lone atomic. A lock object owns its descriptor, and the release closes it
// to give the lock up.
class InstanceLock {
public:
    int fd = -1;
};

namespace {

std::mutex hookLock;
ActivateWindowHook activateHook = nullptr;
void* activateContext = nullptr;
std::atomic<int32_t> screenBits{32};

} // namespace

void ActivateWindowSetHook(ActivateWindowHook hook, void* context) noexcept {
    std::lock_guard<std::mutex> guard(hookLock);
    activateHook = hook;
    activateContext = context;
}

bool ActivateWindow(const char16_t* windowClass) {
    // The pair is copied under the lock and called after it, so a hook may itself call
    // ActivateWindowSetHook without a deadlock.
    ActivateWindowHook hook;
    void* context;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = activateHook;
        context = activateContext;
    }
    return hook && hook(context, windowClass);
}

void ScreenSetBitsPerPixel(int32_t bits) noexcept {
    screenBits = bits;
}

int32_t ScreenBitsPerPixel() noexcept {
    return screenBits;
}

InstanceLock* InstanceLockTake(const char16_t* name, bool* existed, uint32_t* error) {
    *existed = false;
    *error = 0;
    char16_t folder[1024];
    uint32_t length = TempUserFolderGet(folder, 1024);
    // TempUserFolderGet returns 0 on refusal and the size it needs when the buffer is too short;
    // neither fills `folder`.
    if (length == 0 || length >= 1024) {
        *error = kErrAccessDenied;
        return nullptr;
    }
    std::string path = Utf16ToUtf8(folder) + "instance-";
    // Only the name's letters, digits and hyphens go into the file name.
    for (char c : Utf16ToUtf8(name))
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-')
            path += c;
    path += ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = ErrnoToWindowsError(errno);
        return nullptr;
    }
    auto* lock = new (std::nothrow) InstanceLock;
    if (!lock) {
        close(fd);
        *error = 8;
        return nullptr;
    }
    lock->fd = fd;
    // The object comes back even when the lock is held elsewhere, so the caller checks `existed`
    // and still owes an InstanceLockRelease.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            *existed = true;
        else
            *error = ErrnoToWindowsError(errno);
    }
    return lock;
}

void InstanceLockRelease(InstanceLock* lock) {
    if (!lock) return;
    close(lock->fd);
    delete lock;
}

} // namespace platform
