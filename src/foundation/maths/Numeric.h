// Scalar helpers: floating-point traps, powers, conversions to integers with their tie rules,
// decimal splitting for number text, the lag filter and small comparisons.
#pragma once

#include <cstdint>

// Masks every floating-point trap of the calling thread, for a section that may divide by zero or
// overflow and tests its results for finiteness instead.
void FPUMaskExceptions();
// Clears pending flags and unmasks again: invalid operation, division by zero and overflow on the
// library's own threads; on a host's thread the traps it had before the masked section.
void FPUUnmaskExceptions();

// Masks the traps for the lifetime of the guard.
class FPUMaskedSection {
public:
    FPUMaskedSection() { FPUMaskExceptions(); }
    ~FPUMaskedSection() { FPUUnmaskExceptions(); }
    FPUMaskedSection(const FPUMaskedSection&) = delete;
    FPUMaskedSection& operator=(const FPUMaskedSection&) = delete;
};

// None of these checks its domain: outside it the result is what the floating-point rules give
// (NaN, infinity), or a trap where the thread has them enabled.
float SqrtF(float x);
double SqrtD(double x);
float ExpF(float x);
double ExpD(double x);
float LogF(float x);
double LogD(double x);
float Log10F(float x);
// 1 for exponent 0 (also for base 0), 0 for base 0 and exponent > 0, else 2^(exponent log2 base):
// a negative base gives NaN.
float PowF(float base, float exponent);
double PowD(double base, double exponent);
// Repeated squaring over the bits of |n|; the reciprocal for negative n.
double PowIntD(int32_t n, double base);
// From two tables of powers of ten: +infinity from 309 on (with an overflow or division by zero up
// to 511, so callers mask the traps), exactly 0 from -320 down.
double Pow10D(int32_t n);
float SinF(float x);
float TanhF(float x);
float AcosF(float x);
double AcosD(double x);
float AsinF(float x);
double AsinD(double x);

// "nearest" below is round to nearest, ties to even, corrected by the sign of the difference; the
// rounding mode is never switched. The int32 forms expect values inside the int32 range.
// Halves go towards plus infinity: 2.5 -> 3, -2.5 -> -2.
int32_t RoundF(float x);
int32_t RoundD(double x);
int64_t RoundDToI64(double x);
// The low 32 bits of RoundDToI64.
uint32_t RoundDToU32(double x);
// Ties to even: 2.5 -> 2.
int32_t RoundEvenF(float x);
int32_t RoundEvenD(double x);
uint32_t RoundEvenFToU32(float x);
// In the truncation, floor and ceiling forms the difference between x and its nearest integer is
// rounded to float before its sign is tested, so a difference below float's range counts as zero.
int32_t TruncF(float x);
int32_t TruncD(double x);
int32_t FloorD(double x);
int64_t FloorDToI64(double x);
int32_t CeilF(float x);
int32_t CeilD(double x);
// Remainder of x / 1 with the sign of x; 0 for magnitudes whose fraction is 0.
float FracF(float x);
double FracD(double x);

// A double split for number text with `decimals` (0 to 9) decimals: overflow when |x| is beyond
// 9223372036854774784 (integer part and fraction then 0x8000000000000000 and 0); sign -1 or +1,
// never -1 for a value that prints as zero; fraction digits carried into the integer part when
// they round up to 10^decimals.
void SplitDecimalD(int32_t decimals, bool& overflow, int32_t& sign, int32_t& fraction, int64_t& integerPart,
                   double x);

// First-order lag of `current` towards `target`; the step factor dt / timeConstant is capped at 0.9.
float LagFilterF(float target, float current, float timeConstant, float dt);
// As LagFilterF on angles in radians, the short way round.
float LagFilterAngleF(float target, float current, float timeConstant, float dt);
// The second argument on ties and when either is NaN.
float MinF(float a, float b);
float MaxF(float a, float b);
// -1 below 0, else 1 (0, -0 and NaN give 1).
float SignF(float x);
// lower when value < lower or value is NaN, upper when value >= upper, else value.
float ClampF(float value, float lower, float upper);
// x within a and b inclusive, whichever is larger.
bool IsBetweenF(float a, float b, float x);
// 0 below a, 1 above b, else (x - a) / (b - a).
float InvLerpClampF(float a, float b, float x);
