// Per-thread event loops: the hidden windows, posted messages and window timers of the engine.
#pragma once

#include <cstdint>

namespace platform {

// What a source calls on its loop's thread when it fired; `count` is the number of posts or timer
// expiries since the last call (at least 1).
using EventHandler = void (*)(void* context, uint64_t count);

class EventSource;

// A wake-up source in the calling thread's loop. Null when the system gives no descriptor.
EventSource* EventSourceCreate(EventHandler handler, void* context);
// A periodic timer in the calling thread's loop, stopped until EventSourceSetTimer.
EventSource* TimerSourceCreate(EventHandler handler, void* context);
// Destroys the source; call on its loop's thread. A fire already read but not yet handled is
// dropped. Null is ignored.
void EventSourceDestroy(EventSource* source);
// Wakes the source's loop; any thread may call, also while the loop's thread is busy.
void EventSourcePost(EventSource* source);
// Starts (interval > 0) or stops (0) a timer source. False when the system refused.
bool EventSourceSetTimer(EventSource* source, uint32_t intervalMs);

// The descriptor of the calling thread's loop: readable while one of its sources has fired. -1 when
// the loop could not be made.
int EventLoopDescriptor();
// Runs the handlers of fired sources of the calling thread, waiting up to `timeoutMs` (-1 without
// limit) for the first. Returns how many handlers ran.
int EventLoopRun(int timeoutMs);

} // namespace platform
