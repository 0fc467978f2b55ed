// The records of a boat's instruments that the autopilot, the navigator and the history read, and
// the host's NMEA sink. The instruments' own update operations and their sentences come with the
// instrument physics.
#pragma once

#include "Sim/Scene/SimStep.h"

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimFrame;

// Where an instrument's sentences go; supplied by the host, which keeps it alive while it is set.
class CNMEASink {
public:
    virtual ~CNMEASink() = default;
    // `reserved` is 0; `result` receives the sink's own result, which the sender does not look at.
    virtual void Write(const uint8_t* bytes, int32_t count, int32_t reserved, int32_t* result) = 0;
};

// Angles in radians, speeds in m/s. Fields in the order of the records the host reads.
struct SBoatCompass {
    bool trackVariation = true; // the variation follows the magnetic field at the boat
    CSimFrame* frame = nullptr;
    float magneticHeading = 0;
    float trueHeading = 0;
    CNMEASink** nmeaSink = nullptr; // the host's sink reference; null: nothing is sent
    float sendTimer = 0;            // seconds since the last sentence
    float variation = 0;
};

struct SBoatGPS {
    double distanceRun = 0; // metres
    CNMEASink** nmeaSink = nullptr;
    float sendTimer = 0;
    CSimFrame* frame = nullptr;
    SDouble3 lastPosition{};      // global
    float velocityX = 0, velocityY = 0; // filtered, horizontal frame
    float speedOverGround = 0;
    float courseOverGround = 0;
};

struct SBoatLog {
    double distanceRun = 0; // metres
    CSimFrame* frame = nullptr;
    CNMEASink** nmeaSink = nullptr;
    float sendTimer = 0;
    SDouble3 point{};             // global position of the log's origin
    float speedX = 0, speedY = 0; // filtered, log axes
};

struct SBoatWindSensor {
    SDouble3 point{}; // global position of the sensor's origin
    CNMEASink** nmeaSink = nullptr;
    float sendTimer = 0;
    float windX = 0, windY = 0; // filtered apparent wind, sensor axes
    float windSpeed = 0;
    float windAngle = 0; // the direction the apparent wind blows towards
    CSimFrame* frame = nullptr;
};
