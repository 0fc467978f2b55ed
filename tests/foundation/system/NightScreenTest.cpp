// The night colour scheme: colour arithmetic, brightness limits, switching on and off, bitmaps.
#include "foundation/system/NightScreen.h"

#include "platform/SystemColors.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the night colour scheme against worked colour values, at half brightness unless a test
// sets another. The fixture hooks one Events object to the screen as listener and to the system
// colours as theme counter, then switches the screen off after each test. Colours and bitmaps are
// registered by address: the screen rewrites them in place and puts the old values back when it is
// switched off. They therefore have to be removed before they go out of scope.
class Bitmap : public CBmp32View {
public:
    Bitmap(int32_t w, int32_t h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    uint32_t* GetPixels() const override { return pixels.data(); }
    int32_t width, height;
    // Mutable because GetPixels is const yet hands out a pointer through which the screen writes.
    mutable std::vector<uint32_t> pixels;
};

// The modes seen in these tests are 2 for switching on, 1 for switching off and 0 for a brightness
// change while on.
struct Events {
    std::vector<int32_t> modes;
    int themeNotices = 0;
    static void Listen(void* context, CNightScreen*, int32_t mode) {
        static_cast<Events*>(context)->modes.push_back(mode);
    }
};

class NightScreenTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        platform::SystemColorsSetHooks(
            nullptr, [](void* context, uint32_t) { ++static_cast<Events*>(context)->themeNotices; }, &events);
        screen = GetNightScreen();
        ASSERT_NE(screen, nullptr);
        screen->AddListener(Events::Listen, &events);
    }
    void TearDown() override {
        // Comes before the base class's teardown, so a test that ends dimmed does not pass dimmed
        // system colours on to the next.
        screen->SetActive(false);
        platform::SystemColorsSetHooks(nullptr, nullptr, nullptr);
        StartedLibrary::TearDown();
    }
    CNightScreen* screen = nullptr;
    Events events;
};

TEST_F(NightScreenTest, HalfBrightnessHalvesEachChannelAndKeepsAlpha) {
    EXPECT_EQ(screen->DimColor(0xFF808080), 0xFF808080u); // not active: unchanged
    screen->SetActive(true);
    EXPECT_FLOAT_EQ(screen->GetBrightness(), 0.5f);
    EXPECT_EQ(screen->DimColor(0xFF808080), 0xFF404040u);
    // Channels round down: 255 * 128 / 256 = 127.5 gives 0x7F, while the alpha of 0x7F is left
    // alone.
    EXPECT_EQ(screen->DimColor(0x7FFFFFFF), 0x7F7F7F7Fu);
    EXPECT_EQ(screen->DimColorRef(0x00FF8000), 0x007F4000u);
    EXPECT_EQ(screen->DimColorRef(0x12FF8000), 0x007F4000u); // the top byte becomes 0
    EXPECT_EQ(screen->DimColorRef(0x8000000F), 0x8000000Fu); // a system colour reference
    // Two pixels of three bytes and two bytes of row padding; the 0xEE padding must come out
    // untouched.
    uint8_t row[2 * 3 + 2] = {200, 100, 50, 2, 4, 6, 0xEE, 0xEE};
    screen->DimPixels24(row, {pfR8G8B8, 8, 2, 1, 1});
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{100, 50, 25, 1, 2, 3, 0xEE, 0xEE}));
}

TEST_F(NightScreenTest, BrightnessStaysBetweenItsLimits) {
    struct Case {
        float set, expected;
        // The factor is the brightness in 256ths, rounded: 0.03 * 256 = 7.68 gives 8, and 0.25
        // gives 64. It is available while the screen is off, as here.
        int32_t factor;
    } cases[] = {{0.01f, 0.03f, 8}, {2.0f, 1.0f, 256}, {0.25f, 0.25f, 64}};
    for (const Case& c : cases) {
        screen->SetBrightness(c.set);
        EXPECT_FLOAT_EQ(screen->GetBrightness(), c.expected) << c.set;
        EXPECT_EQ(screen->DimFactor(), c.factor) << c.set;
    }
    screen->SetBrightness(1.0f);
    screen->SetActive(true);
    EXPECT_EQ(screen->DimColor(0xFF123456), 0xFF123456u); // full brightness dims nothing
    // The new maximum is itself raised to 0.03 and then pulls the current brightness of 1.0 down
    // with it.
    screen->SetMaxBrightness(0.02f);
    EXPECT_FLOAT_EQ(screen->GetMaxBrightness(), 0.03f);
    EXPECT_FLOAT_EQ(screen->GetBrightness(), 0.03f);
    screen->SetMinBrightness(0.5f); // above the maximum: lowered to it
    EXPECT_FLOAT_EQ(screen->GetMinBrightness(), 0.03f);
}

TEST_F(NightScreenTest, SwitchingOffRestoresEverythingExactly) {
    std::vector<uint32_t> before;
    // Dimming drops low bits (0xFF becomes 0x7F, and doubling that gives 0xFE), so an exact
    // restore needs saved values, not arithmetic.
    for (int i = 0; i < platform::kSystemColorCount; ++i)
        before.push_back(platform::SystemColorGet(i));
    uint32_t color = 0xFF808080, colorRef = 0x00FF8000;
    screen->AddColor(&color);
    screen->AddColorRef(&colorRef);
    screen->SetActive(true);
    // Switching on twice must neither notify again nor dim again: one event, and 0x80 stays at
    // 0x40 instead of falling to 0x20.
    screen->SetActive(true);
    EXPECT_EQ(events.modes, std::vector<int32_t>{2});
    EXPECT_EQ(color, 0xFF404040u);
    EXPECT_EQ(colorRef, 0x007F4000u);
    EXPECT_EQ(platform::SystemColorGet(5), 0x7F7F7Fu); // the window colour, white, dimmed
    screen->SetActive(false);
    EXPECT_EQ(events.modes, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(color, 0xFF808080u);
    EXPECT_EQ(colorRef, 0x00FF8000u);
    for (int i = 0; i < platform::kSystemColorCount; ++i)
        EXPECT_EQ(platform::SystemColorGet(i), before[size_t(i)]) << i;
    // Without a theme library nothing was repainted.
    EXPECT_EQ(events.themeNotices, 0);
    screen->RemoveColor(&color);
    screen->RemoveColorRef(&colorRef);
}

TEST_F(NightScreenTest, BitmapsAreDimmedFromTheirUndimmedCopy) {
    Bitmap bitmap(3, 2, 0x80C86432);
    screen->AddBitmap(&bitmap);
    screen->SetActive(true);
    EXPECT_EQ(bitmap.pixels[5], 0x80643219u);
    screen->SetBrightness(0.25f); // from the copy, not dimmed twice
    // A quarter of the original channels: 200, 100 and 50 become 50, 25 and 12. Starting from the
    // dimmed pixels would give 25, 12 and 6.
    EXPECT_EQ(bitmap.pixels[0], 0x8032190Cu);
    EXPECT_EQ(events.modes, (std::vector<int32_t>{2, 0}));
    Bitmap late(1, 1, 0xFF808080);
    // A bitmap added while the screen is on is dimmed at once, at the current quarter brightness:
    // 0x80 becomes 0x20.
    screen->AddBitmap(&late);
    EXPECT_EQ(late.pixels[0], 0xFF202020u);
    // Removal restores the pixels even though the screen stays on.
    screen->RemoveBitmap(&bitmap);
    EXPECT_EQ(bitmap.pixels[5], 0x80C86432u);
    screen->SetActive(false);
    EXPECT_EQ(late.pixels[0], 0xFF808080u);
    screen->RemoveBitmap(&late);
}

TEST_F(NightScreenTest, AColorReferenceAddedWhileActiveWaitsForTheNextRefresh) {
    screen->SetActive(true);
    uint32_t colorRef = 0x00808080;
    screen->AddColorRef(&colorRef);
    EXPECT_EQ(colorRef, 0x00808080u);
    // The brightness change is the refresh; it dims from the original 0x80, giving 0x20.
    screen->SetBrightness(0.25f);
    EXPECT_EQ(colorRef, 0x00202020u);
    screen->SetActive(false);
    EXPECT_EQ(colorRef, 0x00808080u);
    screen->RemoveColorRef(&colorRef);
    screen->RemoveListener(Events::Listen, &events);
    screen->SetActive(true);
    // No second 2 at the end, since the listener was removed before the last switch.
    EXPECT_EQ(events.modes, (std::vector<int32_t>{2, 0, 1}));
}

TEST(ColorHelpers, ColorReferencesAndFloatsBecomeARGB) {
    EXPECT_EQ(ColorRefToARGB(0x000000FF), 0xFFFF0000u);
    // A colour reference keeps red in its lowest byte, so the outer bytes 0x12 and 0x56 trade
    // places and alpha becomes 0xFF.
    EXPECT_EQ(ColorRefToARGB(0x00123456), 0xFF563412u);
    EXPECT_EQ(ColorRefToARGB(0x0800000F), 0xFFF0F0F0u); // the button face of the system colours
    const float rgba[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    // Each float is scaled by 255: 0.2 gives 51 (0x33), 0.4 gives 102 (0x66) and 0.6 gives 153
    // (0x99).
    EXPECT_EQ(ColorFloat4ToARGB(rgba), 0xFF336699u);
}

} // namespace
