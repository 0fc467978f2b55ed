// What the application start needs of the desktop session: one running instance per user and name,
// the running instance's window, and the screen's colour depth. The window and the depth come from
// hooks that the host installs.
#pragma once

#include <cstdint>

namespace platform {

// Brings the window of the given class of the running instance to the front; true when it did.
using ActivateWindowHook = bool (*)(void* context, const char16_t* windowClass);
void ActivateWindowSetHook(ActivateWindowHook hook, void* context) noexcept;
// Through the hook; false without one.
bool ActivateWindow(const char16_t* windowClass);

// The screen's bits per pixel as the host reported it; 32 until it does.
void ScreenSetBitsPerPixel(int32_t bits) noexcept;
int32_t ScreenBitsPerPixel() noexcept;

class InstanceLock;
// Takes the per-user lock of `name` (a lock file in the per-user temporary folder, held until
// InstanceLockRelease or the process's end). Null and `error` (a Windows error number) when it cannot
// be made; `existed` tells that another process holds it.
InstanceLock* InstanceLockTake(const char16_t* name, bool* existed, uint32_t* error);
void InstanceLockRelease(InstanceLock* lock);

} // namespace platform
