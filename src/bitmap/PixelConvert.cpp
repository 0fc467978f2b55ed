// Conversion of one row of pixels between any two of the ten pixel formats: each cell of the table
// is its own loop, made from one loader and one storer per format.
#include "bitmap/PixelConvert.h"

#include "bitmap/PixelFormat.h"
#include "foundation/core/Exception.h"

#include <cassert>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Direct-colour formats load a pixel as 0xAARRGGBB with each channel shifted to the top of its byte
// (low bits 0) and alpha 0xFF when the format has none; they store the top bits of each channel.
// Going through this form reproduces every direct cell exactly: 5 -> 8 -> 6 bits is v << 1,
// 6 -> 8 -> 5 bits is v >> 1.

inline uint16_t PixelConvertLoad16(const uint8_t* p) {
    uint16_t v;
    // memcpy allows pixels at odd addresses, which a pointer cast would not.
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t PixelConvertLoad32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void PixelConvertStore16(uint8_t* p, uint32_t v) {
    // Drops everything above the low 16 bits.
    uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline void PixelConvertStore32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// The direct-colour structs share one shape, which ConvertDirect relies on: kBytes is the step
// between pixels, Load widens to the common form and Store narrows from it.
struct PixelConvertX1R5G5B5 {
    static constexpr int kBytes = 2;
    static uint32_t Load(const uint8_t* p) {
        uint32_t v = PixelConvertLoad16(p);
        // Red moves from bits 10-14 to bits 19-23, the top of its byte, so a full 31 becomes 0xF8
        // and not 0xFF.
        return 0xFF000000u | ((v & 0x7C00u) << 9) | ((v & 0x3E0u) << 6) | ((v & 0x1Fu) << 3);
    }
    static void Store(uint8_t* p, uint32_t c) {
        // The low three bits of each channel are cut off without rounding, and bit 15 is left 0.
        PixelConvertStore16(p, ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x3E0u) | ((c >> 3) & 0x1Fu));
    }
};
struct PixelConvertA1R5G5B5 {
    static constexpr int kBytes = 2;
    static uint32_t Load(const uint8_t* p) {
        uint32_t v = PixelConvertLoad16(p);
        // One alpha bit expands to 0 or 255.
        uint32_t alpha = (v & 0x8000u) ? 0xFF000000u : 0;
        return alpha | ((v & 0x7C00u) << 9) | ((v & 0x3E0u) << 6) | ((v & 0x1Fu) << 3);
    }
    static void Store(uint8_t* p, uint32_t c) {
        // The alpha bit is the top bit of the 8-bit alpha: 128 and above store 1, 127 and below
        // store 0.
        PixelConvertStore16(p, ((c >> 16) & 0x8000u) | ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x3E0u) |
                                   ((c >> 3) & 0x1Fu));
    }
};
struct PixelConvertR5G6B5 {
    static constexpr int kBytes = 2;
    static uint32_t Load(const uint8_t* p) {
        uint32_t v = PixelConvertLoad16(p);
        // Green has six bits here, so its full value 63 loads as 0xFC while red and blue reach
        // 0xF8.
        return 0xFF000000u | ((v & 0xF800u) << 8) | ((v & 0x7E0u) << 5) | ((v & 0x1Fu) << 3);
    }
    static void Store(uint8_t* p, uint32_t c) {
        PixelConvertStore16(p, ((c >> 8) & 0xF800u) | ((c >> 5) & 0x7E0u) | ((c >> 3) & 0x1Fu));
    }
};
struct PixelConvertR8G8B8 {
    static constexpr int kBytes = 3;
    static uint32_t Load(const uint8_t* p) {
        // Read byte by byte, since a 32-bit load would run past the last pixel of a row.
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    static void Store(uint8_t* p, uint32_t c) {
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
    }
};
struct PixelConvertX8R8G8B8 {
    static constexpr int kBytes = 4;
    // The fourth byte carries no meaning in this format: it is replaced by full alpha on loading
    // and written as 0 on storing.
    static uint32_t Load(const uint8_t* p) { return PixelConvertLoad32(p) | 0xFF000000u; }
    static void Store(uint8_t* p, uint32_t c) { PixelConvertStore32(p, c & 0x00FFFFFFu); }
};
struct PixelConvertA8R8G8B8 {
    static constexpr int kBytes = 4;
    static uint32_t Load(const uint8_t* p) { return PixelConvertLoad32(p); }
    static void Store(uint8_t* p, uint32_t c) { PixelConvertStore32(p, c); }
};

// Palette formats: pixel k of a row; Bits per pixel, first pixel in the most significant bits.
template <int Bits>
struct Indexed {
    static constexpr uint32_t kMask = (1u << Bits) - 1;
    static uint32_t Index(const uint8_t* row, int32_t k) {
        // The bit position is 64-bit, so k * Bits cannot overflow. For 4-bit pixel 3 it is 12:
        // byte 1, shift 0, the low nibble.
        int64_t bit = int64_t(k) * Bits;
        return (row[bit >> 3] >> (8 - Bits - (bit & 7))) & kMask;
    }
};

template <typename Src, typename Dst>
void ConvertDirect(void* dst, const void* src, const uint32_t*, int32_t count) {
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    // Shared by both loops: the vector loop advances it in steps of eight and the scalar loop
    // finishes from there. With 19 pixels, 16 go through the first and 3 through the second.
    int32_t i = 0;
#if defined(__SSE2__)
    // 32-bit pixels to 5-6-5, eight at a time: the same top bits as the scalar storer.
    if constexpr (Src::kBytes == 4 && std::is_same_v<Dst, PixelConvertR5G6B5>) {
        // _mm_packs_epi32 saturates to signed 16 bits, so 0xF800 taken as 63488 would become
        // 0x7FFF. The sign extension in `narrow` turns it into -2048 first, which packs to 0xF800
        // again.
        const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x7E0), blue = _mm_set1_epi32(0x1F);
        auto narrow = [&](__m128i c) {
            __m128i v = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 8), red),
                                     _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 5), green),
                                                  _mm_and_si128(_mm_srli_epi32(c, 3), blue)));
            // Sign-extended low halves pack back to the same 16 bits.
            return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        };
        for (; i + 8 <= count; i += 8) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_packs_epi32(narrow(a), narrow(b)));
        }
    }
#endif
    for (; i < count; ++i)
        Dst::Store(d + i * Dst::kBytes, Src::Load(s + i * Src::kBytes));
}

// The entry OR full alpha through the destination's storer; X8R8G8B8 takes the whole entry, its
// fourth byte included.
template <int Bits, typename Dst>
void ConvertPalette(void* dst, const void* src, const uint32_t* palette, int32_t count) {
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < count; ++i) {
        // The index is not checked against the palette, which must hold an entry for every value
        // of Bits bits: 2, 4, 16 or 256.
        uint32_t entry = palette[Indexed<Bits>::Index(s, i)];
        if constexpr (std::is_same_v<Dst, PixelConvertX8R8G8B8>)
            PixelConvertStore32(d + i * 4, entry);
        else
            Dst::Store(d + i * Dst::kBytes, entry | 0xFF000000u);
    }
}

// Each destination byte is built whole, so the unused low bits of a last partial byte are 0.
template <int SrcBits, int DstBits>
void ConvertIndexWiden(void* dst, const void* src, const uint32_t*, int32_t count) {
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    // The index values do not change, so the same palette still applies. Going from 1 to 4 bits,
    // the pixels 1, 0, 1 become the bytes 0x10 and 0x10, the last low nibble being filler.
    constexpr int kPerByte = 8 / DstBits;
    for (int32_t i = 0; i < count; i += kPerByte) {
        uint32_t byte = 0;
        for (int j = 0; j < kPerByte && i + j < count; ++j)
            byte |= Indexed<SrcBits>::Index(s, i + j) << (8 - DstBits * (j + 1));
        d[i / kPerByte] = uint8_t(byte);
    }
}

template <int Bits>
void ConvertCopy(void* dst, const void* src, const uint32_t*, int32_t count) {
    // A partial last byte is copied whole: five 1-bit pixels take one byte, its three spare bits
    // included. Without the test a negative count could turn into a huge size.
    if (count > 0)
        std::memcpy(dst, src, size_t((int64_t(count) * Bits + 7) / 8));
}

void ConvertNotSupported(void*, const void*, const uint32_t*, int32_t) {
    // Thrown whatever the count, so an unsupported pair is reported even for an empty row.
    throw CException(u"Conversion not supported");
}

// Fills the unsupported cells, so that a lookup gives a callable function and
// PixelConvertSupported can recognise the cell by its address.
constexpr PixelConvertFunc N = ConvertNotSupported;

// Columns follow the PixelFormat values, because the table is indexed by them: 1, 2, 4 and 8-bit
// indices, then the direct formats. Narrowing an index format is not supported, as the value might
// not fit.
template <int Bits>
constexpr PixelConvertFunc PaletteRow[10] = {
    Bits == 1 ? ConvertCopy<1> : N,
    Bits == 1   ? ConvertIndexWiden<1, 2>
    : Bits == 2 ? ConvertCopy<2>
                : N,
    Bits == 1   ? ConvertIndexWiden<1, 4>
    : Bits == 2 ? ConvertIndexWiden<2, 4>
    : Bits == 4 ? ConvertCopy<4>
                : N,
    Bits == 8 ? ConvertCopy<8> : ConvertIndexWiden<Bits, 8>,
    ConvertPalette<Bits, PixelConvertX1R5G5B5>,
    ConvertPalette<Bits, PixelConvertA1R5G5B5>,
    ConvertPalette<Bits, PixelConvertR5G6B5>,
    ConvertPalette<Bits, PixelConvertR8G8B8>,
    ConvertPalette<Bits, PixelConvertX8R8G8B8>,
    ConvertPalette<Bits, PixelConvertA8R8G8B8>,
};

// The first four columns are the palette formats; no nearest-colour search exists here, so direct
// colour cannot be converted to them.
template <typename Src>
constexpr PixelConvertFunc DirectRow[10] = {
    N,
    N,
    N,
    N,
    ConvertDirect<Src, PixelConvertX1R5G5B5>,
    ConvertDirect<Src, PixelConvertA1R5G5B5>,
    ConvertDirect<Src, PixelConvertR5G6B5>,
    ConvertDirect<Src, PixelConvertR8G8B8>,
    ConvertDirect<Src, PixelConvertX8R8G8B8>,
    ConvertDirect<Src, PixelConvertA8R8G8B8>,
};

// Gives a modifiable copy of DirectRow, wrapped in a struct because a function cannot return an
// array. The rows below then replace the cells whose two formats share a layout with plain copies.
template <typename Src>
constexpr auto WithCopies() {
    struct Row {
        PixelConvertFunc cells[10];
    } row{};
    for (int i = 0; i < 10; ++i)
        row.cells[i] = DirectRow<Src>[i];
    return row;
}

constexpr auto kX1Row = [] {
    auto row = WithCopies<PixelConvertX1R5G5B5>();
    // X1R5G5B5 to A1R5G5B5 is not replaced: the loader has to run to set the alpha bit, which a
    // copy would take from the unused bit.
    row.cells[pfX1R5G5B5] = ConvertCopy<16>;
    return row;
}();
// The copies between different formats keep the source's extra bit or byte.
constexpr auto kA1Row = [] {
    auto row = WithCopies<PixelConvertA1R5G5B5>();
    row.cells[pfX1R5G5B5] = ConvertCopy<16>;
    row.cells[pfA1R5G5B5] = ConvertCopy<16>;
    return row;
}();
constexpr auto k565Row = [] {
    auto row = WithCopies<PixelConvertR5G6B5>();
    row.cells[pfR5G6B5] = ConvertCopy<16>;
    return row;
}();
constexpr auto k888Row = [] {
    auto row = WithCopies<PixelConvertR8G8B8>();
    row.cells[pfR8G8B8] = ConvertCopy<24>;
    return row;
}();
constexpr auto kX8Row = [] {
    auto row = WithCopies<PixelConvertX8R8G8B8>();
    // The copy keeps the fourth byte, where the storer would write 0. The A8R8G8B8 cell stays a
    // real conversion so that alpha becomes 255.
    row.cells[pfX8R8G8B8] = ConvertCopy<32>;
    return row;
}();
constexpr auto kA8Row = [] {
    auto row = WithCopies<PixelConvertA8R8G8B8>();
    row.cells[pfX8R8G8B8] = ConvertCopy<32>;
    row.cells[pfA8R8G8B8] = ConvertCopy<32>;
    return row;
}();

} // namespace

// An array cannot initialise another array, so the macro spells out the ten elements of a row.
#define KV_ROW(r) {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]}
// First index the source, second the destination; the rows must stand in the same PixelFormat
// order as the columns.
const PixelConvertFunc PixelConvert[10][10] = {
    KV_ROW(PaletteRow<1>),  KV_ROW(PaletteRow<2>),  KV_ROW(PaletteRow<4>),  KV_ROW(PaletteRow<8>),
    KV_ROW(kX1Row.cells),   KV_ROW(kA1Row.cells),   KV_ROW(k565Row.cells),  KV_ROW(k888Row.cells),
    KV_ROW(kX8Row.cells),   KV_ROW(kA8Row.cells),
};
#undef KV_ROW

bool PixelConvertSupported(PixelFormat source, PixelFormat destination) {
    // Indexes the table without a range check, so both formats must be valid.
    return PixelConvert[source][destination] != ConvertNotSupported;
}

void PixelConvertRow(PixelFormat source, PixelFormat destination, void* dst, const void* src,
                     const uint32_t* palette, int32_t count) {
    // The assertion vanishes when NDEBUG is defined, and the lookup below then depends on the
    // caller passing valid formats.
    assert(PixelFormatIsValid(source) && PixelFormatIsValid(destination) && "pixel format out of range");
    // All cells share one signature; of the converters, ConvertPalette alone reads the palette.
    PixelConvert[source][destination](dst, src, palette, count);
}
