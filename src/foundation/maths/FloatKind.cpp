// Construction of special floating-point values.
#include "foundation/maths/FloatKind.h"

#include "foundation/core/Exception.h"

namespace {

// Goes through memcpy, as reading the integer through a float pointer would break the aliasing
// rule.
float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

float SpecialFloatValue(FloatSpecialKind kind) {
    switch (kind) {
    case kFloatFinite:
        return 0.0f;
    case kFloatMinusInfinity:
        return FromBits(0xFF800000u);
    case kFloatPlusInfinity:
        return FromBits(0x7F800000u);
    case kFloatSignallingNaN:
    case kFloatQuietNaN:
        return FromBits(0x7FC00000u);
    case kFloatIndefiniteNaN:
        return FromBits(0xFFC00000u);
    }
    // Each enumerator returns above, so only a number cast to the enum from outside its list
    // arrives here.
    throw CException(u"Unknown case");
}
