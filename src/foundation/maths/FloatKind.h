// Classification of special floating-point values.
#pragma once

#include <cstdint>
#include <cstring>

enum FloatSpecialKind : int32_t {
    kFloatFinite = 0,
    kFloatMinusInfinity = 1,
    kFloatPlusInfinity = 2,
    kFloatSignallingNaN = 3,
    kFloatQuietNaN = 4,
    kFloatIndefiniteNaN = 5, // the quiet NaN with the sign bit set and an all-zero payload
};

inline FloatSpecialKind GetFloatSpecialKind(const double& value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr uint64_t kExponent = 0x7FF0000000000000ull;
    constexpr uint64_t kMantissa = 0x000FFFFFFFFFFFFFull;
    if ((bits & kExponent) != kExponent)
        return kFloatFinite;
    if ((bits & kMantissa) == 0)
        return (bits >> 63) ? kFloatMinusInfinity : kFloatPlusInfinity;
    if ((bits & 0x0008000000000000ull) == 0)
        return kFloatSignallingNaN;
    return bits == 0xFFF8000000000000ull ? kFloatIndefiniteNaN : kFloatQuietNaN;
}

// The float of a kind: 0 for finite, the infinities, the quiet NaN 0x7FC00000 for both NaN kinds 3
// and 4, the indefinite NaN 0xFFC00000 for 5. Any other kind throws CException "Unknown case".
float SpecialFloatValue(FloatSpecialKind kind);
