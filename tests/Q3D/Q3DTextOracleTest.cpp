// Text drawn by a window through the GUI batch and presented: read back by tesseract line by line,
// the blended colour of fully covered pixels against the closed form, and every pixel against the
// GDI layer drawing the same line.
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextRenderer.h"

#include "platform/d3d9/D3D9Adapters.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "support/FakeWindows.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 60;
constexpr char kText[] = "Wind 12 kn from NW, speed 6.4 kn";
constexpr int kBlackTop = 20, kRedTop = 40;
// Red at alpha 0x80 over white: 255 + (0 - 255) * 128 / 255 rounds to 127 or 128 depending on
// where the blend rounds; two units either way cover the atlas's and the blend's rounding.
constexpr int kHalfRed = 127, kHalfRedTolerance = 2;

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool Q3DTextOracleSavePng(const std::string& path, const Image& image, int scale) {
    const int w = image.width * scale, h = image.height * scale;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = image.At(x / scale, y / scale);
            uint8_t* out = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
        }
    return stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

Image Crop(const Image& image, int top, int height) {
    Image out;
    out.width = image.width;
    out.height = height;
    out.pixels.assign(image.pixels.begin() + ptrdiff_t(top) * image.width,
                      image.pixels.begin() + ptrdiff_t(top + height) * image.width);
    return out;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

// The line as the GDI layer draws it in one call, black on white, with the renderer's font.
Image GdiLine(int top) {
    Image out{kWidth, kHeight, std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFFFFFFFF)};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = kWidth;
    info.biHeight = -kHeight;
    info.biPlanes = 1;
    info.biBitCount = 32;
    uint8_t* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(info, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = 400;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = FF_SWISS;
    std::copy_n(u"Arial", 6, lf.lfFaceName);
    HFONT font = CreateFontIndirectW(lf);
    SelectBitmap(dc, bitmap);
    SelectFont(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            GdiWritePixel(*bitmap, x, y, 0xFFFFFFFF);
    const std::u16string wide(kText, kText + sizeof kText - 1);
    ExtTextOutW(dc, 10, top, 0, nullptr, wide.data(), int32_t(wide.size()));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.pixels[size_t(y) * kWidth + size_t(x)] = GdiReadPixel(*bitmap, x, y) | 0xFF000000;
    SelectFont(dc, nullptr);
    DeleteDC(dc);
    DeleteFont(font);
    DeleteBitmap(bitmap);
    return out;
}

// A 400 x 60 window whose frame draws the text at (10, 20) in black and at (10, 40) in half red.
class TextFrame : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        windows = std::make_unique<FakeWindows>();
        StrW text, key, folder;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND window = windows->Add(kWidth, kHeight);
        SWindowDesc desc = {window, 1};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), window, &settings, &desc, 1,
                                    &folder);
    }
    void TearDown() override {
        root->DeleteDevice(device);
        ObjectDestroy(root);
        windows.reset();
        StartedLibrary::TearDown();
    }

    static void Draw(void*, IQ3DWindow* listed) {
        auto* window = static_cast<CQ3DWindow*>(listed);
        CQ3DDevice* device = window->device;
        device->Direct3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
        device->RenderOverlays(window->GetWidth(), window->GetHeight());
        const std::u16string wide(kText, kText + sizeof kText - 1);
        const StrW text(wide.data(), int32_t(wide.size()));
        window->DrawText(10, kBlackTop, 0xFF000000, &text);
        window->DrawText(10, kRedTop, 0x80FF0000, &text);
        device->EndOverlays();
    }

    Image Frame() {
        CQ3DWindow* window = device->GetWindow(0);
        window->renderCallback = {&TextFrame::Draw, nullptr};
        IQ3DWindow* listed = window;
        device->RenderFrame(&listed, 1, true);
        const platform::SShownImage shown = platform::WindowShownImage(window->window);
        return {int(shown.width), int(shown.height), shown.pixels};
    }

    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    TempFolder folder;
};

class Q3DTextOracle : public TextFrame {};
class Q3DTextFrameTest : public TextFrame {};

TEST_F(Q3DTextOracle, TesseractReadsBothLinesAndHalfRedBlendsOverWhite) {
    const Image image = Frame();
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES")) {
        EXPECT_TRUE(Q3DTextOracleSavePng(std::string(images) + "/text.png", image, 1));
    }

    const int32_t lineHeight = device->textRenderer->defaultFont->height;
    for (const int top : {kBlackTop, kRedTop}) {
        SCOPED_TRACE(top);
        const std::string path = folder.Path("line" + std::to_string(top) + ".png");
        ASSERT_TRUE(Q3DTextOracleSavePng(path, Crop(image, top - 4, lineHeight + 8), 4));
        std::string output;
        ASSERT_EQ(
            RunTool("OMP_THREAD_LIMIT=1 tesseract '" + path + "' stdout --psm 7 2>/dev/null", "", output), 0)
            << "tesseract (tesseract-ocr) is needed";
        EXPECT_EQ(Trimmed(output), kText);
    }

    // Nothing is drawn outside the two lines' cells, and a line's pixels only move towards its colour.
    int black = 0, halfRed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = image.At(x, y) & 0xFFFFFF;
            const int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            const bool inBlack = y >= kBlackTop - 1 && y < kBlackTop + lineHeight;
            const bool inRed = y >= kRedTop - 1 && y < kRedTop + lineHeight;
            if (!inBlack && !inRed) {
                ASSERT_EQ(p, 0xFFFFFFu) << x << ", " << y;
            } else if (inRed) {
                ASSERT_EQ(r, 255) << x << ", " << y;
                ASSERT_EQ(g, b) << x << ", " << y;
                ASSERT_GE(g, kHalfRed - kHalfRedTolerance) << x << ", " << y;
                halfRed += g <= kHalfRed + kHalfRedTolerance;
            } else {
                ASSERT_TRUE(r == g && g == b) << x << ", " << y;
                black += p == 0;
            }
        }
    // An 11-pixel face has few fully covered pixels, but some.
    EXPECT_GE(black, 1);
    EXPECT_GE(halfRed, 1);
}

// Quads over the atlas put every glyph's coverage on the pixels where the GDI layer draws the whole
// line: the black line matches within the rounding of the alpha mask and the blend, and the half red
// line is the same coverage at half strength.
TEST_F(Q3DTextFrameTest, GlyphQuadsMatchTheGdiLayersLinePixelForPixel) {
    const Image image = Frame();
    const Image black = GdiLine(kBlackTop), red = GdiLine(kRedTop);
    int worst = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int drawn = int(image.At(x, y) >> 8 & 0xFF);
            const bool upper = y < kRedTop - 1;
            const int line = int((upper ? black : red).At(x, y) >> 8 & 0xFF);
            const int expected = upper ? line : 255 - (255 - line) * 128 / 255;
            worst = std::max(worst, std::abs(drawn - expected));
            inked += line < 255;
        }
    EXPECT_GT(inked, 300);
    // Coverage goes through the atlas's 8-bit alpha, the colour's alpha and the blend, rounding
    // at each step.
    EXPECT_LE(worst, 3);
}

} // namespace
