// Threads the library knows: the thread manager with one event queue per thread, and CThread, the
// base of worker threads whose failures reach the exception handler.
#pragma once

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "platform/ExceptionRecord.h"

#include "korvanel/foundation/Threads.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {
class EventSource;
class SystemThread;
} // namespace platform

class CExceptionInfo;

// Called with (context, argument); the argument is also the key by which events are removed.
using ThreadEventCallback = void (*)(uintptr_t context, uintptr_t argument);

struct SThreadEvent {
    ThreadEventCallback callback;
    uintptr_t context;
    uintptr_t argument;
};

// A locked list of events run on the queue's own thread, oldest first and one at a time. Only the
// main thread's queue has a window: a platform event source in the main thread's event loop that the
// host serves; other threads drain their queues themselves.
class CThreadEventQueue {
public:
    CThreadEventQueue(uint32_t threadId, const StrW& name);
    CThreadEventQueue(const CThreadEventQueue&) = delete;
    CThreadEventQueue& operator=(const CThreadEventQueue&) = delete;
    // Frees every waiting event without running it. The window belongs to its users.
    ~CThreadEventQueue();

    // Any thread may post.
    void Post(ThreadEventCallback callback, uintptr_t context, uintptr_t argument);
    // Runs the oldest event unless one of this queue runs already; true when more were waiting. A
    // failure of the callback leaves through here after the queue is made ready again.
    bool DispatchOne();
    void RemoveByArgument(uintptr_t argument);
    void AddWindowUser();
    void ReleaseWindowUser();

    uint32_t ThreadId() const { return threadId; }
    bool HasWindow();
    int32_t WaitingCount();

    CPtrList<SThreadEvent> events; // unsorted, not owning; oldest first
    bool busy = false;
    std::mutex lock; // events, busy, window users, window
    StrW name;
    int32_t windowUsers = 0;
    int32_t references = 0; // guarded by the manager's lock
    uint32_t threadId;
    platform::EventSource* window = nullptr;

private:
    static void WindowProc(void* context, uint64_t count);
};

// One per library start; reached through ThreadManagerGet().
class CThreadManager : public CObject {
public:
    CThreadManager();
    ~CThreadManager() override;

    // The queue of that thread with one more reference; a new queue with `name` when the id is unknown
    // (an existing queue keeps its name).
    CThreadEventQueue* AcquireQueue(uint32_t threadId, const StrW& name);
    // One reference less; at 0 the queue is destroyed. Null is ignored.
    void ReleaseQueue(CThreadEventQueue* queue);
    // Empty when the id is unknown.
    void GetThreadName(uint32_t threadId, StrW& name);
    CThreadEventQueue* MainQueue() const { return mainQueue; }
    // The name into a buffer, without the heap and without waiting for the lock (for the crash
    // path); an empty text when the id is unknown or the lock is held.
    void CopyThreadName(uint32_t threadId, char16_t* out, int32_t capacity);

private:
    std::mutex lock; // the queue list and every queue's references
    CThreadEventQueue* mainQueue = nullptr;
    CPtrList<CThreadEventQueue> queues; // owning, unsorted
};

// The library-start step and its finalizer.
void ThreadManagerCreate();
void ThreadManagerDestroy();
// Null outside the started library.
CThreadManager* ThreadManagerGet();

// A worker thread, created suspended. Execute runs on it with the library's floating-point traps; a
// failure that escapes is recorded for the worker and, unless OnTerminated or the notify callback
// takes it, shown on the creator's thread.
class CThread : public IThread {
public:
    CThread(CThreadEventQueue* creatorQueue, const StrW& name);
    // Does not wait: owners call TerminateAndWait first.
    ~CThread() override;

    void OnTerminated(int32_t* result, CExceptionInfo* exception, bool* handled) override;
    uint32_t Resume() override;
    void SetNotify(ThreadNotify callback, uintptr_t context) override;
    void Terminate() override;

    // Asks the thread to end, waits up to `timeoutMs` (0xFFFFFFFF: without limit), runs the creator
    // queue's events and drops those about this thread. Call on the creator's thread. True when
    // finished.
    bool TerminateAndWait(uint32_t timeoutMs) override;

    bool IsFinished() const { return finished; }
    bool IsTerminated() const { return terminated; }
    int32_t Result() const { return result; }
    uint32_t ThreadId() const { return threadId; }

protected:
    std::atomic<int32_t> result{0};
    std::atomic<bool> finished{false};
    ThreadNotify notify = nullptr;
    uintptr_t notifyContext = 0;
    std::atomic<bool> suspended{true};
    platform::SystemThread* handle = nullptr;
    CThreadEventQueue* creatorQueue;
    std::atomic<bool> terminated{false};
    CThreadEventQueue* queue = nullptr;
    uint32_t threadId = 0;

private:
    static void Entry(void* self);
    static void TerminationNotice(uintptr_t context, uintptr_t argument);
    void Body();
};
