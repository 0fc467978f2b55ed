// The thread manager, the per-thread event queues and the worker-thread base.
#include "foundation/system/Threads.h"

#include "foundation/core/Application.h"
#include "foundation/core/Exception.h"
#include "foundation/core/ExceptionGuard.h"
#include "foundation/core/LibInit.h"
#include "platform/EventLoop.h"
#include "platform/SystemThread.h"
#include "platform/ThreadStack.h"

#include <cassert>

namespace {

// Gives threads queues of callbacks and runs worker threads that report their end to their
// creator. Post appends an event under the queue's lock and wakes the window, if there is one;
// DispatchGuarded takes one event out, runs it unlocked and frees it, and Drain and WindowProc
// loop over it. The manager keeps one counted queue per thread id. A CThread registers as a window
// user of its creator's queue, runs Execute in Body and hands TerminationNotice to the creator.
CThreadManager* theManager = nullptr;

bool DispatchGuarded(CThreadEventQueue* queue, bool* faulted);

void ShowForThisThread() {
    if (CExceptionHandler* handler = ExceptionHandlerInstance())
        handler->ShowException(platform::CurrentThreadId());
}

// Runs every waiting event on this thread; a hardware fault in one is recorded and shown, and the
// draining goes on. A C++ exception leaves through here.
void Drain(CThreadEventQueue* queue) {
    for (;;) {
        bool faulted = false;
        // A queue that is already busy gives false, so a drain begun inside a callback ends at
        // once.
        bool more = DispatchGuarded(queue, &faulted);
        if (faulted)
            ShowForThisThread();
        if (!more)
            return;
    }
}

// Faults inside a callback are caught here, not in the caller's frame, so that busy is cleared and
// the event freed even though the callback's frames are abandoned. A C++ exception leaves after that.
bool DispatchGuarded(CThreadEventQueue* queue, bool* faulted) {
    SThreadEvent* event = nullptr;
    bool more = false;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        if (!queue->busy && queue->events.count > 0) {
            event = queue->events.items[0];
            queue->events.Delete(0);
            // Taken before the callback runs, so an event which that callback posts is not
            // counted.
            more = queue->events.count > 0;
            queue->busy = true;
        }
    }
    if (!event)
        return more;
    // Cleanup sits in a destructor so that it also happens when a C++ exception passes through.
    // The callback runs without the lock and may therefore post to this same queue.
    struct Finish {
        CThreadEventQueue* queue;
        SThreadEvent* event;
        ~Finish() {
            {
                std::lock_guard<std::mutex> guard(queue->lock);
                queue->busy = false;
            }
            MemMgrHeapFree(event);
        }
    } finish{queue, event};
    bool completed = ExceptionGuarded([event] { event->callback(event->context, event->argument); });
    if (!completed && faulted)
        *faulted = true;
    return more;
}

} // namespace

// --- CThreadEventQueue ------------------------------------------------------------------------

CThreadEventQueue::CThreadEventQueue(uint32_t id, const StrW& threadName) : name(threadName), threadId(id) {}

CThreadEventQueue::~CThreadEventQueue() {
    for (int32_t i = 0; i < events.count; ++i)
        MemMgrHeapFree(events.items[i]);
    events.count = 0;
}

void CThreadEventQueue::Post(ThreadEventCallback callback, uintptr_t context, uintptr_t argument) {
    // Allocated before the lock is taken, so a throw here leaves the queue as it was. Once
    // appended, the event belongs to the queue.
    auto* event = static_cast<SThreadEvent*>(MemMgrHeapAllocOrThrow(sizeof(SThreadEvent)));
    *event = {callback, context, argument};
    std::lock_guard<std::mutex> guard(lock);
    try {
        events.Append(event);
    } catch (...) {
        MemMgrHeapFree(event);
        throw;
    }
    // Posted under the lock, so that the window cannot go away between the check and the post.
    if (window)
        platform::EventSourcePost(window);
}

// Tells whether more events were waiting, not whether one ran or faulted.
bool CThreadEventQueue::DispatchOne() {
    return DispatchGuarded(this, nullptr);
}

void CThreadEventQueue::RemoveByArgument(uintptr_t argument) {
    std::lock_guard<std::mutex> guard(lock);
    // Goes backwards so that a deletion does not move the items still to be checked. An event
    // being run has already left the list.
    for (int32_t i = events.count - 1; i >= 0; --i)
        if (events.items[i]->argument == argument) {
            MemMgrHeapFree(events.items[i]);
            events.Delete(i);
        }
}

void CThreadEventQueue::AddWindowUser() {
    std::lock_guard<std::mutex> guard(lock);
    // The window is made on the step from 0 to 1, and just for the main thread's queue; other
    // users are merely counted.
    if (++windowUsers != 1)
        return;
    SApplication* application = ApplicationGet();
    if (application && threadId == application->mainThreadId && !window)
        window = platform::EventSourceCreate(WindowProc, this);
}

void CThreadEventQueue::ReleaseWindowUser() {
    std::lock_guard<std::mutex> guard(lock);
    if (windowUsers > 0 && --windowUsers == 0 && window) {
        platform::EventSourceDestroy(window);
        window = nullptr;
    }
}

bool CThreadEventQueue::HasWindow() {
    std::lock_guard<std::mutex> guard(lock);
    return window != nullptr;
}

int32_t CThreadEventQueue::WaitingCount() {
    std::lock_guard<std::mutex> guard(lock);
    return events.count;
}

void CThreadEventQueue::WindowProc(void* context, uint64_t) {
    auto* queue = static_cast<CThreadEventQueue*>(context);
    bool faulted = false;
    ExceptionGuardedAndShown([&] {
        // A fault ends the loop so that it can be shown first; the post below takes up the
        // remaining events.
        while (!faulted && DispatchGuarded(queue, &faulted)) {
        }
    });
    if (faulted)
        ShowForThisThread();
    // Events behind a failed one would otherwise wait for the next post.
    std::lock_guard<std::mutex> guard(queue->lock);
    if (queue->events.count > 0 && queue->window)
        platform::EventSourcePost(queue->window);
}

// --- CThreadManager ---------------------------------------------------------------------------

CThreadManager::CThreadManager() {
    queues.ownsItems = true;
    // The constructing thread becomes the main thread. Its reference is held until the destructor.
    mainQueue = AcquireQueue(platform::CurrentThreadId(), StrW(u"main thread"));
}

CThreadManager::~CThreadManager() {
    ReleaseQueue(mainQueue);
    mainQueue = nullptr;
    queues.Clear();
}

// A thread id that already has a queue gets the same one with one more reference, and the new name
// is ignored. Each call needs its own ReleaseQueue.
CThreadEventQueue* CThreadManager::AcquireQueue(uint32_t threadId, const StrW& name) {
    std::lock_guard<std::mutex> guard(lock);
    for (int32_t i = queues.count - 1; i >= 0; --i)
        if (queues.items[i]->threadId == threadId) {
            ++queues.items[i]->references;
            return queues.items[i];
        }
    void* block = MemMgrHeapAllocOrThrow(sizeof(CThreadEventQueue));
    CThreadEventQueue* queue;
    try {
        queue = ::new (block) CThreadEventQueue(threadId, name);
    } catch (...) {
        MemMgrHeapFree(block);
        throw;
    }
    try {
        queues.Append(queue);
    } catch (...) {
        ListDeleteItem(queue);
        throw;
    }
    queue->references = 1;
    return queue;
}

void CThreadManager::ReleaseQueue(CThreadEventQueue* queue) {
    if (!queue)
        return;
    std::lock_guard<std::mutex> guard(lock);
    // The last release removes the queue from the owning list, so the pointer must not be used
    // afterwards.
    if (--queue->references <= 0)
        queues.Remove(queue);
}

void CThreadManager::GetThreadName(uint32_t threadId, StrW& name) {
    // The main queue lives as long as the manager and its name never changes.
    if (mainQueue && threadId == mainQueue->threadId) {
        name = mainQueue->name;
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    for (int32_t i = queues.count - 1; i >= 0; --i)
        if (queues.items[i]->threadId == threadId) {
            name = queues.items[i]->name;
            return;
        }
    name.Clear();
}

void CThreadManager::CopyThreadName(uint32_t threadId, char16_t* out, int32_t capacity) {
    out[0] = 0;
    // Does not wait: when another thread holds the lock, the name stays empty.
    if (!lock.try_lock())
        return;
    for (int32_t i = queues.count - 1; i >= 0; --i)
        if (queues.items[i]->threadId == threadId) {
            const StrW& name = queues.items[i]->name;
            // The capacity includes the terminator and must be at least 1: with 8, "main thread"
            // is cut to "main th".
            int32_t n = name.length < capacity - 1 ? name.length : capacity - 1;
            for (int32_t k = 0; k < n; ++k)
                out[k] = name.chars[k];
            out[n] = 0;
            break;
        }
    lock.unlock();
}

void ThreadManagerCreate() {
    LibFinalizerAdd(ThreadManagerDestroy);
    theManager = new CThreadManager;
}

void ThreadManagerDestroy() {
    CThreadManager* manager = theManager;
    // Cleared first, so that ThreadManagerGet gives null while the queues are being destroyed.
    theManager = nullptr;
    delete manager;
}

CThreadManager* ThreadManagerGet() {
    return theManager;
}

// --- CThread ----------------------------------------------------------------------------------

CThread::CThread(CThreadEventQueue* creator, const StrW& name) : creatorQueue(creator) {
    assert(creator && "a thread needs its creator's queue");
    creatorQueue->AddWindowUser();
    handle = platform::SystemThreadCreateSuspended(Entry, this, &threadId);
    if (!handle) {
        // Marked as finished so that TerminateAndWait does not wait on a missing handle.
        threadId = 0;
        terminated = true;
        finished = true;
    }
    // The new thread is still suspended, so Body finds its queue set when it starts.
    if (CThreadManager* manager = ThreadManagerGet())
        queue = manager->AcquireQueue(threadId, name);
}

CThread::~CThread() {
    // Nothing here waits for the thread. Body and a posted notice use this object through a plain
    // pointer, so the thread must be finished and its notice gone.
    if (CThreadManager* manager = ThreadManagerGet())
        manager->ReleaseQueue(queue);
    platform::SystemThreadClose(handle);
    creatorQueue->ReleaseWindowUser();
}

void CThread::OnTerminated(int32_t*, CExceptionInfo*, bool*) {}

uint32_t CThread::Resume() {
    uint32_t previous = handle ? platform::SystemThreadResume(handle) : 0xFFFFFFFFu;
    suspended = false;
    return previous;
}

void CThread::SetNotify(ThreadNotify callback, uintptr_t context) {
    notify = callback;
    notifyContext = context;
}

void CThread::Terminate() {
    // Just a flag, which Execute has to look at to end early. Set before the thread first runs, it
    // makes Body skip Execute and the notice.
    terminated = true;
}

bool CThread::TerminateAndWait(uint32_t timeoutMs) {
    Terminate();
    if (!finished) {
        // A suspended thread would never reach its end, and the wait would run out.
        while (suspended)
            Resume();
        platform::SystemThreadWait(handle, timeoutMs);
    }
    // Delivers a waiting notice now, on the calling thread. If the queue is busy nothing runs, and
    // the removal drops the notice before it can point at a destroyed thread.
    Drain(creatorQueue);
    creatorQueue->RemoveByArgument(uintptr_t(this));
    return finished;
}

void CThread::Entry(void* self) {
    static_cast<CThread*>(self)->Body();
}

void CThread::Body() {
    if (!terminated) {
        int32_t value = 0;
        bool completed = ExceptionGuardedAndRecorded([this, &value] { Execute(&value); });
        // A failure that left no result counts as 1; a nonzero value already set by Execute is
        // kept.
        if (!completed && value == 0)
            value = 1;
        result = value;
        CExceptionHandler* handler = ExceptionHandlerInstance();
        if (result != 0 && handler)
            if (CExceptionInfo* record = handler->FindByThread(threadId)) {
                bool handled = false;
                int32_t changed = result;
                // Runs on the worker thread. It may change the result or, through handled, drop
                // the record before the creator sees it.
                OnTerminated(&changed, record, &handled);
                result = changed;
                if (handled)
                    handler->RemoveByThread(threadId);
            }
        terminated = true;
        if (queue)
            Drain(queue);
        if (notify || result != 0) {
            if (platform::CurrentThreadId() == creatorQueue->threadId)
                TerminationNotice(uintptr_t(this), uintptr_t(this));
            else
                creatorQueue->Post(TerminationNotice, uintptr_t(this), uintptr_t(this));
        }
    }
    // Has to stay last, because the owner may destroy the object once this is true.
    finished = true;
}

void CThread::TerminationNotice(uintptr_t context, uintptr_t) {
    auto* thread = reinterpret_cast<CThread*>(context);
    CExceptionHandler* handler = ExceptionHandlerInstance();
    // Looked up afresh, since Body may have removed the record or OnTerminated set the result to
    // 0.
    CExceptionInfo* record = thread->result != 0 && handler ? handler->FindByThread(thread->threadId) : nullptr;
    bool handled = record == nullptr;
    // While there is a record the callback must not delete the thread, because its id is read
    // again below.
    if (thread->notify)
        thread->notify(thread->notifyContext, thread, thread->result, record, &handled);
    if (!record)
        return;
    if (handled)
        handler->RemoveByThread(thread->threadId);
    else
        handler->ShowException(thread->threadId);
}
