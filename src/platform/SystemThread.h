// Threads that start suspended, as the engine's worker threads expect: created, then resumed.
#pragma once

#include <cstdint>

namespace platform {

class SystemThread;

using SystemThreadProc = void (*)(void* argument);

// Creates a thread that waits before `proc` until SystemThreadResume; it enters the library's
// floating-point environment first. Null when the system cannot start a thread. `threadId` gets the
// kernel's id of the new thread.
SystemThread* SystemThreadCreateSuspended(SystemThreadProc proc, void* argument, uint32_t* threadId);
// Lets the thread run. Returns the previous suspend count: 1 the first time, 0 afterwards.
uint32_t SystemThreadResume(SystemThread* thread);
// Waits up to `timeoutMs` (0xFFFFFFFF: without limit) for the end of `proc`. True when it ended.
bool SystemThreadWait(SystemThread* thread, uint32_t timeoutMs);
// Releases the handle. A thread still running goes on and frees its state at its end; one never
// resumed ends without running `proc`.
void SystemThreadClose(SystemThread* thread);

} // namespace platform
