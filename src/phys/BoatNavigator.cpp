// The waypoint navigator and the instrument history.
#include "phys/BoatNavigator.h"

#include "foundation/containers/Growth.h"
#include "foundation/core/MemMgr.h"
#include "foundation/maths/Geometry.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <cstring>

namespace {

// Follows a route of global waypoints and condenses instrument readings into averaged ring
// entries. A navigator update clears the outputs, resolves the leg with BoatNavigatorLegStart,
// derives the outputs from both leg ends seen in the boat's horizontal frame, and advances the
// route on arrival. A history update adds one sample of wind, speed and position to running sums;
// once the window has lasted two seconds it writes their means to a slot. The two halves share no
// state. BoatHistoryCreate has to come before the first history update, because it clears the sums
// and provides the first slot.
void Invalidate(SBoatNavigator& n) {
    n.bearing = n.distance = n.timeToGo = n.vmg = n.crossTrack = kNavigatorInvalid;
    n.bearingValid = n.distanceValid = n.timeToGoValid = n.vmgValid = n.crossTrackValid = false;
}

bool IsZero(const SDouble3& p) { return p.x == 0 && p.y == 0 && p.z == 0; }

// The signed distance of the boat (the origin of its horizontal frame) from the leg S to W.
bool CrossTrack(const SFloat3& S, const SFloat3& W, float& error) {
    // `towards` is the leg's direction turned by 90 degrees, so the line through the boat meets
    // the leg's line at the foot of the perpendicular.
    SFloat2 origin = {0, 0}, towards = {W.y - S.y, -(W.x - S.x)}, w = {W.x, W.y}, s = {S.x, S.y}, foot;
    if (!IntersectLinesF(&origin, &towards, &w, &s, &foot))
        return false;
    // The cross product of the leg and the vector from S to the boat gives the side. With S =
    // (-10, -3) and W = (10, -3), c = 20 * 3 = 60 and the foot is (0, -3), so the error is +3.
    float c = (W.x - S.x) * (0 - S.y) - (W.y - S.y) * (0 - S.x);
    float length = std::sqrt(foot.x * foot.x + foot.y * foot.y);
    error = c > 0 ? length : c < 0 ? -length : 0.0f;
    return true;
}

} // namespace

void BoatNavigatorCreate(SBoatNavigator& n, SBoatGPS* gps) {
    Invalidate(n);
    n.gps = gps;
    n.looping = false;
    n.onWaypoint = nullptr;
    n.onWaypointContext = nullptr;
    n.position = {0, 0, 0};
    n.activeIndex = -1;
    n.arrivalRadius = 25.0f;
    n.legStart = {0, 0, 0};
    n.waypoints.Clear();
}

void BoatNavigatorStart(SBoatNavigator& n, const SDouble3& position) {
    Invalidate(n);
    n.position = position;
}

bool BoatNavigatorLegStart(SBoatNavigator& n, SDouble3& start) {
    if (n.activeIndex < 0 || n.activeIndex >= n.waypoints.count)
        return false;
    if (n.activeIndex > 0) {
        // A later leg forgets the stored start, so a route that comes back to its first waypoint
        // without looping takes a new one from the boat's position then.
        n.legStart = {0, 0, 0};
        start = *n.waypoints.items[n.activeIndex - 1];
        return true;
    }
    // When looping, the leg to the first waypoint begins at the last one. A single waypoint has no
    // such predecessor and uses the stored start.
    if (n.waypoints.count > 1 && n.looping) {
        start = *n.waypoints.items[n.waypoints.count - 1];
        return true;
    }
    // The Earth's centre serves as the unset mark. The position is latched once, so the first leg
    // stays fixed while the boat moves on.
    if (IsZero(n.legStart))
        n.legStart = n.position;
    start = n.legStart;
    return true;
}

// From -1 this activates the first waypoint. With three waypoints the index runs 0, 1, 2 and then
// to 0 when looping or -1 otherwise.
void BoatNavigatorAdvance(SBoatNavigator& n) {
    if (n.waypoints.count == 0)
        n.activeIndex = -1;
    else if (n.activeIndex < n.waypoints.count - 1)
        ++n.activeIndex;
    else
        n.activeIndex = n.looping ? 0 : -1;
    // The index is already the new one here, and the callback also runs when the route has ended
    // or is empty.
    if (n.onWaypoint)
        n.onWaypoint(n.onWaypointContext, &n);
}

void BoatNavigatorUpdate(SBoatNavigator& n, const SDouble3& position, const SDouble4x4& toHorizontal) {
    Invalidate(n);
    // Stored before the leg is resolved, since BoatNavigatorLegStart may latch this position as
    // the start of the first leg.
    n.position = position;
    SDouble3 start;
    if (!BoatNavigatorLegStart(n, start))
        return;
    const SDouble3& waypoint = *n.waypoints.items[n.activeIndex];
    double dx = waypoint.x - position.x, dy = waypoint.y - position.y, dz = waypoint.z - position.z;
    n.distance = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    n.distanceValid = true;
    SFloat3 S, W;
    VecTransform_d3_d4x4_f3(start, toHorizontal, S);
    VecTransform_d3_d4x4_f3(waypoint, toHorizontal, W);
    // The boat is the origin of the horizontal frame, so the transformed waypoint is itself the
    // direction to it.
    n.bearing = std::atan2(W.y, W.x);
    n.bearingValid = true;
    if (n.gps) {
        float v = n.gps->speedOverGround;
        n.vmg = 0;
        // Below this speed the course is not used and vmg stays 0, yet valid. Otherwise it is the
        // speed times the cosine between course and waypoint: velocity (3, 4) with the waypoint
        // along x gives 5 * 0.6 = 3 m/s.
        if (v > 0.01f) {
            float horizontal = std::sqrt(W.x * W.x + W.y * W.y);
            if (horizontal > 0)
                n.vmg = v * ((W.x / horizontal) * (n.gps->velocityX / v) + (W.y / horizontal) * (n.gps->velocityY / v));
        }
        n.vmgValid = true;
        // Needs a boat that is closing in. The time runs to the edge of the arrival circle: 100 m
        // away at 3 m/s with a radius of 25 gives 25 s.
        if (n.vmg > 0.001f) {
            n.timeToGo = (n.distance - n.arrivalRadius) / n.vmg;
            n.timeToGoValid = true;
        }
    }
    float lx = W.x - S.x, ly = W.y - S.y, lz = W.z - S.z;
    if (std::sqrt(lx * lx + ly * ly + lz * lz) > 0.01f && CrossTrack(S, W, n.crossTrack))
        n.crossTrackValid = true;
    // Comes last so that this update's outputs still describe the waypoint just reached; the next
    // update measures to the new one.
    if (n.distance < n.arrivalRadius)
        BoatNavigatorAdvance(n);
}

// --- history ----------------------------------------------------------------------------------

namespace {

void Accumulate(SBoatHistoryPairs& a, float x, float y) {
    a.previousX = a.currentX;
    a.previousY = a.currentY;
    a.currentX = x;
    a.currentY = y;
    a.count += 1;
    a.sumX += x;
    a.sumY += y;
}

// The window's mean with its last sample moved back by the fraction f of a frame that overshot the
// window; the next window starts from that sample.
void Average2(SBoatHistoryPairs& a, float f, float& x, float& y) {
    float bx = a.previousX - f * (a.currentX - a.previousX);
    float by = a.previousY - f * (a.currentY - a.previousY);
    a.sumX = a.sumX - a.currentX + bx;
    a.sumY = a.sumY - a.currentY + by;
    // The count is at least 1, because BoatHistoryUpdate accumulates a sample before it averages.
    x = a.sumX / float(a.count);
    y = a.sumY / float(a.count);
    a.currentX = a.sumX = bx;
    a.currentY = a.sumY = by;
    a.count = 1;
}

// Works as Average2 does, but in double: at the Earth's radius a float resolves only about half a
// metre.
void Average3(SBoatHistoryPoints& a, double f, SDouble3& out) {
    SDouble3 b = {a.previous.x - f * (a.current.x - a.previous.x), a.previous.y - f * (a.current.y - a.previous.y),
                  a.previous.z - f * (a.current.z - a.previous.z)};
    a.sum = {a.sum.x - a.current.x + b.x, a.sum.y - a.current.y + b.y, a.sum.z - a.current.z + b.z};
    out = {a.sum.x / a.count, a.sum.y / a.count, a.sum.z / a.count};
    a.current = a.sum = b;
    a.count = 1;
}

SBoatHistoryEntry& AppendSlot(SBoatHistory& h) {
    if (h.count == h.capacity)
        BoatHistoryRingSetCapacity(h, GrowCapacity(h.capacity));
    // The slot is taken after a possible reallocation, which would leave an earlier reference
    // pointing into freed memory.
    SBoatHistoryEntry& slot = h.entries[h.writeIndex];
    h.count += 1;
    h.writeIndex = (h.writeIndex + 1) % h.capacity;
    return slot;
}

} // namespace

void BoatHistoryCreate(SBoatHistory& h, SBoatWindSensor* windSensor, SBoatLog* log) {
    std::memset(static_cast<void*>(&h), 0, sizeof h);
    h.windSensor = windSensor;
    h.log = log;
    // Starts with one slot so that the ring's index arithmetic has a non-zero capacity to divide
    // by.
    h.entries = MemMgrAllocArray<SBoatHistoryEntry>(1);
    h.capacity = 1;
}

void BoatHistoryDestroy(SBoatHistory& h) {
    MemMgrHeapFree(h.entries);
    h.entries = nullptr;
    h.capacity = h.count = h.readIndex = h.writeIndex = 0;
}

void BoatHistoryRingSetCapacity(SBoatHistory& h, int32_t capacity) {
    auto* entries = MemMgrAllocArray<SBoatHistoryEntry>(size_t(capacity));
    // Unwraps the ring: with capacity 4, read index 3 and four entries, slots 3, 0, 1, 2 move to
    // 0, 1, 2, 3.
    for (int32_t i = 0; i < h.count; ++i)
        entries[i] = h.entries[(h.readIndex + i) % h.capacity];
    MemMgrHeapFree(h.entries);
    h.entries = entries;
    h.capacity = capacity;
    h.readIndex = 0;
    h.writeIndex = h.count % capacity;
}

// The pointer leads into the ring, so a later update can overwrite its entry or free the array
// under it.
const SBoatHistoryEntry* BoatHistoryEntryAt(const SBoatHistory& h, int32_t age) {
    if (age < 0 || age >= h.count)
        return nullptr;
    return &h.entries[(h.readIndex + age) % h.capacity];
}

void BoatHistoryUpdate(SBoatHistory& h, const SDouble3& position, const SSimStep& step) {
    h.windowTime += step.dt;
    Accumulate(h.wind, h.windSensor ? h.windSensor->windX : 0.0f, h.windSensor ? h.windSensor->windY : 0.0f);
    Accumulate(h.speed, h.log ? h.log->speedX : 0.0f, h.log ? h.log->speedY : 0.0f);
    h.position.count += 1;
    h.position.previous = h.position.current;
    h.position.current = position;
    h.position.sum = {h.position.sum.x + position.x, h.position.sum.y + position.y, h.position.sum.z + position.z};
    if (h.windowTime < 2.0f)
        return;
    // The part of the last frame that lies beyond the window: 2.03 s reached with a step of 0.05 s
    // gives 0.03 * 20 = 0.6.
    float f = (h.windowTime - 2.0f) * step.dtInverse;
    // Dropping the oldest entry first leaves the count below the capacity, so AppendSlot does not
    // grow the ring at the limit.
    if (h.count == kBoatHistoryMaxEntries) {
        h.count -= 1;
        h.readIndex = (h.readIndex + 1) % h.capacity;
    }
    SBoatHistoryEntry& entry = AppendSlot(h);
    Average2(h.wind, f, entry.windX, entry.windY);
    Average2(h.speed, f, entry.speedX, entry.speedY);
    Average3(h.position, f, entry.position);
    h.windowTime = f;
    if (h.onEntry)
        h.onEntry(h.onEntryContext, &entry);
}
