/*
 * Holds one boat's instrument records, links them to each other and steps them with the
 * simulation. An instrument counts as present once its state pointer points at the record embedded
 * in the object; the Add methods set that pointer, and Relink hands it on to the autopilot,
 * navigator and history. Start resets the present records, and Update gathers the boat's
 * surroundings once through World and passes them to the sensors that need them.
 */
#include "phys/Boat/PhysBoatInstruments.h"

#include "phys/Boat/PhysBoat.h"

#include "Sim/Scene/SimScene.h"
#include "SimObj/SimBoat.h"

#include "foundation/time/TimeZones.h"

CPhysBoatInstruments::CPhysBoatInstruments(CPhysBoat* boat)
    : ClockState(&clock), SteeringState(&autopilot), WaypointState(&navigator), AveragesState(&history),
      boat(boat) {
    // The clock keeps this pointer, so the boat's SimBoat has to be set before its instruments are
    // constructed.
    clock.frame = boat->SimBoat;
    // UTC until the start picks the zone of the boat's longitude.
    clock.timeZone = TimeZones ? TimeZones->nautical[kNauticalZoneCount / 2] : nullptr;
    // No instrument is present yet, so the navigator and history start without sources; Relink
    // fills them in later.
    BoatNavigatorCreate(navigator, nullptr);
    BoatHistoryCreate(history, nullptr, nullptr);
}

CPhysBoatInstruments::~CPhysBoatInstruments() {
    BoatHistoryDestroy(history);
}

// Copies the current state pointers, null for an absent instrument, so it has to run again after
// any of the four it reads changes. The air sensor and echo sounder feed none of these links,
// which is why adding them skips this call.
void CPhysBoatInstruments::Relink() {
    autopilot.compass = CompassState;
    autopilot.gps = GPSState;
    autopilot.navigator = &navigator;
    autopilot.wind = WindsensorState;
    navigator.gps = GPSState;
    history.log = LogState;
    history.windSensor = WindsensorState;
}

namespace {
// Allocates nothing: it only sets the frame and the state pointer, so moving an instrument keeps
// its other values until Start or Update changes them.
template <typename Record>
Record* PhysBoatInstrumentAt(Record& record, Record*& present, CSimFrame* frame) {
    record.frame = frame;
    present = &record;
    return present;
}
} // namespace

SBoatAirSensor* CPhysBoatInstruments::AddAirSensor(CSimFrame* frame) {
    return PhysBoatInstrumentAt(airSensor, AirPTSensorState, frame);
}

SBoatCompass* CPhysBoatInstruments::AddCompass(CSimFrame* frame) {
    PhysBoatInstrumentAt(compass, CompassState, frame);
    Relink();
    return CompassState;
}

SBoatEchoSounder* CPhysBoatInstruments::AddEchoSounder(CSimFrame* frame) {
    return PhysBoatInstrumentAt(echoSounder, EchoSounderState, frame);
}

SBoatGPS* CPhysBoatInstruments::AddGPS(CSimFrame* frame) {
    PhysBoatInstrumentAt(gps, GPSState, frame);
    Relink();
    return GPSState;
}

SBoatLog* CPhysBoatInstruments::AddLog(CSimFrame* frame) {
    PhysBoatInstrumentAt(log, LogState, frame);
    Relink();
    return LogState;
}

SBoatWindSensor* CPhysBoatInstruments::AddWindSensor(CSimFrame* frame) {
    PhysBoatInstrumentAt(windSensor, WindsensorState, frame);
    Relink();
    return WindsensorState;
}

void CPhysBoatInstruments::AddInstrumentsOf(CSimBoat* simBoat) {
    if (simBoat->airPTSensor)
        AddAirSensor(simBoat->airPTSensor);
    if (simBoat->compass)
        AddCompass(simBoat->compass);
    if (simBoat->echoSounder)
        AddEchoSounder(simBoat->echoSounder);
    if (simBoat->gps)
        AddGPS(simBoat->gps);
    if (simBoat->log)
        AddLog(simBoat->log);
    if (simBoat->windsensor)
        AddWindSensor(simBoat->windsensor);
}

SBoatInstrumentWorld CPhysBoatInstruments::World() const {
    SBoatInstrumentWorld world;
    world.scene = boat->scene;
    world.windAtBoat = &boat->SimBoat->windAtBoat;
    world.windShadow = boat->SimBoat->windShadow;
    // Another kind of scene leaves the scenery and both weather factors at the defaults of the
    // world record.
    if (auto* sceneImpl = dynamic_cast<CSimSceneImpl*>(boat->scene)) {
        world.scenery = sceneImpl->GetScenery();
        world.pressureFactor = sceneImpl->GetWeatherState().pressureFactor;
        world.temperatureFactor = sceneImpl->GetWeatherState().temperatureFactor;
    }
    // Comes after the scene's scenery has been filled in, so that the override wins.
    if (Scenery)
        world.scenery = Scenery;
    return world;
}

void CPhysBoatInstruments::Start(const SSimStep* step) {
    if (clock.zoneByPosition)
        BoatClockChooseZone(clock);
    // Needs the zone chosen just above, since the local time is worked out from it.
    clock.localDateTime = BoatClockLocalTime(clock, step->date);
    if (LogState) {
        log.point = *log.frame->GetGlobalPosition();
        log.sendTimer = log.speedX = log.speedY = 0;
    }
    if (EchoSounderState) {
        echoSounder.depth = 1000.0f;
        echoSounder.elapsedTime = echoSounder.sendTimer = 0;
    }
    if (CompassState)
        compass.sendTimer = compass.magneticHeading = compass.trueHeading = 0;
    if (GPSState)
        BoatGPSStart(gps, step);
    if (WindsensorState) {
        windSensor.point = *windSensor.frame->GetGlobalPosition();
        windSensor.sendTimer = windSensor.windX = windSensor.windY = 0;
        windSensor.windSpeed = windSensor.windAngle = 0;
    }
    BoatAutopilotReset(autopilot);
    BoatNavigatorStart(navigator, *boat->SimBoat->GetGlobalPosition());
    if (AirPTSensorState)
        airSensor.temperature = airSensor.pressure = 0;
    history.windowTime = 0;
}

// Without a scene the whole update is skipped, so the clock and the history stand still too.
void CPhysBoatInstruments::Update(const SSimStep* step) {
    // Out of a scene there is no water or wind to measure.
    if (!boat->scene)
        return;
    const SBoatInstrumentWorld world = World();
    const SDouble3 position = *boat->SimBoat->GetGlobalPosition();
    BoatClockUpdate(clock, step);
    if (LogState)
        BoatLogUpdate(log, step, world);
    if (EchoSounderState)
        BoatEchoSounderUpdate(echoSounder, step, world);
    if (CompassState)
        BoatCompassUpdate(compass, step);
    if (GPSState)
        BoatGPSUpdate(gps, step);
    if (WindsensorState)
        BoatWindSensorUpdate(windSensor, step, world);
    // Runs after the compass, GPS and wind sensor so that it steers by this frame's readings, but
    // before the navigator, whose record still holds the previous update's results here.
    BoatAutopilotUpdate(autopilot, *step);
    BoatNavigatorUpdate(navigator, position, *boat->SimBoat->GetGlbToHorMatrix());
    if (AirPTSensorState)
        BoatAirSensorUpdate(airSensor, step, world);
    BoatHistoryUpdate(history, position, *step);
}
