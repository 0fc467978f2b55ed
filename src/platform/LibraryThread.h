// Threads that the library starts: they run with the library's floating-point traps.
#pragma once

#include <cstdint>

namespace platform {

using LibraryThreadProc = void (*)(void* argument);

class LibraryThread;

// Starts `proc(argument)` on a new thread that first enters the library's floating-point
// environment (FloatEnterLibraryThread). Null when the system cannot start a thread; the caller
// must join every thread it started.
LibraryThread* LibraryThreadStart(LibraryThreadProc proc, void* argument);
// Waits for the thread's end and releases it; null is ignored.
void LibraryThreadJoin(LibraryThread* thread);

// Asks the system to run the calling thread in time slices of about `microseconds` (it keeps them
// within its own limits). Such a thread, woken for a short piece of work on a busy processor, takes
// it at once instead of after the slice of the program running there; its share of the processors
// and its nice value stay as they were. False where the system does not take the request.
bool ThreadRequestShortSlices(uint32_t microseconds);

} // namespace platform
