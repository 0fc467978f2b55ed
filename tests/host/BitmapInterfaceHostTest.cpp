// Software bitmaps and the strip-wise BMP loader and saver driven through their C++ interfaces over
// libKorvanel.so.
#include "HostSupport.h"

#include "korvanel/bitmap/Bitmaps.hpp"
#include "korvanel/bitmap/ImageFiles.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises bitmaps by filling them with known pixels, drawing, scaling or saving them, and
// comparing the result with values worked out beforehand. Factories return handles, from which
// KvInterfaceOf yields the interface that the tests call; deletion goes back through the object
// handle. The file tests write to a temporary folder first and then load from it, so a saver has
// to finish before the header is read. Sizes and colours are chosen so that a misplaced row or
// column shows.
class HostBitmapInterface : public HostStartedTest {};

IBmp32* NewBmp32(int32_t width, int32_t height) {
    return KvInterfaceOf<IBmp32>(Bmp32Create(width, height, false));
}

// The static_cast comes first because it moves the pointer to the CObject part should that lie at
// another offset; a direct reinterpret_cast would keep the address unchanged.
void Delete(IBmp* bitmap) {
    ObjectDelete(reinterpret_cast<KvObject*>(static_cast<CObject*>(bitmap)));
}

TEST_F(HostBitmapInterface, Bmp32LayoutFillAndDraw) {
    IBmp32* a = NewBmp32(4, 3);
    IBmp32* b = NewBmp32(4, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetWidth(), 4);
    EXPECT_EQ(a->GetHeight(), 3);
    EXPECT_EQ(a->GetPitch(), 16);
    EXPECT_EQ(a->GetPixelFormat(), pfA8R8G8B8);
    SSurfaceDesc desc;
    a->GetSurfaceDesc(desc);
    EXPECT_EQ(desc.format, pfA8R8G8B8);
    EXPECT_EQ(desc.orientation, 1);
    SRectD whole;
    a->GetRectD(whole);
    // Pixel centres lie on whole coordinates, so four columns reach from -0.5 to 3.5.
    EXPECT_EQ(whole.x1, 3.5);

    a->Fill(0xFF112233u);
    EXPECT_EQ(a->GetPixels()[0], 0xFF112233u);
    EXPECT_EQ(a->GetScanLine(2)[3], 0xFF112233u);
    // One odd pixel at the left of row 1 makes the picture asymmetric, so the comparison, the flip
    // and the colour key below all have something to find.
    a->GetScanLine(1)[0] = 0xFFFF00FFu;
    b->Fill(0);
    EXPECT_FALSE(b->IsEqual(a));
    a->Draw(b, whole, whole, bmBlendCopy, 0);
    EXPECT_TRUE(b->IsEqual(a));

    b->FlipHorizontal();
    EXPECT_EQ(b->GetScanLine(1)[3], 0xFFFF00FFu);
    // Pixels matching the key get alpha 0 and the others 255. The key matches 0xFFFF00FF although
    // its own top byte is zero, so alpha plays no part in the match.
    b->SetAlphaByColorKey(0, 255, 0x00FF00FFu);
    EXPECT_EQ(b->GetScanLine(1)[3], 0x00FF00FFu);
    EXPECT_EQ(b->GetScanLine(0)[0], 0xFF112233u);

    // Starting at 0 x 0 shows that the copy takes its size from the call: 4 x 3 doubled is 8 x 6.
    IBmp32* copy = NewBmp32(0, 0);
    ASSERT_NE(copy, nullptr);
    copy->CopyFromScaled(a, 8, 2);
    EXPECT_EQ(copy->GetWidth(), 8);
    EXPECT_EQ(copy->GetHeight(), 6);
    EXPECT_EQ(copy->GetScanLine(2)[0], 0xFFFF00FFu); // row 1 doubled into rows 2 and 3
    Delete(copy);
    Delete(b);
    Delete(a);
}

TEST_F(HostBitmapInterface, ScaleDownCrossesIntoA16BitBitmap) {
    IBmp32* source = NewBmp32(4, 4);
    IBmp16* target = KvInterfaceOf<IBmp16>(Bmp16Create(1, 1, false));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    source->Fill(0xFFFF0000u);
    // The 1 x 1 target is resized to 4 / 2 = 2 pixels each way and keeps its own 16-bit format.
    source->ScaleDown(target, 2, false);
    EXPECT_EQ(target->GetWidth(), 2);
    EXPECT_EQ(target->GetHeight(), 2);
    EXPECT_EQ(target->GetPixelFormat(), pfA1R5G5B5);
    // The alpha bit 0x8000 and full five-bit red 0x7C00 add up to 0xFC00.
    EXPECT_EQ(target->GetScanLine(1)[1], 0xFC00u); // opaque red

    target->Fill(0x001F);
    // Half a pixel either side of centre (0, 0) covers just the first pixel, so its right
    // neighbour must stay blue.
    SRectD cell = {-0.5, -0.5, 0.5, 0.5};
    target->FillRect(cell, 0x03E0, 0, 0);
    EXPECT_EQ(target->GetPixels()[0], 0x03E0);
    EXPECT_EQ(target->GetPixels()[1], 0x001F);
    EXPECT_FALSE(target->DrawBlendedChecked(target, cell, cell, bmBlendCopy, 0));
    EXPECT_ANY_THROW(target->AlphaBackup(RECT{0, 0, 1, 1}));
    Delete(target);
    Delete(source);
}

TEST_F(HostBitmapInterface, SavedFileLoadsBack) {
    HostTempFolder folder;
    StrW* name = HostStr(folder.root + "/picture.BMP");
    // Five pixels of 24 bits take 15 bytes, so each file row carries a padding byte that the
    // loader must skip.
    IBmp32* a = NewBmp32(5, 3);
    IBmp32* b = NewBmp32(1, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Green encodes the column and blue the row, neither overflowing its byte: the last pixel is
    // 0xFF00A08C, from 4 * 40 = 160 and 2 * 70 = 140.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            a->GetScanLine(y)[x] = 0xFF000000u | uint32_t(x * 40) << 8 | uint32_t(y * 70);
    int32_t error = -1;
    a->SaveToBmpFile(*name, pfR8G8B8, kBmpEncodingNone, &error);
    ASSERT_EQ(error, 0);
    SSurfaceDesc file = {};
    b->LoadFromFile(*name, 1, false, &file, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(file.format, pfR8G8B8);
    EXPECT_TRUE(b->IsEqual(a));
    StrWDelete(name);
    Delete(b);
    Delete(a);
}

TEST_F(HostBitmapInterface, TextIsMeasuredAndDrawn) {
    IBmp32* bitmap = NewBmp32(64, 32);
    ASSERT_NE(bitmap, nullptr);
    bitmap->Fill(0xFF000000u);
    // This text points at a literal and lives on the stack, so unlike the HostStr names it is not
    // passed to StrWDelete.
    StrW text{2, const_cast<char16_t*>(u"Hi")};
    SIZE size = {};
    bitmap->GetTextExtent(text, nullptr, size);
    EXPECT_GT(size.cx, 0);
    EXPECT_GT(size.cy, 0);
    bitmap->TextOut(text, 2, 2, nullptr, 0x00FFFFFFu, 0);
    // Glyph shapes depend on the font, so any pixel that is no longer black counts; the mask
    // leaves out the alpha set by Fill.
    bool lit = false;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            lit = lit || (bitmap->GetScanLine(y)[x] & 0xFFFFFFu) != 0;
    EXPECT_TRUE(lit);
    EXPECT_EQ(bitmap->GetDC(), nullptr);
    HDC dc = bitmap->DCCreate();
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(bitmap->GetDC(), dc);
    bitmap->DCRelease();
    EXPECT_EQ(bitmap->GetDC(), nullptr);
    Delete(bitmap);
}

TEST_F(HostBitmapInterface, StripSaverAndLoader) {
    HostTempFolder folder;
    StrW* name = HostStr(folder.root + "/strips.bmp");
    const uint32_t rows[6] = {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu, 0xFF0D0E0Fu, 0xFF101112u};
    const SSurfaceDesc source = {pfA8R8G8B8, 8, 2, 3, 1};
    int32_t error = -1;
    KvBmpSaver* saverHandle = BmpSaverCreate(name, &source, 3, pfR8G8B8, nullptr, kBmpEncodingNone, &error);
    ASSERT_NE(saverHandle, nullptr);
    IBmpSaver* saver = KvInterfaceOf<IBmpSaver>(saverHandle);
    // Strips go from the picture's bottom up, each strip top-down as the source describes it.
    saver->Write(reinterpret_cast<const uint8_t*>(rows + 2), 2, nullptr, &error);
    EXPECT_EQ(error, 0);
    // The first call took picture rows 1 and 2; this one adds row 0, completing the three rows
    // announced at creation.
    saver->Write(reinterpret_cast<const uint8_t*>(rows), 1, nullptr, &error);
    EXPECT_EQ(error, 0);
    saver->Finish(&error);
    EXPECT_EQ(error, 0);
    ObjectDelete(reinterpret_cast<KvObject*>(saverHandle));

    SBmpHeader header;
    uint32_t palette[256];
    BmpLoadHeader(name, &header, palette, &error);
    ASSERT_EQ(error, 0);
    // An A8 destination gets alpha 255 from a file that stores none, so the pixels can be compared
    // unmasked.
    const SSurfaceDesc destination = {pfA8R8G8B8, 8, 2, 3, 1};
    uint32_t whole[6] = {};
    BmpLoad(name, &header, palette, 1, 0, whole, &destination, nullptr, nullptr, &error);
    ASSERT_EQ(error, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(whole[i], rows[i]) << i;

    KvBmpLoader* loaderHandle = BmpLoaderCreate(name, &header, palette, &destination, 1, &error);
    ASSERT_NE(loaderHandle, nullptr);
    IBmpLoader* loader = KvInterfaceOf<IBmpLoader>(loaderHandle);
    uint32_t strip[4] = {};
    loader->Read(reinterpret_cast<uint8_t*>(strip), 1, nullptr, &error); // the file's first row: the bottom
    EXPECT_EQ(error, 0);
    EXPECT_EQ(strip[0], rows[4]);
    EXPECT_EQ(strip[1], rows[5]);
    // The loader continues where the last read ended. The two remaining rows arrive top-down in
    // the strip, row 0 before row 1, so they line up with the start of the source array.
    loader->Read(reinterpret_cast<uint8_t*>(strip), 2, nullptr, &error);
    EXPECT_EQ(error, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip[i], rows[i]) << i;
    ObjectDelete(reinterpret_cast<KvObject*>(loaderHandle));
    StrWDelete(name);
}

} // namespace
