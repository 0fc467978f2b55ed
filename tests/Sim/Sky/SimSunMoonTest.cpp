// Sun and moon positions: the earth's rotation, the orbits' distance bounds, and the points under
// them and their distances against PyEphem.
#include "Sim/Sky/SimSunMoon.h"

#include "support/RunTool.h"
#include "Sim/support/SimDoubles.h"

#include <random>
#include <sstream>

namespace {

constexpr double kSimSunMoonPi = 3.14159265358979323846;

TEST(SimSunMoon, StateAtTheEpoch) {
    SSunState state;
    SDouble3 sun;
    SunPosition(36525.0, state, sun);
    EXPECT_EQ(state.d, 0.0);
    EXPECT_NEAR(state.Ms, 356.047 * kSimSunMoonPi / 180, 1e-15);
}

TEST(SimSunMoon, SunStandsOverLongitudeZeroAtNoonWhateverTheDate) {
    for (double day : {36525.0, 18264.0, 45000.0, 2.0, 54000.0}) {
        SSunState state;
        SDouble3 noon, morning;
        SunPosition(day + 0.5, state, noon);
        SunPosition(day + 0.25, state, morning);
        const double r = VecLength_d3(noon);
        EXPECT_NEAR(noon.y / r, 0.0, 1e-12) << day;
        EXPECT_GT(noon.x, 0.0) << day;
        EXPECT_NEAR(morning.x / r, 0.0, 1e-12) << day;
        EXPECT_LT(morning.y, 0.0) << day; // over 90 degrees east
    }
}

TEST(SimSunMoon, DistancesStayWithinTheOrbits) {
    std::mt19937 random(146);
    std::uniform_real_distribution<double> date(18264, 54789);
    for (int i = 0; i < 500; ++i) {
        SSunState state;
        SDouble3 sun, moon;
        SunPosition(date(random), state, sun);
        MoonPosition(state, moon);
        const double rs = VecLength_d3(sun), rm = VecLength_d3(moon);
        EXPECT_GE(rs, kAstronomicalUnit * (1 - 0.0168));
        EXPECT_LE(rs, kAstronomicalUnit * (1 + 0.0168));
        const double perturbation = 3695184.16498 + 2930663.30326;
        EXPECT_GE(rm, 383958941.37445456 * (1 - 0.0549) - perturbation);
        EXPECT_LE(rm, 383958941.37445456 * (1 + 0.0549) + perturbation);
    }
}

// Latitude and east longitude (radians) and distance (m) of the point under a global vector: the
// global y axis points west.
struct Ground {
    double lat, lon, distance;
};

Ground ToGround(const SDouble3& v) {
    const double r = VecLength_d3(v);
    return {std::asin(v.z / r), std::atan2(-v.y, v.x), r};
}

double Separation(double lat1, double lon1, double lat2, double lon2) {
    const double c = std::sin(lat1) * std::sin(lat2) + std::cos(lat1) * std::cos(lat2) * std::cos(lon1 - lon2);
    return std::acos(c > 1 ? 1 : c);
}

double WrapAngle(double a) {
    return std::remainder(a, 2 * kSimSunMoonPi);
}

// PyEphem gives apparent geocentric places (nutation and aberration included, with Delta T); the
// model has neither. The tolerances are the model's stated accuracy (SimSunMoon.h: the sun within
// about 0.02 degrees and 1e-4 of its distance, the moon within about 0.12 degrees and 0.5 %) with a
// margin of half again for dates the sample missed.
constexpr double kSunAngle = 0.03 * kSimSunMoonPi / 180;
constexpr double kSunDistance = 1.5e-4;
constexpr double kMoonAngle = 0.18 * kSimSunMoonPi / 180;
constexpr double kMoonDistance = 7.5e-3;
// The model turns the earth by the time of day alone (the sun over longitude 0 at 12:00), so the
// sub-solar longitude is off by the equation of time, at most 16.5 minutes of turn, and 0.3 degrees
// for the difference between apparent and mean sidereal time and Delta T.
constexpr double kEquationOfTime = (16.5 / 4 + 0.3) * kSimSunMoonPi / 180;

// Sub-solar and sub-lunar points against PyEphem's right ascension less Greenwich sidereal time.
// The moon is compared in its longitude east of the sun's, which the equation of time leaves alone.
TEST(SunMoonOracle, GroundPositionsAgreeWithPyEphemFrom1950To2050) {
    const char* script =
        "import sys, ephem\n"
        "o = ephem.Observer(); o.lon = '0'; o.lat = '0'; o.pressure = 0\n"
        "for line in sys.stdin:\n"
        "    d = ephem.Date(float(line) - 1.5); o.date = d\n"
        "    s = ephem.Sun(d); m = ephem.Moon(d); g = float(o.sidereal_time())\n"
        "    print(float(s.g_ra) - g, float(s.g_dec), s.earth_distance * ephem.meters_per_au,\n"
        "          float(m.g_ra) - g, float(m.g_dec), m.earth_distance * ephem.meters_per_au)\n";
    TempFolder folder;
    const std::string scriptPath = folder.Path("positions.py");
    std::ofstream(scriptPath) << script;
    std::mt19937 random(3146);
    std::uniform_real_distribution<double> date(18264, 54789); // 1950-01-01 to 2050-01-01
    // 2024-01-18 12:00 UT: the moon stood over 92 degrees east, where a mirrored turn put it at 90 west.
    std::vector<double> dates = {45309.5};
    std::ostringstream input;
    input.precision(17);
    for (int i = 0; i < 1000; ++i)
        dates.push_back(date(random));
    for (double t : dates)
        input << t << '\n';
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + scriptPath + "'", input.str(), output), 0) << "python3-ephem missing";
    std::istringstream lines(output);
    double worstSun = 0, worstSunLon = 0, worstMoon = 0, worstSunDistance = 0, worstMoonDistance = 0;
    for (double t : dates) {
        double slon, slat, sdist, mlon, mlat, mdist;
        ASSERT_TRUE(lines >> slon >> slat >> sdist >> mlon >> mlat >> mdist);
        SSunState state;
        SDouble3 sun, moon;
        SunPosition(t, state, sun);
        MoonPosition(state, moon);
        const Ground s = ToGround(sun), m = ToGround(moon);
        const double sunLonOff = std::fabs(WrapAngle(s.lon - slon));
        // The moon relative to the sun, both turned to put the sun on longitude 0.
        const double moonOff = Separation(m.lat, WrapAngle(m.lon - s.lon), mlat, WrapAngle(mlon - slon));
        worstSun = std::max(worstSun, std::fabs(s.lat - slat));
        worstSunLon = std::max(worstSunLon, sunLonOff);
        worstMoon = std::max(worstMoon, moonOff);
        worstSunDistance = std::max(worstSunDistance, std::fabs(s.distance / sdist - 1));
        worstMoonDistance = std::max(worstMoonDistance, std::fabs(m.distance / mdist - 1));
        EXPECT_LT(std::fabs(s.lat - slat), kSunAngle) << "date " << t;
        EXPECT_LT(sunLonOff, kEquationOfTime) << "date " << t;
        EXPECT_NEAR(s.distance / sdist, 1.0, kSunDistance) << "date " << t;
        EXPECT_LT(moonOff, kMoonAngle + kSunAngle) << "date " << t;
        EXPECT_LT(std::fabs(WrapAngle(m.lon - mlon)), kEquationOfTime + kMoonAngle) << "date " << t;
        EXPECT_NEAR(m.distance / mdist, 1.0, kMoonDistance) << "date " << t;
    }
    std::printf("worst sun latitude %.4f deg, longitude %.3f deg, distance %.2e; moon from the sun %.4f deg, "
                "distance %.2e\n",
                worstSun * 180 / kSimSunMoonPi, worstSunLon * 180 / kSimSunMoonPi, worstSunDistance,
                worstMoon * 180 / kSimSunMoonPi, worstMoonDistance);
}

} // namespace
