// Scalar helpers: special values, powers, the integer conversions' tie rules, decimal splitting,
// the lag filter, and the floating-point traps of library threads.
#include "foundation/maths/Numeric.h"

#include "foundation/core/Exception.h"
#include "foundation/maths/FloatKind.h"
#include "platform/LibraryThread.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the bit pattern unchanged, where a cast would convert the number. This is how NaNs with
// chosen bits are made.
double DoubleFromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// NaNs never compare equal as numbers, so tests that care which NaN they get compare the bits.
uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// An exponent of all ones marks the special values. A zero mantissa is an infinity, a clear top
// mantissa bit a signalling NaN and a set one a quiet NaN. The indefinite NaN is the negative
// quiet one with no other mantissa bit set, so 0xFFF8000000000001 is an ordinary quiet NaN. The
// smallest subnormal still counts as finite.
TEST(SpecialValues, KindFromBits) {
    struct Case {
        uint64_t bits;
        FloatSpecialKind kind;
    } cases[] = {
        {0x3FF0000000000000ull, kFloatFinite},        {0x0000000000000001ull, kFloatFinite},
        {0xFFF0000000000000ull, kFloatMinusInfinity}, {0x7FF0000000000000ull, kFloatPlusInfinity},
        {0x7FF4000000000000ull, kFloatSignallingNaN}, {0x7FF8000000000000ull, kFloatQuietNaN},
        {0xFFF8000000000001ull, kFloatQuietNaN},      {0xFFF8000000000000ull, kFloatIndefiniteNaN},
    };
    for (const Case& c : cases) {
        double value = DoubleFromBits(c.bits);
        EXPECT_EQ(GetFloatSpecialKind(value), c.kind) << std::hex << c.bits;
    }
}

// The mapping cannot be reversed completely: the signalling kind yields the same bits as the quiet
// one.
TEST(SpecialValues, ValueOfEachKindAndUnknownKindThrows) {
    struct Case {
        FloatSpecialKind kind;
        uint32_t bits;
    } cases[] = {{kFloatFinite, 0},
                 {kFloatMinusInfinity, 0xFF800000u},
                 {kFloatPlusInfinity, 0x7F800000u},
                 {kFloatSignallingNaN, 0x7FC00000u},
                 {kFloatQuietNaN, 0x7FC00000u},
                 {kFloatIndefiniteNaN, 0xFFC00000u}};
    for (const Case& c : cases)
        EXPECT_EQ(BitsOf(SpecialFloatValue(c.kind)), c.bits) << "kind " << int(c.kind);
    try {
        SpecialFloatValue(FloatSpecialKind(6));
        // Reached only when nothing was thrown; without it a call that accepts the unknown kind
        // would pass unnoticed.
        ADD_FAILURE() << "kind 6 accepted";
    } catch (const CException& e) {
        EXPECT_EQ(StrW(e.GetMessage()), StrW(u"Unknown case"));
    }
}

// One table for every conversion to an integer: the tie and truncation rules are the point.
TEST(Conversions, TieTruncationFloorAndCeilingRules) {
    struct Case {
        const char* function;
        // Captureless lambdas convert to this pointer type, so functions with different argument
        // and result types fit into one table. int64_t holds the unsigned 32-bit results without
        // changing their value.
        int64_t (*convert)(double);
        double x;
        int64_t expected;
    };
    // Ties go up, towards plus infinity: 2.5 gives 3 and -2.5 gives -2. Adding 0.5 in float and
    // flooring is not enough, since 0.49999997 + 0.5 already rounds to 1 while the expected result
    // is 0.
    auto roundF = [](double x) -> int64_t { return RoundF(float(x)); };
    auto roundD = [](double x) -> int64_t { return RoundD(x); };
    // 4503599627370495.5 is 2^52 - 0.5, where doubles are 0.5 apart, so it is still a real tie and
    // goes up to 2^52.
    auto roundI64 = [](double x) -> int64_t { return RoundDToI64(x); };
    // The result wraps modulo 2^32: 4294967295 is kept and 4294967296 becomes 0.
    auto roundU32 = [](double x) -> int64_t { return RoundDToU32(x); };
    // Ties go to the even neighbour, so 1.5 and 2.5 both give 2, and 0.5 gives 0.
    auto evenF = [](double x) -> int64_t { return RoundEvenF(float(x)); };
    auto evenD = [](double x) -> int64_t { return RoundEvenD(x); };
    // 3e9 is beyond the signed 32-bit range, so a conversion through int32_t would fail here.
    auto evenU32 = [](double x) -> int64_t { return RoundEvenFToU32(float(x)); };
    auto truncF = [](double x) -> int64_t { return TruncF(float(x)); };
    auto truncD = [](double x) -> int64_t { return TruncD(x); };
    auto floorD = [](double x) -> int64_t { return FloorD(x); };
    auto floorI64 = [](double x) -> int64_t { return FloorDToI64(x); };
    auto ceilF = [](double x) -> int64_t { return CeilF(float(x)); };
    // Like FloorD, this ignores a difference too small for float, so 1e-300 gives 0 and not 1.
    auto ceilD = [](double x) -> int64_t { return CeilD(x); };
    const Case cases[] = {
        {"RoundF", roundF, 0.5, 1},
        {"RoundF", roundF, -0.5, 0},
        {"RoundF", roundF, 1.5, 2},
        {"RoundF", roundF, -1.5, -1},
        {"RoundF", roundF, 2.5, 3},
        {"RoundF", roundF, -2.5, -2},
        {"RoundF", roundF, -3.5, -3},
        {"RoundF", roundF, 0.49999997, 0},
        {"RoundD", roundD, 2.5, 3},
        {"RoundD", roundD, -2.5, -2},
        {"RoundD", roundD, -2.6, -3},
        {"RoundD", roundD, 0.49999999999999994, 0},
        {"RoundDToI64", roundI64, 4503599627370495.5, 4503599627370496},
        {"RoundDToI64", roundI64, -1e15 - 0.5, -1000000000000000},
        {"RoundDToU32", roundU32, 4294967295.0, 4294967295},
        {"RoundDToU32", roundU32, 4294967296.0, 0},
        {"RoundEvenF", evenF, 0.5, 0},
        {"RoundEvenF", evenF, 1.5, 2},
        {"RoundEvenF", evenF, 2.5, 2},
        {"RoundEvenF", evenF, -2.5, -2},
        {"RoundEvenD", evenD, 3.5, 4},
        {"RoundEvenD", evenD, -0.5, 0},
        {"RoundEvenFToU32", evenU32, 3e9, 3000000000},
        {"TruncF", truncF, -0.7, 0},
        {"TruncF", truncF, 0.7, 0},
        {"TruncF", truncF, 1.5, 1},
        {"TruncF", truncF, -1.5, -1},
        {"TruncF", truncF, -2.5, -2},
        {"TruncD", truncD, 1.9999999999, 1},
        {"TruncD", truncD, -1.9999999999, -1},
        {"FloorD", floorD, -0.5, -1},
        {"FloorD", floorD, 0.5, 0},
        {"FloorD", floorD, -2.5, -3},
        {"FloorD", floorD, -2.0, -2},
        // A difference below float's range counts as zero, so the tiny negative floors to 0.
        {"FloorD", floorD, -1e-300, 0},
        {"FloorDToI64", floorI64, -1e10 - 0.5, -10000000001},
        {"CeilF", ceilF, 0.2, 1},
        {"CeilF", ceilF, -0.2, 0},
        {"CeilD", ceilD, 0.2, 1},
        {"CeilD", ceilD, -0.2, 0},
        {"CeilD", ceilD, 2.5, 3},
        {"CeilD", ceilD, -2.5, -2},
        {"CeilD", ceilD, 1e-300, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(c.x), c.expected) << c.function << "(" << c.x << ")";
}

TEST(Conversions, FractionKeepsTheSign) {
    // The fraction is what remains after truncation towards zero: -2.25 - (-2) = -0.25. Flooring
    // would give 0.75.
    EXPECT_EQ(FracF(-2.25f), -0.25f);
    EXPECT_EQ(FracF(3.75f), 0.75f);
    EXPECT_EQ(FracD(-7.5), -0.5);
    // Numbers this large have no fraction bits, and they do not fit into a 64-bit integer, so the
    // fraction cannot be found by converting through one.
    EXPECT_EQ(FracD(1e300), 0.0);
    EXPECT_EQ(FracD(std::ldexp(1.0, 70)), 0.0);
}

TEST(Powers, Pow10DOverflowAndUnderflowWithMaskedTraps) {
    struct Case {
        int32_t n;
        double expected;
    } cases[] = {{0, 1},      {1, 10},     {22, 1e22},  {31, 1e31},  {32, 1e32},    {308, 1e308}, {309, kInf},
                 {319, kInf}, {320, kInf}, {400, kInf}, {511, kInf}, {512, kInf},   {-1, 0.1},    {-320, 0},
                 {-400, 0},   {-511, 0},   {-512, 0},   {-10000, 0}, {100000, kInf}};
    // Overflowing powers must come out as infinity, which requires the overflow trap to be off.
    FPUMaskedSection masked;
    for (const Case& c : cases) {
        double value = Pow10D(c.n);
        // Finite powers may be off by a few units in the last place. Outside this range the
        // results are infinity or zero and must match exactly; -320 gives 0 although a subnormal
        // double could still represent 1e-320.
        if (c.n >= -22 && c.n <= 308)
            EXPECT_DOUBLE_EQ(value, c.expected) << "Pow10D(" << c.n << ")";
        else
            EXPECT_EQ(value, c.expected) << "Pow10D(" << c.n << ")";
    }
    // These two must be exact, which is stricter than the loop. 1e22 is the largest power of ten
    // that a double holds without rounding.
    EXPECT_EQ(Pow10D(308), 1e308);
    EXPECT_EQ(Pow10D(22), 1e22);
}

TEST(Powers, PowRulesAndIntegerPowers) {
    FPUMaskedSection masked;
    EXPECT_EQ(PowF(0, 0), 1.0f);
    EXPECT_EQ(PowF(0, 2), 0.0f);
    // A negative base with a fractional exponent has no real result, even though 1/3 suggests a
    // cube root.
    EXPECT_TRUE(std::isnan(PowF(-8, 1.0f / 3)));
    EXPECT_EQ(PowD(0, 0), 1.0);
    EXPECT_EQ(PowD(2, 10), 1024.0);
    EXPECT_NEAR(PowD(10, 0.5), std::sqrt(10.0), 1e-15);
    // The exponent comes first and the base second: 2 to the power -3 is 0.125.
    EXPECT_EQ(PowIntD(-3, 2), 0.125);
    EXPECT_EQ(PowIntD(10, 2), 1024.0);
    EXPECT_EQ(PowIntD(0, 0), 1.0);
    EXPECT_EQ(PowIntD(7, -1), -1.0);
    // The smallest int32_t has no positive counterpart, so the exponent cannot simply be negated
    // in 32 bits to handle negative powers.
    EXPECT_EQ(PowIntD(std::numeric_limits<int32_t>::min(), 1), 1.0);
}

TEST(ScalarFunctions, InverseTrigonometryAndTanh) {
    EXPECT_EQ(AcosF(1), 0.0f);
    // The ends of the domain are compared exactly, since rounding there could otherwise push the
    // result past pi or produce a NaN.
    EXPECT_EQ(AcosF(-1), float(M_PI));
    EXPECT_DOUBLE_EQ(AsinD(0.5), std::asin(0.5));
    EXPECT_DOUBLE_EQ(AcosD(0.5), std::acos(0.5));
    EXPECT_EQ(AsinF(-1), -float(M_PI / 2));
    EXPECT_EQ(TanhF(0), 0.0f);
    EXPECT_NEAR(TanhF(0.5f), std::tanh(0.5), 1e-7);
    EXPECT_NEAR(TanhF(-0.5f), std::tanh(-0.5), 1e-7);
    // For large arguments the result has to settle at exactly 1 or -1.
    EXPECT_EQ(TanhF(50), 1.0f);
    EXPECT_EQ(TanhF(-50), -1.0f);
}

// The magnitude is rounded to the requested digits before it is split, so a carry can reach the
// integer part: 1.999 with two digits gives 2 and 0. Halves go away from zero, as -12.375 gives 12
// and 38 with sign -1. A value that rounds to zero gets sign 1, as -0.004 does. When the integer
// part does not fit, it becomes the smallest int64_t with fraction 0, and the sign is still
// reported.
TEST(SplitDecimal, SignIntegerPartAndFractionDigits) {
    struct Case {
        int32_t decimals;
        double x;
        bool overflow;
        int32_t sign;
        int64_t integerPart;
        int32_t fraction;
    } cases[] = {
        {2, -0.004, false, 1, 0, 0},
        {2, 1.999, false, 1, 2, 0},
        {3, 3e9 + 0.5, false, 1, 3000000000, 500},
        {2, -12.375, false, -1, 12, 38},
        {0, -2.5, false, -1, 3, 0},
        {0, 2.5, false, 1, 3, 0},
        {9, 0.123456789, false, 1, 0, 123456789},
        {1, 9223372036854774784.0, false, 1, 9223372036854774784, 0},
        {2, 1e19, true, 1, std::numeric_limits<int64_t>::min(), 0},
        {2, -1e19, true, -1, std::numeric_limits<int64_t>::min(), 0},
    };
    for (const Case& c : cases) {
        // Each output starts with a value that the case does not expect, so one that is never
        // written is noticed.
        bool overflow = !c.overflow;
        int32_t sign = 0, fraction = -1;
        int64_t integerPart = -1;
        // The fraction precedes the integer part in the argument list, and the input comes last.
        SplitDecimalD(c.decimals, overflow, sign, fraction, integerPart, c.x);
        SCOPED_TRACE(testing::Message() << "SplitDecimalD(" << c.decimals << ", " << c.x << ")");
        EXPECT_EQ(overflow, c.overflow);
        EXPECT_EQ(sign, c.sign);
        EXPECT_EQ(integerPart, c.integerPart);
        EXPECT_EQ(fraction, c.fraction);
    }
}

TEST(Filters, LagFactorIsCappedAndAnglesGoTheShortWay) {
    // The expected values fit a step of the fourth argument over the third, capped at 0.9, from
    // the second argument towards the first. 5 / 1 is cut to 0.9 and gives 9, while 1 / 2 gives 5.
    EXPECT_EQ(LagFilterF(10, 0, 1, 5), 9.0f);
    EXPECT_EQ(LagFilterF(10, 0, 2, 1), 5.0f);
    EXPECT_EQ(LagFilterF(10, 0, 1, 0.9f), 9.0f);
    // From 3 towards -3 the short way crosses pi: the angle grows and wraps.
    EXPECT_NEAR(LagFilterAngleF(-3, 3, 1, 0.25f), 3 + 0.25 * (2 * M_PI - 6), 1e-6);
    // The short way is 2 pi - 6, about 0.283. A quarter of it ends at 3.071, still below pi, but
    // 0.9 of it ends at 3.255 and is wrapped to about -3.028.
    EXPECT_NEAR(LagFilterAngleF(-3, 3, 1, 0.9f), 3 + 0.9 * (2 * M_PI - 6) - 2 * M_PI, 1e-6);
}

TEST(Comparisons, SecondArgumentOnTiesAndNaN) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    // When the comparison is false, on ties or with NaN, the second argument is returned. The
    // order of arguments therefore decides the sign of a zero and whether a NaN survives.
    EXPECT_TRUE(std::signbit(MinF(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(MaxF(-0.0f, 0.0f)));
    EXPECT_EQ(MinF(nan, 1), 1.0f);
    EXPECT_TRUE(std::isnan(MaxF(1, nan)));
    // The bounds come first, in either order, and the value last. Both bounds are included.
    EXPECT_TRUE(IsBetweenF(3, 1, 1));
    EXPECT_TRUE(IsBetweenF(1, 3, 3));
    EXPECT_FALSE(IsBetweenF(1, 3, 3.0001f));
    EXPECT_EQ(InvLerpClampF(0, 10, 2.5f), 0.25f);
    EXPECT_EQ(InvLerpClampF(0, 10, -1), 0.0f);
    EXPECT_EQ(InvLerpClampF(0, 10, 11), 1.0f);
}

// NaN fails every ordered comparison, so the order of the tests inside a clamp decides the
// outcome. The range -3 to -1 shows that the result is the lower bound and not simply 0.
TEST(Comparisons, ClampTakesTheLowerBoundForNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value, lower, upper, result;
    } cases[] = {{5, 0, 1, 1}, {-1, 0, 1, 0}, {nan, 0, 1, 0}, {1, 0, 1, 1}, {0, 0, 1, 0}, {0.25f, 0, 1, 0.25f},
                 {-inf, -2, 2, -2}, {inf, -2, 2, 2}, {-nan, -3, -1, -3}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampF(c.value, c.lower, c.upper), c.result) << c.value << " in " << c.lower << ".." << c.upper;
}

// The sign follows from a comparison with zero and not from the sign bit, so -0.0 gives 1.
TEST(Comparisons, SignIsOneForZeroAndNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, sign;
    } cases[] = {{2.5f, 1}, {-1e-30f, -1}, {0.0f, 1}, {-0.0f, 1}, {nan, 1}, {-inf, -1}, {inf, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(SignF(c.x), c.sign) << c.x;
}

// In a library thread a division by zero traps, except inside a masked section. The trap is seen
// through a handler of the child's own that exits with a known code (the sanitizers would
// otherwise report the signal themselves).
constexpr int kTrapExit = 42;
// volatile forces the division to happen at run time; otherwise it could be folded or dropped and
// no trap would occur.
volatile double zero = 0.0;
volatile double divided = 0.0;

// Returning from a handler for a real arithmetic fault is undefined, so the process ends here.
// _Exit may be called in a signal handler, while exit may not.
void ExitOnTrap(int) {
    std::_Exit(kTrapExit);
}

// Runs in the child process of a death test. The handler is process-wide and must be installed
// before the thread starts. Joining makes sure the division has happened; exit code 0 then means
// the thread finished without a trap.
void RunInLibraryThread(void (*proc)(void*)) {
    std::signal(SIGFPE, ExitOnTrap);
    platform::LibraryThreadJoin(platform::LibraryThreadStart(proc, nullptr));
    std::_Exit(0);
}

void DivideUnmasked(void*) {
    divided = 1.0 / zero;
}

void DivideMaskedThenUnmasked(void*) {
    FPUMaskExceptions();
    divided = 1.0 / zero;
    // A separate exit code tells a wrong masked result apart from the expected trap.
    if (divided != std::numeric_limits<double>::infinity()) std::_Exit(1);
    FPUUnmaskExceptions();
    divided = 1.0 / zero; // traps again: the flag the masked division left does not fire early
}

void DivideMasked(void*) {
    FPUMaskedSection masked;
    divided = 1.0 / zero;
    // Exits from within the thread, so code 7 proves that the division was passed and gave
    // infinity.
    std::_Exit(divided == std::numeric_limits<double>::infinity() ? 7 : 1);
}

TEST(FloatTrapsDeathTest, LibraryThreadTrapsDivisionByZero) {
    // EXPECT_EXIT runs its statement in a child process, so the handler and the exit do not affect
    // the test runner.
    EXPECT_EXIT(RunInLibraryThread(DivideUnmasked), testing::ExitedWithCode(kTrapExit), "");
}

TEST(FloatTrapsDeathTest, MaskedSectionGivesInfinityAndUnmaskingTrapsAgain) {
    EXPECT_EXIT(RunInLibraryThread(DivideMasked), testing::ExitedWithCode(7), "");
    EXPECT_EXIT(RunInLibraryThread(DivideMaskedThenUnmasked), testing::ExitedWithCode(kTrapExit), "");
}

TEST(FloatTraps, HostThreadKeepsItsEnvironmentAcrossAMaskedSection) {
    // An assertion and not an expectation, because with traps already on the division below would
    // end the whole run.
    ASSERT_EQ(fegetexcept(), 0) << "the test host runs without traps";
    FPUMaskExceptions();
    // Unmasking restores the state from before masking. On a host thread without traps that means
    // they stay off.
    FPUUnmaskExceptions();
    EXPECT_EQ(fegetexcept(), 0) << "a host thread must not get the library's traps";
    divided = 1.0 / zero;
    EXPECT_EQ(divided, std::numeric_limits<double>::infinity());
}

TEST(FloatTrapsDeathTest, HostThreadWithTrapsGetsThemBack) {
    // The traps are switched on by the host thread itself, so this pair of calls has to hand them
    // back. The last division must then trap; if it does not, the child exits with 0 and the test
    // fails.
    auto run = [] {
        std::signal(SIGFPE, ExitOnTrap);
        feenableexcept(FE_DIVBYZERO);
        FPUMaskExceptions();
        divided = 1.0 / zero;
        FPUUnmaskExceptions();
        divided = 1.0 / zero;
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(kTrapExit), "");
}

} // namespace
