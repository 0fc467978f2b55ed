// Sun and moon positions: the earth's rotation, the orbits' distance bounds, and right ascension,
// declination and distance against PyEphem.
#include "Sim/Sky/SimSunMoon.h"

#include "support/RunTool.h"
#include "Sim/support/SimDoubles.h"

#include <random>
#include <sstream>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(SimSunMoon, StateAtTheEpoch) {
    SSunState state;
    SDouble3 sun;
    SunPosition(36525.0, state, sun);
    EXPECT_EQ(state.d, 0.0);
    EXPECT_NEAR(state.Ms, 356.047 * kPi / 180, 1e-15);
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

// Right ascension, declination (radians) and distance (m) of a global vector, with the earth's
// rotation of the state taken back out.
struct Equatorial {
    double ra, dec, distance;
};
Equatorial ToEquatorial(const SDouble3& v, const SSunState& s) {
    const double xe = v.x * s.cosH - v.y * s.sinH, ye = v.x * s.sinH + v.y * s.cosH;
    const double r = VecLength_d3(v);
    return {std::atan2(ye, xe), std::asin(v.z / r), r};
}

double Separation(const Equatorial& a, double ra, double dec) {
    const double c = std::sin(a.dec) * std::sin(dec) + std::cos(a.dec) * std::cos(dec) * std::cos(a.ra - ra);
    return std::acos(c > 1 ? 1 : c);
}

// PyEphem gives apparent geocentric places (nutation and aberration included, with Delta T); the
// model has neither. The tolerances are the model's stated accuracy (SimSunMoon.h: the sun within
// about 0.02 degrees and 1e-4 of its distance, the moon within about 0.12 degrees and 0.5 %) with a
// margin of half again for dates the sample missed.
constexpr double kSunAngle = 0.03 * kPi / 180;
constexpr double kSunDistance = 1.5e-4;
constexpr double kMoonAngle = 0.18 * kPi / 180;
constexpr double kMoonDistance = 7.5e-3;

TEST(SunMoonOracle, AgreesWithPyEphemFrom1950To2050) {
    const char* script =
        "import sys, ephem\n"
        "for line in sys.stdin:\n"
        "    d = ephem.Date(float(line) - 1.5)\n"
        "    s = ephem.Sun(d); m = ephem.Moon(d)\n"
        "    print(float(s.g_ra), float(s.g_dec), s.earth_distance * ephem.meters_per_au,\n"
        "          float(m.g_ra), float(m.g_dec), m.earth_distance * ephem.meters_per_au)\n";
    TempFolder folder;
    const std::string scriptPath = folder.Path("positions.py");
    std::ofstream(scriptPath) << script;
    std::mt19937 random(3146);
    std::uniform_real_distribution<double> date(18264, 54789); // 1950-01-01 to 2050-01-01
    std::vector<double> dates;
    std::ostringstream input;
    input.precision(17);
    for (int i = 0; i < 1000; ++i) {
        dates.push_back(date(random));
        input << dates.back() << '\n';
    }
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + scriptPath + "'", input.str(), output), 0) << "python3-ephem missing";
    std::istringstream lines(output);
    double worstSun = 0, worstMoon = 0, worstSunDistance = 0, worstMoonDistance = 0;
    for (double t : dates) {
        double sra, sdec, sdist, mra, mdec, mdist;
        ASSERT_TRUE(lines >> sra >> sdec >> sdist >> mra >> mdec >> mdist);
        SSunState state;
        SDouble3 sun, moon;
        SunPosition(t, state, sun);
        MoonPosition(state, moon);
        const Equatorial s = ToEquatorial(sun, state), m = ToEquatorial(moon, state);
        const double sunOff = Separation(s, sra, sdec), moonOff = Separation(m, mra, mdec);
        worstSun = std::max(worstSun, sunOff);
        worstMoon = std::max(worstMoon, moonOff);
        worstSunDistance = std::max(worstSunDistance, std::fabs(s.distance / sdist - 1));
        worstMoonDistance = std::max(worstMoonDistance, std::fabs(m.distance / mdist - 1));
        EXPECT_LT(sunOff, kSunAngle) << "date " << t;
        EXPECT_NEAR(s.distance / sdist, 1.0, kSunDistance) << "date " << t;
        EXPECT_LT(moonOff, kMoonAngle) << "date " << t;
        EXPECT_NEAR(m.distance / mdist, 1.0, kMoonDistance) << "date " << t;
    }
    std::printf("worst sun %.4f deg %.2e, worst moon %.4f deg %.2e\n", worstSun * 180 / kPi, worstSunDistance,
                worstMoon * 180 / kPi, worstMoonDistance);
}

} // namespace
