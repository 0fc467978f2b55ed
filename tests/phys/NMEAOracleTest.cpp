// Every sentence the packets build, over thousands of random boat states, parsed with its checksum
// checked by two independent parsers (pynmea2 and nmea-simple) and compared field by field with the
// values the records held.
#include "phys/NMEAPacket.h"

#include "foundation/text/DateTime.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNMEAOracleDegree = kPi / 180;

using Fields = std::map<std::string, std::string>;

// What a sentence should read back as: numbers with their tolerance, texts exactly. A key missing
// from a parser's output fails; an empty expected text means an empty field.
struct Expectation {
    std::string sentence;
    std::map<std::string, std::pair<double, double>> numbers; // value, tolerance
    std::map<std::string, std::string> texts;
};

// Degrees 0..360 as the angle fields carry them: 4 decimals (0.00005) plus the single-precision steps
// before the rounding (about 2e-5 at 360).
constexpr double kAngleTolerance = 1e-4;

double Degrees360(double radians) {
    double d = std::remainder(radians, 2 * kPi) / kNMEAOracleDegree;
    return d < 0 ? d + 360 : d;
}

// The letter of an east or west angle written with `decimals`: one that prints as zero is east.
std::string EastWest(double radians, int decimals) {
    const bool zero = std::round(std::fabs(radians) / kNMEAOracleDegree * std::pow(10, decimals)) == 0;
    return radians >= 0 || zero ? "E" : "W";
}

// Numbers with 4 decimals made from single-precision values: rounding plus a float's relative error.
double FourDecimals(double value) { return 6e-5 + 2e-7 * std::fabs(value); }

std::string RunCommand(const std::string& command) {
    std::string output;
    const int status = RunTool(command, "", output);
    if (status != 0)
        output += "\nexit status " + std::to_string(status);
    return output;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// "ok" and name=value pairs separated by tabs.
bool ParseLine(const std::string& line, Fields& fields) {
    std::istringstream in(line);
    std::string part;
    std::getline(in, part, '\t');
    if (part != "ok")
        return false;
    while (std::getline(in, part, '\t')) {
        size_t eq = part.find('=');
        fields[part.substr(0, eq)] = eq == std::string::npos ? "" : part.substr(eq + 1);
    }
    return true;
}

struct RandomState {
    std::mt19937 rng;
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    bool Chance(double p) { return Uniform(0, 1) < p; }
    // Now and then an angle at the wrap of a bearing: -0, tiny negative, just below 2 pi.
    float Angle() {
        const float edges[] = {-0.0f, -1e-7f, std::nextafter(6.2831855f, 0.0f), -0.0007f};
        return Chance(0.05) ? edges[int(Uniform(0, 4))] : float(Uniform(-kPi, kPi));
    }
    // Now and then a speed or depth of -0.
    float Magnitude(double hi) { return Chance(0.03) ? -0.0f : float(Uniform(0, hi)); }
};

std::string Bytes(const CNMEAPacket& packet) {
    uint8_t buffer[kNMEASentenceMax];
    int32_t n = packet.PrepareForSend(buffer);
    return std::string(reinterpret_cast<char*>(buffer), size_t(n));
}

// The two parsers name the same values differently: each check maps the expectation's key to one
// parser's key and form.
struct ParserKeys {
    const char* name;
    std::map<std::string, std::string> keys; // expectation key -> parser key
};

class NMEAOracle : public StartedLibrary {
protected:
    void Build(RandomState& r, std::vector<Expectation>& out);
};

void NMEAOracle::Build(RandomState& r, std::vector<Expectation>& out) {
    const uint32_t talker = NMEAPackId(u"II");
    CNMEAPacket packet;
    {
        SNMEADepth depth{};
        float d = r.Magnitude(1000);
        depth = {d, d, d, 1, 1, 1};
        packet.BuildDBT(talker, depth);
        Expectation e{Bytes(packet), {}, {}};
        e.numbers["feet"] = {d / 0.3048, FourDecimals(d / 0.3048)};
        e.numbers["metres"] = {d, FourDecimals(d)};
        e.numbers["fathoms"] = {d / 1.8288, FourDecimals(d / 1.8288)};
        out.push_back(e);
    }
    {
        SNMEAHeading h{r.Angle(), float(r.Uniform(-0.3, 0.3)), float(r.Uniform(-0.5, 0.5)), 1,
                       uint8_t(r.Chance(0.5)), 1};
        packet.BuildHDG(talker, h);
        Expectation e{Bytes(packet), {}, {}};
        e.numbers["heading"] = {Degrees360(h.heading), kAngleTolerance};
        e.numbers["variation"] = {std::fabs(h.variation) / kNMEAOracleDegree, kAngleTolerance};
        e.texts["variationDirection"] = EastWest(h.variation, 4);
        if (h.deviationValid) {
            e.numbers["deviation"] = {std::fabs(h.deviation) / kNMEAOracleDegree, kAngleTolerance};
            e.texts["deviationDirection"] = EastWest(h.deviation, 4);
        } else {
            e.texts["deviationDirection"] = "";
        }
        out.push_back(e);
    }
    {
        const char16_t units[] = {u'K', u'M', u'N', u'S'};
        const double perUnit[] = {1 / 3.6, 1, 1852.0 / 3600, 0.44704};
        int u = int(r.Uniform(0, 4));
        SNMEAWind w{r.Angle(), r.Magnitude(40), u'R', units[u], u'A', 1, 1, 1, 1};
        packet.BuildMWV(talker, w);
        Expectation e{Bytes(packet), {}, {}};
        e.numbers["angle"] = {Degrees360(w.angle), kAngleTolerance};
        double speed = w.speed / perUnit[u];
        e.numbers["speed"] = {speed, FourDecimals(speed) + 1e-6 * speed};
        e.texts["unit"] = std::string(1, char(units[u]));
        out.push_back(e);
    }
    {
        SNMEARMC m{};
        m.date = m.time = r.Uniform(36526, 47483); // 2000 to 2029
        m.latitude = r.Uniform(-89.999, 89.999) * kNMEAOracleDegree;
        m.longitude = r.Uniform(-179.999, 179.999) * kNMEAOracleDegree;
        if (r.Chance(0.02))
            m.latitude = (52 + 59.99999 / 60) * kNMEAOracleDegree; // minutes that round up to 60
        m.speed = r.Magnitude(30);
        m.course = r.Angle();
        m.variation = float(r.Uniform(-0.4, 0.4));
        m.status = u'A';
        m.mode = u'A';
        m.dateValid = m.timeValid = m.latitudeValid = m.longitudeValid = m.speedValid = m.courseValid = 1;
        m.statusValid = m.modeValid = 1;
        m.variationValid = uint8_t(r.Chance(0.5));
        packet.BuildRMC(NMEAPackId(u"GP"), m);
        Expectation e{Bytes(packet), {}, {}};
        // Positions: ddmm.mmmm keeps 1e-4 minutes, 1.7e-6 degrees.
        e.numbers["latitude"] = {m.latitude / kNMEAOracleDegree, 2e-6};
        e.numbers["longitude"] = {m.longitude / kNMEAOracleDegree, 2e-6};
        e.numbers["knots"] = {m.speed / (1852.0 / 3600), 0.05 + 1e-5};
        e.numbers["course"] = {Degrees360(m.course), 0.05 + kAngleTolerance};
        if (m.variationValid) {
            e.numbers["variation"] = {std::fabs(m.variation) / kNMEAOracleDegree, 0.05 + kAngleTolerance};
            e.texts["variationDirection"] = EastWest(m.variation, 1);
        }
        uint16_t year, month, day, weekday, hour, minute, second, ms;
        DecodeDateAndWeekday(m.date, year, month, day, weekday);
        DecodeTime(m.time, hour, minute, second, ms);
        if (hour > 23) // a time that rounds up to midnight is written as the day's last second
            hour = 23, minute = 59, second = 59;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", int(year), int(month), int(day),
                      int(hour), int(minute), int(second));
        e.texts["datetime"] = stamp;
        out.push_back(e);
    }
    {
        SNMEAWaterSpeed v{r.Angle(), r.Angle(), 0, 0,
                          uint8_t(r.Chance(0.5)), uint8_t(r.Chance(0.5)), 1, 1};
        v.speedKnots = v.speedKmh = r.Magnitude(20);
        packet.BuildVHW(talker, v);
        Expectation e{Bytes(packet), {}, {}};
        if (v.headingTrueValid)
            e.numbers["headingTrue"] = {Degrees360(v.headingTrue), kAngleTolerance};
        if (v.headingMagneticValid)
            e.numbers["headingMagnetic"] = {Degrees360(v.headingMagnetic), kAngleTolerance};
        double knots = v.speedKnots / (1852.0 / 3600), kmh = v.speedKmh * 3.6;
        e.numbers["knots"] = {knots, FourDecimals(knots)};
        e.numbers["kmh"] = {kmh, FourDecimals(kmh)};
        out.push_back(e);
    }
}

// pynmea2 gives Decimal texts, "None"-less empty values and, for RMC, decimal degrees with signs.
std::map<std::string, ParserKeys> PynmeaKeys() {
    return {
        {"DBT", {"pynmea2", {{"feet", "depth_feet"}, {"metres", "depth_meters"}, {"fathoms", "depth_fathoms"}}}},
        {"HDG", {"pynmea2", {{"heading", "heading"}, {"variation", "variation"}, {"variationDirection", "var_dir"},
                             {"deviation", "deviation"}, {"deviationDirection", "dev_dir"}}}},
        {"MWV", {"pynmea2", {{"angle", "wind_angle"}, {"speed", "wind_speed"}, {"unit", "wind_speed_units"}}}},
        {"RMC", {"pynmea2", {{"latitude", "latitude"}, {"longitude", "longitude"}, {"knots", "spd_over_grnd"},
                             {"course", "true_course"}, {"variation", "mag_variation"},
                             {"variationDirection", "mag_var_dir"}, {"datetime", "*datetime"}}}},
        {"VHW", {"pynmea2", {{"headingTrue", "heading_true"}, {"headingMagnetic", "heading_magnetic"},
                             {"knots", "water_speed_knots"}, {"kmh", "water_speed_km"}}}},
    };
}

std::map<std::string, ParserKeys> SimpleKeys() {
    return {
        {"DBT", {"nmea-simple", {{"feet", "depthFeet"}, {"metres", "depthMeters"}, {"fathoms", "depthFathoms"}}}},
        {"HDG", {"nmea-simple", {{"heading", "heading"}, {"variation", "variation"},
                                 {"variationDirection", "variationDirection"}, {"deviation", "deviation"},
                                 {"deviationDirection", "deviationDirection"}}}},
        {"MWV", {"nmea-simple", {{"angle", "windAngle"}, {"speed", "speed"}, {"unit", "units"}}}},
        {"RMC", {"nmea-simple", {{"latitude", "latitude"}, {"longitude", "longitude"}, {"knots", "speedKnots"},
                                 {"course", "trackTrue"}, {"variation", "variation"},
                                 {"variationDirection", "variationPole"}, {"datetime", "datetime"}}}},
        {"VHW", {"nmea-simple", {{"headingTrue", "degreesTrue"}, {"headingMagnetic", "degreesMagnetic"},
                                 {"knots", "speedKnots"}, {"kmh", "speedKmph"}}}},
    };
}

const std::set<std::string> kBearings = {"heading", "angle", "course", "headingTrue", "headingMagnetic"};

void Compare(const Expectation& e, const Fields& got, const ParserKeys& keys, size_t line) {
    std::string where = std::string(keys.name) + " line " + std::to_string(line) + ": " +
                        e.sentence.substr(0, e.sentence.size() - 2);
    for (const auto& [key, value] : e.numbers) {
        auto mapped = keys.keys.find(key);
        ASSERT_NE(mapped, keys.keys.end()) << key;
        auto found = got.find(mapped->second);
        ASSERT_NE(found, got.end()) << where << ": no " << mapped->second;
        double parsed = std::strtod(found->second.c_str(), nullptr);
        // A negative west variation or southern latitude: the parsers differ in sign conventions only
        // for values that carry a direction letter, which the expectations give as magnitudes.
        if (key == "variation")
            parsed = std::fabs(parsed);
        // No field shows "-0": a value of zero or more reads back without a sign.
        if (key != "variation" && value.first >= 0) {
            EXPECT_NE(found->second[0], '-') << where << ": " << key << " has a sign";
        }
        if (kBearings.count(key)) {
            // A bearing holds 0 up to below 360; one that rounds to 360 is written 0.
            EXPECT_GE(parsed, 0) << where << ": " << key;
            EXPECT_LT(parsed, 360) << where << ": " << key;
            EXPECT_NEAR(std::remainder(parsed - value.first, 360.0), 0, value.second) << where << ": " << key;
            continue;
        }
        EXPECT_NEAR(parsed, value.first, value.second) << where << ": " << key;
    }
    for (const auto& [key, value] : e.texts) {
        auto mapped = keys.keys.find(key);
        ASSERT_NE(mapped, keys.keys.end()) << key;
        if (mapped->second == "*datetime") {
            std::string stamp = got.count("datestamp") ? got.at("datestamp") + "T" + got.at("timestamp") : "";
            EXPECT_EQ(stamp.substr(0, 19), value) << where;
            continue;
        }
        auto found = got.find(mapped->second);
        ASSERT_NE(found, got.end()) << where << ": no " << mapped->second;
        // nmea-simple knows the wind speed units K, M and N only and reads any other letter as N.
        if (key == "unit" && value == "S" && std::string(keys.name) == "nmea-simple") {
            EXPECT_EQ(found->second, "N") << where;
            continue;
        }
        EXPECT_EQ(found->second.substr(0, value.size()), value) << where << ": " << key;
        if (value.empty()) {
            EXPECT_EQ(found->second, "") << where << ": " << key;
        }
    }
}

TEST_F(NMEAOracle, EverySentenceParsesFieldByFieldInPynmea2AndNmeaSimple) {
    const std::string scripts = KORVANEL_PHYS_ORACLE_SCRIPTS;
    const std::string npm = KORVANEL_PHYS_ORACLE_NPM;
    ASSERT_EQ(std::system("test -x /usr/bin/python3 && /usr/bin/python3 -c 'import pynmea2'"), 0)
        << "pynmea2 (Debian python3-nmea2) is missing";
    ASSERT_EQ(std::system((scripts + "/install-nmea-simple.sh '" + npm + "'").c_str()), 0)
        << "nmea-simple could not be installed from npm";

    RandomState r{std::mt19937(23)};
    std::vector<Expectation> expectations;
    for (int state = 0; state < 2000; ++state)
        Build(r, expectations);
    TempFolder temp;
    {
        std::ofstream file(temp.Path("sentences.nmea"), std::ios::binary);
        for (const Expectation& e : expectations)
            file << e.sentence;
    }
    std::string file = temp.Path("sentences.nmea");
    struct Parser {
        std::string command;
        std::map<std::string, ParserKeys> keys;
    };
    const Parser parsers[] = {
        {"/usr/bin/python3 '" + scripts + "/nmea_pynmea2.py' '" + file + "'", PynmeaKeys()},
        {"node '" + scripts + "/nmea_simple.js' '" + npm + "' '" + file + "'", SimpleKeys()},
    };
    for (const Parser& parser : parsers) {
        std::vector<std::string> lines = Lines(RunCommand(parser.command));
        ASSERT_EQ(lines.size(), expectations.size()) << parser.command << "\n" << (lines.empty() ? "" : lines.back());
        int failures = 0;
        for (size_t i = 0; i < lines.size() && failures < 10; ++i) {
            Fields got;
            const Expectation& e = expectations[i];
            std::string type = e.sentence.substr(3, 3);
            if (!ParseLine(lines[i], got)) {
                ADD_FAILURE() << parser.command.substr(0, 20) << " refused " << e.sentence << ": " << lines[i];
                ++failures;
                continue;
            }
            Compare(e, got, parser.keys.at(type), i);
            if (testing::Test::HasFailure())
                ++failures;
        }
    }
}

} // namespace
