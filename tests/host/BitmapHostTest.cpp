// Pixel formats and scaling through libKorvanel.so, as a host calls them.
#include "korvanel/Korvanel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HostBitmap, FormatQueriesAndBmpDescription) {
    EXPECT_EQ(PixelGetBitCount(pfR8G8B8), 24u);
    EXPECT_EQ(PixelGetGCount(pfR5G6B5), 6u);
    EXPECT_EQ(CalcPitch(3, 24, 32), 12u);
    SBmpHeader header = {};
    header.bytes[18] = 10; // width
    header.bytes[22] = 2;  // height
    header.bytes[28] = 16; // bit count
    SSurfaceDesc desc = {};
    int32_t error = -1;
    BmpSurfaceDescCreate(&desc, &header, 1, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(desc.format, uint32_t(pfA1R5G5B5));
    EXPECT_EQ(desc.pitch, 20);
    EXPECT_EQ(desc.orientation, -1);
}

TEST(HostBitmap, BoxAndAreaScaling) {
    MvLibInitialize(nullptr, "Korvanel.dll");
    uint32_t src[4] = {0x00000000u, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu}, dst = 0;
    SSurfaceDesc srcDesc = {pfX8R8G8B8, 8, 2, 2, 1}, dstDesc = {pfX8R8G8B8, 4, 1, 1, 1};
    ImageScale(&dst, &dstDesc, src, &srcDesc, nullptr, 2, 0, 0);
    EXPECT_EQ(dst, 0x00BFBFBFu);
    uint32_t row[4] = {0xFFFF0000u, 0xFFFF0000u, 0, 0}, out[2];
    ImageScale_A8R8G8B8(out, 2, 1, row, 4, 1);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0u);
    MvLibFinalize();
}

} // namespace
