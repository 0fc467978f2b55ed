// The boat's waypoint navigator and its instrument history.
#pragma once

#include "foundation/containers/PtrList.h"
#include "phys/BoatInstruments.h"

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

inline constexpr float kNavigatorInvalid = -9999.0f;

struct SBoatNavigator;
using BoatNavigatorCallback = void (*)(void* context, SBoatNavigator* navigator);

// Follows a route of global points. An output that is not valid holds kNavigatorInvalid.
struct SBoatNavigator {
    float bearing;  // radians in the boat's horizontal frame, from its x axis
    bool bearingValid;
    SBoatGPS* gps;  // null when the boat has none: velocity made good and time to go stay invalid
    float distance; // metres, three-dimensional
    bool distanceValid;
    bool looping;   // after the last waypoint the route starts again at the first
    BoatNavigatorCallback onWaypoint; // called after every change of the active waypoint; null: none
    void* onWaypointContext;
    SDouble3 position; // the boat's global position of the last update
    float timeToGo;    // seconds
    bool timeToGoValid;
    float vmg;         // velocity made good towards the waypoint, m/s
    bool vmgValid;
    int32_t activeIndex; // -1 = none
    float arrivalRadius; // metres; 25
    SDouble3 legStart;   // start of the first leg; (0, 0, 0) while unset
    CPtrList<SDouble3> waypoints; // route order; the points are the host's, the list the record's
    float crossTrack;    // metres: positive with the boat on the side the horizontal y axis points to
    bool crossTrackValid; //   when the leg runs along x
};

// Empty route, no waypoint active, every output invalid.
void BoatNavigatorCreate(SBoatNavigator& navigator, SBoatGPS* gps);
// Per frame: `toHorizontal` is the boat frame's global-to-horizontal matrix.
void BoatNavigatorUpdate(SBoatNavigator& navigator, const SDouble3& position, const SDouble4x4& toHorizontal);
// At the start of a simulation: every output invalid, the position the boat's present one.
void BoatNavigatorStart(SBoatNavigator& navigator, const SDouble3& position);
// False when no waypoint is active.
bool BoatNavigatorLegStart(SBoatNavigator& navigator, SDouble3& start);
// The next waypoint (the first again after the last when looping, none otherwise); then the callback.
void BoatNavigatorAdvance(SBoatNavigator& navigator);

struct SBoatHistoryEntry {
    float speedX, speedY; // the log's filtered speeds
    SDouble3 position;    // global
    float windX, windY;   // the wind sensor's filtered wind
};

using BoatHistoryCallback = void (*)(void* context, SBoatHistoryEntry* entry);

struct SBoatHistoryPairs {
    float currentX, currentY, previousX, previousY, sumX, sumY;
    int32_t count;
};

struct SBoatHistoryPoints {
    SDouble3 current, previous, sum;
    int32_t count;
};

inline constexpr int32_t kBoatHistoryMaxEntries = 1000;

// Averages over two-second windows, kept in a ring of at most kBoatHistoryMaxEntries entries.
struct SBoatHistory {
    SBoatHistoryPairs speed;
    int32_t capacity, count, writeIndex, readIndex;
    SBoatHistoryEntry* entries; // library heap; `capacity` slots, `count` of them used from readIndex on
    SBoatLog* log;              // null: speeds 0
    BoatHistoryCallback onEntry; // receives each new entry; null: none
    void* onEntryContext;
    SBoatHistoryPoints position;
    float windowTime; // seconds
    SBoatHistoryPairs wind;
    SBoatWindSensor* windSensor; // null: wind 0
};

void BoatHistoryCreate(SBoatHistory& history, SBoatWindSensor* windSensor, SBoatLog* log);
void BoatHistoryDestroy(SBoatHistory& history);
void BoatHistoryUpdate(SBoatHistory& history, const SDouble3& position, const SSimStep& step);
// The entry `age` places after the oldest (0 = oldest); null beyond the count.
const SBoatHistoryEntry* BoatHistoryEntryAt(const SBoatHistory& history, int32_t age);
// Reallocates the ring keeping its entries from the oldest: read index 0, write index = count modulo
// the capacity. The capacity must hold the count.
void BoatHistoryRingSetCapacity(SBoatHistory& history, int32_t capacity);
