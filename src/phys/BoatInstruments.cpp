/*
 * Advances the boat's instruments by one step, each from the position or orientation of its own
 * frame. The GPS, log, wind sensor and echo sounder smooth their raw measurement with a filter
 * whose gain grows with the step and is capped at 0.9, so a long step cannot overshoot. These four
 * and the compass then send their NMEA sentences through a sink, paced by a timer of their own.
 * The air sensor and the clock only update their values. BoatGPSStart has to run before
 * BoatGPSUpdate, because the GPS derives its velocity from the previous position.
 */
#include "phys/BoatInstruments.h"

#include "phys/NMEAPacket.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Scene/SimSceneParts.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Vectors.h"
#include "foundation/time/TimeZones.h"

#include "korvanel/Geodesy.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Angles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// One tally for the senders of all boats. Relaxed order is enough, as no other data is published
// through it.
std::atomic<int64_t> boatNMEADropped{0};

constexpr double kInstrumentSeaRadius = 6371007.181;
constexpr float kEchoSounderMaxDepth = 1000.0f;

uint32_t InstrumentId(const char16_t* text) { return NMEAPackId(text); }

// The instrument holds a pointer to the place where the sink is kept, so the sink can be changed
// or removed there without touching the instrument; either level may be null.
CNMEASink* InstrumentSink(CNMEASink** reference) { return reference ? *reference : nullptr; }

// The 1 s rule: true in the frame that finds the timer at or past a second, which restarts it.
bool InstrumentSendDue(float& timer, float dt) {
    // The sending frame does not add its own dt and the excess over a second is dropped, so the
    // interval is somewhat longer than a second: with steps of 0.25 four frames fill the timer and
    // the fifth sends, every 1.25 s.
    if (timer >= 1.0f) {
        timer = 0;
        return true;
    }
    timer += dt;
    return false;
}

// The sentence must already carry its checksum and leave two bytes of kNMEASentenceMax for the
// line end; the length is not tested here.
void InstrumentSendFixed(CNMEASink* sink, const char* sentence) {
    // Plain ASCII: the same bytes in code page 1252.
    uint8_t bytes[kNMEASentenceMax];
    const size_t n = std::strlen(sentence);
    std::memcpy(bytes, sentence, n);
    bytes[n] = '\r';
    bytes[n + 1] = '\n';
    int32_t result = 0;
    sink->Write(bytes, int32_t(n + 2), 0, &result);
}

SFloat3 InstrumentRotate(const SFloat3& v, const SDouble4x4& m) {
    SFloat3 out;
    VecRotate_f3_d4x4(v, m, out);
    return out;
}

// Both positions go through the present matrix, so a change of the horizontal frame between steps
// does not show up as boat speed. A step of 0.02 moves the filtered velocity 4% of the way to the
// new one, and steps of 0.45 or more move it 90%.
void BoatGPSMeasure(SBoatGPS& gps, const SSimStep* step, const SDouble3& p, const SDouble4x4& glbToHor) {
    SFloat3 before, now;
    VecTransform_d3_d4x4_f3(gps.lastPosition, glbToHor, before);
    VecTransform_d3_d4x4_f3(p, glbToHor, now);
    const float vx = (now.x - before.x) * step->dtInverse;
    const float vy = (now.y - before.y) * step->dtInverse;
    gps.lastPosition = p;
    const float k = std::min(2 * step->dt, 0.9f);
    gps.velocityX += k * (vx - gps.velocityX);
    gps.velocityY += k * (vy - gps.velocityY);
    // hypot: a huge velocity stays finite, and its sentence is dropped for length rather than blanked.
    gps.speedOverGround = std::hypot(gps.velocityX, gps.velocityY);
    // Only the published speed is zeroed. The filtered components carry on, so the speed comes
    // back once they pass the threshold again.
    if (gps.speedOverGround < 0.1f)
        gps.speedOverGround = 0; // the course keeps its value
    else
        gps.courseOverGround = std::atan2(gps.velocityY, gps.velocityX);
}

void BoatGPSSendRMC(SBoatGPS& gps, const SSimStep* step, CNMEASink* sink) {
    SDouble3 geo;
    // Uses the position that BoatGPSMeasure has just stored, so position, speed and course belong
    // to the same step.
    SimGlobalToGeo(&geo, &gps.lastPosition);
    SNMEARMC r{};
    r.date = r.time = step->date;
    r.latitude = geo.x;
    r.longitude = geo.y;
    r.speed = gps.speedOverGround;
    r.course = gps.courseOverGround;
    r.status = u'A';
    r.mode = u'A';
    r.dateValid = r.timeValid = r.latitudeValid = r.longitudeValid = r.speedValid = r.courseValid = 1;
    r.statusValid = r.modeValid = 1;
    CNMEAPacket packet;
    packet.BuildRMC(InstrumentId(u"GP"), r);
    BoatNMEASend(sink, packet);
}

} // namespace

// The length test has to come before PrepareForSend, because the buffer holds no more than
// kNMEASentenceMax bytes. The result of the write is not read, so a failed write does not hold up
// the step.
void BoatNMEASend(CNMEASink* sink, const CNMEAPacket& packet) {
    // A huge value can stretch a field past the sentence limit; the step goes on without it.
    if (packet.GetSentenceLength() > kNMEASentenceMax) {
        boatNMEADropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    uint8_t bytes[kNMEASentenceMax];
    const int32_t n = packet.PrepareForSend(bytes);
    int32_t result = 0;
    sink->Write(bytes, n, 0, &result);
}

int64_t BoatNMEADroppedCount() { return boatNMEADropped.load(std::memory_order_relaxed); }

void BoatCompassUpdate(SBoatCompass& compass, const SSimStep* step) {
    CSimFrame* f = compass.frame;
    const SDouble3* p = f->GetGlobalPosition();
    const double position[3] = {p->x, p->y, p->z};
    float field[3];
    GeoMagneticField(step->date, position, field);
    const SDouble4x4& glbToHor = *f->GetGlbToHorMatrix();
    const SFloat3 b = InstrumentRotate({field[0], field[1], field[2]}, glbToHor);
    // The variation is the direction of the field's horizontal part. With tracking off, the stored
    // value stays and the true heading is built on it.
    if (compass.trackVariation)
        compass.variation = std::atan2(b.y, b.x);
    const SDouble4x4& global = *f->GetGlobalMatrix();
    // The matrix's first row is the frame's x axis in global coordinates.
    const SFloat3 xGlobal{float(global.m[0][0]), float(global.m[0][1]), float(global.m[0][2])};
    const SFloat3 a = InstrumentRotate(xGlobal, glbToHor);
    const SFloat2 a2{a.x, a.y}, b2{b.x, b.y};
    compass.magneticHeading = -Angle_f2_f2(&a2, &b2);
    // The sum of two angles can leave the range: 2.5 + 1.5 = 4.0 becomes -2.283.
    compass.trueHeading = ReduceAngleF(compass.variation + compass.magneticHeading);
    CNMEASink* sink = InstrumentSink(compass.nmeaSink);
    // The timer is asked before the sink is tested, so it keeps running while no sink is
    // connected.
    if (!InstrumentSendDue(compass.sendTimer, step->dt) || !sink)
        return;
    SNMEAHeading h{};
    h.heading = compass.magneticHeading;
    h.variation = compass.variation;
    h.headingValid = h.variationValid = 1;
    CNMEAPacket packet;
    packet.BuildHDG(InstrumentId(u"II"), h);
    BoatNMEASend(sink, packet);
}

void BoatEchoSounderUpdate(SBoatEchoSounder& sounder, const SSimStep* step, const SBoatInstrumentWorld& world) {
    const SDouble3& p = *sounder.frame->GetGlobalPosition();
    float ground = 0;
    // Where the scenery has no ground height for the position, its default height stands in.
    if (!SceneryGroundHeight(world.scenery, p, ground))
        ground = SceneryDefaultHeight(world.scenery);
    // Height above the sphere less the height of the ground: a sounder at height 0 over ground at
    // -12 reads 12.
    const float d = std::min(float((VecLength_d3(p) - kInstrumentSeaRadius) - ground), kEchoSounderMaxDepth);
    sounder.depth += std::min(step->dt, 0.9f) * (d - sounder.depth);
    // The alarm compares the smoothed depth, so a single shallow reading does not set it off at
    // once, and it clears by itself when the water deepens.
    sounder.shallowAlarm = sounder.depth <= sounder.alarmDepth;
    sounder.elapsedTime = sounder.elapsedTimeOn ? sounder.elapsedTime + step->dt : 0.0f;
    CNMEASink* sink = InstrumentSink(sounder.nmeaSink);
    if (!InstrumentSendDue(sounder.sendTimer, step->dt) || !sink)
        return;
    SNMEADepth r{};
    r.feet = r.metres = r.fathoms = sounder.depth;
    r.feetValid = r.metresValid = r.fathomsValid = 1;
    CNMEAPacket packet;
    packet.BuildDBT(InstrumentId(u"II"), r);
    BoatNMEASend(sink, packet);
}

void BoatGPSStart(SBoatGPS& gps, const SSimStep* step) {
    gps.sendTimer = 0;
    gps.velocityX = gps.velocityY = 0;
    gps.speedOverGround = gps.courseOverGround = 0;
    // The stored position is set first, so the measurement that follows sees no movement and the
    // GPS starts at rest. The distance run is not cleared.
    gps.lastPosition = *gps.frame->GetGlobalPosition();
    BoatGPSMeasure(gps, step, gps.lastPosition, *gps.frame->GetGlbToHorMatrix());
}

void BoatGPSUpdate(SBoatGPS& gps, const SSimStep* step) {
    BoatGPSMeasure(gps, step, *gps.frame->GetGlobalPosition(), *gps.frame->GetGlbToHorMatrix());
    CNMEASink* sink = InstrumentSink(gps.nmeaSink);
    if (InstrumentSendDue(gps.sendTimer, step->dt) && sink) {
        BoatGPSSendRMC(gps, step, sink);
        // These four sentences are constant text and do not follow the boat; only the RMC sentence
        // before them is measured.
        InstrumentSendFixed(sink, "$GPGSA,A,3,02,04,12,14,26,27,29,30,32,,,,1.6,0.9,1.3*36");
        InstrumentSendFixed(sink, "$GPGSV,3,1,10,2,20,106,41,4,22,072,38,9,38,134,42,12,79,065,47*4D");
        InstrumentSendFixed(sink, "$GPGSV,3,2,10,14,45,274,41,26,45,232,43,27,31,134,40,29,17,199,38*7A");
        InstrumentSendFixed(sink, "$GPGSV,3,3,10,30,60,262,45,32,07,339,37,,,,,,,,*71");
    }
    // Speeds under 0.1 were set to 0 in the measurement, so jitter at rest adds no distance.
    gps.distanceRun += std::fabs(gps.speedOverGround) * step->dt;
}

void BoatLogUpdate(SBoatLog& log, const SSimStep* step, const SBoatInstrumentWorld& world) {
    CSimFrame* f = log.frame;
    const SFloat3 origin{0, 0, 0};
    // Copied because the call below reads the previous point and writes the new one into
    // log.point.
    const SDouble3 previous = log.point;
    SFloat3 u;
    SimPointGetApparentFlow(step, &origin, f->GetGlobalMatrix(), &previous, world.scene, f->GetGlobalMatrixInv(),
                            f->GetHorToGlbMatrix(), f->GetGlbToHorMatrix(), &u, &log.point);
    const float k = std::min(2 * step->dt, 0.9f);
    // The flow is the water's movement past the boat, so its negative is the boat's speed through
    // the water: a flow of -3 along x drives the speed towards +3.
    log.speedX += k * (-u.x - log.speedX);
    log.speedY += k * (-u.y - log.speedY);
    // The speed keeps its sign, but sailing astern adds to the distance as well.
    log.distanceRun += double(step->dt) * std::fabs(log.speedX);
    CNMEASink* sink = InstrumentSink(log.nmeaSink);
    if (!InstrumentSendDue(log.sendTimer, step->dt) || !sink)
        return;
    SNMEAWaterSpeed r{};
    r.speedKnots = r.speedKmh = log.speedX;
    r.speedKnotsValid = r.speedKmhValid = 1;
    CNMEAPacket packet;
    packet.BuildVHW(InstrumentId(u"II"), r);
    BoatNMEASend(sink, packet);
}

void BoatWindSensorUpdate(SBoatWindSensor& sensor, const SSimStep* step, const SBoatInstrumentWorld& world) {
    CSimFrame* f = sensor.frame;
    const SFloat3 origin{0, 0, 0};
    const SFloat3 calm{0, 0, 0};
    const SDouble3 previous = sensor.point;
    SFloat3 w, trueWind;
    float height = 0;
    // Without a wind at the boat a zero vector is passed instead of null.
    SimPointGetApparentWind(step, &origin, f->GetGlobalMatrix(), &previous, world.scene,
                            world.windAtBoat ? world.windAtBoat : &calm, f->GetHorToGlbMatrix(),
                            f->GetGlbToHorMatrix(), f->GetGlobalMatrixInv(), &w, &trueWind, &height, &sensor.point,
                            world.windShadow);
    const float k = std::min(0.5f * step->dt, 0.9f);
    // The components are filtered rather than the angle, so a wind swinging across the jump from
    // pi to -pi does not average to the opposite direction.
    sensor.windX += k * (w.x - sensor.windX);
    sensor.windY += k * (w.y - sensor.windY);
    sensor.windSpeed = std::sqrt(sensor.windX * sensor.windX + sensor.windY * sensor.windY);
    sensor.windAngle = std::atan2(sensor.windY, sensor.windX);
    CNMEASink* sink = InstrumentSink(sensor.nmeaSink);
    if (!InstrumentSendDue(sensor.sendTimer, step->dt) || !sink)
        return;
    SNMEAWind r{};
    // The stored angle is where the wind blows to, while the sentence gives where it comes from:
    // 3.0 + pi is reduced to -0.142.
    r.angle = ReduceAngleF(sensor.windAngle + kPiF);
    r.reference = u'R';
    r.speed = sensor.windSpeed;
    r.unit = u'M';
    r.status = u'A';
    r.angleValid = r.speedValid = r.referenceValid = r.statusValid = 1;
    CNMEAPacket packet;
    packet.BuildMWV(InstrumentId(u"II"), r);
    BoatNMEASend(sink, packet);
}

void BoatAirSensorUpdate(SBoatAirSensor& sensor, const SSimStep*, const SBoatInstrumentWorld& world) {
    const float h = float(VecLength_d3(*sensor.frame->GetGlobalPosition()) - kInstrumentSeaRadius);
    // At 11000 and above the sensor keeps its last pressure and temperature.
    if (h < 11000.0f)
        SimAtmosphereAtHeight(sensor.pressure, sensor.temperature, h, world.pressureFactor, world.temperatureFactor);
}

// Bands are 15 degrees wide and centred on multiples of 15, as the added constant is pi plus half
// a band. Longitude 0 gives 12.5 and so band 12, and -pi gives 0.5 and band 0. The clamp keeps the
// result a valid index into the zone table.
int32_t BoatClockBand(double longitude) {
    const double reduced = ReduceAngleD(longitude);
    const int32_t band = int32_t(std::trunc((reduced + 3.2724923474893677) / 0.2617993877991494));
    return std::clamp(band, 0, kNauticalZoneCount - 1);
}

void BoatClockChooseZone(SBoatClock& clock) {
    SDouble3 geo;
    SimGlobalToGeo(&geo, clock.frame->GetGlobalPosition());
    const int32_t band = BoatClockBand(geo.y);
    // Without the zone table the clock has no zone, and BoatClockLocalTime then returns the date
    // unchanged.
    clock.timeZone = TimeZones ? TimeZones->nautical[band] : nullptr;
    clock.zoneTimer = 60.0f;
}

double BoatClockLocalTime(const SBoatClock& clock, double date) {
    if (!clock.timeZone)
        return date;
    // Dates count days, and 25569 is the day number of 1 January 1970, so this is Unix time in
    // whole seconds.
    const double seconds = std::floor((date - 25569.0) * 86400.0);
    // The bias is in minutes and is subtracted: -60 puts local time one hour ahead.
    return date - double(TimeZoneBiasAt(*clock.timeZone, int64_t(seconds))) / 1440.0;
}

void BoatClockUpdate(SBoatClock& clock, const SSimStep* step) {
    if (clock.zoneByPosition) {
        clock.zoneTimer -= step->dt;
        // BoatClockChooseZone sets the timer back to 60, so the zone is looked up about once a
        // minute and not in every step.
        if (clock.zoneTimer < 0)
            BoatClockChooseZone(clock);
    }
    clock.localDateTime = BoatClockLocalTime(clock, step->date);
    if (clock.stopwatchRunning)
        clock.stopwatch += step->dt;
}
