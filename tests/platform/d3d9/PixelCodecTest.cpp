// Pixel conversions: the direct path that every present takes gives the bytes of the float path.
#include "platform/d3d9/PixelCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(PixelCodecTest, UnusedByteBecomesOpaqueAlphaAndChannelsStay) {
    // Every channel value, with a different unused byte in each pixel.
    std::vector<uint32_t> source(256), converted(256);
    for (uint32_t v = 0; v < 256; ++v)
        source[v] = (v * 37 & 255) << 24 | v << 16 | (255 - v) << 8 | (v * 11 & 255);
    ASSERT_TRUE(d3d9::ConvertPixels(D3DFMT_X8R8G8B8, reinterpret_cast<const uint8_t*>(source.data()), 64 * 4,
                                    D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(converted.data()), 64 * 4, 64, 4));
    for (uint32_t v = 0; v < 256; ++v) {
        float c[4];
        d3d9::DecodePixel(D3DFMT_X8R8G8B8, reinterpret_cast<const uint8_t*>(&source[v]), c);
        uint32_t viaFloat = 0;
        d3d9::EncodePixel(D3DFMT_A8R8G8B8, c, reinterpret_cast<uint8_t*>(&viaFloat));
        EXPECT_EQ(converted[v], viaFloat) << v;
        EXPECT_EQ(converted[v], source[v] | 0xFF000000u) << v;
    }
}

} // namespace
