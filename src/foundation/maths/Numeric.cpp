// Scalar helpers. Where the results are specified with extended intermediates the sums and
// quotients are formed in long double, which is the x87 extended format on this platform.
#include "foundation/maths/Numeric.h"

#include "foundation/maths/Angles.h"
#include "platform/FloatEnv.h"

#include <cmath>
#include <limits>

namespace {

// 10^0 .. 10^31.
constexpr double kPow10Up[32] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                                 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                                 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
// 10^0, 10^-32, ..., 10^-288, then zeros: exponents past the double range divide by (or into) 0.
constexpr double kPow10Down[16] = {1e0,    1e-32,  1e-64, 1e-96, 1e-128, 1e-160, 1e-192, 1e-224,
                                   1e-256, 1e-288, 0.0,   0.0,   0.0,    0.0,    0.0,    0.0};
// Pow10D indexes with n % 32 and n / 32, and its limit of 511 gives 15 as the last index of
// kPow10Down.
static_assert(sizeof kPow10Up / sizeof kPow10Up[0] == 32 && sizeof kPow10Down / sizeof kPow10Down[0] == 16);

// Nearest integer in the current rounding mode, which is round to nearest, ties to even. The
// difference between a double and its nearest integer is exact in double, so the corrections below
// need no wider type; the long double forms serve products formed in extended precision.
inline int64_t Nearest(double x) {
    return std::llrint(x);
}
inline int64_t Nearest(long double x) {
    return std::llrint(x);
}

// The differences are rounded to float before the sign test; a negative difference below float's
// smallest denormal becomes -0 and counts as zero.
inline bool NegativeAsFloat(double difference) {
    return float(difference) < 0.0f;
}
inline bool PositiveAsFloat(double difference) {
    return float(difference) > 0.0f;
}

template <typename T> inline int64_t RoundHalfUp(T x) {
    int64_t n = Nearest(x);
    return x - T(n) == T(0.5) ? n + 1 : n;
}

// Rounds to nearest, then steps back towards zero if that overshot: 2.7 gives 3, the difference
// -0.3 is negative, and the result is 2.
inline int64_t Trunc(double x) {
    int64_t n = Nearest(x);
    if (n == 0) return 0;
    if (n > 0) return NegativeAsFloat(x - double(n)) ? n - 1 : n;
    return PositiveAsFloat(x - double(n)) ? n + 1 : n;
}

// -0.3 rounds to 0 and is corrected to -1, but -1e-50 stays 0 because its difference vanishes as a
// float.
inline int64_t Floor(double x) {
    int64_t n = Nearest(x);
    return NegativeAsFloat(x - double(n)) ? n - 1 : n;
}

// The difference is taken the other way round: 2.3 rounds to 2, 2 - 2.3 is negative, and the
// result is 3.
inline int64_t Ceil(double x) {
    int64_t n = Nearest(x);
    return NegativeAsFloat(double(n) - x) ? n + 1 : n;
}

// base ^ exponent through log2, as the x87 sequence computes it.
long double PowExtended(long double base, long double exponent) {
    // Tested first, so that a base of 0 gives 1 and not 0 times infinity.
    if (exponent == 0) return 1;
    if (base == 0 && exponent > 0) return 0;
    // The logarithm of a negative base is NaN, even for whole exponents; PowIntD multiplies
    // instead and takes such bases.
    return std::exp2(exponent * std::log2(base));
}

} // namespace

void FPUMaskExceptions() {
    platform::FloatTrapsSuspend();
}
void FPUUnmaskExceptions() {
    platform::FloatTrapsResume();
}

float SqrtF(float x) {
    return std::sqrt(x);
}
double SqrtD(double x) {
    return std::sqrt(x);
}
float ExpF(float x) {
    return float(std::exp(double(x)));
}
double ExpD(double x) {
    return double(std::exp((long double)x));
}
float LogF(float x) {
    return float(std::log(double(x)));
}
double LogD(double x) {
    return double(std::log((long double)x));
}
float Log10F(float x) {
    return float(std::log10(double(x)));
}
float PowF(float base, float exponent) {
    return float(PowExtended(base, exponent));
}
double PowD(double base, double exponent) {
    return double(PowExtended(base, exponent));
}

double PowIntD(int32_t n, double base) {
    // Unsigned negation, so that INT32_MIN has a magnitude too.
    uint32_t bits = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    long double result = 1, square = base;
    while (bits) {
        // Binary powering: for n = 5, bits 101, the result takes base and then base^4.
        if (bits & 1) result *= square;
        bits >>= 1;
        if (bits) square *= square;
    }
    return double(n < 0 ? 1 / result : result);
}

double Pow10D(int32_t n) {
    if (n == 0) return 1;
    if (n > 511) return std::numeric_limits<double>::infinity();
    if (n < -511) return 0;
    // 10^40 is 1e8 / 1e-32. From n = 320 on the divisor is 0 and the quotient infinity.
    if (n > 0) return double((long double)kPow10Up[n % 32] / (long double)kPow10Down[n / 32]);
    int32_t m = -n;
    // 10^-40 is 1e-32 / 1e8.
    return double((long double)kPow10Down[m / 32] / (long double)kPow10Up[m % 32]);
}

float SinF(float x) {
    return float(std::sin(double(x)));
}

float TanhF(float x) {
    // Split by sign so that the exponent is never positive: e stays within 0 to 1 and large inputs
    // tend to 1 or -1 instead of infinity over infinity.
    if (x >= 0) {
        double e = float(std::exp(-2.0 * x));
        return float((1 - e) / (e + 1));
    }
    double e = float(std::exp(2.0 * x));
    return float((e - 1) / (e + 1));
}

float AcosF(float x) {
    // The angle whose cosine is x and sine is the root: x = -1 gives pi. Beyond 1 in magnitude the
    // root, and so the result, is NaN.
    return float(std::atan2(std::sqrt(1 - double(x) * x), double(x)));
}
double AcosD(double x) {
    return double(std::atan2(std::sqrt(1 - (long double)x * x), (long double)x));
}
float AsinF(float x) {
    return float(std::atan2(double(x), std::sqrt(1 - double(x) * x)));
}
double AsinD(double x) {
    return double(std::atan2((long double)x, std::sqrt(1 - (long double)x * x)));
}

int32_t RoundF(float x) {
    return int32_t(RoundHalfUp(double(x)));
}
int32_t RoundD(double x) {
    return int32_t(RoundHalfUp(x));
}
int64_t RoundDToI64(double x) {
    return RoundHalfUp(x);
}
uint32_t RoundDToU32(double x) {
    // Going through 64 bits lets values from 2^31 to 2^32 - 1 fit; a negative one wraps modulo
    // 2^32, so -1 gives 4294967295.
    return uint32_t(uint64_t(RoundHalfUp(x)));
}
int32_t RoundEvenF(float x) {
    // Ties go to even: 2.5 gives 2, where RoundF gives 3.
    return int32_t(Nearest(double(x)));
}
int32_t RoundEvenD(double x) {
    return int32_t(Nearest(x));
}
uint32_t RoundEvenFToU32(float x) {
    return uint32_t(uint64_t(Nearest(double(x))));
}
int32_t TruncF(float x) {
    return int32_t(Trunc(x));
}
int32_t TruncD(double x) {
    return int32_t(Trunc(x));
}
int32_t FloorD(double x) {
    return int32_t(Floor(x));
}
int64_t FloorDToI64(double x) {
    return Floor(x);
}
int32_t CeilF(float x) {
    return int32_t(Ceil(x));
}
int32_t CeilD(double x) {
    return int32_t(Ceil(x));
}
float FracF(float x) {
    // The sign follows x: -1.25 gives -0.25.
    return std::fmod(x, 1.0f);
}
double FracD(double x) {
    return std::fmod(x, 1.0);
}

void SplitDecimalD(int32_t decimals, bool& overflow, int32_t& sign, int32_t& fraction, int64_t& integerPart,
                   double x) {
    constexpr double kLimit = 9223372036854774784.0; // the double nearest below 2^63
    static constexpr int32_t kScale[10] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
    overflow = x < -kLimit || x > kLimit;
    sign = x < 0 ? -1 : 1;
    x = std::fabs(x);
    // Written as a negation so that NaN, for which overflow stays false, also lands here.
    if (!(x <= kLimit)) {
        // What the processor's conversion yields out of range (and for NaN): the indefinite integer.
        integerPart = std::numeric_limits<int64_t>::min();
        fraction = 0;
    } else if (decimals <= 0) {
        integerPart = RoundDToI64(x);
        fraction = 0;
    } else {
        // More than 9 decimals count as 9, since 10^9 is the largest power of ten an int32_t
        // holds.
        int32_t scale = kScale[decimals > 9 ? 9 : decimals];
        integerPart = int64_t(x);
        fraction = int32_t(RoundHalfUp(((long double)x - (long double)integerPart) * scale));
        // Rounding can reach a full unit, which carries over: 2.999 with 2 decimals gives 100
        // hundredths, so 3 and 0.
        if (fraction == scale) {
            ++integerPart;
            fraction = 0;
        }
    }
    // A value that rounds to zero loses its minus: -0.001 with 2 decimals is plain 0.
    if (integerPart == 0 && fraction == 0) sign = 1;
}

float LagFilterF(float target, float current, float timeConstant, float dt) {
    float f = dt / timeConstant;
    // At most 0.9 of the gap closes per call, so a long step cannot overshoot: from 0 to 10 with
    // dt = 5 and a time constant of 1 gives 9. NaN is passed on, not capped.
    float factor = (std::isnan(f) || f <= 0.9f) ? f : 0.9f;
    return float(current + (double(target) - current) * factor);
}

float LagFilterAngleF(float target, float current, float timeConstant, float dt) {
    float f = dt / timeConstant;
    float factor = (std::isnan(f) || f <= 0.9f) ? f : 0.9f;
    // Reduced before scaling, so the factor applies to the reduced difference; the sum is then
    // reduced again.
    float difference = ReduceAngleF(target - current);
    return ReduceAngleF(float(current + double(difference) * factor));
}

float MinF(float a, float b) {
    // A NaN in either argument makes the comparison false and returns b; MaxF does the same.
    return a < b ? a : b;
}
float MaxF(float a, float b) {
    return a > b ? a : b;
}

float SignF(float x) {
    // Zero, -0 and NaN all give 1.
    return x < 0 ? -1.0f : 1.0f;
}

float ClampF(float value, float lower, float upper) {
    // Negated so that NaN yields lower.
    if (!(value >= lower))
        return lower;
    return value >= upper ? upper : value;
}

bool IsBetweenF(float a, float b, float x) {
    // The ends may come in either order and both count as inside; any NaN gives false.
    return a <= b ? (a <= x && x <= b) : (b <= x && x <= a);
}

float InvLerpClampF(float a, float b, float x) {
    if (x < a) return 0;
    if (x > b) return 1;
    // Expects a < b: for 2 and 6, x = 3 gives 0.25.
    return float((double(x) - a) / (double(b) - a));
}
