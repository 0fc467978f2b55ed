// Library threads on POSIX threads.
#include "platform/LibraryThread.h"

#include "platform/FloatEnv.h"

#include <pthread.h>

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

} // namespace platform
