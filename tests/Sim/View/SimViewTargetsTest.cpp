// The view's render targets: format and multisample choice on shaped adapters, reduced map sizes,
// the shared depth-stencil, the description texts and the release.
#include "Sim/View/SimViewTargets.h"

#include "Q3D/Q3DSurface.h"
#include "Q3D/Q3DTextures.h"

#include "foundation/core/Exception.h"
#include "platform/d3d9/D3D9Raw.h"
#include "support/Utf8.h"
#include "Sim/View/ViewFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

using viewtest::ViewDeviceTest;

// Asks Direct3D for the surface's description, so the tests check what was really created and not
// the values CSimViewTargets keeps about it. The surface must exist; a test of a target that may
// be absent checks for null first.
D3DSURFACE_DESC Desc(CQ3DSurface* surface) {
    D3DSURFACE_DESC d{};
    surface->surface->Get()->GetDesc(&d);
    return d;
}

std::string Text(const StrW& s) { return ToUtf8(s); }
// rfind with a start position of 0 can match at the very beginning and nowhere else, which makes
// it a prefix test that does not search the rest of the text.
bool StartsWith(const StrW& s, const char* prefix) { return Text(s).rfind(prefix, 0) == 0; }

class SimViewTargets : public ViewDeviceTest {};

TEST_F(SimViewTargets, MapSizesRoundHalvesToEven) {
    struct Case {
        float factor;
        int32_t size, expected;
    };
    // Worked products: 0.5 x 1023 = 511.5 goes up to the even 512, while 0.5 x 1021 = 510.5 goes
    // down to the even 510. 0.5 x 1 = 0.5 therefore gives 0, a size that makes no map. A negative
    // factor is held at 0 and does not yield a negative size.
    const Case cases[] = {{0.5f, 1023, 512}, {0.5f, 767, 384}, {0.5f, 1021, 510}, {0.5f, 1, 0},
                          {0.0f, 800, 0},    {1.0f, 640, 640}, {-1.0f, 100, 0},  {0.25f, 6, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ViewMapSize(c.factor, c.size), c.expected) << c.factor << " x " << c.size;
}

TEST_F(SimViewTargets, WithoutFloatTargetsFallsBackAndSharesTheDepthStencil) {
    MakeDevice();
    CSimViewTargets targets;
    // Odd sizes make both halves end in .5, so the map checks below also cover the rounding: 511.5
    // becomes 512 and 383.5 becomes 384.
    targets.Create(window, 1023, 767, {0, 0, 0.5f});
    EXPECT_FALSE(targets.highRangeScene);
    EXPECT_FALSE(targets.highRangeReflection);
    // Without a blendable float format the scene takes the window's back buffer format, whatever
    // the adapter gave it, while the maps take a fixed format with alpha.
    EXPECT_EQ(targets.sceneTarget->format, window->adapterFormat->GetBackBufferFormat());
    ASSERT_NE(targets.reflectionMap, nullptr);
    EXPECT_EQ(targets.reflectionMap->format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(targets.refractionMap->format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(targets.reflectionMap->GetWidth(), 512u);
    EXPECT_EQ(targets.reflectionMap->GetHeight(), 384u);
    EXPECT_EQ(Desc(targets.sceneTarget).Width, 1023u);
    // no multisampling: one depth-stencil serves the scene, the maps and the distance maps
    EXPECT_EQ(targets.reflectionDepthStencil, targets.sceneDepthStencil);
    ASSERT_NE(targets.waterDistanceMap, nullptr);
    EXPECT_EQ(targets.waterDistanceMap->format, D3DFMT_R32F);
    // Direct3D 9 accepts a depth-stencil that is at least as large as the render target and has
    // the same multisample type, so the 1023 x 767 surface can serve the 512 x 384 maps.
    EXPECT_EQ(targets.waterDistanceDepthStencil, targets.sceneDepthStencil);
    EXPECT_EQ(targets.surfaceDistanceDepthStencil, targets.sceneDepthStencil);
    // released once by the sanitizer's count, and a second release finds nothing
    targets.Release();
    targets.Release();
    EXPECT_EQ(targets.sceneDepthStencil, nullptr);
    EXPECT_EQ(targets.reflectionDepthStencil, nullptr);
    // Release empties the texts as well, so no description outlives the target it describes.
    for (const StrW& d : targets.descriptions)
        EXPECT_EQ(d.length, 0);
}

TEST_F(SimViewTargets, FloatTargetsAndMultisampling) {
    MakeDevice([](d3d9::AdapterDesc& a) {
        a.blendableFormats.push_back(D3DFMT_A16B16G16R16F);
        // Pairs of sample type and number of quality levels. Valid qualities run from 0 to the
        // number minus 1, so 4 samples with 2 levels allow 0 and 1.
        a.multisample = {{D3DMULTISAMPLE_2_SAMPLES, 3}, {D3DMULTISAMPLE_4_SAMPLES, 2}};
    });
    CSimViewTargets targets;
    // Asks for more than the adapter has: 8 samples come down to the offered 4, and quality 7
    // comes down to 1, the last of that type's two levels.
    targets.Create(window, 200, 100, {8, 7, 0.5f});
    EXPECT_TRUE(targets.highRangeScene);
    EXPECT_TRUE(targets.highRangeReflection);
    EXPECT_EQ(targets.sceneTarget->format, D3DFMT_A16B16G16R16F);
    EXPECT_EQ(targets.reflectionMap->format, D3DFMT_A16B16G16R16F);
    EXPECT_EQ(targets.multisampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(targets.multisampleQuality, 1u);
    EXPECT_EQ(Desc(targets.sceneDepthStencil).MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    // a multisampled scene needs a depth-stencil of its own for the maps
    ASSERT_NE(targets.reflectionDepthStencil, nullptr);
    EXPECT_NE(targets.reflectionDepthStencil, targets.sceneDepthStencil);
    const D3DSURFACE_DESC reflectionDepth = Desc(targets.reflectionDepthStencil);
    // Serving the maps alone, this surface has their size, 200 x 0.5 = 100, and not the scene's
    // 200. It stays without multisampling because the maps are textures, and a depth-stencil must
    // match its render target in that.
    EXPECT_EQ(reflectionDepth.Width, 100u);
    EXPECT_EQ(reflectionDepth.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(reflectionDepth.Format, Desc(targets.sceneDepthStencil).Format);
}

TEST_F(SimViewTargets, DescriptionsNameEveryTarget) {
    MakeDevice();
    CSimViewTargets targets;
    targets.Create(window, 64, 48, {0, 0, 0.5f});
    // The order must be that of the view target indices, since one counter walks both arrays.
    const char* prefixes[] = {"SceneRenderTarget: ", "SceneDepthStencilBuffer: ", "ReflMap: ",
                              "ReflDepthStencilBuffer: ", "RefrMap: ", "RefrDepthStencilBuffer: ",
                              "WaterDistMap: ", "WaterDistDepthStencilBuffer: "};
    for (int32_t i = 0; i < kViewTargetCount; ++i) {
        EXPECT_TRUE(StartsWith(targets.descriptions[i], prefixes[i])) << Text(targets.descriptions[i]);
        // The word "none" has four characters, so more than four after the prefix means a target
        // was really described.
        EXPECT_GT(Text(targets.descriptions[i]).size(), std::string(prefixes[i]).size() + 4);
    }
    EXPECT_NE(Text(targets.descriptions[kViewTargetReflection]).find("32"), std::string::npos);
    targets.Release();

    // a size factor of 0 makes no maps
    targets.Create(window, 64, 48, {0, 0, 0.0f});
    EXPECT_EQ(targets.reflectionMap, nullptr);
    EXPECT_EQ(targets.waterDistanceMap, nullptr);
    const char* none[] = {"ReflMap: none", "ReflDepthStencilBuffer: none", "RefrMap: none",
                          "RefrDepthStencilBuffer: none", "WaterDistMap: none", "WaterDistDepthStencilBuffer: none"};
    // The first two texts belong to the scene target and its depth-stencil, which exist at a size
    // factor of 0 too; the six that depend on the maps start at index 2.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Text(targets.descriptions[2 + i]), none[i]);
}

TEST_F(SimViewTargets, NoDistanceFormatMeansNoDistanceMaps) {
    // The reflection map does not use this format, so it must still be made when the distance maps
    // are dropped.
    MakeDevice([](d3d9::AdapterDesc& a) { std::erase(a.renderTargetFormats, D3DFMT_R32F); });
    CSimViewTargets targets;
    targets.Create(window, 64, 48, {0, 0, 0.5f});
    EXPECT_NE(targets.reflectionMap, nullptr);
    EXPECT_EQ(targets.waterDistanceMap, nullptr);
    EXPECT_EQ(targets.surfaceDistanceMap, nullptr);
    EXPECT_EQ(Text(targets.descriptions[kViewTargetWaterDistance]), "WaterDistMap: none");
}

TEST_F(SimViewTargets, NoDepthFormatThrowsAndLeavesNothingAfterRelease) {
    MakeDevice([](d3d9::AdapterDesc& a) { a.depthFormats.clear(); });
    CSimViewTargets targets;
    try {
        targets.Create(window, 64, 48, {0, 0, 0.5f});
        // FAIL leaves the test by returning, so the handler below cannot take it for the expected
        // exception.
        FAIL() << "no exception";
    } catch (CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"Could not find a supported depth-stencil buffer format");
    }
    // Create may throw with part of the set already made, so Release has to accept a half-filled
    // object.
    targets.Release();
    EXPECT_EQ(targets.sceneTarget, nullptr);
}

TEST_F(SimViewTargets, PresentCopiesTheSceneTargetOntoTheBackBuffer) {
    MakeDevice();
    CSimViewTargets targets;
    targets.Create(window, 64, 64, {0, 0, 0.5f});
    IDirect3DDevice9* d3d = device->Direct3DDevice();
    ASSERT_EQ(d3d->ColorFill(targets.sceneTarget->surface->Get(), nullptr, 0xFF336699u), D3D_OK);
    ASSERT_NE(window->swapChain, nullptr);
    CQ3DSurface* back = window->swapChain->backBuffer;
    targets.PresentToBackBuffer(back);
    d3d9::PixelStore* pixels = d3d9::RawOf(back->surface->Get())->RawPixels(0);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->pixelBytes, 4u);
    // The first and last pixels of the 64 x 64 target catch a copy that stops short of an edge.
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{20u, 10u}, std::pair{63u, 63u}}) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, pixels->At(x, y), 4);
        // The top byte is masked off because a back buffer format need not keep alpha; 0xFF336699
        // leaves 0x336699.
        EXPECT_EQ(pixel & 0xFFFFFFu, 0x336699u) << x << "," << y;
    }
}

} // namespace
