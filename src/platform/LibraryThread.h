// Threads that the library starts: they run with the library's floating-point traps.
#pragma once

namespace platform {

using LibraryThreadProc = void (*)(void* argument);

class LibraryThread;

// Starts `proc(argument)` on a new thread that first enters the library's floating-point
// environment (FloatEnterLibraryThread). Null when the system cannot start a thread; the caller
// must join every thread it started.
LibraryThread* LibraryThreadStart(LibraryThreadProc proc, void* argument);
// Waits for the thread's end and releases it; null is ignored.
void LibraryThreadJoin(LibraryThread* thread);

} // namespace platform
