// The boat's instruments: the 1 s send rule and what goes to the sink, the GPS and its sentences,
// the echo sounder's limit, the compass heading, the clock's zone bands and sentences dropped for
// length.
#include "phys/BoatInstruments.h"

#include "phys/NMEAPacket.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/support/SimDoubles.h"
#include "foundation/maths/Vectors.h"
#include "foundation/time/TimeZones.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// An instrument frame is moved by hand over a fixed place on the earth, and after each move an
// instrument's update function is called with a step of 0.02 s. The tests then check the
// measurements kept in the instrument's struct and the NMEA sentences that reach the capturing
// sink. Filters and send timers carry over from one update to the next, so many tests run long
// enough for them to settle. The clock tests check zone bands and local time instead of sentences.
constexpr double kInstrDeg = 3.141592653589793 / 180;

struct CapturingSink : CNMEASink {
    void Write(const uint8_t* bytes, int32_t count, int32_t reserved, int32_t* result) override {
        EXPECT_EQ(reserved, 0);
        *result = 0;
        // The text is built from the pointer and the count, so the bytes need no terminating zero.
        lines.emplace_back(reinterpret_cast<const char*>(bytes), size_t(count));
    }
    std::vector<std::string> lines;
};

// An instrument frame moved by hand over the horizontal frame at 52.5 N 4.25 E.
class Instruments : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        frame = std::make_unique<CSimGlobalFrame>(GUID{}, GUID{}, nullptr, 0, 0);
        // Latitude, then longitude, in radians.
        const SDouble3 geo = {52.5 * kInstrDeg, 4.25 * kInstrDeg, 0};
        frame->SetGeoPosition(&geo);
        step = {};
        step.dt = 0.02f;
        step.dtInverse = 50.0f;
        step.timeScale = 1;
        // Counted in days, so the fraction .5 is half a day; the clock test adds hours as 24ths.
        step.date = 46000.5;
        Place(0, 0, 0);
    }
    void TearDown() override {
        frame.reset();
        StartedLibrary::TearDown();
    }
    // x north, y east in metres; heading from north towards east.
    void Place(double north, double east, double heading, double height = 0) {
        const double c = std::cos(heading), s = std::sin(heading);
        // The first three rows are the frame's axes and the last is its position. At a heading of
        // 90 degrees the first row is (0, 1, 0), so the frame's x axis points east.
        const SDouble4x4 m = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {north, east, height, 1}}};
        frame->SetMatrix(&m);
    }

    std::unique_ptr<CSimGlobalFrame> frame;
    SSimStep step;
    CapturingSink sink;
    // Instruments hold the address of this pointer, not of the sink, so it has to live as long as
    // they do.
    CNMEASink* sinkRef = &sink;
};

TEST_F(Instruments, GPSSendsOncePerSecondWithTheFixedSentencesAndMeasuresWithoutASink) {
    SBoatGPS gps;
    gps.frame = frame.get();
    BoatGPSStart(gps, &step);
    const double heading = 30 * kInstrDeg;
    int frames = 0;
    std::vector<int> sendFrames;
    // The frame counter carries over between calls, so the second run continues the track without
    // a jump. Each frame moves the boat 4 * 0.02 = 0.08 m along the heading.
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ++frames;
            const double d = 4.0 * step.dt * frames;
            Place(d * std::cos(heading), d * std::sin(heading), heading);
            const size_t before = sink.lines.size();
            BoatGPSUpdate(gps, &step);
            if (sink.lines.size() != before)
                sendFrames.push_back(frames);
        }
    };
    run(250); // no sink: measurements only
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_NEAR(gps.speedOverGround, 4.0f, 0.02f);
    EXPECT_NEAR(gps.courseOverGround, float(heading), 0.002f);
    gps.nmeaSink = &sinkRef;
    // Taken after the first 250 frames, so the settling of the velocity filter does not count in
    // the distance compared at the end.
    const double settledRun = gps.distanceRun;
    run(200);
    // The timer grows by dt in float: the frame that finds it at 1 s sends and restarts it.
    std::vector<int> expected;
    const float timer = gps.sendTimer;
    {
        // Replays the timer in float, because repeated additions of 0.02f need not land exactly on
        // 1. A frame that sends sets the timer to 0 without adding dt. The replay starts at frame
        // 1 since the timer also runs without a sink, but only sends after frame 250 are expected.
        float t = 0;
        for (int f = 1; f <= frames; ++f) {
            const bool due = t >= 1.0f;
            if (due)
                t = 0;
            else
                t += step.dt;
            if (due && f > 250)
                expected.push_back(f);
        }
        EXPECT_EQ(t, timer);
    }
    EXPECT_EQ(sendFrames, expected);
    // Each send writes five sentences: one RMC, one GSA and three GSV.
    ASSERT_EQ(sink.lines.size(), 5 * expected.size());
    EXPECT_EQ(sink.lines[0].rfind("$GPRMC,", 0), 0u) << sink.lines[0];
    EXPECT_EQ(sink.lines[1], "$GPGSA,A,3,02,04,12,14,26,27,29,30,32,,,,1.6,0.9,1.3*36\r\n");
    EXPECT_EQ(sink.lines[2], "$GPGSV,3,1,10,2,20,106,41,4,22,072,38,9,38,134,42,12,79,065,47*4D\r\n");
    EXPECT_EQ(sink.lines[3], "$GPGSV,3,2,10,14,45,274,41,26,45,232,43,27,31,134,40,29,17,199,38*7A\r\n");
    EXPECT_EQ(sink.lines[4], "$GPGSV,3,3,10,30,60,262,45,32,07,339,37,,,,,,,,*71\r\n");
    // 4 m/s is 7.775 knots; course 30 degrees.
    EXPECT_NE(sink.lines[0].find(",7.8,30.0,"), std::string::npos) << sink.lines[0];
    const double run200 = 4.0 * 200 * step.dt;
    // 200 frames of 0.08 m make 16 m, with 0.032 m allowed.
    EXPECT_NEAR(gps.distanceRun - settledRun, run200, run200 * 0.002);
}

TEST_F(Instruments, GPSReportsASlowBoatAsStoppedAndKeepsItsCourse) {
    SBoatGPS gps;
    gps.frame = frame.get();
    BoatGPSStart(gps, &step);
    // Four seconds at 2 m/s due east, to give the GPS a course of 90 degrees worth keeping.
    for (int i = 1; i <= 200; ++i) {
        Place(0, 2.0 * step.dt * i, 0);
        BoatGPSUpdate(gps, &step);
    }
    EXPECT_NEAR(gps.courseOverGround, float(90 * kInstrDeg), 0.002f);
    for (int i = 1; i <= 400; ++i) {
        Place(0, 200 * 2.0 * step.dt, 0); // stopped: the velocity fades along the course
        BoatGPSUpdate(gps, &step);
    }
    for (int i = 1; i <= 400; ++i) {
        // A millimetre per frame, due north. If this motion still steered the course, it would
        // turn from 90 degrees towards 0.
        Place(0.05 * step.dt * i, 200 * 2.0 * step.dt, 0); // creeping north at 0.05 m/s
        BoatGPSUpdate(gps, &step);
    }
    EXPECT_EQ(gps.speedOverGround, 0.0f);
    EXPECT_NEAR(gps.courseOverGround, float(90 * kInstrDeg), 0.002f) << "the last course is kept";
}

TEST_F(Instruments, OverlongRMCIsDroppedAndCountedAndNaNLeavesItsFieldsEmpty) {
    SBoatGPS gps;
    gps.frame = frame.get();
    gps.nmeaSink = &sinkRef;
    BoatGPSStart(gps, &step);
    // Makes the very next update a sending one.
    gps.sendTimer = 1.0f;
    // A frame of dt 0 keeps the filtered velocity, so the injected one is what the RMC reports.
    gps.velocityX = 1e30f;
    gps.velocityY = 0;
    step.dt = 0; // k = 0: the filter keeps the injected velocity
    step.dtInverse = 0;
    // The count is shared by all instruments and keeps running, so only its increase is compared.
    const int64_t dropped = BoatNMEADroppedCount();
    EXPECT_NO_THROW(BoatGPSUpdate(gps, &step));
    EXPECT_EQ(BoatNMEADroppedCount(), dropped + 1);
    ASSERT_EQ(sink.lines.size(), 4u) << "RMC alone is dropped";
    EXPECT_EQ(sink.lines[0].rfind("$GPGSA", 0), 0u);

    sink.lines.clear();
    gps.sendTimer = 1.0f;
    gps.velocityX = std::nanf("");
    BoatGPSUpdate(gps, &step);
    ASSERT_EQ(sink.lines.size(), 5u);
    const std::string& rmc = sink.lines[0];
    // time,status,lat,N,lon,E,speed,course: speed and course empty.
    size_t comma = 0;
    // The first comma found is the one before the time, and the seventh is the one before the
    // speed. Three commas in a row from there mean that both speed and course are empty.
    for (int i = 0; i < 7; ++i)
        comma = rmc.find(',', comma + 1);
    EXPECT_EQ(rmc.substr(comma, 3), ",,,") << rmc;
}

TEST_F(Instruments, EchoSounderFiltersTheDepthAndNeverPassesTheLimit) {
    SBoatEchoSounder sounder;
    sounder.frame = frame.get();
    sounder.nmeaSink = &sinkRef;
    // Deeper than the 1000 the sounder can report, so the alarm has to be on whatever depth it
    // finds.
    sounder.alarmDepth = 2000;
    // 60 updates last 1.2 s, enough for the send timer to come due once, hence the single sentence
    // expected below.
    for (int i = 0; i < 60; ++i)
        BoatEchoSounderUpdate(sounder, &step, SBoatInstrumentWorld{});
    EXPECT_LE(sounder.depth, 1000.0f);
    EXPECT_GT(sounder.depth, 0.0f);
    EXPECT_TRUE(sounder.shallowAlarm);
    EXPECT_EQ(sounder.elapsedTime, 0.0f);
    sounder.elapsedTimeOn = true;
    BoatEchoSounderUpdate(sounder, &step, SBoatInstrumentWorld{});
    EXPECT_EQ(sounder.elapsedTime, step.dt);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].rfind("$IIDBT,", 0), 0u) << sink.lines[0];
}

TEST_F(Instruments, CompassTrueHeadingIsTheFramesHeading) {
    for (double degrees : {0.0, 30.0, 135.0, -100.0}) {
        // A new compass for each heading, so no filtered state carries over from the one before.
        SBoatCompass compass;
        compass.frame = frame.get();
        Place(0, 0, degrees * kInstrDeg);
        BoatCompassUpdate(compass, &step);
        EXPECT_NEAR(compass.trueHeading, degrees * kInstrDeg, 0.05 * kInstrDeg) << degrees;
        EXPECT_GT(std::fabs(compass.variation), 0.0f);
    }
}

TEST_F(Instruments, LogAndWindSensorMeasureTheBoatsMotionInTheirAxes) {
    FakeWaveEngine sea;
    FakeScene scene;
    scene.waveEngine = &sea;
    const double heading = 30 * kInstrDeg;
    // True wind 6 m/s from the north: blowing south in the horizontal frame.
    SFloat3 windGlobal;
    // The instruments take the wind in global axes, so the wind given in north and east is turned
    // first. The world keeps only its address, so windGlobal must outlive the updates.
    VecRotate_f3_d4x4({-6, 0, 0}, *frame->GetHorToGlbMatrix(), windGlobal);
    SBoatInstrumentWorld world;
    world.scene = &scene;
    world.windAtBoat = &windGlobal;
    SBoatLog log;
    SBoatWindSensor wind;
    log.frame = wind.frame = frame.get();
    log.nmeaSink = wind.nmeaSink = &sinkRef;
    // Seeded by hand with the frame's present position, as no start function is called for these
    // two instruments.
    log.point = wind.point = *frame->GetGlobalPosition();
    // 40 s of steady motion, so that the filtered speeds and wind settle before they are compared.
    for (int i = 1; i <= 2000; ++i) {
        const double d = 4.0 * step.dt * i;
        Place(d * std::cos(heading), d * std::sin(heading), heading);
        BoatLogUpdate(log, &step, world);
        BoatWindSensorUpdate(wind, &step, world);
    }
    EXPECT_NEAR(log.speedX, 4.0f, 0.01f);
    EXPECT_NEAR(log.speedY, 0.0f, 0.01f);
    // Apparent wind = true wind - boat velocity, in the sensor's axes.
    const double vx = -6 - 4 * std::cos(heading), vy = -4 * std::sin(heading);
    const double ax = vx * std::cos(heading) + vy * std::sin(heading);
    // At 30 degrees, vx is -9.46 and vy is -2, which turn into about -9.20 along the boat and 3.0
    // across it: a wind of 9.67 m/s at about 162 degrees. The angle is the direction the air moves
    // to.
    const double ay = -vx * std::sin(heading) + vy * std::cos(heading);
    EXPECT_NEAR(wind.windSpeed, std::hypot(ax, ay), 0.02 * std::hypot(ax, ay));
    EXPECT_NEAR(wind.windAngle, std::atan2(ay, ax), 1 * kInstrDeg);
    // Both instruments write to the same sink, so the lines are told apart by their prefix and the
    // last of each kind is kept, when the filters have settled.
    std::string lastVHW, lastMWV;
    for (const std::string& line : sink.lines)
        (line.rfind("$IIVHW,", 0) == 0 ? lastVHW : lastMWV) = line;
    EXPECT_EQ(lastVHW.rfind("$IIVHW,,,,,7.77", 0), 0u) << lastVHW; // 4 m/s in knots
    // The same speed in km/h: 4 * 3.6.
    EXPECT_NE(lastVHW.find(",14.4"), std::string::npos) << lastVHW;
    EXPECT_EQ(lastMWV.rfind("$IIMWV,", 0), 0u) << lastMWV;
    EXPECT_NE(lastMWV.find(",R,"), std::string::npos) << lastMWV;
}

TEST(BoatClock, LongitudeBands) {
    // Bands are 15 degrees wide and centred on multiples of 15, with 12 at Greenwich, so the edge
    // lies at 7.5: 7.4 stays in 12 and 7.6 falls in 13. The two ends, 0 and 24, are half bands
    // beside the 180th meridian. 390 degrees wraps to 30, which gives 14.
    const struct {
        double degrees;
        int32_t band;
    } cases[] = {{0, 12}, {-180, 0}, {179, 24}, {7.4, 12}, {7.6, 13}, {-7.6, 11}, {360 + 30, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(BoatClockBand(c.degrees * kInstrDeg), c.band) << c.degrees;
}

TEST_F(Instruments, ClockTakesTheZoneOfItsBandAndRunsTheStopwatch) {
    ASSERT_NE(TimeZones, nullptr);
    SBoatClock clock;
    clock.frame = frame.get();
    // 100 / 15 is 6.67, which rounds to 7, and 12 + 7 = 19.
    const SDouble3 geo = {0, 100 * kInstrDeg, 0}; // band 19: UTC+7
    frame->SetGeoPosition(&geo);
    Place(0, 0, 0);
    BoatClockUpdate(clock, &step);
    EXPECT_EQ(clock.timeZone, TimeZones->nautical[19]);
    EXPECT_NEAR(clock.localDateTime, step.date + 7.0 / 24, 1e-9);
    EXPECT_EQ(clock.zoneTimer, 60.0f);
    clock.stopwatchRunning = true;
    BoatClockUpdate(clock, &step);
    // Exactly one dt: the first update, made with the stopwatch off, must have added nothing.
    EXPECT_EQ(clock.stopwatch, double(step.dt));
}

} // namespace
