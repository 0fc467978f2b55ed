// The floating-point environment of the calling thread: trap masks, pending flags, library threads.
#pragma once

namespace platform {

// Trap bits as the engine names them; the library's own threads run with kFloatTrapLibrarySet.
inline constexpr int kFloatTrapInvalid = 0x01;
inline constexpr int kFloatTrapDivideByZero = 0x04;
inline constexpr int kFloatTrapOverflow = 0x08;
inline constexpr int kFloatTrapUnderflow = 0x10;
inline constexpr int kFloatTrapInexact = 0x20;
inline constexpr int kFloatTrapLibrarySet = kFloatTrapInvalid | kFloatTrapDivideByZero | kFloatTrapOverflow;

// The traps currently enabled on this thread (kFloatTrap... bits).
int FloatEnabledTraps();

// Disables every trap for a section that may divide by zero or overflow. The traps in force on
// entry are remembered (once: a nested call keeps the outer section's record).
void FloatTrapsSuspend();
// Clears the pending exception flags, then enables the thread's traps again: the library set on a
// library thread, on any other thread the traps it had when the section began, so that a host's
// thread keeps the environment its host set.
void FloatTrapsResume();

// Makes the calling thread a library thread: round to nearest, flags cleared, library traps on.
void FloatEnterLibraryThread();
bool FloatIsLibraryThread();

} // namespace platform
