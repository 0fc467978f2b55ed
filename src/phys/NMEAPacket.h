// CNMEAPacket: one NMEA 0183 sentence as talker, sentence id and text fields; built from the records of
// the boat's instruments, written as sentence bytes, and read back from RMC and message sentences.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// Up to three ASCII characters packed first-lowest ("HDG" is 0x474448); 0 for an empty text.
uint32_t NMEAPackId(const char16_t* text);

inline constexpr int32_t kNMEASentenceMax = 82;   // bytes, "$" to LF
inline constexpr uint32_t kNMEAProprietary = 1;   // flag: the "$P" form with one field

// Records of the builders: angles in radians, speeds in m/s, depths in metres; each value has its own
// validity byte (non-zero = valid), and an invalid value gives empty fields.
struct SNMEADepth {
    float feet, metres, fathoms; // the depth for each field, in metres
    uint8_t feetValid, metresValid, fathomsValid;
};

struct SNMEAHeading {
    float heading, deviation, variation;
    uint8_t headingValid, deviationValid, variationValid;
};

struct SNMEAWind {
    float angle, speed;
    char16_t reference, unit, status; // unit "K", "M", "N" or "S"
    uint8_t angleValid, speedValid, referenceValid, statusValid;
};

struct SNMEARMC {
    double date, time;          // DateTime: the whole part for the date, the fraction for the time
    double latitude, longitude; // radians, north and east positive
    float speed, course, variation;
    char16_t status, mode;
    uint8_t dateValid, timeValid, latitudeValid, longitudeValid, speedValid, courseValid, variationValid,
        statusValid, modeValid;
};

struct SNMEAWaterSpeed {
    float headingTrue, headingMagnetic, speedKnots, speedKmh; // speeds in m/s for each field
    uint8_t headingTrueValid, headingMagneticValid, speedKnotsValid, speedKmhValid;
};

struct SNMEAMessage {
    char16_t text[72]; // at most 71 units and a terminator
    uint8_t bytes[3];
    uint8_t last;
    char16_t character;
    uint8_t textValid, bytesValid[3], characterValid, lastValid;
};

class CNMEAPacket : public CObject {
public:
    CNMEAPacket() = default;
    ~CNMEAPacket() override = default;

    virtual uint32_t GetFlags() const { return flags; }
    virtual uint32_t GetSentenceId() const { return sentenceId; }
    virtual const StrW& GetField(int32_t index) const { return fields.Name(index); }
    virtual int32_t GetFieldCount() const { return fields.count; }
    // Each value's validity byte is set only when its field reads; the record is cleared first.
    virtual void DecodeRMC(SNMEARMC& record) const;
    virtual uint32_t GetTalkerId() const { return talkerId; }
    virtual uint32_t GetValue32() const { return value32; }
    virtual uint64_t GetValue64() const { return value64; }
    virtual void DecodeMessageRecord(SNMEAMessage& record) const;

    // Both ids, flags and extra values cleared, `fieldCount` empty fields.
    void Init(uint32_t sentence, uint32_t talker, int32_t fieldCount);
    void SetProprietary(bool proprietary);

    void BuildDBT(uint32_t talker, const SNMEADepth& record);
    void BuildHDG(uint32_t talker, const SNMEAHeading& record);
    void BuildMWV(uint32_t talker, const SNMEAWind& record);
    void BuildRMC(uint32_t talker, const SNMEARMC& record);
    void BuildVHW(uint32_t talker, const SNMEAWaterSpeed& record);

    // Bytes that PrepareForSend writes, "$" to LF.
    int32_t GetSentenceLength() const;
    // Writes the sentence (no terminating zero) into a buffer of kNMEASentenceMax bytes and returns its
    // length. A longer sentence throws CException and leaves the buffer untouched.
    int32_t PrepareForSend(uint8_t* buffer) const;

    // The field at `index` becomes `text`; nothing for an index at or beyond the field count.
    void SetField(int32_t index, const StrW& text);

private:
    uint32_t sentenceId = 0;
    uint32_t flags = 0;
    CStrWList<void> fields{false};
    uint32_t talkerId = 0;
    uint32_t value32 = 0;
    uint64_t value64 = 0;
};

// Field setters; each does nothing for an index at or beyond the packet's field count. Values that
// are not valid, and values that are not finite, give empty fields. Numbers use "." and `decimals`
// fraction digits; a value that rounds to zero has no sign.
void NMEASetFieldNumber(CNMEAPacket& packet, int32_t index, double value, int32_t decimals, bool valid);
// Degrees from 0 up to below 360 as printed (a negative angle plus 360; one that rounds to 360 is 0).
void NMEASetFieldAngle(CNMEAPacket& packet, int32_t index, float angle, int32_t decimals, bool valid);
// |angle| in degrees and "E" for angles >= 0, "W" below, on fields index and index + 1 (an angle
// that prints as zero is "E").
void NMEASetFieldAngleEW(CNMEAPacket& packet, int32_t index, float angle, int32_t decimals, bool valid);
// Fields 2 and 3: the speed in km/h, m/s, knots or statute miles per hour ("K", "M", "N", "S") and
// the unit letter; another unit leaves both empty.
void NMEASetFieldSpeedUnit(CNMEAPacket& packet, float speed, char16_t unit, bool valid);
// Field 0: hhmmss of the day fraction (a time that rounds up to 24:00:00 is written 235959).
void NMEASetFieldTime(CNMEAPacket& packet, double time, bool valid);
// Field 8: ddmmyy.
void NMEASetFieldDate(CNMEAPacket& packet, double date, bool valid);
// Fields 2 and 3: ddmm.mmmm and "N" or "S"; fields 4 and 5: dddmm.mmmm and "E" or "W". A position
// that is not finite or beyond 90 or 180 degrees leaves both empty; one that prints as zero is "N" or "E".
void NMEASetFieldLatitude(CNMEAPacket& packet, double angle, bool valid);
void NMEASetFieldLongitude(CNMEAPacket& packet, double angle, bool valid);

// A two-digit year within 50 years of `currentYear`: century + yy, then 100 added when that is
// 50 or more years behind and 100 taken off when it is more than 50 ahead.
int32_t NMEAExpandYear(int32_t twoDigitYear, int32_t currentYear);
