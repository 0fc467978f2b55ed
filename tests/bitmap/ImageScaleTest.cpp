// Image scaling: the 2 x 2 paths and the general box reduction against the exact mean, the area
// resampler against a two-dimensional double-precision reference, and both side by side with
// ImageMagick's -scale.
#include "bitmap/ImageScale.h"

#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include "bitmap/PixelConvert.h"
#include "bitmap/PixelFormat.h"
#include "foundation/core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ImageScaling : public StartedLibrary {};

// An image in memory with its description.
struct Image {
    // The pitch may exceed the bytes the pixels need, so code reaches a row through Row and never
    // by multiplying the width.
    SSurfaceDesc desc;
    std::vector<uint8_t> bytes;
    // An orientation of 1 stores the top row first and -1 stores it last. The buffer starts as all
    // zeros, which the one-bit alpha example below relies on for its fully transparent source.
    Image(PixelFormat format, int32_t width, int32_t height, int32_t orientation = 1) {
        desc = {format, int32_t(CalcRowPitch(uint32_t(width), PixelGetBits(format), 32)), width, height, orientation};
        bytes.assign(size_t(desc.pitch) * size_t(height), 0);
    }
    // Row k of the picture, 0 at the top.
    uint8_t* Row(int32_t k) { return bytes.data() + size_t(desc.orientation < 0 ? desc.height - 1 - k : k) * desc.pitch; }
    // Valid only for formats of four bytes a pixel. The copy through memcpy avoids reading a
    // uint32_t through a byte pointer, which could break alignment and aliasing rules.
    uint32_t Pixel32(int32_t x, int32_t y) {
        uint32_t v;
        std::memcpy(&v, Row(y) + 4 * x, 4);
        return v;
    }
    // Fills the whole buffer, including any row padding and the unused top byte of pfX8R8G8B8
    // pixels, so code that lets those bytes leak into a result gives itself away.
    void Randomize(std::mt19937& random) {
        for (uint8_t& b : bytes)
            b = uint8_t(random());
    }
};

// In a 0xAARRGGBB pixel, shifts 0, 8, 16 and 24 pick blue, green, red and alpha.
uint32_t ImageScaleChannel(uint32_t p, int shift) {
    return (p >> shift) & 0xFF;
}

// Channels of the picture's pixel (x, y) as 0xAARRGGBB, from any format.
uint32_t PictureArgb(Image& image, int32_t x, int32_t y, const uint32_t* palette) {
    // The whole row is converted to get at one pixel, which is slow but lets the library's own
    // converter deal with pixels smaller than a byte and with palettes. The test pictures are
    // small enough for that.
    std::vector<uint8_t> row(size_t(image.desc.width) * 4);
    PixelConvertRow(image.desc.format, pfA8R8G8B8, row.data(), image.Row(y), palette, image.desc.width);
    uint32_t v;
    std::memcpy(&v, row.data() + 4 * x, 4);
    return v;
}

// Floor of a mean is below the mean by less than one unit.
void ExpectFloorOfMean(uint32_t value, double mean, const std::string& where) {
    // For a whole number both conditions together mean value == floor(mean): a mean of 191.25
    // accepts only 191, and a mean of exactly 192 accepts only 192.
    EXPECT_TRUE(value <= mean && value > mean - 1) << where << ": " << value << " for mean " << mean;
}

TEST_F(ImageScaling, TwoByTwoPathsAgainstTheExactMean) {
    std::mt19937 random(115);
    // The bits of the round number choose the case: odd width, odd height, alpha, a source with
    // alpha even without an alpha destination, then orientation. Rounds 16 to 31 turn the source
    // bottom-up and rounds 32 to 47 the destination.
    for (int round = 0; round < 48; ++round) {
        bool oddWidth = round & 1, oddHeight = round & 2, withAlpha = round & 4;
        int32_t dw = 1 + int32_t(random() % 23), dh = 1 + int32_t(random() % 17);
        // An odd source is one short of twice the destination, so the last destination column or
        // row has half its pixels missing. With dw = 5 and oddWidth the source is 9 wide, and
        // column 4 draws on source column 8 alone.
        int32_t sw = 2 * dw - (oddWidth ? 1 : 0), sh = 2 * dh - (oddHeight ? 1 : 0);
        PixelFormat srcFormat = withAlpha || (round & 8) ? pfA8R8G8B8 : pfX8R8G8B8;
        Image src(srcFormat, sw, sh, (round & 16) ? -1 : 1);
        Image dst(withAlpha ? pfA8R8G8B8 : pfX8R8G8B8, dw, dh, (round & 32) ? -1 : 1);
        src.Randomize(random);
        ImageScale(dst.bytes.data(), dst.desc, src.bytes.data(), src.desc, nullptr, 2, oddWidth, oddHeight);
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                std::string where = "round " + std::to_string(round) + " at " + std::to_string(x) + "," + std::to_string(y);
                double sums[4] = {0, 0, 0, 0};
                // Counts the source pixels that exist in the block: 4 inside, 2 on an odd edge, 1
                // in the corner where both edges are odd.
                int n = 0;
                for (int32_t v = 2 * y; v < std::min(2 * y + 2, sh); ++v)
                    for (int32_t u = 2 * x; u < std::min(2 * x + 2, sw); ++u, ++n)
                        for (int c = 0; c < 4; ++c)
                            sums[c] += ImageScaleChannel(src.Pixel32(u, v), 8 * c);
                uint32_t out = dst.Pixel32(x, y);
                // Colours are divided by the pixels present, not by 4, so an odd edge does not
                // darken.
                for (int c = 0; c < 3; ++c)
                    ExpectFloorOfMean(ImageScaleChannel(out, 8 * c), sums[c] / n, where);
                // Without alpha in the destination the top byte is expected to be 0, except in the
                // corner, where a lone source pixel arrives whole, top byte included.
                bool corner = n == 1;
                // Alpha is always divided by 4: two opaque pixels on an odd edge give 510 / 4 =
                // 127.5, stored as 127.
                if (withAlpha) // missing pixels of an odd edge count as transparent
                    ExpectFloorOfMean(out >> 24, sums[3] / 4, where);
                else
                    EXPECT_EQ(out >> 24, corner ? src.Pixel32(sw - 1, sh - 1) >> 24 : 0u) << where;
            }
    }
}

TEST_F(ImageScaling, BoxReductionOfEveryFormatAgainstTheExactMean) {
    std::mt19937 random(3);
    uint32_t palette[256];
    for (uint32_t& e : palette)
        e = random();
    for (int round = 0; round < 60; ++round) {
        // Ten consecutive format values are run through, and the destination changes every ten
        // rounds, so each source format meets each destination three times.
        PixelFormat from = uint32_t(round % 10);
        PixelFormat to = (round / 10) % 2 ? pfA8R8G8B8 : pfX8R8G8B8;
        int32_t factor = 2 + int32_t(random() % 4);
        int32_t dw = 1 + int32_t(random() % 9), dh = 1 + int32_t(random() % 7);
        // A source a little larger than needed: the extra rows and columns are never read.
        Image src(from, dw * factor + int32_t(random() % factor), dh * factor + int32_t(random() % factor),
                  round % 3 ? -1 : 1);
        Image dst(to, dw, dh, round % 4 ? 1 : -1);
        src.Randomize(random);
        // Halving a 32-bit source is left to the previous test, which expects other values in the
        // top byte. Such rounds go on by 3 instead, with the destination size worked out again
        // from the source already filled: a width of 13 gives 4 columns, and the thirteenth column
        // is left over.
        if (factor == 2 && from >= pfX8R8G8B8)
            factor = 3, dw = src.desc.width / 3, dh = src.desc.height / 3, dst = Image(to, dw, dh, dst.desc.orientation);
        ImageScale(dst.bytes.data(), dst.desc, src.bytes.data(), src.desc, palette, factor, false, false);
        // Decides which alpha rule applies below, since sources without alpha have no mean to
        // compare with.
        bool srcAlpha = PixelFormatHasAlpha(from);
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                std::string where = std::to_string(from) + " -> " + std::to_string(to) + " by " +
                                    std::to_string(factor) + " at " + std::to_string(x) + "," + std::to_string(y);
                double sums[4] = {0, 0, 0, 0};
                for (int32_t v = y * factor; v < (y + 1) * factor; ++v)
                    for (int32_t u = x * factor; u < (x + 1) * factor; ++u)
                        for (int c = 0; c < 4; ++c)
                            sums[c] += ImageScaleChannel(PictureArgb(src, u, v, palette), 8 * c);
                uint32_t out = dst.Pixel32(x, y);
                for (int c = 0; c < 3; ++c)
                    ExpectFloorOfMean(ImageScaleChannel(out, 8 * c), sums[c] / (factor * factor), where);
                uint32_t alpha = out >> 24;
                // When the source has alpha, its mean is expected in the top byte even of a
                // pfX8R8G8B8 destination. Otherwise the byte is a constant set by the destination
                // format.
                if (srcAlpha)
                    ExpectFloorOfMean(alpha, sums[3] / (factor * factor), where);
                else
                    EXPECT_EQ(alpha, to == pfA8R8G8B8 ? 255u : 0u) << where;
            }
    }
}

TEST_F(ImageScaling, FixedExamples) {
    Image src(pfX8R8G8B8, 2, 2), dst(pfX8R8G8B8, 1, 1);
    uint32_t block[4] = {0x00000000u, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    std::memcpy(src.Row(0), block, 8);
    std::memcpy(src.Row(1), block + 2, 8);
    ImageScale(dst.bytes.data(), dst.desc, src.bytes.data(), src.desc, nullptr, 2, false, false);
    // Three of the four pixels are white: 3 x 255 / 4 = 191.25, cut down to 191 = 0xBF.
    EXPECT_EQ(dst.Pixel32(0, 0), 0x00BFBFBFu);

    // 5-6-5 to 5-6-5 by 3 truncates in the mean and again in the narrowing: greens 0x3F x 8 and
    // 0x00 give the mean 0xFC x 8 / 9 = 224 = 0xE0, stored as 0x38.
    Image wide(pfR5G6B5, 3, 3), narrow(pfR5G6B5, 1, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            uint16_t v = x + y == 0 ? 0 : 0x07E0;
            std::memcpy(wide.Row(y) + 2 * x, &v, 2);
        }
    ImageScale(narrow.bytes.data(), narrow.desc, wide.bytes.data(), wide.desc, nullptr, 3, false, false);
    uint16_t result;
    std::memcpy(&result, narrow.Row(0), 2);
    // The six-bit green field starts at bit 5, and 224 loses its two lowest bits on the way there:
    // 224 / 4 = 56 = 0x38.
    EXPECT_EQ(result, 0x38 << 5);

    // The alpha mean does not reach a one-bit alpha: the destination takes the conversion's full alpha.
    Image clear(pfA8R8G8B8, 3, 3), bit(pfA1R5G5B5, 1, 1);
    ImageScale(bit.bytes.data(), bit.desc, clear.bytes.data(), clear.desc, nullptr, 3, false, false);
    // The second byte of the little-endian 16-bit pixel holds the alpha bit on top. 0x80 therefore
    // means alpha set and colour black, although each source pixel has alpha 0.
    EXPECT_EQ(bit.Row(0)[1], 0x80);
}

TEST_F(ImageScaling, OpaqueSourcesGiveOpaqueAlphaDestinations) {
    // A 24-bit picture reduced into A8R8G8B8 once came out fully transparent.
    Image src(pfR8G8B8, 4, 4), dst(pfA8R8G8B8, 2, 2);
    // With every byte equal, the mean is exactly 0x40 in each channel whatever the byte order, so
    // only the alpha is in question.
    std::fill(src.bytes.begin(), src.bytes.end(), 0x40);
    ImageScale(dst.bytes.data(), dst.desc, src.bytes.data(), src.desc, nullptr, 2, false, false);
    EXPECT_EQ(dst.Pixel32(1, 1), 0xFF404040u);
}

TEST_F(ImageScaling, UnsupportedRequestsThrow) {
    // The first two cases show that odd edges are refused for a factor other than 2 and for a
    // 24-bit source. The third has no odd edge and fails on its palette destination, with a
    // different message.
    struct Case {
        PixelFormat from, to;
        int32_t factor;
        bool oddWidth, oddHeight;
        const char16_t* message;
    } cases[] = {
        {pfX8R8G8B8, pfX8R8G8B8, 3, true, false, u"ImageScale: not supported"},
        {pfR8G8B8, pfX8R8G8B8, 2, false, true, u"ImageScale: not supported"},
        {pfX8R8G8B8, pfP8, 3, false, false, u"Conversion not supported"},
    };
    for (const Case& c : cases) {
        Image src(c.from, 6, 6), dst(c.to, 2, 2);
        try {
            ImageScale(dst.bytes.data(), dst.desc, src.bytes.data(), src.desc, nullptr, c.factor, c.oddWidth, c.oddHeight);
            ADD_FAILURE() << "no exception";
        } catch (const CException& e) {
            // Building a string makes this a comparison of the text and not of two pointers.
            EXPECT_EQ(std::u16string(e.GetMessage()), c.message);
        }
    }
}

// Spreads the library's compact weights into a full table of d rows by s columns, with zeros for
// samples a record leaves out, so that tests can index it directly. The records and their storage
// are both kept alive until the table is filled.
std::vector<std::vector<double>> Weights(int32_t s, int32_t d) {
    std::vector<ScaleWeights> records(static_cast<size_t>(d));
    std::vector<double> storage(static_cast<size_t>(ScaleWeightsStorage(s, d)));
    ScaleWeightsBuild(records.data(), storage.data(), s, d);
    std::vector<std::vector<double>> out(size_t(d), std::vector<double>(size_t(s), 0.0));
    // A record covers the samples first to last inclusive, and its weights count from first, hence
    // the subtraction.
    for (int32_t i = 0; i < d; ++i)
        for (int32_t j = records[size_t(i)].first; j <= records[size_t(i)].last; ++j)
            out[size_t(i)][size_t(j)] = records[size_t(i)].weights[j - records[size_t(i)].first];
    return out;
}

// The weight of source sample j in destination sample i: the length, in destination units, of the
// part of [i, i + 1] that sample j covers.
double AreaWeight(int32_t s, int32_t d, int32_t i, int32_t j) {
    // For 3 -> 2, sample 1 covers [2/3, 4/3]; clipped to destination sample 0, which is [0, 1],
    // that leaves 1/3. Samples that lie wholly outside give a negative length, which becomes 0.
    // The weights of one destination sample add up to 1.
    double lo = std::max<double>(i, double(j) * d / s), hi = std::min<double>(i + 1, double(j + 1) * d / s);
    return std::max(0.0, hi - lo);
}

TEST_F(ImageScaling, AxisWeights) {
    const double third = 1.0 / 3;
    // Cases worked out by hand, one row for each destination sample. In 2 -> 3 the middle sample
    // lies half on each source sample, while 2 -> 4 merely repeats each one.
    struct Case {
        int32_t s, d;
        std::vector<std::vector<double>> weights;
    } cases[] = {
        {3, 2, {{2 * third, third, 0}, {0, third, 2 * third}}},
        {2, 4, {{1, 0}, {1, 0}, {0, 1}, {0, 1}}},
        {2, 3, {{1, 0}, {0.5, 0.5}, {0, 1}}},
        {4, 2, {{0.5, 0.5, 0, 0}, {0, 0, 0.5, 0.5}}},
    };
    for (const Case& c : cases) {
        auto weights = Weights(c.s, c.d);
        for (int32_t i = 0; i < c.d; ++i)
            for (int32_t j = 0; j < c.s; ++j)
                EXPECT_NEAR(weights[size_t(i)][size_t(j)], c.weights[size_t(i)][size_t(j)], 1e-12)
                    << c.s << " -> " << c.d << " [" << i << "][" << j << "]";
    }
    // Uneven ratios in both directions, and equal sizes, where each sample must simply map to
    // itself.
    for (auto [s, d] : {std::pair{7, 3}, {100, 13}, {13, 100}, {1000, 133}, {5, 5}}) {
        auto weights = Weights(s, d);
        for (int32_t i = 0; i < d; ++i)
            for (int32_t j = 0; j < s; ++j)
                ASSERT_NEAR(weights[size_t(i)][size_t(j)], AreaWeight(s, d, i, j), 1e-9) << s << " -> " << d;
    }
}

TEST_F(ImageScaling, AreaResamplingKeepsTransparentPixelsOutOfTheColour) {
    // The output starts as 1 so that the transparent black expected in the second pixel has to be
    // written, not just left over.
    uint32_t row[4] = {0xFFFF0000u, 0xFFFF0000u, 0, 0}, out[2] = {1, 1};
    ImageScaleArea(out, 2, 1, row, 4, 1);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0u);
    // Half-transparent green next to opaque red: the colour leans to red by alpha.
    uint32_t pair[2] = {0xFFFF0000u, 0x5500FF00u}, one = 0;
    ImageScaleArea(&one, 1, 1, pair, 2, 1);
    // The area resampler rounds to nearest, unlike the box reduction: 63.75 becomes 64 = 0x40,
    // where cutting down would give 0x3F.
    EXPECT_EQ(one, 0xAABF4000u); // alpha 170; red 255 x 255 / 340 = 191.25, green 85 x 255 / 340 = 63.75
}

// The resampled image computed in two dimensions at once, without rounding between the passes.
std::vector<uint32_t> AreaReference(const std::vector<uint32_t>& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    std::vector<uint32_t> out(size_t(dw) * dh);
    for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
            // Colours are summed multiplied by their alpha and divided by the alpha sum at the
            // end, so a transparent pixel adds nothing to the colour.
            double a = 0, c[3] = {0, 0, 0};
            for (int32_t v = 0; v < sh; ++v) {
                // An axis of unchanged size takes its own row or column with weight 1, free of the
                // rounding error a computed weight could carry.
                double wy = sh == dh ? (v == y) : AreaWeight(sh, dh, y, v);
                if (wy == 0)
                    continue;
                for (int32_t u = 0; u < sw; ++u) {
                    double w = wy * (sw == dw ? (u == x) : AreaWeight(sw, dw, x, u));
                    uint32_t p = src[size_t(v) * sw + u];
                    a += w * (p >> 24);
                    for (int k = 0; k < 3; ++k)
                        c[k] += w * (p >> 24) * ImageScaleChannel(p, 8 * k);
                }
            }
            uint32_t pixel = 0;
            // An alpha that would round to 0 gives transparent black, and the same check keeps the
            // divisions below away from a zero sum.
            if (a >= 0.5) {
                pixel = uint32_t(a + 0.5) << 24;
                for (int k = 0; k < 3; ++k)
                    pixel |= uint32_t(c[k] / a + 0.5) << (8 * k);
            }
            out[size_t(y) * dw + x] = pixel;
        }
    return out;
}

// Rounding between the passes: each intermediate colour is off by at most 0.5 and, for opaque
// images, that is all, so results stay within one unit. With translucent pixels the intermediate
// alphas are rounded too (by at most 0.5 each), which shifts the weights of colours up to 255 apart:
// the colour moves by at most 127.5 / alpha more.
int ColourTolerance(bool opaque, uint32_t alpha) { return opaque ? 1 : int(1.5 + 127.5 / alpha); }

TEST_F(ImageScaling, AreaResamplingAgainstTwoDimensionalReference) {
    std::mt19937 random(1150);
    for (int round = 0; round < 40; ++round) {
        int32_t sw = 1 + int32_t(random() % 40), sh = 1 + int32_t(random() % 40);
        int32_t dw = 1 + int32_t(random() % 40), dh = 1 + int32_t(random() % 40);
        // Some rounds keep the width, some the height, and rounds 0 and 35 both, so that a pass
        // along an unchanged axis is covered too.
        if (round % 5 == 0)
            dw = sw;
        if (round % 7 == 0)
            dh = sh;
        // Odd rounds are opaque and face the tight limit of one unit; even rounds have random
        // alpha.
        bool opaque = round % 2;
        std::vector<uint32_t> src(size_t(sw) * sh);
        for (uint32_t& p : src)
            p = random() | (opaque ? 0xFF000000u : 0);
        // The fill value makes a pixel that is never written stand out.
        std::vector<uint32_t> ours(size_t(dw) * dh, 0xDEADBEEFu);
        ImageScaleArea(ours.data(), dw, dh, src.data(), sw, sh);
        std::vector<uint32_t> expected = AreaReference(src, sw, sh, dw, dh);
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh) + " -> " + std::to_string(dw) + "x" +
                         std::to_string(dh) + " pixel " + std::to_string(i));
            // The casts to int come before the subtraction because an unsigned difference would
            // wrap around.
            ASSERT_LE(std::abs(int(ours[i] >> 24) - int(expected[i] >> 24)), 1);
            // The smaller alpha gives the wider limit: alpha 255 allows int(1.5 + 0.5) = 2 units,
            // alpha 10 allows int(1.5 + 12.75) = 14.
            uint32_t alpha = std::min(ours[i] >> 24, expected[i] >> 24);
            if (alpha == 0)
                continue; // transparent black on one side: no colour to compare
            for (int k = 0; k < 3; ++k)
                ASSERT_LE(std::abs(int(ImageScaleChannel(ours[i], 8 * k)) -
                                   int(ImageScaleChannel(expected[i], 8 * k))),
                          ColourTolerance(opaque, alpha))
                    << std::hex << ours[i] << " vs " << expected[i];
        }
    }
}

// ImageMagick's -scale averages each block exactly and rounds; ours rounds down: within one unit.
constexpr int kBoxTolerance = 1;

void ImageScaleWritePpm(const std::string& path, const std::vector<uint8_t>& rgb, int32_t w, int32_t h) {
    // Binary mode keeps pixel bytes that equal a line feed from being changed on platforms that
    // translate line ends.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

std::vector<uint8_t> ReadPpm(const std::string& path, int32_t w, int32_t h) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t rw = 0, rh = 0, max = 0;
    in >> magic >> rw >> rh >> max;
    // Takes exactly the one whitespace character after the header. Skipping all whitespace would
    // also swallow first pixel bytes that happen to look like it.
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(max, 255);
    // Sized from what the caller expects, not from the header, so the caller's indexing stays in
    // range even if a header check has failed.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    return rgb;
}

TEST(ImageScaleOracle, BoxReductionAgreesWithImageMagickScale) {
    TempFolder temp;
    std::mt19937 random(5);
    // Both sides divide evenly by 2, 3, 4 and 6, so the area weights cover whole pixels and all
    // three methods average the same blocks.
    const int32_t w = 120, h = 72;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    // Smooth gradients with noise, so that the means differ from pixel to pixel.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * w + x) * 3 + c] = uint8_t((x * (c + 1) + y * 3 + int(random() % 64)) & 0xFF);
    ImageScaleWritePpm(temp.Path("in.ppm"), rgb, w, h);
    // The same picture as a bottom-up 24-bit image (bytes blue, green, red) and as A8R8G8B8.
    Image src(pfR8G8B8, w, h, -1);
    std::vector<uint32_t> argb(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            // The file order is red, green, blue, so the bytes are swapped here. Row takes care of
            // the bottom-up storage.
            src.Row(y)[3 * x] = p[2], src.Row(y)[3 * x + 1] = p[1], src.Row(y)[3 * x + 2] = p[0];
            argb[size_t(y) * w + x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    for (int32_t factor : {2, 3, 4, 6}) {
        SCOPED_TRACE(factor);
        int32_t dw = w / factor, dh = h / factor;
        std::string out = temp.Path("out" + std::to_string(factor) + ".ppm");
        // The exclamation mark forces the exact size regardless of proportions, and the depth of 8
        // matches the maximum of 255 that ReadPpm expects.
        std::string command = "convert '" + temp.Path("in.ppm") + "' -scale " + std::to_string(dw) + "x" +
                              std::to_string(dh) + "! -depth 8 '" + out + "'";
        // The convert tool must be on the path; if it is missing the test fails and is not
        // skipped.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<uint8_t> theirs = ReadPpm(out, dw, dh);

        // A top-down destination for a bottom-up source, so the reduction must also turn the rows
        // over.
        Image box(pfR8G8B8, dw, dh);
        ImageScale(box.bytes.data(), box.desc, src.bytes.data(), src.desc, nullptr, factor, false, false);
        std::vector<uint32_t> area(size_t(dw) * dh);
        ImageScaleArea(area.data(), dw, dh, argb.data(), w, h);
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x)
                for (int c = 0; c < 3; ++c) {
                    int expected = theirs[(size_t(y) * dw + x) * 3 + c];
                    // Here c runs over red, green, blue while the 24-bit image stores blue first,
                    // hence byte 2 - c.
                    ASSERT_NEAR(box.Row(y)[3 * x + 2 - c], expected, kBoxTolerance) << x << "," << y;
                    // Shift 16 - 8 * c reads red, green, blue in the same order as the file.
                    ASSERT_NEAR(int(ImageScaleChannel(area[size_t(y) * dw + x], 16 - 8 * c)), expected,
                                kBoxTolerance)
                        << x << "," << y;
                }
    }
}

} // namespace
