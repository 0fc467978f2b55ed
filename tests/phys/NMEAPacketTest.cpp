// NMEA 0183 sentences: field forms, the sentence bytes and their limit, and reading RMC back.
#include "phys/NMEAPacket.h"

#include "foundation/core/Exception.h"
#include "foundation/text/DateTime.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using NMEAPacket = StartedLibrary;

// Builds sentences from records or single field setters and compares the resulting texts and bytes
// with literals, then goes the other way and decodes sentences into records. Angles enter in
// radians and speeds in m/s, while the fields show degrees and the unit named beside them, so the
// expected texts also pin the conversions. Sentence and Field turn a packet into strings for the
// comparisons. The decoding tests look at the validity flags as well as the values, since one
// unreadable field must not spoil its neighbours.
constexpr double kNMEAPacketDegree = 3.14159265358979323846 / 180;

// A date that cannot be encoded fails the running test but does not stop it; the caller then goes
// on with whatever value holds.
DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    DateTime value = 0;
    EXPECT_TRUE(EncodeDateTimeTry(uint16_t(year), uint16_t(month), uint16_t(day), uint16_t(hour), uint16_t(minute),
                                  uint16_t(second), 0, value));
    return value;
}

// The bytes carry no terminator to rely on, so the returned count sets the string's length. Each
// use also checks that GetSentenceLength predicts the count actually written.
std::string Sentence(const CNMEAPacket& packet) {
    uint8_t buffer[kNMEASentenceMax];
    int32_t n = packet.PrepareForSend(buffer);
    EXPECT_EQ(n, packet.GetSentenceLength());
    return std::string(reinterpret_cast<char*>(buffer), size_t(n));
}

std::u16string Field(const CNMEAPacket& packet, int32_t index) {
    const StrW& field = packet.GetField(index);
    return std::u16string(field.chars, size_t(field.length));
}

TEST_F(NMEAPacket, HeadingSentenceAsWritten) {
    CNMEAPacket packet;
    // The flags 1, 0, 1 leave out the deviation, which empties both its value and its letter. The
    // variation of -0.05 rad becomes 2.8648 with W in place of a sign.
    packet.BuildHDG(NMEAPackId(u"II"), {0.1f, 0, -0.05f, 1, 0, 1});
    EXPECT_EQ(Sentence(packet), "$IIHDG,5.7296,,,2.8648,W*3F\r\n");
    // Ids hold their first letter in the lowest byte: H is 0x48, D 0x44 and G 0x47, giving
    // 0x474448.
    EXPECT_EQ(packet.GetSentenceId(), 0x474448u);
    EXPECT_EQ(packet.GetTalkerId(), 0x4949u);
}

TEST_F(NMEAPacket, FieldForms) {
    CNMEAPacket packet;
    packet.Init(NMEAPackId(u"XDR"), NMEAPackId(u"II"), 12);
    NMEASetFieldAngle(packet, 0, -0.5f, 4, true);
    EXPECT_EQ(Field(packet, 0), u"331.3521") << "a negative angle plus 360 degrees";
    // The position setters take no index: latitude goes to fields 2 and 3, longitude to 4 and 5.
    NMEASetFieldLatitude(packet, 52.5 * kNMEAPacketDegree, true);
    NMEASetFieldLongitude(packet, 4.25 * kNMEAPacketDegree, true);
    EXPECT_EQ(Field(packet, 2) + Field(packet, 3) + Field(packet, 4) + Field(packet, 5), u"5230.0000N00415.0000E");
    NMEASetFieldLatitude(packet, -(52 + 59.99999 / 60) * kNMEAPacketDegree, true);
    NMEASetFieldLongitude(packet, -(179 + 59.999999 / 60) * kNMEAPacketDegree, true);
    EXPECT_EQ(Field(packet, 2) + Field(packet, 3) + Field(packet, 4) + Field(packet, 5), u"5300.0000S18000.0000W")
        << "minutes that round to 60 carry into the degrees";
    // Fields 2 and 3 still hold 5300.0000 and S from above, so the empty result shows that a
    // refused value clears them.
    for (double bad : {91 * kNMEAPacketDegree, double(NAN), double(INFINITY)}) {
        NMEASetFieldLatitude(packet, bad, true);
        EXPECT_EQ(Field(packet, 2) + Field(packet, 3), u"") << bad;
    }
    // 10 m/s times 3600 / 1852 is 19.4384 knots. This setter writes to fields 2 and 3 as well.
    NMEASetFieldSpeedUnit(packet, 10, u'N', true);
    EXPECT_EQ(Field(packet, 2) + Field(packet, 3), u"19.4384N");
    NMEASetFieldSpeedUnit(packet, 10, u'X', true);
    EXPECT_EQ(Field(packet, 2) + Field(packet, 3), u"") << "an unknown unit leaves both empty";
    NMEASetFieldTime(packet, EncodeDateTime(2026, 12, 14, 7, 5, 9), true);
    NMEASetFieldDate(packet, EncodeDateTime(2026, 12, 14, 7, 5, 9), true);
    EXPECT_EQ(Field(packet, 0) + u"," + Field(packet, 8), u"070509,141226");
    // 23:59:59.9996 rounds to the millisecond 24:00:00.000, which no sentence may carry beside today's date.
    NMEASetFieldTime(packet, EncodeDateTime(2026, 12, 14, 0, 0, 0) + (86400 - 0.0004) / 86400, true);
    EXPECT_EQ(Field(packet, 0), u"235959");
    NMEASetFieldNumber(packet, 6, NAN, 1, true);
    NMEASetFieldAngle(packet, 7, INFINITY, 1, true);
    EXPECT_EQ(Field(packet, 6) + Field(packet, 7), u"") << "values that are not finite give empty fields";
    NMEASetFieldNumber(packet, 12, 1, 1, true); // beyond the field count: nothing
    EXPECT_EQ(packet.GetFieldCount(), 12);
}

// Values at zero and at the wrap of a bearing, through the builders: no field shows "-0", a bearing
// holds 0 up to below 360 as printed, and a direction letter follows the printed value.
TEST_F(NMEAPacket, NoNegativeZeroAndBearingsBelow360) {
    const uint32_t ii = NMEAPackId(u"II");
    // The float 6.2831855f lies just above 2 pi and its lower neighbour about 3e-7 below. Plus 360
    // degrees, that would print as 360.0000.
    const float belowTwoPi = std::nextafter(6.2831855f, 0.0f); // reduces to a tiny negative angle
    // The inner lambdas capture by value because they run later, from the case table, when the
    // arguments of this call are gone.
    auto hdg = [&](float heading, float deviation, float variation) {
        return [=](CNMEAPacket& p) { p.BuildHDG(ii, {heading, deviation, variation, 1, 1, 1}); };
    };
    auto mwv = [&](float angle, float speed) {
        return [=](CNMEAPacket& p) { p.BuildMWV(ii, {angle, speed, u'R', u'N', u'A', 1, 1, 1, 1}); };
    };
    auto vhw = [&](float headingTrue, float headingMagnetic, float speed) {
        return [=](CNMEAPacket& p) { p.BuildVHW(ii, {headingTrue, headingMagnetic, speed, speed, 1, 1, 1, 1}); };
    };
    auto dbt = [&](float depth) { return [=](CNMEAPacket& p) { p.BuildDBT(ii, {depth, depth, depth, 1, 1, 1}); }; };
    auto rmc = [&](float course, float speed, float variation, double latitude, double longitude) {
        SNMEARMC r{};
        r.course = course, r.speed = speed, r.variation = variation, r.latitude = latitude, r.longitude = longitude;
        r.courseValid = r.speedValid = r.variationValid = r.latitudeValid = r.longitudeValid = 1;
        return [=](CNMEAPacket& p) { p.BuildRMC(ii, r); };
    };
    struct Case {
        const char* what;
        std::function<void(CNMEAPacket&)> build;
        int32_t first, count; // fields shown, joined by ","
        const char16_t* expected;
    };
    // The small values are chosen around the rounding step. With one decimal, -0.0007 rad is
    // 359.9599 degrees and would print as 360.0, so 0.0 is expected, while -0.0009 rad is 359.9484
    // and stays 359.9. A sign survives only when a digit other than zero does: -0.001 m/s is
    // -0.0019 knots.
    const Case cases[] = {
        {"heading -0", hdg(-0.0f, 0, 0), 0, 1, u"0.0000"},
        {"heading -1e-7 rad gains 360 and rounds to it", hdg(-1e-7f, 0, 0), 0, 1, u"0.0000"},
        {"heading just below 2 pi rounds to 360", hdg(belowTwoPi, 0, 0), 0, 1, u"0.0000"},
        {"heading -0.5 rad", hdg(-0.5f, 0, 0), 0, 1, u"331.3521"},
        {"deviation -0", hdg(0, -0.0f, 0), 1, 2, u"0.0000,E"},
        {"variation -1e-7 rad", hdg(0, 0, -1e-7f), 3, 2, u"0.0000,E"},
        {"variation -0.05 rad", hdg(0, 0, -0.05f), 3, 2, u"2.8648,W"},
        {"wind angle -0", mwv(-0.0f, 1), 0, 1, u"0.0000"},
        {"wind angle -1e-7 rad", mwv(-1e-7f, 1), 0, 1, u"0.0000"},
        {"wind speed -0", mwv(1, -0.0f), 2, 2, u"0.0000,N"},
        {"wind speed -1e-6 m/s", mwv(1, -1e-6f), 2, 2, u"0.0000,N"},
        {"water heading true just below 2 pi", vhw(belowTwoPi, 1, 1), 0, 2, u"0.0000,T"},
        {"water heading magnetic -0", vhw(1, -0.0f, 1), 2, 2, u"0.0000,M"},
        {"water speed -0", vhw(1, 1, -0.0f), 4, 4, u"0.0000,N,0.0000,K"},
        {"water speed -1e-6 m/s", vhw(1, 1, -1e-6f), 4, 4, u"0.0000,N,0.0000,K"},
        {"water speed astern keeps its sign", vhw(1, 1, -0.001f), 4, 1, u"-0.0019"},
        {"depth -0", dbt(-0.0f), 0, 6, u"0.0000,f,0.0000,M,0.0000,F"},
        {"depth -1e-6 m", dbt(-1e-6f), 0, 6, u"0.0000,f,0.0000,M,0.0000,F"},
        {"course -0", rmc(-0.0f, 1, 0.1f, 0.1, 0.1), 7, 1, u"0.0"},
        {"course -1e-7 rad", rmc(-1e-7f, 1, 0.1f, 0.1, 0.1), 7, 1, u"0.0"},
        {"course 359.96 degrees rounds to 360", rmc(-0.0007f, 1, 0.1f, 0.1, 0.1), 7, 1, u"0.0"},
        {"course 359.948 degrees stays", rmc(-0.0009f, 1, 0.1f, 0.1, 0.1), 7, 1, u"359.9"},
        {"speed over ground -0.02 m/s", rmc(1, -0.02f, 0.1f, 0.1, 0.1), 6, 1, u"0.0"},
        {"variation -0.0008 rad with one decimal", rmc(1, 1, -0.0008f, 0.1, 0.1), 9, 2, u"0.0,E"},
        {"latitude and longitude -1e-12 rad", rmc(1, 1, 0.1f, -1e-12, -1e-12), 2, 4,
         u"0000.0000,N,00000.0000,E"},
        {"half a degree south and west", rmc(1, 1, 0.1f, -0.5 * kNMEAPacketDegree, -0.5 * kNMEAPacketDegree),
         2, 4, u"0030.0000,S,00030.0000,W"},
    };
    for (const Case& c : cases) {
        CNMEAPacket packet;
        c.build(packet);
        std::u16string shown;
        for (int32_t i = c.first; i < c.first + c.count; ++i)
            shown += (i > c.first ? u"," : u"") + Field(packet, i);
        EXPECT_EQ(shown, c.expected) << c.what;
        // Beyond the fields a case names, the whole sentence is searched for a minus followed by
        // nothing but zeros and points. A text such as -0.0019 passes because of its 1.
        for (int32_t i = 0; i < packet.GetFieldCount(); ++i) {
            const std::u16string field = Field(packet, i);
            EXPECT_FALSE(field.size() > 1 && field[0] == u'-' && field.find_first_not_of(u"0.", 1) == field.npos)
                << c.what << ": field " << i << " shows a negative zero";
        }
    }
}

TEST_F(NMEAPacket, SentencesUpTo82CharactersAreWrittenLongerOnesRefused) {
    CNMEAPacket packet;
    packet.Init(NMEAPackId(u"TXT"), NMEAPackId(u"II"), 1);
    // 70 characters fill the limit exactly: $, five id letters, a comma, the text, * with two
    // digits, and the line end make 1 + 5 + 1 + 70 + 3 + 2 = 82.
    packet.SetField(0, StrW(std::u16string(70, u'x').c_str()));
    std::string sentence = Sentence(packet);
    EXPECT_EQ(sentence.size(), 82u);
    packet.SetField(0, StrW(std::u16string(71, u'x').c_str()));
    EXPECT_EQ(packet.GetSentenceLength(), 83);
    // The 7 is a marker: it must survive the refused call, so the length has to be checked before
    // the first byte is written.
    uint8_t buffer[kNMEASentenceMax] = {7};
    try {
        packet.PrepareForSend(buffer);
        ADD_FAILURE() << "an 83-character sentence was written";
    } catch (const CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()),
                  u"CNMEAPacket::PrepareForSend: Buffer too small for sentence. (SentenceLen = 83, aBufSize = 82)");
    }
    EXPECT_EQ(buffer[0], 7) << "the buffer is untouched";
    // A value with more digits than a sentence can carry is refused, not cut.
    CNMEAPacket depth;
    // 3e38 has 39 digits before the point, and three such fields exceed 82 characters. Building
    // succeeds; the exception has to come from PrepareForSend.
    depth.BuildDBT(NMEAPackId(u"II"), {3e38f, 3e38f, 3e38f, 1, 1, 1});
    EXPECT_THROW(depth.PrepareForSend(buffer), CException);
}

TEST_F(NMEAPacket, ProprietaryFormAndCodePage) {
    CNMEAPacket packet;
    packet.Init(NMEAPackId(u"MVX"), 0, 1);
    // The proprietary form puts P where the talker would stand, and the first field follows the id
    // without a comma.
    packet.SetProprietary(true);
    packet.SetField(0, StrW(u"a\u00e9\u4e00"));
    std::string sentence = Sentence(packet);
    EXPECT_EQ(sentence.substr(0, 8), "$PMVXa\xe9?") << "outside code page 1252: its default character";
    uint8_t sum = 0;
    // The checksum covers the converted bytes between $ and *. The last five bytes are *, two hex
    // digits, CR and LF, hence the bound.
    for (size_t i = 1; i < sentence.size() - 5; ++i)
        sum ^= uint8_t(sentence[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    EXPECT_EQ(sentence.substr(sentence.size() - 5), std::string("*") + hex + "\r\n");
}

TEST_F(NMEAPacket, RMCReadsBackWhatItWrites) {
    SNMEARMC out{};
    out.date = out.time = EncodeDateTime(2024, 2, 29, 23, 59, 58);
    out.latitude = -(33 + 51.5 / 60) * kNMEAPacketDegree;
    out.longitude = (151 + 12.25 / 60) * kNMEAPacketDegree;
    out.speed = 5.0f;
    // Written as 302.7 degrees, the course must come back as about -1 rad, not as 5.28: decoding
    // reduces it to the half turn either side of zero.
    out.course = -1.0f;
    out.variation = 0.1f;
    out.status = u'A';
    out.mode = u'D';
    out.dateValid = out.timeValid = out.latitudeValid = out.longitudeValid = out.speedValid = out.courseValid =
        out.variationValid = out.statusValid = out.modeValid = 1;
    CNMEAPacket packet;
    packet.BuildRMC(NMEAPackId(u"GP"), out);
    SNMEARMC in;
    packet.DecodeRMC(in);
    EXPECT_TRUE(in.dateValid && in.timeValid && in.latitudeValid && in.longitudeValid && in.speedValid &&
                in.courseValid && in.variationValid && in.statusValid && in.modeValid);
    // The record keeps the whole day in date and the fraction of the day in time, though both were
    // written from one combined value.
    EXPECT_EQ(in.date, std::floor(out.date));
    EXPECT_NEAR(in.time, out.time - std::floor(out.time), 1e-9);
    EXPECT_NEAR(in.latitude, out.latitude, 1e-4 / 60 * kNMEAPacketDegree);
    EXPECT_NEAR(in.longitude, out.longitude, 1e-4 / 60 * kNMEAPacketDegree);
    // Speed, course and variation are written with one decimal, so reading back may be off by half
    // a step: 0.05 knots or 0.05 degrees.
    EXPECT_NEAR(in.speed, out.speed, 0.05 * 0.5144445);
    EXPECT_NEAR(in.course, out.course, 0.05 * kNMEAPacketDegree);
    EXPECT_NEAR(in.variation, out.variation, 0.05 * kNMEAPacketDegree);
    EXPECT_EQ(in.status, u'A');
    EXPECT_EQ(in.mode, u'D');
}

TEST_F(NMEAPacket, RMCFieldsThatDoNotReadStayInvalid) {
    struct Case {
        int32_t field;
        const char16_t* text;
    };
    // Each text breaks one rule of its field: 300226 is 30 February, 5260.0000 has 60 minutes,
    // 9100.0000 lies beyond the pole, 1815 has too few digits, and 1e3 is a number but not in
    // plain decimal form.
    const Case cases[] = {
        {0, u"2460000"}, {0, u"1260x0"}, {0, u"126000x1"}, {0, u"12600"}, {2, u"9100.0000"}, {2, u"52600.0"},
        {2, u"5260.0000"}, {3, u"X"}, {4, u"18100.0000"}, {4, u"1815"}, {6, u"1e3"}, {6, u"-4"}, {7, u"nan"},
        {8, u"300226"}, {8, u"3112"}, {9, u"181.0"}, {10, u"Q"}, {1, u"AB"},
    };
    for (const Case& c : cases) {
        CNMEAPacket packet;
        packet.Init(NMEAPackId(u"RMC"), NMEAPackId(u"GP"), 12);
        const char16_t* good[12] = {u"123519", u"A", u"4807.038", u"N", u"01131.000", u"E", u"022.4", u"084.4",
                                    u"230394", u"003.1", u"W", u"A"};
        for (int32_t i = 0; i < 12; ++i)
            packet.SetField(i, StrW(i == c.field ? c.text : good[i]));
        SNMEARMC r;
        packet.DecodeRMC(r);
        // Twelve fields map to nine flags: latitude, longitude and variation each share one
        // between the value and its letter.
        const uint8_t valid[12] = {r.timeValid, r.statusValid, r.latitudeValid, r.latitudeValid, r.longitudeValid,
                                   r.longitudeValid, r.speedValid, r.courseValid, r.dateValid, r.variationValid,
                                   r.variationValid, r.modeValid};
        for (int32_t i = 0; i < 12; ++i)
            EXPECT_EQ(valid[i] != 0, i != c.field && !(c.field == 2 && i == 3) && !(c.field == 3 && i == 2) &&
                                         !(c.field == 4 && i == 5) && !(c.field == 9 && i == 10) &&
                                         !(c.field == 10 && i == 9))
                << "field " << c.field << " = " << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
                << ", value of field " << i;
    }
}

TEST_F(NMEAPacket, TwoDigitYearsLieWithinFiftyYears) {
    EXPECT_EQ(NMEAExpandYear(99, 2026), 1999);
    EXPECT_EQ(NMEAExpandYear(30, 2026), 2030);
    // 76 is the tie, 50 years from both 1976 and 2076, and goes to the later one. 77 would be 51
    // years ahead, so it falls back to 1977.
    EXPECT_EQ(NMEAExpandYear(76, 2026), 2076);
    EXPECT_EQ(NMEAExpandYear(77, 2026), 1977);
}

TEST_F(NMEAPacket, MessageRecord) {
    CNMEAPacket packet;
    packet.Init(NMEAPackId(u"MSG"), NMEAPackId(u"II"), 6);
    const char16_t* values[6] = {u"1", u"255", u"256", u"Z", nullptr, u"07"};
    for (int32_t i = 0; i < 6; ++i)
        if (values[i])
            packet.SetField(i, StrW(values[i]));
    // Longer than the record's text, so it is cut to 71 characters. Reading m.text as a string
    // also relies on the terminator behind them.
    packet.SetField(4, StrW(std::u16string(80, u'm').c_str()));
    SNMEAMessage m;
    packet.DecodeMessageRecord(m);
    // 256 does not fit a byte and clears only its own flag; the fields after it are still decoded.
    EXPECT_TRUE(m.bytesValid[0] && m.bytesValid[1] && !m.bytesValid[2] && m.lastValid && m.characterValid);
    EXPECT_EQ(m.bytes[0], 1);
    EXPECT_EQ(m.bytes[1], 255);
    EXPECT_EQ(m.last, 7);
    EXPECT_EQ(m.character, u'Z');
    EXPECT_EQ(std::u16string(m.text), std::u16string(71, u'm'));
}

} // namespace
