// The frame clock that paces the host's frames (frame times, averaged rate, optional frame-rate cap)
// and the scene's simulation clock (simulation time and calendar date from counter readings). Both
// read their ticks, and the frame clock sleeps, through a tick source, so that tests can inject time.
#pragma once

#include "foundation/core/Object.h"
#include "foundation/text/DateTime.h"
#include "korvanel/Sim.hpp"

#include <cstdint>
#include <mutex>

// Where the clocks take counter readings and sleep. Readings must be strictly increasing.
struct SSimTickSource {
    uint64_t (*read)(void* context);
    void (*sleep)(void* context, uint32_t milliseconds); // 0: give up the rest of the time slice
    double (*period)(void* context);                     // seconds per tick
    void* context;
};

// The library's performance counter (PerfCounterGet, its period from the library start) and the
// thread's sleep.
const SSimTickSource* SimDefaultTickSource();

class CFrameClock : public IFrameClock {
public:
    // A frame time longer than this (seconds) enters the history as this.
    static constexpr float kFrameTimeMax = 0.25f;

    // maxFramesPerSecond <= 0: no cap. Null source: the default.
    explicit CFrameClock(int32_t maxFramesPerSecond, const SSimTickSource* source = nullptr);
    ~CFrameClock() override = default;

    // Averaged over at least 10 frames and more than a second; 0 until then.
    float GetFrameRate() override { return frameRate; }
    const SFrameTime* GetFrameTime() override { return &record; }
    // Sleeps for the cap when there is one, measures the frame and copies the record to out.
    void Update(SFrameTime* out) override;

    int32_t frameCount = 0;
    float frameRate = 0;
    float accumulated = 0; // seconds
    int32_t maxFramesPerSecond;
    uint64_t startTicks;
    SFrameTime record;

private:
    void CapFrameRate();
    const SSimTickSource* ticks;
};

// Every operation holds the clock's lock, so another thread may read or change it while the
// simulation steps.
class CSimClock : public ISimClock {
public:
    explicit CSimClock(const SSimTickSource* source = nullptr);
    ~CSimClock() override = default;

    DateTime GetDate(int64_t ticks) override;
    bool IsDateFrozen() override;
    // The date at simulation time 0; it runs on with the simulation time unless frozen.
    void SetDate(DateTime date, bool frozen) override;

    // Seconds of simulation time at a counter reading.
    double GetTime(int64_t ticks) override;
    bool IsPaused() override;
    float GetTimeScale() override;

    // Paused while more pauses than resumes were asked for.
    void Pause() override;
    void Resume() override;
    void SetTimeScale(float scale) override;
    // Simulation time `time` at the counter reading `ticks`.
    void Restart(int64_t ticks, double time) override;

private:
    double TimeLocked(int64_t ticks) const;

    mutable std::mutex lock;
    int32_t pauseCount = 0;
    float timeScale = 1.0f;
    double offset = 0;       // s
    int64_t startTicks = 0;
    double tickPeriod = 0;   // s per tick
    bool dateFrozen = false;
    DateTime date = 0;
    double dateReference = 0; // s of simulation time
};
