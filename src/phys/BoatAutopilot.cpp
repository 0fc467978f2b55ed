// The autopilot: an averaged heading error turned into a rate-limited rudder order.
#include "phys/BoatAutopilot.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kBoatAutopilotPiF = 3.1415927f;
constexpr float kRudderRange = 1.0471976f;  // radians the controller's 0..1 spans (60 degrees)
constexpr float kRudderHalf = 0.5235988f;   // 30 degrees
constexpr float kOffsetLimit = 0.2617994f;  // 15 degrees
constexpr float kLearnLimit = 0.17453292f;  // 10 degrees: no learning with more rudder than this
constexpr float kDeadBand = 0.017453292f;   // 1 degree
constexpr float kRudderRate = 0.34906584f;  // radians per second (20 degrees)

// The mode's present value; false when its instrument is missing.
bool CurrentValue(const SBoatAutopilot& a, float& value) {
    switch (a.mode) {
    case kAutopilotModeCourse:
        if (!a.gps)
            return false;
        value = a.gps->courseOverGround;
        return true;
    case kAutopilotModeWind:
        if (!a.wind)
            return false;
        value = a.wind->windAngle + kBoatAutopilotPiF; // where the apparent wind comes from
        return true;
    // Compass and waypoint modes both steer by the true heading.
    default:
        if (!a.compass)
            return false;
        value = a.compass->trueHeading;
        return true;
    }
}

float Limit(float value, float limit) { return std::max(-limit, std::min(value, limit)); }

// The order is set to the command once it reaches or passes it, so it cannot swing to and fro
// around it.
void MoveOrder(SBoatAutopilot& a, float dt) {
    if (a.rudderOrder < a.command) {
        a.rudderOrder += dt * kRudderRate;
        a.movingDown = false;
        if (a.rudderOrder >= a.command) {
            a.rudderOrder = a.command;
            a.movingUp = false;
        } else {
            a.movingUp = true;
        }
    } else if (a.rudderOrder > a.command) {
        a.rudderOrder -= dt * kRudderRate;
        a.movingUp = false;
        if (a.rudderOrder <= a.command) {
            a.rudderOrder = a.command;
            a.movingDown = false;
        } else {
            a.movingDown = true;
        }
    }
}

} // namespace

void BoatAutopilotSetTarget(SBoatAutopilot& a, float angle) {
    float reduced = ReduceAngleF(angle);
    if (reduced != a.target)
        a.target = reduced;
}

void BoatAutopilotFollowCurrent(SBoatAutopilot& a) {
    float value;
    // The waypoint mode is left out because its target comes from the navigator in
    // BoatAutopilotUpdate.
    if (a.mode == kAutopilotModeWaypoint || !CurrentValue(a, value))
        return;
    BoatAutopilotSetTarget(a, value);
}

void BoatAutopilotSetOffset(SBoatAutopilot& a, float value) {
    float limited = Limit(value, kOffsetLimit);
    if (limited != a.offset)
        a.offset = limited;
}

// The target and the learned offset are kept.
void BoatAutopilotReset(SBoatAutopilot& a) {
    a.command = 0;
    a.rudderOrder = 0;
}

void BoatAutopilotUpdate(SBoatAutopilot& a, const SSimStep& step) {
    // Standby keeps the target on the present value, so engaging starts without a heading error.
    if (a.state == kAutopilotStandby) {
        BoatAutopilotFollowCurrent(a);
        return;
    }
    float current;
    if (a.state != kAutopilotEngaged || !a.rudder || !CurrentValue(a, current))
        return;
    // Without a valid bearing the last target stays in force.
    if (a.mode == kAutopilotModeWaypoint && a.navigator && a.navigator->bearingValid)
        BoatAutopilotSetTarget(a, a.navigator->bearing);
    const float dt = step.dt;
    // Maps the controller's value to an angle about midships: 0.5 gives 0, and 0.75 gives 0.2618,
    // or 15 degrees.
    float rudder = a.rudder->GetValue() * kRudderRange - kRudderHalf; // present angle
    if (a.learnOffset) {
        // A 15-second time constant, fading out towards 10 degrees of rudder.
        float e = (rudder - a.offset) * dt * 0.06666667f;
        if (std::fabs(rudder) > kLearnLimit)
            e = 0;
        else
            e *= 1.0f - rudder / kLearnLimit;
        BoatAutopilotSetOffset(a, a.offset + e);
    }
    // Reducing the difference picks the shorter turn: a target of 3.0 and a present value of -3.0
    // give -0.283 rather than 6.0.
    float error = ReduceAngleF(a.target - current);
    // Errors beyond the dead band are summed. The first sample back inside it closes the window,
    // sets the command from the mean at half strength and clears the sums, so later samples inside
    // the band leave the command as it is.
    if (std::fabs(error) > kDeadBand) {
        a.sampleCount += 1;
        a.windowTime += dt;
        a.errorSum += 0.25f * error;
    } else if (a.sampleCount > 0) {
        float gain = a.mode == kAutopilotModeWind ? -0.5f : 0.5f;
        a.command = Limit(a.errorSum / float(a.sampleCount) * gain, kRudderHalf);
        a.windowTime = 0;
        a.sampleCount = 0;
        a.errorSum = 0;
    }
    // An error that lasts longer than half a second sets the command without waiting for the dead
    // band. The sum already holds a quarter of each error, so a mean error of 0.4 gives 0.1. The
    // window time grows only together with the sample count, so the divisor is not 0 here.
    if (a.windowTime > 0.5f) {
        a.command = Limit(a.errorSum / float(a.sampleCount), kRudderHalf);
        if (a.mode != kAutopilotModeWind) {
            a.windowTime = 0;
            a.sampleCount = 0;
            a.errorSum = 0;
        }
    }
    MoveOrder(a, dt);
    float target = a.mode == kAutopilotModeWind ? a.offset + a.rudderOrder : a.offset - a.rudderOrder;
    float angle = LagFilterF(target, rudder, 1.0f, dt);
    // The inverse of the mapping used to read the rudder: 0.2618 goes back to 0.75.
    a.rudder->SetValue((angle + kRudderHalf) / kRudderRange);
}
