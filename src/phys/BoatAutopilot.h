// The boat's autopilot: steers by compass heading, course over ground, apparent wind angle or waypoint.
#pragma once

#include "phys/BoatInstruments.h"
#include "phys/BoatNavigator.h"

#include <cstdint>

// The boat's rudder controller as the autopilot uses it: a value 0..1 spanning the rudder angles
// -30..+30 degrees, which the controller limits to its range.
class CAutopilotRudder {
public:
    virtual ~CAutopilotRudder() = default;
    virtual float GetValue() const = 0;
    virtual void SetValue(float value) = 0;
};

inline constexpr int32_t kAutopilotModeCompass = 0;
inline constexpr int32_t kAutopilotModeCourse = 1;
inline constexpr int32_t kAutopilotModeWind = 2;
inline constexpr int32_t kAutopilotModeWaypoint = 3;
inline constexpr int32_t kAutopilotEngaged = 0;
inline constexpr int32_t kAutopilotOff = 1;
inline constexpr int32_t kAutopilotStandby = 2;

// Angles in radians. The host sets state, mode, learnOffset and the target (BoatAutopilotSetTarget);
// the links are set by the boat's builder, null for an instrument the boat lacks. While the
// instrument of the engaged mode is missing the autopilot leaves the rudder alone.
struct SBoatAutopilot {
    float command = 0;                // rudder command within +-30 degrees
    SBoatCompass* compass = nullptr;
    CAutopilotRudder* rudder = nullptr; // null: the autopilot does nothing
    int32_t mode = kAutopilotModeCompass;
    float target = 0;                 // -pi..pi
    SBoatGPS* gps = nullptr;
    bool movingDown = false;          // the rudder order is still decreasing towards the command
    bool movingUp = false;            // still increasing
    SBoatNavigator* navigator = nullptr;
    int32_t state = kAutopilotOff;    // 0 engaged, 2 standby, any other value off
    float rudderOrder = 0;            // the rate-limited command applied
    float offset = 0;                 // learned weather helm within +-15 degrees
    bool learnOffset = true;
    SBoatWindSensor* wind = nullptr;
    int32_t sampleCount = 0;          // error samples in the averaging window
    float errorSum = 0;               // sum of 0.25 * heading error over the window
    float windowTime = 0;             // seconds
};

void BoatAutopilotUpdate(SBoatAutopilot& autopilot, const SSimStep& step);
// Stored reduced into -pi..pi, only when it differs.
void BoatAutopilotSetTarget(SBoatAutopilot& autopilot, float angle);
// The target becomes the mode's present value; nothing in the waypoint mode.
void BoatAutopilotFollowCurrent(SBoatAutopilot& autopilot);
// Limited to +-15 degrees, stored only when it differs.
void BoatAutopilotSetOffset(SBoatAutopilot& autopilot, float value);
// Command and rudder order back to 0, as at the start of a simulation.
void BoatAutopilotReset(SBoatAutopilot& autopilot);
