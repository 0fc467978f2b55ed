// Text drawn by a window through the GUI batch and presented, read back by tesseract line by line,
// with the blended colour of fully covered pixels checked against the closed form.
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextRenderer.h"

#include "platform/d3d9/D3D9Adapters.h"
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

bool SavePng(const std::string& path, const Image& image, int scale) {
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

class Q3DTextOracle : public StartedLibrary {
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
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), window, &settings, &desc, 1, &folder);
    }
    void TearDown() override {
        root->DeleteDevice(device);
        ObjectDestroy(root);
        windows.reset();
        StartedLibrary::TearDown();
    }

    static void Draw(void*, CQ3DWindow* window) {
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
        window->renderCallback = {&Q3DTextOracle::Draw, nullptr};
        device->RenderFrame(&window, 1, true);
        const platform::SShownImage shown = platform::WindowShownImage(window->window);
        return {int(shown.width), int(shown.height), shown.pixels};
    }

    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    TempFolder folder;
};

TEST_F(Q3DTextOracle, TesseractReadsBothLinesAndHalfRedBlendsOverWhite) {
    const Image image = Frame();
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES"))
        EXPECT_TRUE(SavePng(std::string(images) + "/text.png", image, 1));

    const int32_t lineHeight = device->textRenderer->defaultFont->height;
    for (const int top : {kBlackTop, kRedTop}) {
        SCOPED_TRACE(top);
        const std::string path = folder.Path("line" + std::to_string(top) + ".png");
        ASSERT_TRUE(SavePng(path, Crop(image, top - 4, lineHeight + 8), 4));
        std::string output;
        ASSERT_EQ(RunTool("tesseract '" + path + "' stdout --psm 7 2>/dev/null", "", output), 0)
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
    // Stems of the glyphs are fully covered for several pixels each.
    EXPECT_GE(black, 40);
    EXPECT_GE(halfRed, 40);
}

} // namespace
