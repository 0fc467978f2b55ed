// Library threads on POSIX threads.
#include "platform/LibraryThread.h"

#include "platform/FloatEnv.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace platform {

class LibraryThread {
public:
    pthread_t thread{};
    LibraryThreadProc proc = nullptr;
    void* argument = nullptr;
};

namespace {

void* Trampoline(void* raw) {
    auto* thread = static_cast<LibraryThread*>(raw);
    FloatEnterLibraryThread();
    thread->proc(thread->argument);
    return nullptr;
}

// The kernel's scheduling attributes, first version (48 bytes); glibc has no wrapper for them.
struct SchedAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period; // ns; for the fair policies the runtime is the slice
};
static_assert(sizeof(SchedAttributes) == 48);

} // namespace

LibraryThread* LibraryThreadStart(LibraryThreadProc proc, void* argument) {
    auto* thread = new (std::nothrow) LibraryThread;
    if (!thread) return nullptr;
    thread->proc = proc;
    thread->argument = argument;
    if (pthread_create(&thread->thread, nullptr, Trampoline, thread) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void LibraryThreadJoin(LibraryThread* thread) {
    if (!thread) return;
    pthread_join(thread->thread, nullptr);
    delete thread;
}

bool ThreadRequestShortSlices(uint32_t microseconds) {
#if defined(SYS_sched_setattr)
    // Only the fair policies have slices; the attributes replace the nice value, so it is passed on.
    const int policy = sched_getscheduler(0);
    if (policy != SCHED_OTHER && policy != SCHED_BATCH)
        return false;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0); // the calling thread's on Linux
    if (nice == -1 && errno != 0)
        return false;
    SchedAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = uint32_t(policy);
    attributes.nice = nice;
    attributes.runtime = uint64_t(microseconds) * 1000;
    return syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
#else
    (void)microseconds;
    return false;
#endif
}

} // namespace platform
