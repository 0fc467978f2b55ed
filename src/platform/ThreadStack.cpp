// Thread id and stack bounds from the threads library.
#include "platform/ThreadStack.h"

#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

thread_local ThreadStackBounds cachedStack;
thread_local bool stackKnown = false;

} // namespace

uint32_t CurrentThreadId() noexcept {
    return uint32_t(gettid());
}

ThreadStackBounds CurrentThreadStack() noexcept {
    if (stackKnown)
        return cachedStack;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return {};
    void* address = nullptr;
    size_t size = 0;
    size_t guard = 0;
    pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
    cachedStack = {uintptr_t(address), uintptr_t(address) + size, guard};
    stackKnown = true;
    return cachedStack;
}

// Plain word loads: the address checker would report its own red zones between stack frames, and a
// library copy routine would be checked the same way.
__attribute__((no_sanitize_address)) size_t CopyStackWords(uintptr_t from, uintptr_t top, uint64_t* dest,
                                                           size_t maxWords) noexcept {
    from &= ~uintptr_t(7);
    if (from == 0 || top <= from)
        return 0;
    size_t count = (top - from) / 8;
    if (count > maxWords)
        count = maxWords;
    const volatile uint64_t* source = reinterpret_cast<const volatile uint64_t*>(from);
    for (size_t i = 0; i < count; ++i)
        dest[i] = source[i];
    return count;
}

} // namespace platform
