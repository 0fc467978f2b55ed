// Timers on the platform's event loops and the strictly increasing high-resolution counter.
#include "foundation/system/Timer.h"

#include "foundation/core/Exception.h"
#include "foundation/core/ExceptionGuard.h"
#include "foundation/core/LibInit.h"
#include "platform/EventLoop.h"
#include "platform/HighResClock.h"

#include <atomic>
#include <mutex>
#include <new>

// --- CTimer -----------------------------------------------------------------------------------

CTimer::CTimer() {
    // Runs a callback periodically from a platform event source and hands out clock ticks that
    // strictly increase. The setters for interval, enabled and callback go through UpdateTimer,
    // which alone arms the source, and ticks come in at WindowProc. The clock is separate and
    // keeps its own state: PerfClockCreate has to run before PerfCounterGet, which locks the mutex
    // made there.
    window = platform::TimerSourceCreate(WindowProc, this);
}

CTimer::~CTimer() {
    enabled = false;
    if (window && running)
        platform::EventSourceSetTimer(window, 0);
    running = false;
    platform::EventSourceDestroy(window);
}

void CTimer::UpdateTimer() {
    if (window && running)
        platform::EventSourceSetTimer(window, 0);
    running = false;
    // Returning here leaves the source stopped and `running` false, as set above. The throw below
    // leaves `running` false too, so it is true only after a successful start.
    if (interval == 0 || !enabled || !callback)
        return;
    if (!window || !platform::EventSourceSetTimer(window, interval))
        throw CException(u"CTimer::UpdateTimer: unable to create timer");
    running = true;
}

void CTimer::SetInterval(uint32_t milliseconds) {
    if (milliseconds == interval)
        return;
    interval = milliseconds;
    UpdateTimer();
}

void CTimer::SetEnabled(bool value) {
    if (value == enabled)
        return;
    enabled = value;
    UpdateTimer();
}

void CTimer::SetOnTimer(TimerCallback newCallback, uintptr_t newContext) {
    callback = newCallback;
    context = newContext;
    UpdateTimer();
}

// Ticks missed while the thread was busy come as one, as window timers do.
void CTimer::WindowProc(void* self, uint64_t) {
    auto* timer = static_cast<CTimer*>(self);
    if (!timer->callback)
        return;
    // Copied before the call, so that a callback which calls SetOnTimer does not change the
    // function or context of the call in progress.
    TimerCallback callback = timer->callback;
    uintptr_t context = timer->context;
    ExceptionGuardedAndShown([=] { callback(context, timer); });
}

// --- the high-resolution clock ----------------------------------------------------------------

namespace {

int64_t frequency = 0;
double secondsPerTick = 0.0;
std::mutex* clockLock = nullptr;
int64_t lastValue = 0;
std::atomic<PerfCounterSource> counterSource{nullptr};

} // namespace

void PerfClockCreate() {
    frequency = platform::HighResFrequency();
    if (frequency <= 0)
        throw CException(u"High performance counter not supported");
    secondsPerTick = 1.0 / double(frequency);
    // Registered before the allocation: if that throws, the finalizer finds a null lock and
    // returns.
    LibFinalizerAdd(PerfClockDestroy);
    void* block = MemMgrHeapAllocOrThrow(sizeof(std::mutex));
    clockLock = ::new (block) std::mutex;
}

void PerfClockDestroy() {
    if (!clockLock)
        return;
    clockLock->~mutex();
    MemMgrHeapFree(clockLock);
    clockLock = nullptr;
}

void PerfCounterGet(int64_t* value) {
    std::lock_guard<std::mutex> guard(*clockLock);
    PerfCounterSource source = counterSource.load(std::memory_order_relaxed);
    int64_t now = source ? source() : platform::HighResCounter();
    // With lastValue 100, two readings of 100 give 101 and then 102. The lock makes the comparison
    // and the store one step, so two threads cannot get the same count.
    if (now <= lastValue)
        now = lastValue + 1;
    lastValue = now;
    *value = now;
}

int64_t PerfClockFrequency() {
    return frequency;
}

double PerfClockSecondsPerTick() {
    return secondsPerTick;
}

void PerfClockSetSource(PerfCounterSource source) {
    counterSource = source;
}
