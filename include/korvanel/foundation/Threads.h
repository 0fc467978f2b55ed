/* Thread names, the event loop a host serves for the library's windows and timers, and the debug
 * exception thread. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* Called by the debug exception thread for the requests 3 (with 0) and 4 (with 1). */
typedef void (*KvDbgExceptionCallback)(int32_t value);

KORVANEL_BEGIN_DECLS

/* The name of a thread the library knows ("main thread" for the one that called MvLibInitialize);
 * empty for any other id. `name` is a string of StrWCreate, owned by the caller. Threads are named by
 * the kernel's thread id (gettid()). */
KORVANEL_API void ThreadIDGetName(uint32_t threadId, StrW* name);

/* The calling thread's event loop, which runs the library's posted events and timer ticks of this
 * thread: a descriptor that becomes readable when something waits (poll it with the host's own
 * loop), and the call that runs what waits, waiting up to `timeoutMs` first (-1 without limit, 0 not
 * at all). EventLoopRun answers how many handlers ran. The host serves its main thread's loop. */
KORVANEL_API int32_t EventLoopGetDescriptor(void);
KORVANEL_API int32_t EventLoopRun(int32_t timeoutMs);

/* Starts a test thread that raises errors on request; its timer runs on the calling thread's event
 * loop. Free it with ObjectDelete (which waits for its thread). Null when the library is not started
 * or memory cannot be had. */
KORVANEL_API KvObject* DbgExceptionThreadCreate(KvDbgExceptionCallback callback);
/* code: 1 throws the library exception "Debug error", 2 writes to an unmapped address, 3 and 4 call
 * the callback with 0 and 1, others do nothing. place: 1 now on the calling thread (what fails there
 * is recorded and reported for this thread, since nothing may be thrown across this C boundary), 2
 * on the creating thread by the timer, 3 on the test thread. A newer pending request replaces an
 * older one. */
KORVANEL_API void DbgExceptionThreadRaise(KvObject* thread, int32_t code, int32_t place);

KORVANEL_END_DECLS
