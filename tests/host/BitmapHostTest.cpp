// Pixel formats and scaling through libKorvanel.so, as a host calls them.
#include "korvanel/Korvanel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Checks exact pixel results of the flat C calls on images small enough to work out by hand. The
// first test only queries formats and reads a hand-filled header, while the two that scale or
// touch files run between MvLibInitialize and MvLibFinalize. The last writes a bitmap through a
// saver and reads it back twice, whole and by strip, with one header and palette serving both
// reads.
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
    // 10 pixels of 16 bits make 160 bits or 20 bytes, already a multiple of four, so the row needs
    // no padding.
    EXPECT_EQ(desc.pitch, 20);
    EXPECT_EQ(desc.orientation, -1);
}

TEST(HostBitmap, BoxAndAreaScaling) {
    MvLibInitialize(nullptr, "Korvanel.dll");
    uint32_t src[4] = {0x00000000u, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu}, dst = 0;
    SSurfaceDesc srcDesc = {pfX8R8G8B8, 8, 2, 2, 1}, dstDesc = {pfX8R8G8B8, 4, 1, 1, 1};
    // One black and three white pixels average to 255 * 3 / 4 = 191.25 per channel, stored as
    // 0xBF.
    ImageScale(&dst, &dstDesc, src, &srcDesc, nullptr, 2, 0, 0);
    EXPECT_EQ(dst, 0x00BFBFBFu);
    uint32_t row[4] = {0xFFFF0000u, 0xFFFF0000u, 0, 0}, out[2];
    // Each output pixel covers two equal source pixels, so red and transparent must not mix.
    ImageScale_A8R8G8B8(out, 2, 1, row, 4, 1);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0u);
    MvLibFinalize();
}

} // namespace

namespace {

TEST(HostBitmap, BmpSavedInStripsLoadsBack) {
    MvLibInitialize(nullptr, "Korvanel.dll");
    const char* base = std::getenv("TMPDIR");
    // The process id keeps simultaneous runs from sharing one file.
    std::string path = std::string(base && *base ? base : "/tmp") + "/kvhost-" + std::to_string(getpid()) + ".bmp";
    std::u16string wide(path.begin(), path.end());
    StrW* name = StrWCreate(wide.c_str(), int32_t(wide.size()));
    uint32_t rows[6] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF000000u};
    SSurfaceDesc source = {pfA8R8G8B8, 8, 2, 3, 1};
    int32_t error = -1;
    KvBmpSaver* saver = BmpSaverCreate(name, &source, 3, pfR8G8B8, nullptr, kBmpEncodingNone, &error);
    ASSERT_TRUE(saver);
    BmpSaverWrite(saver, rows, 3, nullptr, &error);
    EXPECT_EQ(error, 0);
    BmpSaverFinish(saver, &error);
    EXPECT_EQ(error, 0);
    ObjectDelete(reinterpret_cast<KvObject*>(saver));

    SBmpHeader header;
    uint32_t palette[256];
    BmpLoadHeader(name, &header, palette, &error);
    ASSERT_EQ(error, 0);
    uint32_t back[6] = {};
    // With an X8 destination the top byte comes back zero: 0xFF102030 returns as 0x00102030, hence
    // the mask in the comparison.
    SSurfaceDesc dst = {pfX8R8G8B8, 8, 2, 3, 1}, file = {};
    BmpLoad(name, &header, palette, 1, 0, back, &dst, &file, nullptr, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(file.orientation, -1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back[i], rows[i] & 0xFFFFFFu) << i;

    KvBmpLoader* loader = BmpLoaderCreate(name, &header, palette, &dst, 1, &error);
    ASSERT_TRUE(loader);
    uint32_t strip[2] = {};
    BmpLoaderRead(loader, strip, 1, nullptr, &error); // the file's first row is the picture's bottom
    EXPECT_EQ(strip[0], rows[4] & 0xFFFFFFu);
    ObjectDelete(reinterpret_cast<KvObject*>(loader));
    StrWDelete(name);
    std::remove(path.c_str());
    MvLibFinalize();
}

} // namespace
