// Pixel layouts of the Direct3D formats: sizes and conversion to and from floating-point RGBA.
#include "platform/d3d9/PixelCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

namespace d3d9 {
namespace {

// These helpers go through memcpy because pixel rows give no alignment promise and a cast pointer
// would break aliasing rules. They use the host's byte order, so the shifts further down match the
// formats' memory layout on a little-endian machine.
uint32_t Load32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
uint16_t Load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
float LoadF(const uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }
void StoreF(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// The value must already be masked to its bit count, since nothing clamps it here: 31 of 5 bits
// gives exactly 1, but a stray higher bit would give more than 1. The shift needs fewer than 32
// bits; the callers here pass at most 16.
float Unorm(uint32_t value, uint32_t bits) { return float(value) / float((1u << bits) - 1); }
uint32_t ToUnorm(float value, uint32_t bits) {
    // Written as a negated test so that NaN also ends up as 0; with a plain "value <= 0" it would
    // reach the integer cast below, which is undefined for NaN.
    if (!(value > 0))
        return 0;
    // Catches infinity and overbright values before the cast, so the result never spills into the
    // neighbouring channel when callers shift and combine it.
    if (value >= 1)
        return (1u << bits) - 1;
    // For example, 0.5 in 8 bits is 127.5 + 0.5 = 128, and 0.5 in 5 bits is 15.5 + 0.5 = 16.
    return uint32_t(value * float((1u << bits) - 1) + 0.5f); // halves up, as lround for positives
}

// 5:6:5 colour of a DXT block endpoint.
void Rgb565(uint16_t c, float out[4]) {
    out[0] = Unorm(c >> 11, 5);
    out[1] = Unorm((c >> 5) & 63, 6);
    out[2] = Unorm(c & 31, 5);
    out[3] = 1;
}

// Decodes the 8-byte colour part the DXT formats share: two 5:6:5 endpoints, then sixteen 2-bit
// palette indices. It writes all four channels, alpha included, so a caller with a separate alpha
// block must store its alpha afterwards.
void DecodeColorBlock(const uint8_t* block, bool forceFourColors, float rgba[16][4]) {
    uint16_t c0 = Load16(block), c1 = Load16(block + 2);
    float palette[4][4];
    Rgb565(c0, palette[0]);
    Rgb565(c1, palette[1]);
    // The order of the raw 16-bit endpoints selects the mode. If c0 is greater, two colours are
    // blended at thirds; otherwise, equal endpoints included, there is one midpoint and index 3
    // means transparent black. Only DXT1 uses this choice; the other formats always have four
    // colours.
    bool four = forceFourColors || c0 > c1;
    for (int i = 0; i < 3; ++i) {
        if (four) {
            palette[2][i] = (2 * palette[0][i] + palette[1][i]) / 3;
            palette[3][i] = (palette[0][i] + 2 * palette[1][i]) / 3;
        } else {
            palette[2][i] = (palette[0][i] + palette[1][i]) / 2;
            palette[3][i] = 0;
        }
    }
    palette[2][3] = 1;
    palette[3][3] = four ? 1.0f : 0.0f;
    // Pixel 0 sits in the lowest two bits and the rest follow row by row, so pixel 5 (second row,
    // second column) takes bits 10 and 11.
    uint32_t bits = Load32(block + 4);
    for (int p = 0; p < 16; ++p)
        std::memcpy(rgba[p], palette[(bits >> (2 * p)) & 3], sizeof rgba[p]);
}

} // namespace

// Widens by moving bit fields; each half has an exact float, so nothing is rounded. Only subnormal
// halves need arithmetic, because they become normal floats.
float HalfToFloat(uint16_t h) {
    uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 31, mantissa = h & 1023;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            // Keeping the sign here preserves negative zero.
            bits = sign;
        } else {
            // A subnormal half has no implicit leading one and counts in steps of 2^-24, so
            // mantissa 512 gives 2^-15.
            float value = std::ldexp(float(mantissa), -24);
            return sign ? -value : value;
        }
    } else if (exponent == 31) {
        // A zero mantissa gives infinity, and a nonzero one stays nonzero after the shift, so NaN
        // remains NaN.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        // The exponent bias goes from 15 to 127, hence 112. For 0x3C00 the exponent 15 becomes 127
        // with mantissa 0, which is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Narrows with rounding by lrint, which takes ties to even in the default rounding mode. The
// special ranges are peeled off first, so the last part sees only magnitudes that land on a normal
// half.
uint16_t FloatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    float magnitude = std::fabs(value);
    // This has to come before the range tests: every comparison with NaN is false, so it would
    // otherwise fall through to frexp.
    if (std::isnan(value))
        return uint16_t(sign | 0x7E00);
    // 65504 is the largest finite half and the next step would be 65536; 65520 lies halfway and
    // rounds to even, which is infinity. The cut also keeps the exponent below from reaching 31.
    if (magnitude >= 65520.0f)
        return uint16_t(sign | 0x7C00);
    // A value just under the limit may round up to 1024, which is 0x0400, the bit pattern of the
    // smallest normal half, so no carry needs handling here.
    if (magnitude < 6.103515625e-05f) // subnormal halves: multiples of 2^-24
        return uint16_t(sign | uint16_t(std::lrint(magnitude * 16777216.0f)));
    int exponent;
    float fraction = std::frexp(magnitude, &exponent); // 0.5 <= fraction < 1
    long mantissa = std::lrint((fraction * 2 - 1) * 1024);
    // Rounding can reach the next power of two. For 1.9999 the mantissa rounds to 1024, so it
    // becomes 0 with the exponent raised by one, giving exactly 2.0; without this the extra bit
    // would be combined with the exponent bits.
    if (mantissa == 1024) {
        mantissa = 0;
        ++exponent;
    }
    // frexp's fraction starts at 0.5, which makes its exponent one higher than the stored form
    // expects, so 14 is added instead of the bias 15. For 1.0 the exponent is 1, giving 15 << 10 =
    // 0x3C00.
    return uint16_t(sign | uint16_t((exponent + 14) << 10) | uint16_t(mantissa));
}

// Sizes, row counts and loop steps in this code switch between pixels and 4x4 blocks on this
// answer, so a new block format has to be added here as well as in FormatBytes.
bool IsBlockFormat(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

bool IsDepthFormat(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_D16_LOCKABLE: case D3DFMT_D32: case D3DFMT_D15S1: case D3DFMT_D24S8: case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: case D3DFMT_D16: case D3DFMT_D32F_LOCKABLE: case D3DFMT_D24FS8:
    case D3DFMT_D32_LOCKABLE: case D3DFMT_S8_LOCKABLE:
        return true;
    default:
        return false;
    }
}

uint32_t FormatBytes(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_P8: case D3DFMT_R3G3B2: case D3DFMT_A4L4: case D3DFMT_S8_LOCKABLE:
        return 1;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8: case D3DFMT_A8R3G3B2: case D3DFMT_A8P8: case D3DFMT_L16: case D3DFMT_V8U8: case D3DFMT_L6V5U5:
    case D3DFMT_R16F: case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case D3DFMT_CxV8U8:
    // The last four on this line share colour between two neighbouring pixels but still average
    // two bytes for each, so they are sized per pixel and not treated as blocks.
    case D3DFMT_UYVY: case D3DFMT_YUY2: case D3DFMT_R8G8_B8G8: case D3DFMT_G8R8_G8B8:
        return 2;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8: case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: case D3DFMT_G16R16: case D3DFMT_G16R16F: case D3DFMT_R32F: case D3DFMT_D32:
    case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_D32F_LOCKABLE: case D3DFMT_D24FS8:
    case D3DFMT_D32_LOCKABLE: case D3DFMT_X8L8V8U8: case D3DFMT_Q8W8V8U8: case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
        return 4;
    case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: case D3DFMT_Q16W16V16U16:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    case D3DFMT_DXT1:
        return 8;
    case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5:
        return 16;
    default:
        return 0;
    }
}

// Rows are tightly packed, with no alignment padding, and a partly covered block counts whole:
// DXT1 at width 10 has 3 blocks of 8 bytes, so 24. A format of unknown size gives 0.
uint32_t RowPitch(D3DFORMAT f, uint32_t width) {
    if (IsBlockFormat(f))
        return ((width + 3) / 4) * FormatBytes(f);
    return width * FormatBytes(f);
}

uint32_t RowCount(D3DFORMAT f, uint32_t height) { return IsBlockFormat(f) ? (height + 3) / 4 : height; }

// The largest side decides the count, since the smaller ones stay at 1 once they get there: 256x64
// takes 8 halvings and so has 9 levels.
uint32_t FullChain(uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t levels = 1;
    while (width > 1 || height > 1 || depth > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        depth = std::max(1u, depth / 2);
        ++levels;
    }
    return levels;
}

// Keep this list in step with the switches in DecodePixel and EncodePixel. A format named here but
// absent there would decode to opaque black and encode to nothing, while ConvertPixels reported
// success. Some formats with a size in FormatBytes, such as P8 and the depth formats, are not
// listed.
bool CanConvert(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8: case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
    case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_A8L8: case D3DFMT_L16: case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10: case D3DFMT_G16R16: case D3DFMT_A16B16G16R16: case D3DFMT_R16F: case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F: case D3DFMT_R32F: case D3DFMT_G32R32F: case D3DFMT_A32B32G32R32F:
        return true;
    default:
        return false;
    }
}

void DecodePixel(D3DFORMAT f, const uint8_t* s, float c[4]) {
    // Defaults for channels a format lacks, set first so that each case writes only what it
    // stores: A8 yields black with its alpha, and the X formats keep alpha 1.
    c[0] = c[1] = c[2] = 0;
    c[3] = 1;
    switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: {
        uint32_t v = Load32(s);
        c[0] = Unorm((v >> 16) & 255, 8); c[1] = Unorm((v >> 8) & 255, 8); c[2] = Unorm(v & 255, 8);
        if (f == D3DFMT_A8R8G8B8) c[3] = Unorm(v >> 24, 8);
        break;
    }
    case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8: {
        uint32_t v = Load32(s);
        c[0] = Unorm(v & 255, 8); c[1] = Unorm((v >> 8) & 255, 8); c[2] = Unorm((v >> 16) & 255, 8);
        if (f == D3DFMT_A8B8G8R8) c[3] = Unorm(v >> 24, 8);
        break;
    }
    case D3DFMT_R8G8B8:
        // The bytes lie blue, green, red in memory, the same order as the low three bytes of
        // A8R8G8B8.
        c[2] = Unorm(s[0], 8); c[1] = Unorm(s[1], 8); c[0] = Unorm(s[2], 8);
        break;
    case D3DFMT_R5G6B5: {
        uint16_t v = Load16(s);
        c[0] = Unorm(v >> 11, 5); c[1] = Unorm((v >> 5) & 63, 6); c[2] = Unorm(v & 31, 5);
        break;
    }
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: {
        uint16_t v = Load16(s);
        c[0] = Unorm((v >> 10) & 31, 5); c[1] = Unorm((v >> 5) & 31, 5); c[2] = Unorm(v & 31, 5);
        if (f == D3DFMT_A1R5G5B5) c[3] = float(v >> 15);
        break;
    }
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: {
        uint16_t v = Load16(s);
        c[0] = Unorm((v >> 8) & 15, 4); c[1] = Unorm((v >> 4) & 15, 4); c[2] = Unorm(v & 15, 4);
        if (f == D3DFMT_A4R4G4B4) c[3] = Unorm(v >> 12, 4);
        break;
    }
    case D3DFMT_A8:
        c[3] = Unorm(s[0], 8);
        break;
    case D3DFMT_L8:
        c[0] = c[1] = c[2] = Unorm(s[0], 8);
        break;
    case D3DFMT_A8L8:
        c[0] = c[1] = c[2] = Unorm(s[0], 8); c[3] = Unorm(s[1], 8);
        break;
    case D3DFMT_L16:
        c[0] = c[1] = c[2] = Unorm(Load16(s), 16);
        break;
    case D3DFMT_A2R10G10B10: {
        uint32_t v = Load32(s);
        c[0] = Unorm((v >> 20) & 1023, 10); c[1] = Unorm((v >> 10) & 1023, 10); c[2] = Unorm(v & 1023, 10);
        c[3] = Unorm(v >> 30, 2);
        break;
    }
    case D3DFMT_A2B10G10R10: {
        uint32_t v = Load32(s);
        c[0] = Unorm(v & 1023, 10); c[1] = Unorm((v >> 10) & 1023, 10); c[2] = Unorm((v >> 20) & 1023, 10);
        c[3] = Unorm(v >> 30, 2);
        break;
    }
    case D3DFMT_G16R16:
        // One- and two-channel colour formats fill their absent channels with 1, overriding the 0
        // set at the top.
        c[0] = Unorm(Load16(s), 16); c[1] = Unorm(Load16(s + 2), 16); c[2] = 1;
        break;
    case D3DFMT_A16B16G16R16:
        for (int i = 0; i < 4; ++i) c[i] = Unorm(Load16(s + 2 * i), 16);
        break;
    case D3DFMT_R16F:
        // Float formats pass through unscaled and unclamped, so negative values, values above 1,
        // infinities and NaN can appear in the result.
        c[0] = HalfToFloat(Load16(s)); c[1] = c[2] = 1;
        break;
    case D3DFMT_G16R16F:
        c[0] = HalfToFloat(Load16(s)); c[1] = HalfToFloat(Load16(s + 2)); c[2] = 1;
        break;
    case D3DFMT_A16B16G16R16F:
        for (int i = 0; i < 4; ++i) c[i] = HalfToFloat(Load16(s + 2 * i));
        break;
    case D3DFMT_R32F:
        c[0] = LoadF(s); c[1] = c[2] = 1;
        break;
    case D3DFMT_G32R32F:
        c[0] = LoadF(s); c[1] = LoadF(s + 4); c[2] = 1;
        break;
    case D3DFMT_A32B32G32R32F:
        for (int i = 0; i < 4; ++i) c[i] = LoadF(s + 4 * i);
        break;
    default:
        break;
    }
}

// Packs the channels a format has and drops the others; a format outside the switch leaves the
// destination bytes untouched.
void EncodePixel(D3DFORMAT f, const float c[4], uint8_t* d) {
    switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: {
        // Unused X bits are written as ones, so the same bytes read as an alpha format are opaque.
        uint32_t a = f == D3DFMT_A8R8G8B8 ? ToUnorm(c[3], 8) : 255;
        Store32(d, a << 24 | ToUnorm(c[0], 8) << 16 | ToUnorm(c[1], 8) << 8 | ToUnorm(c[2], 8));
        break;
    }
    case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8: {
        uint32_t a = f == D3DFMT_A8B8G8R8 ? ToUnorm(c[3], 8) : 255;
        Store32(d, a << 24 | ToUnorm(c[2], 8) << 16 | ToUnorm(c[1], 8) << 8 | ToUnorm(c[0], 8));
        break;
    }
    case D3DFMT_R8G8B8:
        d[0] = uint8_t(ToUnorm(c[2], 8)); d[1] = uint8_t(ToUnorm(c[1], 8)); d[2] = uint8_t(ToUnorm(c[0], 8));
        break;
    case D3DFMT_R5G6B5:
        Store16(d, uint16_t(ToUnorm(c[0], 5) << 11 | ToUnorm(c[1], 6) << 5 | ToUnorm(c[2], 5)));
        break;
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: {
        // With a single bit, ToUnorm acts as a threshold: alpha 0.5 and above gives 1, anything
        // less gives 0.
        uint32_t a = f == D3DFMT_A1R5G5B5 ? ToUnorm(c[3], 1) : 1;
        Store16(d, uint16_t(a << 15 | ToUnorm(c[0], 5) << 10 | ToUnorm(c[1], 5) << 5 | ToUnorm(c[2], 5)));
        break;
    }
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: {
        uint32_t a = f == D3DFMT_A4R4G4B4 ? ToUnorm(c[3], 4) : 15;
        Store16(d, uint16_t(a << 12 | ToUnorm(c[0], 4) << 8 | ToUnorm(c[1], 4) << 4 | ToUnorm(c[2], 4)));
        break;
    }
    case D3DFMT_A8:
        d[0] = uint8_t(ToUnorm(c[3], 8));
        break;
    case D3DFMT_L8:
        // Luminance is taken from red alone, not from a weighted sum. Decoding copies it to all
        // three colours, so a grey value survives the round trip.
        d[0] = uint8_t(ToUnorm(c[0], 8));
        break;
    case D3DFMT_A8L8:
        d[0] = uint8_t(ToUnorm(c[0], 8)); d[1] = uint8_t(ToUnorm(c[3], 8));
        break;
    case D3DFMT_L16:
        Store16(d, uint16_t(ToUnorm(c[0], 16)));
        break;
    case D3DFMT_A2R10G10B10:
        Store32(d, ToUnorm(c[3], 2) << 30 | ToUnorm(c[0], 10) << 20 | ToUnorm(c[1], 10) << 10 | ToUnorm(c[2], 10));
        break;
    case D3DFMT_A2B10G10R10:
        Store32(d, ToUnorm(c[3], 2) << 30 | ToUnorm(c[2], 10) << 20 | ToUnorm(c[1], 10) << 10 | ToUnorm(c[0], 10));
        break;
    case D3DFMT_G16R16:
        Store16(d, uint16_t(ToUnorm(c[0], 16))); Store16(d + 2, uint16_t(ToUnorm(c[1], 16)));
        break;
    case D3DFMT_A16B16G16R16:
        for (int i = 0; i < 4; ++i) Store16(d + 2 * i, uint16_t(ToUnorm(c[i], 16)));
        break;
    case D3DFMT_R16F:
        // No clamp to 0..1 here; FloatToHalf turns magnitudes from 65520 up into infinity.
        Store16(d, FloatToHalf(c[0]));
        break;
    case D3DFMT_G16R16F:
        Store16(d, FloatToHalf(c[0])); Store16(d + 2, FloatToHalf(c[1]));
        break;
    case D3DFMT_A16B16G16R16F:
        for (int i = 0; i < 4; ++i) Store16(d + 2 * i, FloatToHalf(c[i]));
        break;
    case D3DFMT_R32F:
        StoreF(d, c[0]);
        break;
    case D3DFMT_G32R32F:
        StoreF(d, c[0]); StoreF(d + 4, c[1]);
        break;
    case D3DFMT_A32B32G32R32F:
        for (int i = 0; i < 4; ++i) StoreF(d + 4 * i, c[i]);
        break;
    default:
        break;
    }
}

// Expects a block format: whatever is not DXT1 is read as 16 bytes, alpha block first and colour
// block second. Colours come out as stored, so the premultiplied ones of DXT2 and DXT4 are not
// divided by alpha.
void DecodeBlock(D3DFORMAT f, const uint8_t* block, float rgba[16][4]) {
    if (f == D3DFMT_DXT1) {
        DecodeColorBlock(block, false, rgba);
        return;
    }
    // The colour half goes first because it sets alpha to 1 in all 16 pixels; the alpha decoding
    // below then replaces that.
    DecodeColorBlock(block + 8, true, rgba);
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        for (int p = 0; p < 16; ++p)
            rgba[p][3] = Unorm((block[p / 2] >> (4 * (p & 1))) & 15, 4);
        return;
    }
    float alpha[8];
    alpha[0] = Unorm(block[0], 8);
    alpha[1] = Unorm(block[1], 8);
    // The endpoint order selects the mode here too. With 255 and 0 there are six blends between
    // them, the first being 6/7; otherwise there are four blends at fifths, and the last two
    // entries are exactly 0 and 1.
    if (block[0] > block[1]) {
        for (int i = 1; i < 7; ++i)
            alpha[i + 1] = ((7 - i) * alpha[0] + i * alpha[1]) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            alpha[i + 1] = ((5 - i) * alpha[0] + i * alpha[1]) / 5;
        alpha[6] = 0;
        alpha[7] = 1;
    }
    // Sixteen 3-bit indices fill 48 bits and cross byte borders (pixel 2 uses bits 6 to 8), so the
    // six bytes are gathered into one integer, lowest byte first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
        rgba[p][3] = alpha[(bits >> (3 * p)) & 7];
}

// Colours are cut to 8 bits per channel before compression, as the encoder takes bytes, so values
// outside 0 to 1 are clamped.
void EncodeBlock(D3DFORMAT f, const float rgba[16][4], uint8_t* block) {
    unsigned char pixels[64];
    for (int p = 0; p < 16; ++p)
        for (int i = 0; i < 4; ++i)
            pixels[4 * p + i] = uint8_t(ToUnorm(rgba[p][i], 8));
    // The third argument asks the encoder for an alpha block: with 0 it writes only the 8 colour
    // bytes, with 1 it writes 8 alpha bytes ahead of them, the layout DecodeBlock reads.
    if (f == D3DFMT_DXT1) {
        stb_compress_dxt_block(block, pixels, 0, STB_DXT_HIGHQUAL);
        return;
    }
    if (f == D3DFMT_DXT5 || f == D3DFMT_DXT4) {
        stb_compress_dxt_block(block, pixels, 1, STB_DXT_HIGHQUAL);
        return;
    }
    // DXT2 and DXT3: explicit 4-bit alpha, then the colour block.
    std::memset(block, 0, 8);
    // Two pixels share a byte, the even one in the low half, and are merged with OR, so the bytes
    // must have been cleared first. Alpha is quantised from the floats, not from the 8-bit copy.
    for (int p = 0; p < 16; ++p)
        block[p / 2] |= uint8_t(ToUnorm(rgba[p][3], 4) << (4 * (p & 1)));
    stb_compress_dxt_block(block + 8, pixels, 0, STB_DXT_HIGHQUAL);
}

// Tries a plain row copy, then the one direct conversion, and otherwise goes through floats.
// Pitches are signed bytes per row, or per row of blocks for block formats; widening y to int64_t
// keeps the product signed, so a negative pitch walks upwards. Source and destination must not
// overlap, as rows are copied with memcpy.
bool ConvertPixels(D3DFORMAT sf, const uint8_t* source, int32_t sourcePitch, D3DFORMAT df, uint8_t* dest,
                   int32_t destPitch, uint32_t width, uint32_t height) {
    const bool sourceBlock = IsBlockFormat(sf), destBlock = IsBlockFormat(df);
    // Tested before anything is written, so false leaves the destination untouched. It also
    // applies to equal formats: a depth format is refused even though its rows could be copied as
    // they are.
    if ((!sourceBlock && !CanConvert(sf)) || (!destBlock && !CanConvert(df)))
        return false;
    if (sf == df) {
        // Only the bytes of real pixels are copied, so padding between rows in the destination
        // keeps its contents.
        uint32_t rowBytes = RowPitch(sf, width);
        for (uint32_t y = 0; y < RowCount(sf, height); ++y)
            std::memcpy(dest + int64_t(y) * destPitch, source + int64_t(y) * sourcePitch, rowBytes);
        return true;
    }
    // Every present takes this one: the unused byte becomes an opaque alpha, as the float path makes it.
    if (sf == D3DFMT_X8R8G8B8 && df == D3DFMT_A8R8G8B8) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* from = source + int64_t(y) * sourcePitch;
            uint8_t* to = dest + int64_t(y) * destPitch;
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, from + 4 * x, 4);
                pixel |= 0xFF000000u;
                std::memcpy(to + 4 * x, &pixel, 4);
            }
        }
        return true;
    }
    // Through one float image: simple, and the other conversions are not on a hot path.
    std::vector<float> image(size_t(width) * height * 4);
    // Returns the four floats of a pixel; the index is computed in size_t so that large images do
    // not overflow 32 bits. With 16 bytes a pixel, a 1920x1080 image takes about 33 MB for the
    // duration of the call.
    auto at = [&](uint32_t x, uint32_t y) { return &image[(size_t(y) * width + x) * 4]; };
    for (uint32_t y = 0; y < height; y += sourceBlock ? 4 : 1)
        for (uint32_t x = 0; x < width; x += sourceBlock ? 4 : 1) {
            if (!sourceBlock) {
                DecodePixel(sf, source + int64_t(y) * sourcePitch + x * FormatBytes(sf), at(x, y));
                continue;
            }
            float block[16][4];
            // For a block source x and y are multiples of 4, so dividing by 4 gives the block's
            // column and row, and the pitch steps over a whole row of blocks.
            DecodeBlock(sf, source + int64_t(y / 4) * sourcePitch + (x / 4) * FormatBytes(sf), block);
            // A block at the right or bottom edge may reach past the image. At width 6 the second
            // block starts at x = 4 and only its first two columns are kept; without the test the
            // others would land in the next row or beyond the buffer.
            for (uint32_t p = 0; p < 16; ++p)
                if (x + p % 4 < width && y + p / 4 < height)
                    std::memcpy(at(x + p % 4, y + p / 4), block[p], sizeof block[p]);
        }
    // Starts only once the whole image is decoded, because a destination block needs pixels from
    // four rows.
    for (uint32_t y = 0; y < height; y += destBlock ? 4 : 1)
        for (uint32_t x = 0; x < width; x += destBlock ? 4 : 1) {
            if (!destBlock) {
                EncodePixel(df, at(x, y), dest + int64_t(y) * destPitch + x * FormatBytes(df));
                continue;
            }
            // At width 6 the second block takes columns 4, 5, 5, 5. Repeating real pixels keeps
            // invented colours from pulling the block's endpoints away, and the loop bounds
            // guarantee that width - 1 and height - 1 do not wrap.
            float block[16][4];
            for (uint32_t p = 0; p < 16; ++p) // edge blocks repeat the last row and column
                std::memcpy(block[p], at(std::min(x + p % 4, width - 1), std::min(y + p / 4, height - 1)),
                            sizeof block[p]);
            EncodeBlock(df, block, dest + int64_t(y / 4) * destPitch + (x / 4) * FormatBytes(df));
        }
    return true;
}

} // namespace d3d9
