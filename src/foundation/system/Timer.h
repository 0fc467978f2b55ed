// CTimer, a periodic callback on the creating thread, and the high-resolution clock.
#pragma once

#include <cstdint>

namespace platform {
class EventSource;
}

class CTimer;
// Called with (context, timer) on every tick.
using TimerCallback = void (*)(uintptr_t context, CTimer* timer);

// Embedded by value in its owner and used on its creating thread only. Its ticks arrive through that
// thread's event loop: the host serves the main thread's loop, other threads run EventLoopRun.
class CTimer {
public:
    CTimer();
    ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Stops the system timer and starts it again when interval, enabled and callback say it runs.
    // Throws CException "CTimer::UpdateTimer: unable to create timer" when the system refuses.
    void UpdateTimer();
    void SetInterval(uint32_t milliseconds);
    void SetEnabled(bool enabled);
    // Always restarts the timer.
    void SetOnTimer(TimerCallback callback, uintptr_t context);

    bool IsEnabled() const { return enabled; }
    uint32_t Interval() const { return interval; }
    // True while a system timer runs for it.
    bool IsRunning() const { return running; }

private:
    static void WindowProc(void* self, uint64_t count);

    bool enabled = true;
    uint32_t interval = 1000; // milliseconds; 0 stops the timer
    TimerCallback callback = nullptr;
    uintptr_t context = 0;
    platform::EventSource* window = nullptr;
    bool running = false;
};

// The library-start step ("High performance counter not supported" without a monotonic clock) and
// its finalizer.
void PerfClockCreate();
void PerfClockDestroy();
// A tick count strictly greater than every one handed out before, from any thread.
void PerfCounterGet(int64_t* value);
// Ticks per second and the length of one tick; set at the library start.
int64_t PerfClockFrequency();
double PerfClockSecondsPerTick();

// Test hook: the counter the clock reads (null: the system's).
using PerfCounterSource = int64_t (*)();
void PerfClockSetSource(PerfCounterSource source);
