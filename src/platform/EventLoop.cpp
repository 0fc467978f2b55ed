// Event loops on epoll, with eventfd for posts and timerfd for timers.
#include "platform/EventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace platform {

// Delivers posts and timer expiries to handlers on the thread whose loop holds the source. A
// thread gets its epoll descriptor on first use, and Register ties a new eventfd or timerfd to it
// with the EventSource pointer as event data. Posts and timers only make a descriptor readable;
// EventLoopRun then reads the count and calls the handler.
class EventSource {
public:
    int fd = -1;
    int loopFd = -1;
    EventHandler handler = nullptr;
    void* context = nullptr;
};

namespace {

// One epoll descriptor per thread, closed when the thread ends.
struct ThreadLoop {
    int fd = -1;
    ~ThreadLoop() {
        if (fd >= 0) close(fd);
    }
};

thread_local ThreadLoop threadLoop;

int LoopFd() {
    if (threadLoop.fd < 0) threadLoop.fd = epoll_create1(EPOLL_CLOEXEC);
    return threadLoop.fd;
}

// Takes over `fd` and closes it on every failure, so the create functions can pass the system
// call's result straight in, even -1.
EventSource* Register(int fd, EventHandler handler, void* context) {
    int loop = LoopFd();
    if (fd < 0 || loop < 0) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    auto* source = new (std::nothrow) EventSource;
    if (!source) {
        close(fd);
        return nullptr;
    }
    source->fd = fd;
    source->loopFd = loop;
    source->handler = handler;
    source->context = context;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = source;
    if (epoll_ctl(loop, EPOLL_CTL_ADD, fd, &event) != 0) {
        close(fd);
        delete source;
        return nullptr;
    }
    return source;
}

} // namespace

EventSource* EventSourceCreate(EventHandler handler, void* context) {
    return Register(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), handler, context);
}

EventSource* TimerSourceCreate(EventHandler handler, void* context) {
    return Register(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), handler, context);
}

void EventSourceDestroy(EventSource* source) {
    if (!source) return;
    // Deregistered before the close: epoll keeps an entry while a forked child still holds the
    // descriptor, and its pointer would outlive the source.
    epoll_ctl(source->loopFd, EPOLL_CTL_DEL, source->fd, nullptr);
    close(source->fd);
    delete source;
}

void EventSourcePost(EventSource* source) {
    uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 posts; a full counter still wakes the loop.
    while (write(source->fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool EventSourceSetTimer(EventSource* source, uint32_t intervalMs) {
    itimerspec timing{};
    timing.it_interval.tv_sec = intervalMs / 1000;
    timing.it_interval.tv_nsec = long(intervalMs % 1000) * 1000000L;
    // The first expiry comes after one full interval: 1500 ms gives 1 s and 500000000 ns in both
    // fields. With 0, it_value is zero, which disarms the timer.
    timing.it_value = timing.it_interval;
    return timerfd_settime(source->fd, 0, &timing, nullptr) == 0;
}

int EventLoopDescriptor() {
    return LoopFd();
}

int EventLoopRun(int timeoutMs) {
    int loop = LoopFd();
    if (loop < 0) return 0;
    int ran = 0;
    // One source per wait: a handler may destroy other sources of this loop.
    for (;;) {
        epoll_event event{};
        int ready = epoll_wait(loop, &event, 1, ran == 0 ? timeoutMs : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ran;
        auto* source = static_cast<EventSource*>(event.data.ptr);
        uint64_t count = 0;
        // Reading resets the counter, so three posts can arrive as one call with count 3; unread,
        // the source would stay ready.
        if (read(source->fd, &count, sizeof count) != sizeof count || count == 0) continue;
        ++ran;
        // Nothing touches the source after this call, since the handler may destroy it.
        source->handler(source->context, count);
    }
}

} // namespace platform
