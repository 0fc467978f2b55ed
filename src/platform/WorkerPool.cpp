// The worker pool: one atomic word holds a run's generation, its slice count and the slices taken.
#include "platform/WorkerPool.h"

#include "platform/FloatEnv.h"
#include "platform/LibraryThread.h"

#include <algorithm>
#include <cassert>
#include <thread>

#include <immintrin.h>

namespace platform {

namespace {

// How long an idle worker watches for a new run before it sleeps, in pauses of about 20 ns: longer
// than the gap between two batches of one frame, far shorter than a frame. Counted rather than timed,
// so that a worker the system has just scheduled again does not sleep at once.
constexpr uint32_t kIdleSpins = 4096;
// Pauses the caller spends waiting for other workers' slices before it yields to them.
constexpr uint32_t kWaitSpinsBeforeYield = 4096;

uint32_t GenerationOf(uint64_t state) {
    return uint32_t(state >> 32);
}
uint32_t SlicesOf(uint64_t state) {
    return uint32_t(state >> 16) & 31;
}
uint32_t TakenOf(uint64_t state) {
    return uint32_t(state) & 0xFFFF;
}

// The caller's slices run without traps too, so that no slice traps where another would not; a
// caller already without traps keeps its section as it is.
class TrapsOff {
public:
    TrapsOff() : trapping(FloatEnabledTraps() != 0) {
        if (trapping)
            FloatTrapsSuspend();
    }
    ~TrapsOff() {
        if (trapping)
            FloatTrapsResume();
    }
    TrapsOff(const TrapsOff&) = delete;
    TrapsOff& operator=(const TrapsOff&) = delete;

private:
    const bool trapping;
};

struct Start {
    WorkerPool* pool;
    uint32_t worker;
};

} // namespace

WorkerPool::WorkerPool(uint32_t workers) {
    workers = std::min(workers, kMaxSlices - 1);
    threads.reserve(workers);
    for (uint32_t i = 0; i < workers; ++i) {
        // The thread copies its start record before it is told to go on.
        Start start = {this, uint32_t(threads.size() + 1)};
        std::unique_lock<std::mutex> lock(mutex);
        LibraryThread* thread = LibraryThreadStart(&WorkerPool::Main, &start);
        if (!thread)
            continue;
        threads.push_back(thread);
        wake.wait(lock, [&] { return start.pool == nullptr; });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true);
    }
    wake.notify_all();
    for (LibraryThread* thread : threads)
        LibraryThreadJoin(thread);
}

void WorkerPool::Run(uint32_t slices, Task newTask, void* newContext) {
    assert(slices >= 1 && slices <= kMaxSlices && "slice count out of range");
    const TrapsOff quiet;
    if (threads.empty() || slices == 1) {
        for (uint32_t i = 0; i < slices; ++i)
            newTask(newContext, i);
        return;
    }
    task = newTask;
    context = newContext;
    finished.store(0, std::memory_order_relaxed);
    if (++generation == 0) // zero is the state before the first run
        generation = 1;
    const uint64_t fresh = uint64_t(generation) << 32 | uint64_t(slices) << 16;
    // No fence between the store and the sleepers' count: a worker that goes to sleep as the run
    // starts misses it, and its slice is done by the others. Work is never lost.
    state.store(fresh, std::memory_order_release);
    if (sleepers.load(std::memory_order_relaxed) != 0) {
        std::lock_guard<std::mutex> lock(mutex);
        wake.notify_all();
    }
    Work(fresh, 0);
    for (uint32_t spins = 0; finished.load(std::memory_order_acquire) != slices; ++spins) {
        if (spins < kWaitSpinsBeforeYield)
            _mm_pause();
        else
            std::this_thread::yield();
    }
}

void WorkerPool::Work(uint64_t seen, uint32_t worker) {
    const uint32_t runGeneration = GenerationOf(seen), slices = SlicesOf(seen);
    uint64_t current = state.load(std::memory_order_acquire);
    for (;;) {
        if (GenerationOf(current) != runGeneration)
            return;
        const uint32_t open = ~TakenOf(current) & ((1u << slices) - 1);
        if (open == 0)
            return;
        const uint32_t slice =
            worker < slices && (open >> worker & 1) ? worker : uint32_t(__builtin_ctz(open));
        if (!state.compare_exchange_weak(current, current | uint64_t(1) << slice, std::memory_order_acq_rel))
            continue;
        // Taken within the run, so its task and context stay put until the caller has seen it done.
        task(context, slice);
        finished.fetch_add(1, std::memory_order_release);
        current = state.load(std::memory_order_acquire);
    }
}

void WorkerPool::Main(void* argument) {
    WorkerPool* pool;
    uint32_t worker;
    {
        auto* start = static_cast<Start*>(argument);
        std::lock_guard<std::mutex> lock(start->pool->mutex);
        pool = start->pool;
        worker = start->worker;
        start->pool = nullptr;
    }
    pool->wake.notify_all();
    FloatTrapsSuspend();
    uint32_t seenGeneration = GenerationOf(pool->state.load(std::memory_order_acquire));
    for (;;) {
        const uint64_t current = pool->state.load(std::memory_order_acquire);
        if (GenerationOf(current) != seenGeneration) {
            seenGeneration = GenerationOf(current);
            pool->Work(current, worker);
            continue;
        }
        // Idle: watch for the next run for a while, then sleep until it comes.
        bool changed = false;
        for (uint32_t i = 0; i < kIdleSpins && !changed && !pool->stopping.load(std::memory_order_relaxed);
             ++i) {
            _mm_pause();
            changed = GenerationOf(pool->state.load(std::memory_order_relaxed)) != seenGeneration;
        }
        if (pool->stopping.load())
            return;
        if (changed)
            continue;
        std::unique_lock<std::mutex> lock(pool->mutex);
        pool->sleepers.fetch_add(1);
        pool->wake.wait(lock, [&] {
            return pool->stopping.load() || GenerationOf(pool->state.load()) != seenGeneration;
        });
        pool->sleepers.fetch_sub(1);
        if (pool->stopping.load())
            return;
    }
}

} // namespace platform
