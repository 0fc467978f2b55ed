// The boat's instruments over a two-minute run against outside tools: the reference boat driven
// kinematically at 4 m/s on a heading of 30 degrees, rolling 10 degrees either way, at 52.5 N 4.25 E,
// with a true wind of 6 m/s from the north and the ground 25 m down. Every sentence its sinks receive
// goes through pynmea2 (checksums checked) and gpsd's decoder; numpy replays the one-second rule and
// the apparent wind, geographiclib measures the distance run on the sphere, and zoneinfo gives the
// zone of each longitude band. The script (oracle/instruments_oracle.py) prints a PASS or FAIL line
// per check.
#include "phys/BoatInstruments.h"
#include "phys/NMEAPacket.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scenery/SimScenery.h"
#include "foundation/maths/Vectors.h"
#include "foundation/time/TimeZones.h"
#include "support/ReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kOraclePi = 3.14159265358979323846;
constexpr double kOracleDeg = kOraclePi / 180;
constexpr float kInstrumentRunDt = 0.02f;
constexpr int kInstrumentRunFrames = 6000;    // 120 s at 50 Hz
constexpr int kInstrumentSinkFromFrame = 251; // the first five seconds measure without sinks
constexpr int kInstrumentSettledFrame = 1500; // 30 s: every filter has come to rest

struct InstrumentRunSink : CNMEASink {
    void Write(const uint8_t* bytes, int32_t count, int32_t reserved, int32_t* result) override {
        EXPECT_EQ(reserved, 0);
        *result = 0;
        std::string line(reinterpret_cast<const char*>(bytes), size_t(count));
        EXPECT_TRUE(count >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) << line;
        line.resize(line.size() - 2);
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

// A scenery with no ground of its own: the echo sounder falls back on its default height.
class OpenSeaScenery : public CSimBaseScenery {
public:
    OpenSeaScenery() : CSimBaseScenery(nullptr) {}
    bool GetGroundHeight(const SDouble3*, float*) override { return false; }
    void RenderTerrain(const SViewDrawContext*, int32_t) override {}
    void RenderTrees(const SViewDrawContext*) override {}
};

class InstrumentOracle : public StartedLibrary {};

std::string InstrumentSentenceKind(const std::string& sentence) {
    return sentence.size() > 6 ? sentence.substr(3, 3) : "";
}

TEST_F(InstrumentOracle, TwoMinutesUnderWayAgreeWithTheOutsideTools) {
    ASSERT_EQ(std::system("test -x /usr/bin/gpsdecode"), 0) << "gpsdecode (Debian gpsd-clients) is missing";

    refboat::ReferenceBoat boat({false, false});
    const double heading = 30 * kOracleDeg;
    boat.phys->GeoPosition[0] = 52.5 * kOracleDeg;
    boat.phys->GeoPosition[1] = 4.25 * kOracleDeg;
    boat.phys->Heading = float(heading);
    OpenSeaScenery ground;
    boat.phys->Instruments.Scenery = &ground;
    boat.step.date = 46372.5; // 16 December 2026, noon

    CPhysBoatInstruments& in = boat.phys->Instruments;
    InstrumentRunSink sink;
    CNMEASink* sinkRef = nullptr;
    in.CompassState->nmeaSink = in.EchoSounderState->nmeaSink = in.GPSState->nmeaSink = &sinkRef;
    in.LogState->nmeaSink = in.WindsensorState->nmeaSink = &sinkRef;

    boat.Place(0);
    // The boat rolls about its origin, where all its instruments sit: none is swung sideways.
    const SFloat3 origin = {0, 0, 0};
    boat.sim->SetCenterOfGravity(&origin);
    // The ground 25 m below the sounder.
    ground.SetDefaultHeight(
        float(VecLength_d3(*in.EchoSounderState->frame->GetGlobalPosition()) - kSimEarthRadius - 25));
    // From the north in the horizontal frame of the start; over 480 m its direction turns by 1e-4 rad.
    const SFloat3 windHor = {-6, 0, 0};
    VecRotate_f3_d4x4(windHor, *boat.sim->GetHorToGlbMatrix(), boat.sim->windAtBoat);
    const SFloat3 velocity = {float(4 * std::cos(heading)), float(4 * std::sin(heading)), 0};

    TempFolder folder;
    const std::string input = folder.Path("run.txt");
    std::ofstream out(input);
    out << std::setprecision(17);
    out << "dt " << kInstrumentRunDt << "\nframes " << kInstrumentRunFrames << "\nsinkfrom "
        << kInstrumentSinkFromFrame << "\nsettle " << kInstrumentSettledFrame << "\nwind " << windHor.x << ' '
        << windHor.y << ' ' << windHor.z << '\n';

    SDouble3 settledGeo{}, endGeo{};
    double settledRun = 0;
    const auto geoOf = [](const SDouble3& global) {
        SDouble3 geo;
        SimGlobalToGeo(&geo, &global);
        return geo;
    };
    // One frame moved by hand, then the boat's update measures and sends.
    const auto frame = [&](int n) {
        const double t = n * double(kInstrumentRunDt);
        boat.phys->Velocity = velocity;
        boat.phys->MoveOrigin({velocity.x * kInstrumentRunDt, velocity.y * kInstrumentRunDt, 0});
        const SFloat3 angles = {float(10 * kOracleDeg * std::sin(2 * kOraclePi * t / 4)), 0, float(heading)};
        boat.sim->SetAngles(&angles);
        boat.step.time += kInstrumentRunDt;
        boat.step.date += double(kInstrumentRunDt) / 86400;
        const size_t before = sink.lines.size();
        boat.phys->Update(&boat.step);
        for (size_t i = before; i < sink.lines.size(); ++i) {
            const std::string& s = sink.lines[i];
            out << "S " << n << ' ' << s << '\n';
            const std::string kind = InstrumentSentenceKind(s);
            if (kind == "RMC") {
                const SDouble3 geo = geoOf(*in.GPSState->frame->GetGlobalPosition());
                out << "M geo " << geo.x / kOracleDeg << ' ' << geo.y / kOracleDeg << '\n';
            } else if (kind == "MWV") {
                const SDouble4x4& g = *in.WindsensorState->frame->GetGlobalMatrix();
                const SDouble4x4& toHor = *in.WindsensorState->frame->GetGlbToHorMatrix();
                SFloat3 ex, ey;
                VecRotate_f3_d4x4({float(g.m[0][0]), float(g.m[0][1]), float(g.m[0][2])}, toHor, ex);
                VecRotate_f3_d4x4({float(g.m[1][0]), float(g.m[1][1]), float(g.m[1][2])}, toHor, ey);
                out << "M axes " << ex.x << ' ' << ex.y << ' ' << ex.z << ' ' << ey.x << ' ' << ey.y << ' '
                    << ey.z << " velocity " << velocity.x << ' ' << velocity.y << ' ' << velocity.z << '\n';
            } else if (kind == "DBT") {
                const double h =
                    VecLength_d3(*in.EchoSounderState->frame->GetGlobalPosition()) - kSimEarthRadius;
                out << "M depth " << h - double(ground.GetDefaultHeight()) << '\n';
            } else if (kind == "HDG") {
                out << "M heading " << heading / kOracleDeg << '\n';
            } else if (kind == "VHW") {
                out << "M speed 4\n";
            }
        }
    };

    int n = 1;
    for (; n < kInstrumentSinkFromFrame; ++n)
        frame(n);
    // Without sinks nothing was sent, and still every instrument measured.
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_NEAR(in.GPSState->speedOverGround, 4.0f, 0.05f);
    EXPECT_NEAR(in.LogState->speedX, 4.0f, 0.05f);
    EXPECT_GT(in.WindsensorState->windSpeed, 5.0f);
    EXPECT_LT(in.EchoSounderState->depth, 100.0f);
    EXPECT_GT(in.AirPTSensorState->pressure, 90000.0f);
    sinkRef = &sink;
    for (; n <= kInstrumentRunFrames; ++n) {
        if (n == kInstrumentSettledFrame) {
            settledGeo = geoOf(in.GPSState->lastPosition);
            settledRun = in.GPSState->distanceRun;
        }
        frame(n);
    }
    endGeo = geoOf(in.GPSState->lastPosition);
    out << "distance " << settledGeo.x / kOracleDeg << ' ' << settledGeo.y / kOracleDeg << ' '
        << endGeo.x / kOracleDeg << ' ' << endGeo.y / kOracleDeg << ' '
        << in.GPSState->distanceRun - settledRun << '\n';

    // A velocity gone bad: NaN leaves that sentence's speed and course empty; a huge one cannot be
    // written within 82 characters, so that RMC alone is dropped (and counted), nothing thrown.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), 1e30f}) {
        while (in.GPSState->sendTimer < 1.0f) // the next frame sends
            frame(n++);
        const int64_t dropped = BoatNMEADroppedCount();
        const size_t before = sink.lines.size();
        // The GPS measures before it sends: the bad velocity is filtered in the sending frame.
        in.GPSState->velocityX = in.GPSState->velocityY = bad;
        out << "inject " << (std::isnan(bad) ? "nan" : "huge") << '\n';
        EXPECT_NO_THROW(frame(n++));
        std::vector<std::string> kinds;
        for (size_t i = before; i < sink.lines.size(); ++i)
            kinds.push_back(InstrumentSentenceKind(sink.lines[i]));
        std::vector<std::string> expected = {"RMC", "GSA", "GSV", "GSV", "GSV"};
        if (!std::isnan(bad)) {
            expected.erase(expected.begin());
            EXPECT_EQ(BoatNMEADroppedCount(), dropped + 1);
        }
        std::erase_if(kinds, [](const std::string& k) { return k != "RMC" && k != "GSA" && k != "GSV"; });
        EXPECT_EQ(kinds, expected) << bad;
        in.GPSState->velocityX = velocity.x;
        in.GPSState->velocityY = velocity.y;
    }
    out << "end\n";

    // The zone of every half degree of longitude, through the clock's own choice at a frame there.
    CSimGlobalFrame place(GUID{}, GUID{}, nullptr, 0, 0);
    SBoatClock clock;
    clock.frame = &place;
    for (int k = -360; k < 360; ++k) {
        const double lon = k * 0.5;
        const SDouble3 geo = {52.5 * kOracleDeg, lon * kOracleDeg, 0};
        place.SetGeoPosition(&geo);
        BoatClockChooseZone(clock);
        ASSERT_NE(clock.timeZone, nullptr);
        const double local = BoatClockLocalTime(clock, boat.step.date);
        out << "band " << lon << ' ' << (local - boat.step.date) * 24 << ' ' << boat.step.date << '\n';
    }
    out.close();

    std::string output;
    const std::string script = std::string(KORVANEL_PHYS_ORACLE_SCRIPTS) + "/instruments_oracle.py";
    EXPECT_EQ(RunTool("/usr/bin/python3 '" + script + "' '" + input + "'", "", output), 0) << output;
    std::set<std::string> passed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
        if (line.rfind("PASS ", 0) == 0)
            passed.insert(line.substr(5, line.find(' ', 5) - 5));
    }
    for (const char* check : {"pynmea2", "gpsdecode", "counts", "fixed", "rmc", "distance", "vhw", "mwv",
                              "dbt", "hdg", "nan", "bands"})
        EXPECT_TRUE(passed.count(check)) << check << " did not pass:\n" << output;
}

} // namespace
