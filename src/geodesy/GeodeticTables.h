// The built-in rows of the geodetic catalogue, as the tables give them.
#pragma once

#include <cstdint>

struct SGeodeticEllipsoidRow {
    const char16_t* code;
    const char16_t* name;
    const char16_t* region;
    double a;    // metres
    double invF; // inverse flattening
    uint8_t level;
};

// Shifts and rotations in the conventional earth-centred frame, datum to WGS 84.
struct SGeodeticDatumRow {
    const char16_t* code;
    const char16_t* name;
    const char16_t* region;
    const char16_t* ellipsoidCode;
    double dX, dY, dZ;  // metres
    double rX, rY, rZ;  // arc-seconds
    double ppm;         // scale, parts per million
    const char16_t* citation;
    uint8_t level;
};

struct SGeodeticOldName {
    const char16_t* oldName;
    const char16_t* code;
};

constexpr int32_t kGeodeticEllipsoidRowCount = 57;
constexpr int32_t kGeodeticDatumRowCount = 251;
constexpr int32_t kGeodeticOldNameCount = 230;

extern const SGeodeticEllipsoidRow kGeodeticEllipsoidRows[kGeodeticEllipsoidRowCount];
extern const SGeodeticDatumRow kGeodeticDatumRows[kGeodeticDatumRowCount];
extern const SGeodeticOldName kGeodeticOldNames[kGeodeticOldNameCount];
