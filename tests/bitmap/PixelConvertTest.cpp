// Row conversion between the ten pixel formats: every cell against a model of the formats written
// from their bit layouts, the fixed examples, and the cells that need colour quantisation.
#include "bitmap/PixelConvert.h"

#include "support/StartedLibrary.h"

#include "bitmap/PixelFormat.h"
#include "foundation/core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The channel fields of the direct formats: {shift, bits} of alpha, red, green and blue.
struct Field {
    int shift, bits;
};
// The table is indexed by the format number, so its order must stay that of the format codes. The
// X formats list an alpha field but have alpha false: their top bits exist, yet the model neither
// reads them as alpha nor sets them.
struct Layout {
    int bytes;
    Field a, r, g, b;
    bool alpha;
};
const Layout kLayouts[10] = {
    {}, {}, {}, {},
    {2, {15, 1}, {10, 5}, {5, 5}, {0, 5}, false},
    {2, {15, 1}, {10, 5}, {5, 5}, {0, 5}, true},
    {2, {0, 0}, {11, 5}, {5, 6}, {0, 5}, false},
    {3, {0, 0}, {16, 8}, {8, 8}, {0, 8}, false},
    {4, {24, 8}, {16, 8}, {8, 8}, {0, 8}, false},
    {4, {24, 8}, {16, 8}, {8, 8}, {0, 8}, true},
};

// Formats 0 to 3 are the palette formats with 1, 2, 4 and 8 bits per pixel, hence the shift; their
// layout rows are empty and must not be consulted.
int BitsOf(int format) { return format <= 3 ? 1 << format : kLayouts[format].bytes * 8; }

// Pixels are stored low byte first: the bytes FF 7F read as 0x7FFF.
uint32_t ReadPixel(const uint8_t* row, int bytes, int i) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k)
        v |= uint32_t(row[i * bytes + k]) << (8 * k);
    return v;
}
void WritePixel(uint8_t* row, int bytes, int i, uint32_t v) {
    for (int k = 0; k < bytes; ++k)
        row[i * bytes + k] = uint8_t(v >> (8 * k));
}
// A field of 0 bits gives a mask of 0, so a format without alpha bits reads 0 here rather than
// stray colour bits.
uint32_t Get(uint32_t v, Field f) { return (v >> f.shift) & ((1u << f.bits) - 1); }
// A channel moved to another width by its top bits, new low bits 0.
uint32_t Resize(uint32_t c, int from, int to) { return to <= from ? c >> (from - to) : c << (to - from); }

// The leftmost pixel sits in the highest bits. With 2 bits, pixel 5 starts at bit 10, which is
// byte 1 shifted right by 4. An index never straddles two bytes because 1, 2, 4 and 8 all divide
// 8.
uint32_t PaletteIndex(const uint8_t* row, int bits, int i) {
    int bit = i * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// The expected destination row, bytes for `count` pixels.
std::vector<uint8_t> PixelConvertExpected(int from, int to, const std::vector<uint8_t>& src,
                                          const uint32_t* palette, int count, bool& unsupported) {
    int toBits = BitsOf(to);
    // The size rounds up to whole bytes, so 3 nibbles take 2. The zero fill matters twice: the
    // palette branch ORs indices into it, and unused tail bits are expected to be 0.
    std::vector<uint8_t> out(size_t((int64_t(count) * toBits + 7) / 8), 0);
    unsupported = false;
    // These cells are plain copies. Dropping alpha to the X format of the same layout therefore
    // keeps the source's alpha bits in the unused field instead of clearing them.
    if (from == to || (from == pfA1R5G5B5 && to == pfX1R5G5B5) || (from == pfA8R8G8B8 && to == pfX8R8G8B8)) {
        std::copy(src.begin(), src.begin() + std::ptrdiff_t(out.size()), out.begin());
        return out;
    }
    if (to <= 3) {
        // A palette row can only come from a narrower palette row. Direct colours or wider indices
        // would need colours to be matched to fewer entries.
        if (from > 3 || from > to) {
            unsupported = true;
            return out;
        }
        // The index keeps its value and only its width changes, so the palette plays no part.
        for (int i = 0; i < count; ++i) {
            int bit = i * toBits;
            out[bit / 8] |= uint8_t(PaletteIndex(src.data(), BitsOf(from), i) << (8 - toBits - bit % 8));
        }
        return out;
    }
    const Layout& d = kLayouts[to];
    for (int i = 0; i < count; ++i) {
        uint32_t a, r, g, b; // 8-bit channels or source-width channels as noted
        uint32_t pixel = 0;
        if (from <= 3) {
            uint32_t e = palette[PaletteIndex(src.data(), BitsOf(from), i)];
            // The whole entry is stored, fourth byte included, which is why this case leaves
            // before the channels are taken apart.
            if (to == pfX8R8G8B8) {
                WritePixel(out.data(), 4, i, e);
                continue;
            }
            // The entry's own fourth byte is ignored here: a palette pixel counts as opaque in a
            // destination with alpha.
            r = Get(e, {16, 8}), g = Get(e, {8, 8}), b = Get(e, {0, 8}), a = 255;
            pixel = (Resize(r, 8, d.r.bits) << d.r.shift) | (Resize(g, 8, d.g.bits) << d.g.shift) |
                    (Resize(b, 8, d.b.bits) << d.b.shift);
        } else {
            const Layout& s = kLayouts[from];
            uint32_t v = ReadPixel(src.data(), s.bytes, i);
            r = Resize(Get(v, s.r), s.r.bits, d.r.bits);
            g = Resize(Get(v, s.g), s.g.bits, d.g.bits);
            b = Resize(Get(v, s.b), s.b.bits, d.b.bits);
            pixel = (r << d.r.shift) | (g << d.g.shift) | (b << d.b.shift);
            // Alpha: full without one in the source; one bit widens to 0 or 255, 8 bits keep the top bit.
            a = !s.alpha ? 255 : s.a.bits == 1 ? (Get(v, s.a) ? 255 : 0) : Get(v, s.a);
        }
        // Without destination alpha the spare bits stay 0, also in X8R8G8B8. Narrowing to one bit
        // takes the top bit: 0x7F gives 0 and 0x80 gives 1.
        if (d.alpha)
            pixel |= (d.a.bits == 1 ? a >> 7 : a) << d.a.shift;
        WritePixel(out.data(), d.bytes, i, pixel);
    }
    return out;
}

class PixelConvertCells : public StartedLibrary {};

TEST_F(PixelConvertCells, EveryCellMatchesTheFormatModel) {
    std::mt19937 random(15);
    uint32_t palette[256];
    for (uint32_t& e : palette)
        e = random();
    for (int from = 0; from < 10; ++from) {
        for (int to = 0; to < 10; ++to) {
            // The lengths lie on and beside byte boundaries of the packed formats, and 0 checks
            // that an empty row writes nothing.
            for (int count : {0, 1, 3, 7, 8, 9, 17, 64}) {
                SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + ", " + std::to_string(count));
                std::vector<uint8_t> src(size_t((count * BitsOf(from) + 7) / 8));
                for (uint8_t& byte : src)
                    byte = uint8_t(random());
                bool unsupported;
                std::vector<uint8_t> expected =
                    PixelConvertExpected(from, to, src, palette, count, unsupported);
                // One guard byte after the row shows any write beyond it.
                std::vector<uint8_t> dst(expected.size() + 1, 0xA5);
                // Cells without a conversion must still be callable table entries that throw;
                // there is no row to compare afterwards.
                if (unsupported) {
                    try {
                        PixelConvert[from][to](dst.data(), src.data(), palette, count);
                        ADD_FAILURE() << "no exception";
                    } catch (const CException& e) {
                        EXPECT_EQ(std::u16string(e.GetMessage()), u"Conversion not supported");
                    }
                    continue;
                }
                PixelConvertRow(uint32_t(from), uint32_t(to), dst.data(), src.data(), palette, count);
                EXPECT_EQ(dst.back(), 0xA5);
                // The guard goes once it is checked, so that the sizes agree in the comparison.
                dst.pop_back();
                EXPECT_EQ(dst, expected);
            }
        }
    }
}

std::vector<uint8_t> Convert(PixelFormat from, PixelFormat to, std::vector<uint8_t> src, int count,
                             const uint32_t* palette = nullptr) {
    // The fill of 0xEE makes a byte the conversion skipped differ from an expected 0.
    std::vector<uint8_t> dst(size_t((count * PixelGetBits(to) + 7) / 8), 0xEE);
    PixelConvert[from][to](dst.data(), src.data(), palette, count);
    return dst;
}

TEST_F(PixelConvertCells, FixedExamples) {
    uint32_t palette[256] = {0x00000000u, 0x00FF8040u};
    using Bytes = std::vector<uint8_t>;
    // Bits 1, 0, 1 widened to nibbles; the unused low nibble of the last byte is 0.
    EXPECT_EQ(Convert(pfP1, pfP4, {0xA0}, 3), (Bytes{0x10, 0x10}));
    // Bit 1 selects entry 1, 0x00FF8040, stored as blue 40, green 80, red FF; bit 0 selects the
    // black entry.
    EXPECT_EQ(Convert(pfP1, pfR8G8B8, {0x80}, 2, palette), (Bytes{0x40, 0x80, 0xFF, 0, 0, 0}));
    EXPECT_EQ(Convert(pfP1, pfX8R8G8B8, {0xA8}, 5, palette),
              (Bytes{0x40, 0x80, 0xFF, 0, 0, 0, 0, 0, 0x40, 0x80, 0xFF, 0, 0, 0, 0, 0, 0x40, 0x80, 0xFF, 0}));
    EXPECT_EQ(Convert(pfX1R5G5B5, pfX8R8G8B8, {0xFF, 0x7F}, 1), (Bytes{0xF8, 0xF8, 0xF8, 0x00}));
    // Each channel of 31 becomes 31 << 3 = 0xF8, and the missing source alpha becomes 0xFF, unlike
    // the X destination above.
    EXPECT_EQ(Convert(pfX1R5G5B5, pfA8R8G8B8, {0xFF, 0x7F}, 1), (Bytes{0xF8, 0xF8, 0xF8, 0xFF}));
    EXPECT_EQ(Convert(pfA8R8G8B8, pfA1R5G5B5, {0x56, 0x34, 0x12, 0x7F}, 1)[1] & 0x80, 0);
    EXPECT_EQ(Convert(pfA8R8G8B8, pfA1R5G5B5, {0x56, 0x34, 0x12, 0x80}, 1)[1] & 0x80, 0x80);
    EXPECT_EQ(Convert(pfR5G6B5, pfR8G8B8, {0xFF, 0xFF}, 1), (Bytes{0xF8, 0xFC, 0xF8}));
    // The palette's fourth byte reaches an X8R8G8B8 destination.
    uint32_t marked[256] = {0x7F102030u};
    EXPECT_EQ(Convert(pfP8, pfX8R8G8B8, {0}, 1, marked), (Bytes{0x30, 0x20, 0x10, 0x7F}));
    // Red 0x10, green 0x20 and blue 0x30 shrink to 2, 4 and 6, giving 0x0886. The opaque alpha bit
    // makes it 0x8886, although the entry's fourth byte 0x7F has a clear top bit.
    EXPECT_EQ(Convert(pfP8, pfA1R5G5B5, {0}, 1, marked), (Bytes{0x86, 0x88}));
}

} // namespace
