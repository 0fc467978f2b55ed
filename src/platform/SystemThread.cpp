// Suspended-start threads on POSIX threads: a start gate, an end flag and a shared release.
#include "platform/SystemThread.h"

#include "platform/FloatEnv.h"
#include "platform/ThreadStack.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace platform {

class SystemThread {
public:
    SystemThreadProc proc = nullptr;
    void* argument = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    uint32_t threadId = 0;
    bool idKnown = false;
    bool resumed = false;
    bool cancelled = false; // the handle went before the thread was resumed: `proc` never runs
    bool ended = false;
    // The handle and the running thread each hold one; the last to let go frees the object.
    std::atomic<int> holders{2};
};

namespace {

void Release(SystemThread* thread) {
    if (thread->holders.fetch_sub(1) == 1) delete thread;
}

void* Trampoline(void* raw) {
    auto* thread = static_cast<SystemThread*>(raw);
    FloatEnterLibraryThread();
    {
        std::unique_lock<std::mutex> guard(thread->lock);
        thread->threadId = CurrentThreadId();
        thread->idKnown = true;
        thread->changed.notify_all();
        thread->changed.wait(guard, [&] { return thread->resumed || thread->cancelled; });
    }
    if (!thread->cancelled)
        thread->proc(thread->argument);
    {
        std::lock_guard<std::mutex> guard(thread->lock);
        thread->ended = true;
        thread->changed.notify_all();
    }
    Release(thread);
    return nullptr;
}

} // namespace

SystemThread* SystemThreadCreateSuspended(SystemThreadProc proc, void* argument, uint32_t* threadId) {
    auto* thread = new (std::nothrow) SystemThread;
    if (!thread) return nullptr;
    thread->proc = proc;
    thread->argument = argument;
    pthread_t handle;
    if (pthread_create(&handle, nullptr, Trampoline, thread) != 0) {
        delete thread;
        return nullptr;
    }
    pthread_detach(handle);
    std::unique_lock<std::mutex> guard(thread->lock);
    thread->changed.wait(guard, [&] { return thread->idKnown; });
    if (threadId) *threadId = thread->threadId;
    return thread;
}

uint32_t SystemThreadResume(SystemThread* thread) {
    std::lock_guard<std::mutex> guard(thread->lock);
    if (thread->resumed) return 0;
    thread->resumed = true;
    thread->changed.notify_all();
    return 1;
}

bool SystemThreadWait(SystemThread* thread, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> guard(thread->lock);
    auto done = [&] { return thread->ended; };
    if (timeoutMs == 0xFFFFFFFFu) {
        thread->changed.wait(guard, done);
        return true;
    }
    return thread->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), done);
}

void SystemThreadClose(SystemThread* thread) {
    if (!thread) return;
    {
        // A thread nobody can resume any more would wait for ever; its argument may be gone, so it
        // ends without running.
        std::lock_guard<std::mutex> guard(thread->lock);
        if (!thread->resumed)
            thread->cancelled = true;
        thread->changed.notify_all();
    }
    Release(thread);
}

} // namespace platform
