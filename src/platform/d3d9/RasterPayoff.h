// Whether the raster pool's threads pay for a draw, judged from recent draws.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace d3d9 {

// Whether a draw ends sooner shared with the pool's threads or on the calling thread alone depends
// on the machine as much as on the draw. On a free one, sharing wins from a few thousand pixels up.
// Beside programs that keep the processors busy, waking a sleeping thread can take a millisecond, a
// woken thread may take the processor of the thread that draws, and one put aside in the middle of
// a task holds the whole job back: a shared draw may then end later than the calling thread would
// have ended it alone. So a draw is shared or kept on the calling thread by what the last draws of
// about the same size did each way: their work (pixels) over their wall time. The way that lost is
// tried again now and then (kRetryNs, longer where a try costs much), since the load changes.
class RasterPayoff {
public:
    // Whether the next draw into `bounds` pixels is shared with the pool's threads; `crowded` whether
    // the machine counts as crowded, `nowNs` a steady clock's reading.
    bool Shared(uint64_t bounds, bool crowded, int64_t nowNs) {
        Class& c = classes[crowded][ClassOf(bounds)];
        // A new device shares its first draws: a draw alone is tried kRetryNs after the first, so
        // that one that draws only a few frames pays for no try.
        if (c.shared.wall <= 0) {
            c.lastRetryNs = nowNs;
            return true;
        }
        if (c.alone.wall <= 0) {
            if (nowNs - c.lastRetryNs < kRetryNs)
                return true;
            c.lastRetryNs = nowNs;
            return false;
        }
        const bool shared = c.shared.Rate() > c.alone.Rate() * (crowded ? kSharedMargin : 1.0);
        if (nowNs - c.lastRetryNs >= RetryNs(c, shared)) {
            c.lastRetryNs = nowNs;
            return !shared;
        }
        return shared;
    }
    // What a draw took: `work` what it did (pixels), `wallNs` the time from its start to its end;
    // `crowded` as it was asked with.
    void NoteShared(uint64_t bounds, bool crowded, double work, double wallNs) {
        Note(classes[crowded][ClassOf(bounds)].shared, work, wallNs);
    }
    void NoteAlone(uint64_t bounds, bool crowded, double work, double wallNs) {
        Note(classes[crowded][ClassOf(bounds)].alone, work, wallNs);
    }

    // nanoseconds between tries of the way that lost in a class, at least; 200 ms. A try costs what
    // that way loses in one draw, and a shared draw that stalls loses milliseconds, however often
    // draws come.
    static constexpr int64_t kRetryNs = 200'000'000;
    // The tries take at most about one part in this many of the time.
    static constexpr double kRetryShare = 64;
    // On a crowded machine sharing takes processors from the other programs too: there it has to do
    // this much better than the calling thread alone.
    static constexpr double kSharedMargin = 1.125;

private:
    // Work and wall time of the last draws of a class done one way, each weighing 1/8 less than the
    // one after it. Their ratio weighs a draw that stalled by how long it stalled (a mean of the
    // draws' own rates would count it as one draw among many).
    struct Times {
        double work = 0, wall = 0; // wall in nanoseconds; 0 until a draw was seen
        double draws = 0;          // their weights
        double Rate() const { return work / wall; }
    };
    struct Class {
        Times shared, alone;
        int64_t lastRetryNs = 0; // when the way that lost was last tried
    };
    static constexpr int kClasses = 8;
    // Draws by the pixels of their bounds: under 16,384, under 32,768, ... and 1,048,576 or more.
    static int ClassOf(uint64_t bounds) { return std::min(kClasses - 1, int(std::bit_width(bounds >> 14))); }
    static void Note(Times& times, double work, double wallNs) {
        if (!(work > 0) || !(wallNs > 0))
            return;
        times.work += work - times.work / 8;
        times.wall += wallNs - times.wall / 8;
        times.draws += 1 - times.draws / 8;
    }
    // What a try of the losing way costs, times kRetryShare, and no less than kRetryNs.
    static double RetryNs(const Class& c, bool shared) {
        const Times& winner = shared ? c.shared : c.alone;
        const Times& loser = shared ? c.alone : c.shared;
        const double work = (winner.work + loser.work) / (winner.draws + loser.draws);
        const double lossNs = work / loser.Rate() - work / winner.Rate();
        return std::max(double(kRetryNs), kRetryShare * lossNs);
    }

    // On a free machine and on a crowded one apart: the machine may count as one and then the other
    // many times a second, and what held on one tells little about the other.
    std::array<std::array<Class, kClasses>, 2> classes{};
};

} // namespace d3d9
