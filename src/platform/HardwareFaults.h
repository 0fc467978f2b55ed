// Hardware faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) as exception records, and guarded blocks
// that survive them.
#pragma once

#include "platform/ExceptionRecord.h"

namespace platform {

// Installs the process-wide signal handler (on an alternate stack) for the five fault signals and
// keeps the actions it replaces. A fault outside any guarded block goes on to the replaced action,
// or to the default action (the process ends) when there was none. Nothing when installed already.
// False when a signal could not be taken over (under AddressSanitizer that needs
// ASAN_OPTIONS=allow_user_segv_handler=1, its default); the others stay installed.
bool HardwareFaultsInstall() noexcept;
// Puts the replaced actions back where ours is still in place.
void HardwareFaultsRemove() noexcept;
bool HardwareFaultsInstalled() noexcept;

using GuardedBody = void (*)(void* context);
using FaultReceiver = void (*)(void* context, const ExceptionPointers& fault);

// Runs `body`. When a hardware fault hits inside it on this thread, the signal handler records the
// exception record, the full register context and a copy of the stack in storage of this thread
// prepared beforehand (no heap, no locks), and jumps back here: `body` is abandoned without running
// the destructors of its frames, the floating-point environment of the entry is restored, and
// `onFault` runs in normal context (heap and locks allowed) with what was recorded. Returns true when
// `body` returned, false after a fault. Guards nest; the innermost one catches. C++ exceptions pass
// through unchanged. When the thread's storage cannot be had, `body` runs unguarded.
bool RunGuarded(GuardedBody body, void* bodyContext, FaultReceiver onFault, void* faultContext);

// Called for a fault outside every guarded block, in the signal handler (on the alternate stack,
// no heap, no locks), before the fault goes on to the replaced action or ends the process. The
// stack copy is there when the thread has fault storage. Null removes it.
using UnguardedFaultHook = void (*)(const ExceptionPointers& fault);
void HardwareFaultsSetUnguardedHook(UnguardedFaultHook hook) noexcept;

// Most stack words a fault record keeps (from the faulting stack pointer upwards): 256 KiB.
inline constexpr int64_t kFaultStackWords = 32768;

} // namespace platform
