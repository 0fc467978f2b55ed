// The boat's instruments as its physics keeps them: a record per instrument the boat has (compass,
// echo sounder, GPS, log, wind sensor, air sensor) and the clock, autopilot, navigator and history,
// which every boat has. The records live inside the boat physics at fixed addresses, so the links
// between them and the pointers a host holds stay valid as long as the physics.
#pragma once

#include "phys/BoatAutopilot.h"
#include "phys/BoatInstruments.h"
#include "phys/BoatNavigator.h"

class CPhysBoat;
class CSimBaseScenery;
class CSimBoat;
class CSimFrame;

class CPhysBoatInstruments {
public:
    explicit CPhysBoatInstruments(CPhysBoat* boat);
    ~CPhysBoatInstruments();
    CPhysBoatInstruments(const CPhysBoatInstruments&) = delete;
    CPhysBoatInstruments& operator=(const CPhysBoatInstruments&) = delete;

    // The record of an instrument measuring at the frame; the first call makes it, a later one moves
    // it to the new frame. The autopilot, navigator and history are linked to it at once.
    SBoatAirSensor* AddAirSensor(CSimFrame* frame);
    SBoatCompass* AddCompass(CSimFrame* frame);
    SBoatEchoSounder* AddEchoSounder(CSimFrame* frame);
    SBoatGPS* AddGPS(CSimFrame* frame);
    SBoatLog* AddLog(CSimFrame* frame);
    SBoatWindSensor* AddWindSensor(CSimFrame* frame);
    // A record for each instrument the simulated boat carries.
    void AddInstrumentsOf(CSimBoat* simBoat);

    // Reset at the simulation's start, in the order of the update.
    void Start(const SSimStep* step);
    // Once a frame after the physics: clock, log, echo sounder, compass, GPS, wind sensor, autopilot,
    // navigator, air sensor, history; a missing instrument is skipped.
    void Update(const SSimStep* step);

    // Null for an instrument the boat lacks.
    SBoatAirSensor* AirPTSensorState = nullptr;
    SBoatCompass* CompassState = nullptr;
    SBoatEchoSounder* EchoSounderState = nullptr;
    SBoatGPS* GPSState = nullptr;
    SBoatLog* LogState = nullptr;
    SBoatWindSensor* WindsensorState = nullptr;
    // Always there.
    SBoatClock* const ClockState;
    SBoatAutopilot* const SteeringState;
    SBoatNavigator* const WaypointState;
    SBoatHistory* const AveragesState;
    // Where the echo sounder finds the ground: the scene's scenery unless this is set.
    CSimBaseScenery* Scenery = nullptr;

private:
    SBoatInstrumentWorld World() const;
    void Relink();

    CPhysBoat* boat;
    SBoatAirSensor airSensor;
    SBoatCompass compass;
    SBoatEchoSounder echoSounder;
    SBoatGPS gps;
    SBoatLog log;
    SBoatWindSensor windSensor;
    SBoatClock clock;
    SBoatAutopilot autopilot;
    SBoatNavigator navigator;
    SBoatHistory history;
};
