// Special floating-point values of the text body.
#include "kdqfile/KDQText.h"

#include <cstring>

namespace {

// Copies the bit pattern; a conversion would turn the integer into the number it stands for.
template <typename T, typename Bits>
T FromBits(Bits bits) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

double KDQSpecialDouble(FloatSpecialKind kind) {
    switch (kind) {
    case kFloatMinusInfinity: return FromBits<double>(0xFFF0000000000000ull);
    case kFloatPlusInfinity: return FromBits<double>(0x7FF0000000000000ull);
    case kFloatSignallingNaN: return FromBits<double>(0x7FF4000000000000ull);
    case kFloatQuietNaN: return FromBits<double>(0x7FF8000000000000ull);
    case kFloatIndefiniteNaN: return FromBits<double>(0xFFF8000000000000ull);
    // A kind without a special value, such as kFloatFinite, gives 0.
    default: return 0.0;
    }
}

float KDQSpecialFloat(FloatSpecialKind kind) {
    switch (kind) {
    case kFloatMinusInfinity: return FromBits<float>(0xFF800000u);
    case kFloatPlusInfinity: return FromBits<float>(0x7F800000u);
    case kFloatSignallingNaN: return FromBits<float>(0x7FA00000u);
    case kFloatQuietNaN: return FromBits<float>(0x7FC00000u);
    case kFloatIndefiniteNaN: return FromBits<float>(0xFFC00000u);
    default: return 0.0f;
    }
}

FloatSpecialKind KDQFloatKind(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Only infinities and NaNs have all exponent bits set; zero and denormals count as finite.
    if ((bits & 0x7F800000u) != 0x7F800000u)
        return kFloatFinite;
    if ((bits & 0x007FFFFFu) == 0)
        return (bits >> 31) ? kFloatMinusInfinity : kFloatPlusInfinity;
    // The top mantissa bit is the quiet bit: 0x7FA00000 has it clear and is signalling.
    if ((bits & 0x00400000u) == 0)
        return kFloatSignallingNaN;
    // Only this exact pattern is indefinite: 0xFFC00001, also negative and quiet, comes back as
    // kFloatQuietNaN.
    return bits == 0xFFC00000u ? kFloatIndefiniteNaN : kFloatQuietNaN;
}
