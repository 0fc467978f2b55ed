// The boat physics' instruments: a record per instrument the boat carries, linked to the autopilot,
// navigator and history and handed to hosts; reset at the start and measured every frame.
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

class PhysBoatInstrumentsTest : public StartedLibrary {};

// Stands in for a host's NMEA receiver and counts sentences by type, taking each call as one
// sentence.
struct InstrumentSentenceCounter : CNMEASink {
    void Write(const uint8_t* bytes, int32_t count, int32_t, int32_t* result) override {
        *result = 0;
        // Skips the dollar sign and the two-letter talker, so "$GPRMC" counts as "RMC" whichever
        // talker sends it.
        ++kinds[std::string(reinterpret_cast<const char*>(bytes) + 3, 3)];
        (void)count;
    }
    std::map<std::string, int> kinds;
};

TEST_F(PhysBoatInstrumentsTest, EachInstrumentOfTheBoatHasItsRecordLinkedToTheOthers) {
    refboat::ReferenceBoat boat;
    IPhysBoat* host = boat.phys->GetInterface();
    CSimBoat* sim = boat.sim.get();
    ASSERT_NE(host->GetCompass(), nullptr);
    // The record stores its frame as the base type, so the instrument is converted to that base
    // before the addresses are compared.
    EXPECT_EQ(host->GetCompass()->frame, static_cast<CSimFrame*>(sim->compass));
    EXPECT_EQ(host->GetEchoSounder()->frame, static_cast<CSimFrame*>(sim->echoSounder));
    EXPECT_EQ(host->GetGPS()->frame, static_cast<CSimFrame*>(sim->gps));
    EXPECT_EQ(host->GetLog()->frame, static_cast<CSimFrame*>(sim->log));
    EXPECT_EQ(host->GetWindSensor()->frame, static_cast<CSimFrame*>(sim->windsensor));
    EXPECT_EQ(host->GetAirSensor()->frame, static_cast<CSimFrame*>(sim->airPTSensor));
    // The clock has no instrument of its own in the boat; its frame is the boat itself.
    EXPECT_EQ(host->GetClock()->frame, static_cast<CSimFrame*>(sim));

    // The links must point at the very records the boat holds, so that one measurement reaches the
    // autopilot, navigator and averages alike.
    const CPhysBoatInstruments& in = boat.phys->Instruments;
    EXPECT_EQ(in.SteeringState->compass, in.CompassState);
    EXPECT_EQ(in.SteeringState->gps, in.GPSState);
    EXPECT_EQ(in.SteeringState->wind, in.WindsensorState);
    EXPECT_EQ(in.SteeringState->navigator, in.WaypointState);
    EXPECT_EQ(in.WaypointState->gps, in.GPSState);
    EXPECT_EQ(in.AveragesState->log, in.LogState);
    EXPECT_EQ(in.AveragesState->windSensor, in.WindsensorState);
}

TEST_F(PhysBoatInstrumentsTest, ABoatWithoutInstrumentsHasOnlyTheAlwaysRecordsUntilOneIsAdded) {
    auto sim = std::make_unique<CSimBoat>(nullptr, StrW(), StrW(), nullptr, RECT{});
    auto phys = std::make_unique<CPhysBoat>(sim.get());
    IPhysBoat* host = phys->GetInterface();
    EXPECT_EQ(host->GetCompass(), nullptr);
    EXPECT_EQ(host->GetEchoSounder(), nullptr);
    EXPECT_EQ(host->GetGPS(), nullptr);
    EXPECT_EQ(host->GetLog(), nullptr);
    EXPECT_EQ(host->GetWindSensor(), nullptr);
    EXPECT_EQ(host->GetAirSensor(), nullptr);
    ASSERT_NE(host->GetClock(), nullptr);
    CPhysBoatInstruments& in = phys->Instruments;
    EXPECT_EQ(in.WaypointState->gps, nullptr);
    EXPECT_EQ(in.SteeringState->compass, nullptr);

    // Creating the instrument does not give it a record; AddGPS does, and it also fills the links
    // of the navigator and autopilot, which already exist.
    CSimGPS* gps = sim->CreateGPS(GUID{});
    SBoatGPS* record = in.AddGPS(gps);
    EXPECT_EQ(host->GetGPS(), record);
    EXPECT_EQ(in.WaypointState->gps, record);
    EXPECT_EQ(in.SteeringState->gps, record);
    // A second add moves the record rather than making another.
    EXPECT_EQ(in.AddGPS(sim.get()), record);
    EXPECT_EQ(record->frame, static_cast<CSimFrame*>(sim.get()));
    // The physics goes first, while the boat its records point to still exists.
    phys.reset();
}

TEST_F(PhysBoatInstrumentsTest, AStartedBoatMeasuresEachFrameAndSendsOncePerSecond) {
    refboat::ReferenceBoat boat;
    boat.sim->windAtBoat = {0, 0, 6};
    IPhysBoat* host = boat.phys->GetInterface();
    InstrumentSentenceCounter sink;
    CNMEASink* sinkRef = &sink;
    // Five instruments share one sink, so the counts below are totals for the boat.
    host->GetCompass()->nmeaSink = host->GetEchoSounder()->nmeaSink = host->GetGPS()->nmeaSink = &sinkRef;
    host->GetLog()->nmeaSink = host->GetWindSensor()->nmeaSink = &sinkRef;
    // A value unlike the far limit, so that finding 1000 after the start proves a reset.
    host->GetEchoSounder()->depth = 3;
    boat.Place(-0.1978f);
    // The start resets the sounder to its far limit.
    EXPECT_EQ(host->GetEchoSounder()->depth, 1000.0f);
    for (int i = 0; i < 40; ++i)
        boat.Frame();
    EXPECT_TRUE(sink.kinds.empty()); // nothing before a second has passed
    for (int i = 0; i < 20; ++i)
        boat.Frame();
    // After 60 frames in all, one round has gone out. GSV counts 3 because its satellite list is
    // split over several sentences.
    const std::map<std::string, int> once = {{"HDG", 1}, {"DBT", 1}, {"RMC", 1}, {"GSA", 1},
                                             {"GSV", 3}, {"VHW", 1}, {"MWV", 1}};
    EXPECT_EQ(sink.kinds, once);
    // A depth below the limit shows that the frames measured it anew after the reset.
    EXPECT_LT(host->GetEchoSounder()->depth, 1000.0f);
    EXPECT_GT(host->GetWindSensor()->windSpeed, 0.0f);
    EXPECT_GT(host->GetAirSensor()->pressure, 0.0f);
}

} // namespace
