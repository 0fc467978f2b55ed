// Sample conversion: the saturating edges of the table, and random blocks of every pair against a
// long-double reference.
#include "grid/GridConvert.h"

#include "foundation/maths/Numeric.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// One cell from source type s to target type t, unmasked.
template <typename S, typename T>
T One(int32_t s, int32_t t, S value) {
    T out{};
    const uint8_t mask = 0;
    // The table is indexed by source type, then target type. S and T must agree with the codes: 1
    // int8, 2 uint8, 3 int16, 4 uint16, 5 int32, 6 uint32, 7 float, 8 double. With a code for a
    // wider type the conversion could run past these variables.
    kGridConvert[s][t](&out, &value, &mask, 1, GridSampleSize(s));
    return out;
}

TEST(GridConvert, SaturatingEdges) {
    EXPECT_EQ((One<int16_t, uint8_t>(3, 2, -300)), 0);
    EXPECT_EQ((One<int16_t, uint8_t>(3, 2, 300)), 255);
    EXPECT_EQ((One<int16_t, int8_t>(3, 1, -200)), -128);
    EXPECT_EQ((One<uint16_t, uint8_t>(4, 2, 200)), 200);
    EXPECT_EQ((One<uint16_t, uint8_t>(4, 2, 300)), 255);
    EXPECT_EQ((One<uint16_t, int8_t>(4, 1, 200)), 127);
    // Clamped as an unsigned value; the same bits taken as signed would give -1.
    EXPECT_EQ((One<uint32_t, int32_t>(6, 5, 4294967295u)), 2147483647);
    EXPECT_EQ((One<uint32_t, double>(6, 8, 4294967295u)), 4294967295.0);
    // Halves round upwards, as floor(v + 0.5) does: 2.5 gives 3 but -2.5 gives -2.
    EXPECT_EQ((One<float, int16_t>(7, 3, 2.5f)), 3);
    EXPECT_EQ((One<float, int16_t>(7, 3, -2.5f)), -2);
    EXPECT_EQ((One<float, int16_t>(7, 3, -0.5f)), 0);
    EXPECT_EQ((One<float, int8_t>(7, 1, 126.6f)), 127);
    // NaN takes the low end of the target's range. Casting NaN to an integer is undefined in C++,
    // so a conversion has to deal with it before any such cast.
    EXPECT_EQ((One<float, int16_t>(7, 3, NAN)), -32768);
    EXPECT_EQ((One<float, uint16_t>(7, 4, NAN)), 0);
    EXPECT_EQ((One<float, int32_t>(7, 5, 3.0e9f)), 2147483647);
    EXPECT_EQ((One<float, uint32_t>(7, 6, 5.0e9f)), 4294967295u);
    EXPECT_EQ((One<double, uint32_t>(8, 6, 5.0e9)), 4294967295u);
    EXPECT_EQ((One<double, uint32_t>(8, 6, 3.0e9)), 3000000000u);
    EXPECT_EQ((One<double, float>(8, 7, 1e300)), FLT_MAX);
    EXPECT_EQ((One<double, float>(8, 7, NAN)), -FLT_MAX);
    EXPECT_EQ((One<float, int32_t>(7, 5, -INFINITY)), INT32_MIN);
    EXPECT_EQ((One<float, uint8_t>(7, 2, INFINITY)), 255);
}

TEST(GridConvert, MaskedCellsKeepTheirTargetAndMarkedCellsConvert) {
    const int16_t source[4] = {1, 2, 3, 4};
    const uint8_t masks[4] = {0, 1, 4, 2};
    int32_t target[4] = {-9, -9, -9, -9};
    // Mask bits of value 1 and 2 leave the target cell untouched; 4 on its own doesn't. The last
    // argument is the byte size of a source sample.
    kGridConvert[3][5](target, source, masks, 4, 2);
    EXPECT_EQ(target[0], 1);
    EXPECT_EQ(target[1], -9);
    EXPECT_EQ(target[2], 3);
    EXPECT_EQ(target[3], -9);
}

TEST(GridConvert, ClampF) {
    EXPECT_EQ(ClampF(5, 0, 1), 1);
    EXPECT_EQ(ClampF(-1, 0, 1), 0);
    EXPECT_EQ(ClampF(NAN, 0, 1), 0);
    EXPECT_EQ(ClampF(1, 0, 1), 1);
}

// The reference: the exact value in long double, clamped to the target's range, with integers
// from floats rounded half up and float32 targets rounded once from the exact value.
long double Reference(int32_t target, long double v, bool isFloatSource) {
    // Indexed by type code. Places 0 and 8 aren't used: no type here has code 0, and double
    // targets return before the lookup.
    static const long double lo[9] = {0, -128, 0, -32768, 0, -2147483648.0L, 0, -(long double)FLT_MAX, 0};
    static const long double hi[9] = {0, 127, 255, 32767, 65535, 2147483647.0L, 4294967295.0L, (long double)FLT_MAX, 0};
    if (target == 8)
        return v;
    if (target == 7) {
        // NaN compares false with both limits, so it needs its own check to land on the low one.
        if (std::isnan(v) || v <= lo[7])
            return lo[7];
        if (v >= hi[7])
            return hi[7];
        // A double holds the value of any source type here exactly, so the cast to float is the
        // one rounding.
        return (long double)(float)(double)v;
    }
    if (std::isnan(v) || v <= lo[target])
        return lo[target];
    if (v >= hi[target])
        return hi[target];
    // v lies strictly between the limits here, so rounding can reach the upper one but not pass
    // it: for uint8, 254.7 becomes 255.
    return isFloatSource ? std::floor(v + 0.5L) : v;
}

long double Read(int32_t type, const uint8_t* p) {
    switch (type) {
    case 1: return *reinterpret_cast<const int8_t*>(p);
    case 2: return *p;
    case 3: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 5: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case 6: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case 7: { float v; std::memcpy(&v, p, 4); return v; }
    default: { double v; std::memcpy(&v, p, 8); return v; }
    }
}

void Write(int32_t type, uint8_t* p, std::mt19937_64& random) {
    // Whole numbers, halves and values far beyond every integer range, negative and positive.
    std::uniform_int_distribution<int> kind(0, 4);
    const uint64_t bits = random();
    double f = 0;
    switch (kind(random)) {
    case 0: f = double(int64_t(bits % 600) - 300); break;
    // Steps of a half from -50000 to 49999.5, to exercise the rounding on both sides of zero.
    case 1: f = double(int64_t(bits % 200000) - 100000) / 2; break;
    case 2: f = std::ldexp(double(int64_t(bits % 2001) - 1000), int(bits >> 50) % 40); break;
    case 3: f = std::ldexp(double(bits >> 11) - 4.5e15, int(bits >> 60)); break;
    default: f = (bits & 1) ? 1e300 : -NAN; break;
    }
    switch (type) {
    case 7: { const float v = float(f); std::memcpy(p, &v, 4); return; }
    case 8: std::memcpy(p, &f, 8); return;
    // Integer sources take the raw bits, which can give any value of their type; the kinds above
    // serve the float types.
    default: std::memcpy(p, &bits, size_t(GridSampleSize(type))); return;
    }
}

TEST(GridConvert, EveryPairMatchesALongDoubleReference) {
    std::mt19937_64 random(7);
    constexpr int kCount = 203; // not a multiple of four
    for (int32_t s = 1; s <= 8; ++s) {
        for (int32_t t = 1; t <= 8; ++t) {
            std::vector<uint8_t> source(kCount * 8), target(kCount * 8, 0xAB), before;
            std::vector<uint8_t> masks(kCount);
            for (int i = 0; i < kCount; ++i) {
                Write(s, &source[i * GridSampleSize(s)], random);
                // Of the eight mask values 0 and 4 convert; the other six have the bit of value 1
                // or 2 set.
                masks[i] = uint8_t(random() % 8);
            }
            // Kept to show whether a masked cell was written to.
            before = target;
            kGridConvert[s][t](target.data(), source.data(), masks.data(), kCount, GridSampleSize(s));
            const int32_t ts = GridSampleSize(t);
            for (int i = 0; i < kCount; ++i) {
                const uint8_t* out = &target[i * ts];
                // A conversion to the same type copies masked cells as well, so those are compared
                // with the source below.
                if (s != t && (masks[i] & 3)) {
                    EXPECT_EQ(std::memcmp(out, &before[i * ts], size_t(ts)), 0) << s << "->" << t << " cell " << i;
                    continue;
                }
                const long double v = Read(s, &source[i * GridSampleSize(s)]);
                // A float32 copy must keep NaN, which the reference would turn into the low limit.
                const long double want = s == t ? v : Reference(t, v, s >= 7);
                const long double got = Read(t, out);
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(got)) << s << "->" << t << " cell " << i;
                else
                    EXPECT_EQ(got, want) << s << "->" << t << " cell " << i << " value " << double(v);
            }
        }
    }
}

} // namespace
