// Quad lookups of levels of other formats than A8R8G8B8 (the sea's 16-bit profiles, the view's float
// maps) give every lane the bits of the one-point lookup, wrapped and clamped, with lanes left out.
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/SoftRaster.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A level of hashed texels: 16-bit words and floats in 0 to 1, with some out of range for the floats.
void FillHashed(d3d9::PixelStore& store) {
    // Texels are written in two-byte steps, so the texel size has to be even.
    const uint32_t bytes = store.pixelBytes;
    for (uint32_t y = 0; y < store.height; ++y)
        for (uint32_t x = 0; x < store.width; ++x) {
            uint8_t* texel = store.At(x, y);
            for (uint32_t b = 0; b < bytes; b += 2) {
                // Unsigned arithmetic wraps without harm here, and the shift keeps the upper,
                // better mixed half of the product. Adding b gives the channels of one texel
                // different words.
                const uint32_t word = ((x * 0x2F1u + y * 0x1C3u + b * 0x95u) * 2654435761u) >> 16;
                const uint16_t half = uint16_t(word);
                std::memcpy(texel + b, &half, 2);
            }
            // The hashed words, read in pairs as 32-bit floats, could be huge or not a number, so
            // these two formats are overwritten with tame values. The remainder 0 to 28 gives
            // -0.25 to about 1.22; x = 1, y = 0, b = 0 gives 7 / 19 - 0.25, about 0.12.
            if (store.format == D3DFMT_R32F || store.format == D3DFMT_A32B32G32R32F)
                for (uint32_t b = 0; b < bytes; b += 4) {
                    const float value = float((x * 7 + y * 13 + b) % 29) / 19.0f - 0.25f;
                    std::memcpy(texel + b, &value, 4);
                }
        }
}

TEST(RasterQuadLookup, OtherFormatsGiveEachLaneTheOnePointBits) {
    struct Case {
        D3DFORMAT format;
        uint32_t width, height, address;
    };
    // The wrapped levels have power-of-two sides, the clamped ones do not. In the level of height
    // 1, both rows of a bilinear lookup are the same row.
    const Case cases[] = {
        {D3DFMT_A16B16G16R16, 64, 1, D3DTADDRESS_WRAP},   {D3DFMT_A16B16G16R16, 24, 10, D3DTADDRESS_CLAMP},
        {D3DFMT_A32B32G32R32F, 16, 16, D3DTADDRESS_WRAP}, {D3DFMT_A32B32G32R32F, 20, 12, D3DTADDRESS_CLAMP},
        {D3DFMT_R32F, 32, 8, D3DTADDRESS_WRAP},           {D3DFMT_R32F, 18, 18, D3DTADDRESS_CLAMP},
        {D3DFMT_G16R16F, 16, 8, D3DTADDRESS_WRAP},
    };
    // Each group of four has coordinates inside 0 to 1, and the first also has some outside: u =
    // -0.3 wraps to 0.7 but clamps to the left edge.
    const float us[8] = {0.01f, 0.49f, 0.97f, -0.3f, 1.6f, 0.25f, 0.5f, 0.733f};
    const float vs[8] = {0.5f, 0.02f, 0.99f, 1.2f, -0.7f, 0.31f, 0.5f, 0.125f};
    for (const Case& c : cases) {
        d3d9::PixelStore level;
        ASSERT_TRUE(level.Allocate(c.format, c.width, c.height, 1));
        FillHashed(level);
        d3d9::SamplerCache samplers[d3d9::kSamplerCount];
        d3d9::SamplerCache& cache = samplers[0];
        cache.texture = reinterpret_cast<IDirect3DBaseTexture9*>(&level); // only tested for null
        cache.levelCount = 1;
        cache.levels[0] = &level;
        cache.width = float(c.width), cache.height = float(c.height);
        cache.minFilter = cache.magFilter = D3DTEXF_LINEAR;
        cache.addressU = cache.addressV = c.address;
        d3d9::PipelineState state;
        d3d9::PixelContext context{};
        context.state = &state;
        context.samplers = samplers;
        // Bit p stands for lane p: all four lanes, then lanes 1 and 3, then lane 0 alone.
        for (uint32_t mask : {15u, 10u, 1u}) {
            for (int half = 0; half < 2; ++half) {
                float lanes[4][4] = {};
                d3d9::SampleTextureLodQuad(context, 0, us + 4 * half, vs + 4 * half, 0, mask, 4, lanes);
                for (int p = 0; p < 4; ++p) {
                    // What a left-out lane holds is not checked.
                    if (!(mask & (1u << p)))
                        continue;
                    float expected[4];
                    d3d9::SampleTextureLod(context, 0, us[4 * half + p], vs[4 * half + p], 0, expected);
                    for (int i = 0; i < 4; ++i) {
                        SCOPED_TRACE(testing::Message()
                                     << "format " << c.format << " size " << c.width << "x" << c.height
                                     << " lane " << 4 * half + p << " channel " << i);
                        // The quad result is indexed by channel, then lane. Comparing bytes tells
                        // 0 from -0 and lets equal not-a-number bits match, which the hashed half
                        // floats can produce.
                        EXPECT_EQ(std::memcmp(&expected[i], &lanes[i][p], 4), 0)
                            << expected[i] << " against " << lanes[i][p];
                    }
                }
            }
        }
    }
}

} // namespace
