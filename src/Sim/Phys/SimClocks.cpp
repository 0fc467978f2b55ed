// Frame pacing and simulation time.
#include "Sim/Phys/SimClocks.h"

#include "foundation/maths/Numeric.h"
#include "foundation/system/Timer.h"

#include <chrono>
#include <thread>

namespace {

// 1 / 86400: days per second.
constexpr double kDaysPerSecond = 1.1574074074074073e-5;

uint64_t ReadPerfCounter(void*) {
    int64_t ticks = 0;
    PerfCounterGet(&ticks);
    return uint64_t(ticks);
}

double PerfCounterPeriod(void*) { return PerfClockSecondsPerTick(); }

// A zero wait only yields the processor instead of starting a timed sleep.
void SleepMilliseconds(void*, uint32_t milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

const SSimTickSource kPerfCounter = {ReadPerfCounter, SleepMilliseconds, PerfCounterPeriod, nullptr};

} // namespace

const SSimTickSource* SimDefaultTickSource() { return &kPerfCounter; }

// Fills the history with 0.05 s, matching the rate of 20, so a reader before the first Update
// meets plausible frame times instead of zeros.
CFrameClock::CFrameClock(int32_t cap, const SSimTickSource* source)
    : maxFramesPerSecond(cap), ticks(source ? source : SimDefaultTickSource()) {
    startTicks = ticks->read(ticks->context);
    record = {startTicks, 0, {0.05f, 0.05f, 0.05f}, 20.0f};
}

// Requires a positive cap, which Update checks, as the cap is a divisor. Time is counted from the
// previous Update's reading: at a cap of 50 with 13 ms gone, it sleeps 20 - 13 = 7 ms.
void CFrameClock::CapFrameRate() {
    const float elapsed = float(double(ticks->read(ticks->context) - record.ticks) * ticks->period(ticks->context));
    const float target = 1.0f / float(maxFramesPerSecond);
    // Returning here also keeps the difference below positive for the conversion to unsigned.
    if (target <= elapsed) {
        ticks->sleep(ticks->context, 0);
        return;
    }
    ticks->sleep(ticks->context, RoundEvenFToU32((target - elapsed) * 1000.0f));
}

void CFrameClock::Update(SFrameTime* out) {
    // Must come before the reading, so that the sleep is part of the measured frame.
    if (maxFramesPerSecond > 0)
        CapFrameRate();
    const uint64_t now = ticks->read(ticks->context);
    const double period = ticks->period(ticks->context);
    record.time = double(now - startTicks) * period;
    ++frameCount;
    float dt = float(double(now - record.ticks) * period);
    // Adds the frame time before it is limited, so long frames lower the average rate truthfully.
    // At 5 frames a second, the tenth frame completes 2 s and gives 10 / 2 = 5.
    accumulated += dt;
    if (frameCount >= 10 && accumulated > 1.0f) {
        frameRate = float(frameCount) / accumulated;
        frameCount = 0;
        accumulated = 0;
    }
    // Limits only the history and the rate, which therefore doesn't fall below 4 for a long frame;
    // record.time keeps the full elapsed time.
    if (dt > kFrameTimeMax)
        dt = kFrameTimeMax;
    // A source that repeats a reading gives dt 0: no rate rather than a division by zero.
    record.rate = dt > 0 ? 1.0f / dt : 0.0f;
    record.dt[2] = record.dt[1];
    record.dt[1] = record.dt[0];
    record.dt[0] = dt;
    record.ticks = now;
    if (out)
        *out = record;
}

// Only the period is kept; the readings themselves come from the callers and must be from the same
// counter.
CSimClock::CSimClock(const SSimTickSource* source) {
    const SSimTickSource* ticks = source ? source : SimDefaultTickSource();
    tickPeriod = ticks->period(ticks->context);
}

// The caller must hold the lock. It is not recursive, so GetDate uses this instead of GetTime.
double CSimClock::TimeLocked(int64_t ticks) const { return double(ticks - startTicks) * tickPeriod + offset; }

double CSimClock::GetTime(int64_t ticks) {
    std::lock_guard<std::mutex> guard(lock);
    return TimeLocked(ticks);
}

DateTime CSimClock::GetDate(int64_t ticks) {
    std::lock_guard<std::mutex> guard(lock);
    if (dateFrozen)
        return date;
    // DateTime counts in days here: 43200 s past the reference adds 0.5.
    return date + (TimeLocked(ticks) - dateReference) * kDaysPerSecond;
}

bool CSimClock::IsDateFrozen() {
    std::lock_guard<std::mutex> guard(lock);
    return dateFrozen;
}

void CSimClock::SetDate(DateTime value, bool frozen) {
    std::lock_guard<std::mutex> guard(lock);
    dateReference = 0;
    date = value;
    dateFrozen = frozen;
}

bool CSimClock::IsPaused() {
    std::lock_guard<std::mutex> guard(lock);
    return pauseCount > 0;
}

float CSimClock::GetTimeScale() {
    std::lock_guard<std::mutex> guard(lock);
    return timeScale;
}

void CSimClock::Pause() {
    std::lock_guard<std::mutex> guard(lock);
    ++pauseCount;
}

void CSimClock::Resume() {
    std::lock_guard<std::mutex> guard(lock);
    // A surplus Resume is ignored, so it can't cancel a later Pause.
    if (pauseCount > 0)
        --pauseCount;
}

void CSimClock::SetTimeScale(float scale) {
    std::lock_guard<std::mutex> guard(lock);
    timeScale = scale;
}

// Both values change under one lock, so no reader combines the new start with the old offset. A
// running date moves along with the new time.
void CSimClock::Restart(int64_t ticks, double time) {
    std::lock_guard<std::mutex> guard(lock);
    startTicks = ticks;
    offset = time;
}
