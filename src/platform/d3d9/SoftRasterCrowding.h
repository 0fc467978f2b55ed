// When the raster pool counts a crowded machine as freed again.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace d3d9 {

// A crowded machine counts as freed only after some free looks in a row: while the caller draws alone
// it is the only thread to tell, and alone it often finds a processor to itself where the workers
// would not. Counted freed, the pool shares its jobs out again, and where the load stayed its workers
// are put aside within a few frames. So a machine found crowded again within kRelapse of being
// counted freed needs twice the free looks the next time (at most kMostLooks, a second or so of
// looks), and one that stayed free for kRelapse needs kFewestLooks again.
class CrowdingJudge {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr uint32_t kFewestLooks = 4, kMostLooks = 64;
    static constexpr std::chrono::seconds kRelapse{1};

    // The judgement after a look that `found` the machine crowded or not, where the last judgement
    // was `wasCrowded`.
    bool Look(bool found, bool wasCrowded, Clock::time_point now) {
        freeLooks = found ? 0 : freeLooks + 1;
        const bool crowded = found || (wasCrowded && freeLooks < needed);
        if (wasCrowded && !crowded) {
            freedAt = now;
            freed = true;
        } else if (!wasCrowded && crowded) {
            needed = freed && now - freedAt < kRelapse ? std::min(2 * needed, kMostLooks) : kFewestLooks;
        }
        return crowded;
    }

    // Free looks in a row that count a crowded machine as freed.
    uint32_t LooksNeeded() const { return needed; }

private:
    uint32_t freeLooks = 0;
    uint32_t needed = kFewestLooks;
    bool freed = false; // counted freed at `freedAt`
    Clock::time_point freedAt{};
};

// Whether a free look of a crowded machine counts, given the threads other programs keep runnable
// (`busyElsewhere`) among the machine's `processors`. Drawing alone, the caller is the only one of the
// pool's threads to tell, and it may find a processor to itself where the workers would find none: its
// look counts only where other programs keep fewer than half of the processors busy.
inline bool FreeLookCounts(uint32_t busyElsewhere, uint32_t processors) {
    return 2 * uint64_t(busyElsewhere) < uint64_t(processors);
}

} // namespace d3d9
