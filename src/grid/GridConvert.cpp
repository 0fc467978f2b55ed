// Sample conversion table: 56 converting routines and 8 copies, made from one template.
#include "grid/GridConvert.h"

#include "foundation/maths/Numeric.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Converts sample blocks by a table indexed with source and target type. GridConvertBlock picks
// the routine, which walks the cells and passes each unmasked one to ConvertOne, where the type
// pair decides at compile time how to round and saturate.
template <typename T>
constexpr bool kIsFloat = std::is_floating_point_v<T>;

// Float to integer: NaN and values at or below the low bound give it, values at or above the high
// bound give that; the rest round half up.
template <typename S, typename T>
T FloatToInt(S v) {
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hi = double(std::numeric_limits<T>::max());
    // Written as a negation because every comparison with NaN is false, which sends NaN to the low
    // bound as well.
    if (!(v > S(lo)))
        return std::numeric_limits<T>::min();
    // As a float, the int32 maximum becomes 2147483648, so that value saturates here and the cast
    // below gets only smaller ones.
    if (v >= S(hi))
        return std::numeric_limits<T>::max();
    // The other branch goes through 64 bits because uint32 reaches values such as 4000000000,
    // beyond int32.
    if constexpr (sizeof(T) < 4 || (std::is_signed_v<T> && std::is_same_v<S, float>))
        return T(std::is_same_v<S, float> ? RoundF(float(v)) : RoundD(double(v)));
    else
        return T(RoundDToI64(double(v)));
}

template <typename S, typename T>
inline T ConvertOne(S v) {
    if constexpr (kIsFloat<S> && kIsFloat<T>) {
        if constexpr (sizeof(T) >= sizeof(S))
            return T(v);
        else {
            // Narrowing to float32 yields finite values only: NaN and minus infinity become
            // -FLT_MAX, plus infinity FLT_MAX.
            if (!(v > -double(FLT_MAX)))
                return -FLT_MAX;
            if (v >= double(FLT_MAX))
                return FLT_MAX;
            return float(v);
        }
    } else if constexpr (kIsFloat<S>) {
        return FloatToInt<S, T>(v);
    } else if constexpr (kIsFloat<T>) {
        // Exact, or to the nearest float32 for 32-bit integers.
        return T(v);
    } else {
        // int64 holds every source value, so one clamp serves signed and unsigned types: 300 to
        // uint8 gives 255, -5 gives 0.
        const int64_t x = int64_t(v);
        constexpr int64_t lo = int64_t(std::numeric_limits<T>::min());
        constexpr int64_t hi = int64_t(std::numeric_limits<T>::max());
        return T(x < lo ? lo : x > hi ? hi : x);
    }
}

template <typename S, typename T>
void Convert(void* target, const void* source, const uint8_t* masks, int64_t count, int32_t sourceSize) {
    if constexpr (std::is_same_v<S, T>) {
        std::memcpy(target, source, size_t(count) * size_t(sourceSize));
    } else {
        T* out = static_cast<T*>(target);
        const S* in = static_cast<const S*>(source);
        for (int64_t i = 0; i < count; ++i)
            if (!GridIsMasked(masks[i]))
                out[i] = ConvertOne<S, T>(in[i]);
    }
}

// The position in the row is the sample type number, so this order must agree with kSizes in
// GridSampleSize.
template <typename S>
constexpr GridConvertFn kRow[9] = {nullptr,
                                   Convert<S, int8_t>,
                                   Convert<S, uint8_t>,
                                   Convert<S, int16_t>,
                                   Convert<S, uint16_t>,
                                   Convert<S, int32_t>,
                                   Convert<S, uint32_t>,
                                   Convert<S, float>,
                                   Convert<S, double>};

} // namespace

#define KV_ROW(S)                                                                                                    \
    {kRow<S>[0], kRow<S>[1], kRow<S>[2], kRow<S>[3], kRow<S>[4], kRow<S>[5], kRow<S>[6], kRow<S>[7], kRow<S>[8]}
const GridConvertFn kGridConvert[9][9] = {
    {}, KV_ROW(int8_t), KV_ROW(uint8_t), KV_ROW(int16_t), KV_ROW(uint16_t),
    KV_ROW(int32_t), KV_ROW(uint32_t), KV_ROW(float), KV_ROW(double)};
#undef KV_ROW

int32_t GridSampleSize(int32_t sampleType) {
    static constexpr int32_t kSizes[9] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    return sampleType >= 0 && sampleType <= 8 ? kSizes[sampleType] : 0;
}

void GridConvertBlock(int32_t sourceType, int32_t targetType, void* target, const void* source, const uint8_t* masks,
                      int64_t count) {
    // The assertion vanishes in builds with NDEBUG, so callers check foreign types first; row and
    // column 0 hold null pointers.
    assert(sourceType >= 1 && sourceType <= 8 && targetType >= 1 && targetType <= 8 && "sample type out of range");
    kGridConvert[sourceType][targetType](target, source, masks, count, GridSampleSize(sourceType));
}
