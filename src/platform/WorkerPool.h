// WorkerPool: library threads that share the slices of one piece of work with the thread that asks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class LibraryThread;

// Run hands out the slices of one piece of work and returns when all are done. Slice i is offered
// first to worker i (the caller is worker 0), so that when a caller cuts the same buffer the same way
// run after run, each part of it stays in the cache of the thread that writes it; a slice whose
// worker has not come for it is taken by whoever is free, so a worker the system has not scheduled
// delays nothing but its own slice. Each slice must write only what no other slice writes.
//
// Idle workers spin for a short while before they sleep, so that a run soon after the last (the
// next batch of a frame) starts without a system call; a pool whose workers are asleep costs nothing.
// Every slice runs with the floating-point traps suspended, the caller's too, as on a host's thread:
// slices see values from outside and test finiteness where it matters.
class WorkerPool {
public:
    using Task = void (*)(void* context, uint32_t slice);
    static constexpr uint32_t kMaxSlices = 16;

    // Starts up to `workers` library threads (at most kMaxSlices - 1; fewer when the system refuses
    // one). With none, Run does every slice on the caller.
    explicit WorkerPool(uint32_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Threads started.
    uint32_t Workers() const { return uint32_t(threads.size()); }

    // Runs task(context, slice) for every slice below `slices` (1 to kMaxSlices); when it returns,
    // every slice has run and its writes are visible to the caller. One caller at a time.
    void Run(uint32_t slices, Task task, void* context);

private:
    static void Main(void* argument);
    // Takes and runs slices of the run whose state was `seen`, its own first; from the caller, waits
    // for the slices other workers took.
    void Work(uint64_t seen, uint32_t worker);

    std::vector<LibraryThread*> threads;
    Task task = nullptr;
    void* context = nullptr;
    uint32_t generation = 0; // of the last run
    // The run's generation (high 32 bits), its slice count (bits 16 to 20) and the slices taken (a
    // bit each). The counters that different threads write sit on lines of their own.
    alignas(64) std::atomic<uint64_t> state{0};
    alignas(64) std::atomic<uint32_t> finished{0}; // slices of the run done
    alignas(64) std::atomic<uint32_t> sleepers{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable wake;
};

} // namespace platform
