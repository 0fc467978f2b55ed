// NMEA 0183 sentences: building, writing and reading back.
#include "phys/NMEAPacket.h"

#include "foundation/core/Exception.h"
#include "foundation/maths/Angles.h"
#include "foundation/text/DateTime.h"
#include "platform/CodePage.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Turns records of physical values into NMEA sentences and turns received fields back into
// records. A Build method calls Init, which sets the ids and the number of fields, and then fills
// the fields by index as text; PrepareForSend frames them as bytes with a checksum. The Decode
// methods start from field texts already in the packet. Records hold radians, metres, metres per
// second and days, while the fields hold degrees, knots and the like, so the conversions sit in
// the setters and decoders. Validity travels along: an invalid value becomes an empty field, and a
// field that cannot be parsed leaves its valid flag at zero.
constexpr uint32_t kCodePage1252 = 1252;
constexpr float kDegreesPerRadian = 57.29578f; // the float nearest 180 / pi
constexpr float kTwoPiF = 6.2831855f;
constexpr float kMetresPerSecondPerKnot = 0.51444447f;
constexpr float kMetresPerSecondPerKmh = 0.27777779f;

StrW Ascii(const char* text, size_t length) {
    StrW out;
    out.SetLength(int32_t(length), false);
    for (size_t i = 0; i < length; ++i)
        out.chars[i] = char16_t(uint8_t(text[i]));
    return out;
}

// Fixed notation with "." whatever the process locale, in `text`; false for a value that is not
// finite. A value that rounds to zero is written without a sign: "-0.0000" would tell a reader of
// the sentence nothing but confuse it.
bool FixedText(double value, int32_t decimals, std::string& text) {
    if (!std::isfinite(value))
        return false;
    // The largest double has 309 digits before the point, so the buffer also has room for sign,
    // point and the few decimals used here. Should it still run out, to_chars reports an error and
    // the function returns false.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return false;
    text.assign(buffer, result.ptr);
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return true;
}

StrW Fixed(double value, int32_t decimals) {
    std::string text;
    // A value that cannot be printed gives an empty text, which in a sentence reads as a field
    // without data.
    return FixedText(value, decimals, text) ? Ascii(text.data(), text.size()) : StrW();
}

// Degrees 0..360 of an angle in radians, in single precision as the sentences have always used.
float AngleDegrees360(float angle) {
    float reduced = ReduceAngleF(angle);
    if (reduced < 0)
        reduced += kTwoPiF;
    return reduced * kDegreesPerRadian;
}

// A bearing field holds 0 up to below 360: the wrap is made on the printed value, since a bearing
// just below 360 (or a tiny negative angle, which gains 360) may round up to 360 itself.
StrW Bearing(float angle, int32_t decimals) {
    const double degrees = AngleDegrees360(angle);
    std::string text;
    if (!FixedText(degrees, decimals, text))
        return StrW();
    double printed = 0;
    // Example with one decimal: 359.97 prints as "360.0", which reads back as 360. The second
    // print takes 359.97 - 360 = -0.03, gets "-0.0", and FixedText drops the sign, leaving "0.0".
    std::from_chars(text.data(), text.data() + text.size(), printed);
    // Shifting by a whole 360 keeps the rounding of the fraction digits.
    if (printed >= 360 && !FixedText(degrees - 360, decimals, text))
        return StrW();
    return Ascii(text.data(), text.size());
}

// True when the text of a number shows only zeros.
bool ShowsZero(const StrW& text) {
    // An empty text also counts as zero. Callers use this to choose the hemisphere letter from
    // what is printed, not from the sign of the value.
    for (int32_t i = 0; i < text.length; ++i) {
        if (text.chars[i] != u'0' && text.chars[i] != u'.')
            return false;
    }
    return true;
}

StrW TwoDigits(int value) {
    // Keeps the last two decimal digits, so 7 gives "07"; the value must not be negative.
    char text[2] = {char('0' + value / 10 % 10), char('0' + value % 10)};
    return Ascii(text, 2);
}

// "dd" or "ddd", "mm.mmmm" of an angle in radians; false when it is not finite or beyond `limit`
// degrees. Minutes that round to 60 carry into the degrees.
bool DegreesMinutes(double angle, int degreeDigits, double limit, StrW& text) {
    if (!std::isfinite(angle))
        return false;
    double degrees = std::fabs(angle) * (180.0 / 3.14159265358979323846);
    if (degrees > limit)
        return false;
    double whole = std::floor(degrees);
    // Minutes are rounded once, to whole ten-thousandths, and printed from that integer. 48.1173
    // degrees leaves 7.038 minutes, or 70380, and prints "4807.0380". Printing a floating value
    // instead could show 60.0000 minutes. At 600000 the carry adds a degree, which cannot pass a
    // whole-degree limit because the angle was checked against it first.
    long long tenThousandths = std::llround((degrees - whole) * 60.0 * 10000.0);
    if (tenThousandths >= 600000) {
        whole += 1;
        tenThousandths -= 600000;
    }
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%0*d%02lld.%04lld", degreeDigits, int(whole),
                          tenThousandths / 10000, tenThousandths % 10000);
    text = Ascii(buffer, size_t(n));
    return true;
}

// The field as ASCII bytes; false when it holds anything else.
bool FieldAscii(const StrW& field, std::string& out) {
    out.clear();
    for (int32_t i = 0; i < field.length; ++i) {
        if (field.chars[i] >= 0x80)
            return false;
        out.push_back(char(field.chars[i]));
    }
    return true;
}

// Only digits.
bool ReadDigits(const std::string& text, size_t start, size_t count, int& value) {
    // A zero count is refused, so an empty field is never taken for the number 0. There is no
    // overflow check on the sum: callers must keep the count small, as they do with at most three
    // digits.
    if (start + count > text.size() || count == 0)
        return false;
    value = 0;
    for (size_t i = start; i < start + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// A plain decimal number: digits with at most one ".", nothing else (no sign, exponent or words).
bool ReadDecimal(const std::string& text, double& value) {
    if (text.empty())
        return false;
    int dots = 0, digits = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    if (dots > 1 || digits == 0)
        return false;
    // The loop has already ruled out signs, exponents and words such as "inf", which from_chars
    // would accept. What can still fail here is a number too large for a double. Forms such as
    // ".5" and "5." pass.
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// ddmm.mmmm (latitude, 2 degree digits) or dddmm.mmmm (longitude, 3), with the hemisphere letter.
bool ReadPosition(const std::string& text, const std::string& letter, int degreeDigits, double limit,
                  char positive, char negative, double& radians) {
    size_t d = size_t(degreeDigits);
    // The two shapes allowed are exactly two minute digits, or two minute digits, a point and at
    // least one more character. This fixes where the degrees end: "807.038" for a latitude is
    // refused instead of being read as 80 degrees.
    bool plain = text.size() == d + 2 && text.find('.') == std::string::npos;
    bool withFraction = text.size() >= d + 4 && text[d + 2] == '.';
    if (!plain && !withFraction)
        return false;
    int degrees = 0;
    double minutes = 0;
    if (!ReadDigits(text, 0, d, degrees) || degrees > limit || !ReadDecimal(text.substr(d), minutes) ||
        minutes >= 60)
        return false;
    // "4807.038" with N gives 48 + 7.038 / 60 = 48.1173 degrees, about 0.8398 radians. The limit
    // is checked again on the total because 90 degrees passes the first test while 90 degrees and
    // 0.1 minutes must not. On refusal radians stays unchanged.
    double total = degrees + minutes / 60.0;
    if (total > limit || letter.size() != 1 || (letter[0] != positive && letter[0] != negative))
        return false;
    radians = (letter[0] == negative ? -total : total) * (3.14159265358979323846 / 180.0);
    return true;
}

} // namespace

uint32_t NMEAPackId(const char16_t* text) {
    // The first letter goes into the lowest byte, so "DBT" becomes 0x544244. PutId writes the
    // lowest byte first and so restores the reading order. A null text gives 0.
    uint32_t id = 0;
    for (int i = 0; i < 3 && text && text[i]; ++i)
        id |= uint32_t(uint8_t(text[i])) << (8 * i);
    return id;
}

int32_t NMEAExpandYear(int32_t twoDigitYear, int32_t currentYear) {
    // Tries the year in the current century, then shifts it so that the result lies from 49 years
    // before to 50 years after the current year. With 2024 as the current year, 80 gives 2080,
    // which is 56 ahead and becomes 1980; 74 stays 2074.
    int32_t year = currentYear / 100 * 100 + twoDigitYear;
    int32_t difference = year - currentYear;
    if (difference <= -50)
        year += 100;
    else if (difference > 50)
        year -= 100;
    return year;
}

void CNMEAPacket::Init(uint32_t sentence, uint32_t talker, int32_t fieldCount) {
    sentenceId = sentence;
    talkerId = talker;
    // Clears the proprietary flag too, so SetProprietary has to follow Init, not precede it.
    flags = 0;
    value32 = 0;
    value64 = 0;
    // Going through zero drops the fields of the previous sentence instead of resizing the list
    // around them.
    fields.SetCount(0);
    fields.SetCount(fieldCount);
}

void CNMEAPacket::SetProprietary(bool proprietary) {
    flags = proprietary ? flags | kNMEAProprietary : flags & ~kNMEAProprietary;
}

void CNMEAPacket::SetField(int32_t index, const StrW& text) {
    // An index outside the count set by Init is ignored, so a setter cannot lengthen a sentence.
    if (index >= 0 && index < fields.count)
        *fields.items[index].name = text;
}


namespace {

void SetFieldChar(CNMEAPacket& packet, int32_t index, char16_t c, bool valid) {
    packet.SetField(index, valid ? StrW(c) : StrW());
}

} // namespace

void NMEASetFieldNumber(CNMEAPacket& packet, int32_t index, double value, int32_t decimals, bool valid) {
    packet.SetField(index, valid ? Fixed(value, decimals) : StrW());
}

void NMEASetFieldAngle(CNMEAPacket& packet, int32_t index, float angle, int32_t decimals, bool valid) {
    packet.SetField(index, valid ? Bearing(angle, decimals) : StrW());
}

void NMEASetFieldAngleEW(CNMEAPacket& packet, int32_t index, float angle, int32_t decimals, bool valid) {
    // Uses two fields, the size at index and the letter after it. Both are emptied first, so an
    // invalid or non-finite angle leaves no stale half of the pair.
    packet.SetField(index, StrW());
    packet.SetField(index + 1, StrW());
    float reduced = ReduceAngleF(angle);
    if (!valid || !std::isfinite(reduced))
        return;
    const StrW magnitude = Fixed(std::fabs(reduced) * kDegreesPerRadian, decimals);
    packet.SetField(index, magnitude);
    // A west angle that prints as zero is no angle west: its letter is that of zero.
    packet.SetField(index + 1, StrW(reduced >= 0 || ShowsZero(magnitude) ? u'E' : u'W'));
}

void NMEASetFieldSpeedUnit(CNMEAPacket& packet, float speed, char16_t unit, bool valid) {
    packet.SetField(2, StrW());
    packet.SetField(3, StrW());
    // The speed comes in metres per second and is divided by the length of one unit: 10 m/s with
    // unit K gives 36.0000. An unlisted unit gets 0, which serves as the mark for leaving both
    // fields empty.
    float divisor = unit == u'K' ? kMetresPerSecondPerKmh
                  : unit == u'M' ? 1.0f
                  : unit == u'N' ? kMetresPerSecondPerKnot
                  : unit == u'S' ? 0.44704f
                                 : 0.0f;
    if (!valid || divisor == 0.0f || !std::isfinite(speed))
        return;
    packet.SetField(2, Fixed(speed / divisor, 4));
    packet.SetField(3, StrW(unit));
}

void NMEASetFieldTime(CNMEAPacket& packet, double time, bool valid) {
    packet.SetField(0, StrW());
    if (!valid || !std::isfinite(time))
        return;
    uint16_t hour, minute, second, millisecond;
    DecodeTime(time, hour, minute, second, millisecond);
    if (hour > 23) { // rounded up to the end of the day, whose date is still today's
        hour = 23;
        minute = 59;
        second = 59;
    }
    // Whole seconds only: the decoded milliseconds are not written.
    packet.SetField(0, TwoDigits(hour) + TwoDigits(minute) + TwoDigits(second));
}

void NMEASetFieldDate(CNMEAPacket& packet, double date, bool valid) {
    packet.SetField(8, StrW());
    uint16_t year, month, day, weekday;
    // The range is tested before decoding, so the calendar code is not given a date outside it;
    // the field then stays empty.
    if (!valid || !std::isfinite(date) || date < -693594.0 || date >= 2958466.0)
        return;
    DecodeDateAndWeekday(date, year, month, day, weekday);
    packet.SetField(8, TwoDigits(day) + TwoDigits(month) + TwoDigits(year % 100));
}

void NMEASetFieldLatitude(CNMEAPacket& packet, double angle, bool valid) {
    packet.SetField(2, StrW());
    packet.SetField(3, StrW());
    StrW text;
    if (!valid || !DegreesMinutes(angle, 2, 90.0, text))
        return;
    packet.SetField(2, text);
    // An angle slightly south of the equator that prints as 0000.0000 gets N, so the letter agrees
    // with the digits shown.
    packet.SetField(3, StrW(angle < 0 && !ShowsZero(text) ? u'S' : u'N'));
}

void NMEASetFieldLongitude(CNMEAPacket& packet, double angle, bool valid) {
    packet.SetField(4, StrW());
    packet.SetField(5, StrW());
    StrW text;
    if (!valid || !DegreesMinutes(angle, 3, 180.0, text))
        return;
    packet.SetField(4, text);
    packet.SetField(5, StrW(angle < 0 && !ShowsZero(text) ? u'W' : u'E'));
}

void CNMEAPacket::BuildDBT(uint32_t talker, const SNMEADepth& r) {
    Init(NMEAPackId(u"DBT"), talker, 6);
    // All three depths are in metres in the record, whatever the member names suggest, and are
    // converted here. A depth of 10 in each gives 32.8084 feet, 10.0000 metres and 5.4681 fathoms.
    // Each unit letter follows the validity of its own number.
    NMEASetFieldNumber(*this, 0, r.feet / 0.3048f, 4, r.feetValid);
    SetFieldChar(*this, 1, u'f', r.feetValid);
    NMEASetFieldNumber(*this, 2, r.metres, 4, r.metresValid);
    SetFieldChar(*this, 3, u'M', r.metresValid);
    NMEASetFieldNumber(*this, 4, r.fathoms / 1.8288f, 4, r.fathomsValid);
    SetFieldChar(*this, 5, u'F', r.fathomsValid);
}

void CNMEAPacket::BuildHDG(uint32_t talker, const SNMEAHeading& r) {
    Init(NMEAPackId(u"HDG"), talker, 5);
    NMEASetFieldAngle(*this, 0, r.heading, 4, r.headingValid);
    // Each of these calls fills a pair, so deviation takes fields 1 and 2 and variation takes 3
    // and 4.
    NMEASetFieldAngleEW(*this, 1, r.deviation, 4, r.deviationValid);
    NMEASetFieldAngleEW(*this, 3, r.variation, 4, r.variationValid);
}

void CNMEAPacket::BuildMWV(uint32_t talker, const SNMEAWind& r) {
    Init(NMEAPackId(u"MWV"), talker, 5);
    NMEASetFieldAngle(*this, 0, r.angle, 4, r.angleValid);
    SetFieldChar(*this, 1, r.reference, r.referenceValid);
    NMEASetFieldSpeedUnit(*this, r.speed, r.unit, r.speedValid);
    SetFieldChar(*this, 4, r.status, r.statusValid);
}

void CNMEAPacket::BuildRMC(uint32_t talker, const SNMEARMC& r) {
    Init(NMEAPackId(u"RMC"), talker, 12);
    NMEASetFieldTime(*this, r.time, r.timeValid);
    SetFieldChar(*this, 1, r.status, r.statusValid);
    NMEASetFieldLatitude(*this, r.latitude, r.latitudeValid);
    NMEASetFieldLongitude(*this, r.longitude, r.longitudeValid);
    // The record's speed is in metres per second: 5.1444 is written as 10.0 knots. DecodeRMC
    // converts back.
    NMEASetFieldNumber(*this, 6, r.speed / kMetresPerSecondPerKnot, 1, r.speedValid);
    NMEASetFieldAngle(*this, 7, r.course, 1, r.courseValid);
    NMEASetFieldDate(*this, r.date, r.dateValid);
    NMEASetFieldAngleEW(*this, 9, r.variation, 1, r.variationValid);
    SetFieldChar(*this, 11, r.mode, r.modeValid);
}

void CNMEAPacket::BuildVHW(uint32_t talker, const SNMEAWaterSpeed& r) {
    Init(NMEAPackId(u"VHW"), talker, 8);
    NMEASetFieldAngle(*this, 0, r.headingTrue, 4, r.headingTrueValid);
    SetFieldChar(*this, 1, u'T', r.headingTrueValid);
    NMEASetFieldAngle(*this, 2, r.headingMagnetic, 4, r.headingMagneticValid);
    SetFieldChar(*this, 3, u'M', r.headingMagneticValid);
    // Both speeds are metres per second in the record, and each is divided by its own unit here.
    NMEASetFieldNumber(*this, 4, r.speedKnots / kMetresPerSecondPerKnot, 4, r.speedKnotsValid);
    SetFieldChar(*this, 5, u'N', r.speedKnotsValid);
    NMEASetFieldNumber(*this, 6, r.speedKmh / kMetresPerSecondPerKmh, 4, r.speedKmhValid);
    SetFieldChar(*this, 7, u'K', r.speedKmhValid);
}

namespace {

// Bytes of a field in code page 1252: one per unit, a surrogate pair giving one default character.
int32_t FieldBytes(const StrW& field) {
    if (field.length == 0)
        return 0;
    return platform::WideToMultiByte(kCodePage1252, field.chars, field.length, nullptr, 0, nullptr, nullptr).count;
}

uint8_t* PutField(uint8_t* out, const StrW& field) {
    if (field.length == 0)
        return out;
    // Measures with the same conversion that writes, so the bytes written equal those counted by
    // GetSentenceLength.
    int32_t n = FieldBytes(field);
    platform::WideToMultiByte(kCodePage1252, field.chars, field.length, reinterpret_cast<char*>(out), n, nullptr,
                              nullptr);
    return out + n;
}

uint8_t* PutId(uint8_t* out, uint32_t id, int count) {
    for (int i = 0; i < count; ++i)
        *out++ = uint8_t(id >> (8 * i));
    return out;
}

} // namespace

int32_t CNMEAPacket::GetSentenceLength() const {
    if (flags & kNMEAProprietary)
        return fields.count == 1 ? 10 + FieldBytes(fields.Name(0)) : 10;
    // The fixed 11 bytes are "$", two talker letters, three sentence letters, "*", two checksum
    // digits, CR and LF; each field adds its comma. Six empty fields thus give 17. A proprietary
    // sentence has "P" in place of the talker, hence 10, and no comma before its text. These sums
    // must change together with PrepareForSend.
    int32_t n = 11;
    for (int32_t i = 0; i < fields.count; ++i)
        n += 1 + FieldBytes(fields.Name(i));
    return n;
}

int32_t CNMEAPacket::PrepareForSend(uint8_t* buffer) const {
    int32_t n = GetSentenceLength();
    // The length is checked before the first byte is written, so a sentence that is too long
    // throws and leaves the buffer untouched. The caller's buffer must hold the whole sentence, at
    // most kNMEASentenceMax bytes.
    if (n > kNMEASentenceMax) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "CNMEAPacket::PrepareForSend: Buffer too small for sentence. (SentenceLen = %d, aBufSize = %d)",
                      int(n), int(kNMEASentenceMax));
        throw CException(Ascii(text, std::strlen(text)));
    }
    uint8_t* out = buffer;
    *out++ = '$';
    if (flags & kNMEAProprietary) {
        *out++ = 'P';
        out = PutId(out, sentenceId, 3);
        // The text of a proprietary sentence is sent only when there is exactly one field;
        // GetSentenceLength makes the same test.
        if (fields.count == 1)
            out = PutField(out, fields.Name(0));
    } else {
        out = PutId(out, talkerId, 2);
        out = PutId(out, sentenceId, 3);
        for (int32_t i = 0; i < fields.count; ++i) {
            *out++ = ',';
            out = PutField(out, fields.Name(i));
        }
    }
    uint8_t checksum = 0;
    // The checksum is the XOR of the bytes between "$" and "*", both left out, so it has to be
    // taken before "*" is appended.
    for (uint8_t* p = buffer + 1; p < out; ++p)
        checksum ^= *p;
    static const char kHex[] = "0123456789ABCDEF";
    *out++ = '*';
    *out++ = uint8_t(kHex[checksum >> 4]);
    *out++ = uint8_t(kHex[checksum & 15]);
    *out++ = '\r';
    *out++ = '\n';
    // The count includes CR and LF; no terminating zero is written.
    return int32_t(out - buffer);
}

void CNMEAPacket::DecodeRMC(SNMEARMC& r) const {
    // Clears the valid flags, so a sentence with fewer fields or bad ones yields a partly filled
    // record. Each item is judged by itself: a bad time does not discard the position. The
    // sentence id is not looked at here.
    std::memset(&r, 0, sizeof r);
    std::string f[12];
    bool ascii[12] = {};
    for (int32_t i = 0; i < 12 && i < fields.count; ++i)
        ascii[i] = FieldAscii(fields.Name(i), f[i]);
    auto has = [&](int32_t i) { return i < fields.count && ascii[i]; };

    int hh, mm, ss;
    if (has(0) && f[0].size() >= 6 && ReadDigits(f[0], 0, 2, hh) && ReadDigits(f[0], 2, 2, mm) &&
        ReadDigits(f[0], 4, 2, ss) && hh < 24 && mm < 60 && ss < 60) {
        double fraction = 0;
        bool ok = f[0].size() == 6 || f[0][6] == '.';
        // The substring keeps the point, so "120000.5" gives a fraction of .5 seconds and a time
        // of 0.5 + 0.5 / 86400 days. A point with nothing after it passes as a fraction of zero.
        if (ok && f[0].size() > 7)
            ok = ReadDecimal(f[0].substr(6), fraction);
        if (ok) {
            r.time = (hh * 3600 + mm * 60 + ss) / 86400.0 + fraction / 86400.0;
            r.timeValid = 1;
        }
    }
    if (has(1) && f[1].size() == 1) {
        r.status = char16_t(f[1][0]);
        r.statusValid = 1;
    }
    if (fields.count >= 4 && has(2) && has(3) && !f[2].empty() && !f[3].empty())
        r.latitudeValid = ReadPosition(f[2], f[3], 2, 90, 'N', 'S', r.latitude);
    if (fields.count >= 6 && has(4) && has(5) && !f[4].empty() && !f[5].empty())
        r.longitudeValid = ReadPosition(f[4], f[5], 3, 180, 'E', 'W', r.longitude);
    double number;
    if (has(6) && ReadDecimal(f[6], number)) {
        r.speed = float(number * 0.5144445);
        r.speedValid = 1;
    }
    if (has(7) && ReadDecimal(f[7], number)) {
        r.course = ReduceAngleF(float(number) * 0.017453292f);
        r.courseValid = 1;
    }
    int dd, mo, yy;
    DateTime date;
    if (has(8) && f[8].size() == 6 && ReadDigits(f[8], 0, 2, dd) && ReadDigits(f[8], 2, 2, mo) &&
        ReadDigits(f[8], 4, 2, yy) &&
        EncodeDateTry(uint16_t(NMEAExpandYear(yy, CurrentYear)), uint16_t(mo), uint16_t(dd), date)) {
        r.date = date;
        r.dateValid = 1;
    }
    // Size and letter count only as a pair: a variation without E or W would have no known sign
    // and stays invalid.
    if (has(9) && has(10) && ReadDecimal(f[9], number) && number <= 180 && f[10].size() == 1 &&
        (f[10][0] == 'E' || f[10][0] == 'W')) {
        r.variation = float((f[10][0] == 'W' ? -number : number) * (3.14159265358979323846 / 180.0));
        r.variationValid = 1;
    }
    if (has(11) && f[11].size() == 1) {
        r.mode = char16_t(f[11][0]);
        r.modeValid = 1;
    }
}

void CNMEAPacket::DecodeMessageRecord(SNMEAMessage& r) const {
    std::memset(&r, 0, sizeof r);
    std::string f[6];
    bool ascii[6] = {};
    for (int32_t i = 0; i < 6 && i < fields.count; ++i)
        ascii[i] = FieldAscii(fields.Name(i), f[i]);
    auto readByte = [&](int32_t i, uint8_t& value, uint8_t& valid) {
        int v;
        // The limit of three characters keeps the sum in ReadDigits small, and the last test then
        // refuses 256 to 999. An empty field fails in ReadDigits and stays invalid.
        if (i < fields.count && ascii[i] && f[i].size() <= 3 && ReadDigits(f[i], 0, f[i].size(), v) && v <= 255) {
            value = uint8_t(v);
            valid = 1;
        }
    };
    for (int32_t i = 0; i < 3; ++i)
        readByte(i, r.bytes[i], r.bytesValid[i]);
    // The fields are not in record order: 0 to 2 are the bytes, 3 the character, 4 the text and 5
    // the last byte.
    readByte(5, r.last, r.lastValid);
    if (fields.count > 3 && fields.Name(3).length == 1) {
        r.character = fields.Name(3).chars[0];
        r.characterValid = 1;
    }
    if (fields.count > 4) {
        const StrW& text = fields.Name(4);
        // Longer texts are cut to 71 units, which leaves the terminating zero at index 71 at the
        // latest. The text is copied as it stands, without the ASCII test of the numeric fields,
        // and counts as valid even when empty.
        int32_t n = text.length < 71 ? text.length : 71;
        std::memcpy(r.text, text.chars, size_t(n) * sizeof(char16_t));
        r.text[n] = 0;
        r.textValid = 1;
    }
}
