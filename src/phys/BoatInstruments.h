// The instruments' per-frame operations and their NMEA sentences; the records themselves are the
// host's view (korvanel/Physics.hpp).
#pragma once

#include "Sim/Scene/SimStep.h"

#include "korvanel/Physics.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CNMEAPacket;
class CSimBaseScenery;
class CSimScene;
class CSimWindShadow;

// What the instruments ask of the world besides their frames: the scene for the water flow and
// the wind, the wind at the boat and the boat's own shadow, the scenery for the ground (null: open
// sea) and the weather's sea-level factors.
struct SBoatInstrumentWorld {
    CSimScene* scene = nullptr;
    const SFloat3* windAtBoat = nullptr;
    CSimWindShadow* windShadow = nullptr;
    CSimBaseScenery* scenery = nullptr;
    float pressureFactor = 1, temperatureFactor = 1;
};

void BoatClockUpdate(SBoatClock& clock, const SSimStep* step);
void BoatLogUpdate(SBoatLog& log, const SSimStep* step, const SBoatInstrumentWorld& world);
void BoatEchoSounderUpdate(SBoatEchoSounder& sounder, const SSimStep* step, const SBoatInstrumentWorld& world);
void BoatCompassUpdate(SBoatCompass& compass, const SSimStep* step);
void BoatGPSUpdate(SBoatGPS& gps, const SSimStep* step);
void BoatWindSensorUpdate(SBoatWindSensor& sensor, const SSimStep* step, const SBoatInstrumentWorld& world);
void BoatAirSensorUpdate(SBoatAirSensor& sensor, const SSimStep* step, const SBoatInstrumentWorld& world);

// Timer and velocities 0, the last position the frame's present one, then one measurement.
void BoatGPSStart(SBoatGPS& gps, const SSimStep* step);
// The nautical zone of the boat's longitude band (15 degrees from -187.5), checked again in 60 s.
void BoatClockChooseZone(SBoatClock& clock);
// Local time of the clock's zone at the step's date (the date itself without a zone).
double BoatClockLocalTime(const SBoatClock& clock, double date);
// 0..24: the band of a longitude in radians, reduced into -pi..pi first.
int32_t BoatClockBand(double longitude);

// The sentence to the sink when it fits; a sentence too long for NMEA is dropped and counted.
void BoatNMEASend(CNMEASink* sink, const CNMEAPacket& packet);
// Sentences dropped for length since the library started.
int64_t BoatNMEADroppedCount();
