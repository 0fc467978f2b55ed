// Heads and formats: the closest display mode, multisample choice, render-target and depth formats.
#include "Q3D/Q3DAdapter.h"

#include "Q3D/Q3DRoot.h"

#include "platform/d3d9/D3D9Adapters.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test describes an adapter of its own to the d3d9 layer, enumerates it through a new CQ3D
// and asks the resulting head or its formats for a choice.
class Q3DAdapterFormats : public StartedLibrary {
protected:
    // The root goes first, while the description it was enumerated from is still in place. A test
    // that never made one deletes null, which does nothing.
    void TearDown() override {
        delete root;
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }

    // One adapter, one head with the given modes (X8R8G8B8 and R5G6B5 are its display formats).
    CQ3DAdapterHead* MakeHead(std::vector<D3DDISPLAYMODE> modes,
                              std::vector<d3d9::MultisampleDesc> multisample = {},
                              std::vector<D3DFORMAT> depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16}) {
        // The software adapter is the base, and the parts a test cares about are replaced. The
        // description has to be set before Enumerate runs. The head belongs to the root, so it
        // dies with it, and a second call overwrites `root` without deleting it: callers that want
        // another head delete the old root first.
        d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
        adapter.heads.resize(1);
        adapter.heads[0].desktopMode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
        adapter.heads[0].modes = std::move(modes);
        adapter.multisample = std::move(multisample);
        adapter.depthFormats = std::move(depthFormats);
        d3d9::SetSystemDesc({{adapter}});
        root = new CQ3D(0, StrW(), 0, 0, 6, false);
        root->Enumerate();
        return root->GetAdapter(0)->GetHead(0);
    }

    // Owned by the fixture. Tests that delete it early set it back to null, so that TearDown does
    // not delete it twice.
    CQ3D* root = nullptr;
};

TEST_F(Q3DAdapterFormats, ClosestMode) {
    CQ3DAdapterHead* head =
        MakeHead({{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8},
                  {800, 600, 60, D3DFMT_R5G6B5}});
    struct Case {
        SDisplayMode request, expected;
    };
    // In the last case 1280x1024 is 20 and 524 away, 1024x768 is 276 and 268, and 800x600 is 500
    // and 100. Whichever is nearer in width is farther in height, so no mode displaces another and
    // the order of the search decides.
    const Case cases[] = {
        // distances 24 and 68 against 200 and 100
        {{1000, 700, D3DFMT_X8R8G8B8}, {1024, 768, D3DFMT_X8R8G8B8}},
        // no mode in A8R8G8B8: the 32-bit format of the modes
        {{1000, 700, D3DFMT_A8R8G8B8}, {1024, 768, D3DFMT_X8R8G8B8}},
        {{640, 480, D3DFMT_R5G6B5}, {800, 600, D3DFMT_R5G6B5}},
        // 16 bits find the 16-bit format; 24 bits go on to 32
        {{640, 480, D3DFMT_X1R5G5B5}, {800, 600, D3DFMT_R5G6B5}},
        {{1920, 1200, D3DFMT_R8G8B8}, {1280, 1024, D3DFMT_X8R8G8B8}},
        // a format without a description (defaults left unknown) takes 16 bits first, not an exception
        {{640, 480, D3DFMT_UNKNOWN}, {800, 600, D3DFMT_R5G6B5}},
        // a mode must be no farther in width and in height: the first one met keeps its place
        {{1300, 500, D3DFMT_X8R8G8B8}, {1280, 1024, D3DFMT_X8R8G8B8}},
    };
    for (const Case& c : cases) {
        // FindClosestMode overwrites its argument, so it works on a copy and the request stays
        // whole for the messages.
        SDisplayMode mode = c.request;
        head->FindClosestMode(&mode);
        EXPECT_EQ(mode.width, c.expected.width) << c.request.width << "x" << c.request.height << ":" << c.request.format;
        EXPECT_EQ(mode.height, c.expected.height) << c.request.width << "x" << c.request.height;
        EXPECT_EQ(mode.format, c.expected.format) << c.request.width << "x" << c.request.height;
    }

    delete root;
    root = nullptr;
    // With no modes to choose from, the request must come back unchanged, its format included.
    head = MakeHead({});
    SDisplayMode mode = {1000, 700, D3DFMT_A8R8G8B8};
    head->FindClosestMode(&mode);
    EXPECT_EQ(mode.width, 1000u);
    EXPECT_EQ(mode.format, D3DFMT_A8R8G8B8);
}

// The adapter is described by quality level counts, while the format reports the highest usable
// level, one less: 4 samples with 2 levels gives a highest quality of 1. The four pairs are no
// multisampling plus the three described types.
TEST_F(Q3DAdapterFormats, MultisampleChoice) {
    CQ3DAdapterHead* head = MakeHead({{800, 600, 60, D3DFMT_X8R8G8B8}},
                                     {{D3DMULTISAMPLE_2_SAMPLES, 3}, {D3DMULTISAMPLE_4_SAMPLES, 2},
                                      {D3DMULTISAMPLE_8_SAMPLES, 1}});
    const CQ3DAdapterFormat* format = head->GetWindowedFormat();
    ASSERT_NE(format, nullptr);
    SMultisamplePair pairs[kMultisampleTypeCount];
    int32_t count = 0;
    format->EnumMultisampleTypes(pairs, &count, D3DFMT_X8R8G8B8);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(pairs[2].type, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(pairs[2].highestQuality, 1u);

    struct Case {
        D3DMULTISAMPLE_TYPE requested;
        uint32_t requestedQuality;
        D3DFORMAT surface;
        D3DMULTISAMPLE_TYPE type;
        uint32_t quality;
    };
    // A type the adapter lacks falls to the next lower one it has, and the quality is then capped
    // by that type's own levels: 6 samples at quality 5 become 4 samples at 1, while 16 at 3
    // become 8 at 0.
    const Case cases[] = {
        {D3DMULTISAMPLE_TYPE(6), 5, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 1},
        {D3DMULTISAMPLE_TYPE(6), 0, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0},
        {D3DMULTISAMPLE_2_SAMPLES, 9, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, 2},
        {D3DMULTISAMPLE_NONMASKABLE, 3, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0},
        {D3DMULTISAMPLE_16_SAMPLES, 3, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_8_SAMPLES, 0},
        // a surface format the adapter cannot multisample at all
        {D3DMULTISAMPLE_4_SAMPLES, 3, D3DFMT_A8, D3DMULTISAMPLE_NONE, 0},
    };
    for (const Case& c : cases) {
        // No case expects 16 samples or quality 77, so a result that was not written fails the
        // comparison.
        D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_16_SAMPLES;
        uint32_t quality = 77;
        format->ChooseMultisample(&type, &quality, c.requested, c.requestedQuality, c.surface);
        EXPECT_EQ(type, c.type) << "requested " << c.requested << " quality " << c.requestedQuality;
        EXPECT_EQ(quality, c.quality) << "requested " << c.requested << " quality " << c.requestedQuality;
    }
}

TEST_F(Q3DAdapterFormats, DepthAndRenderTargetFormats) {
    struct Case {
        std::vector<D3DFORMAT> depthFormats;
        D3DFORMAT renderTarget;
        bool found;
        D3DFORMAT expected;
    };
    const Case cases[] = {
        {{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8}, D3DFMT_X8R8G8B8, true, D3DFMT_D24S8}, // table order, not the adapter's
        {{D3DFMT_D16, D3DFMT_D15S1}, D3DFMT_X8R8G8B8, true, D3DFMT_D16},
        {{D3DFMT_D16_LOCKABLE}, D3DFMT_X8R8G8B8, false, D3DFMT_UNKNOWN},
        {{D3DFMT_D24S8}, D3DFMT_A8, false, D3DFMT_UNKNOWN}, // no match with that render target
    };
    for (const Case& c : cases) {
        // The adapter's depth formats are read at enumeration, so each case needs a new root. The
        // format found below belongs to that root and must not outlive it.
        delete root;
        root = nullptr;
        CQ3DAdapterFormat* format = MakeHead({{800, 600, 60, D3DFMT_X8R8G8B8}}, {}, c.depthFormats)->FindFormat(D3DFMT_X8R8G8B8);
        ASSERT_NE(format, nullptr);
        D3DFORMAT depth = D3DFMT_UNKNOWN;
        EXPECT_EQ(format->FindDepthStencilFormat(&depth, c.renderTarget, D3DMULTISAMPLE_NONE), c.found);
        EXPECT_EQ(depth, c.expected);
    }
    // Multisampled depth needs the adapter to take that type.
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    // The root is still the last case's, with D24S8 and an empty multisample list, so the sample
    // type is what makes this fail.
    EXPECT_FALSE(root->GetAdapter(0)->GetHead(0)->FindFormat(D3DFMT_X8R8G8B8)->FindDepthStencilFormat(
        &depth, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES));

    const CQ3DAdapterFormat* format = root->GetAdapter(0)->GetHead(0)->FindFormat(D3DFMT_X8R8G8B8);
    // The order of the candidates is the order of preference: A8 is passed over, then the float
    // format wins unless blending is asked for. A count of 0 finds nothing.
    const D3DFORMAT candidates[] = {D3DFMT_A8, D3DFMT_A16B16G16R16F, D3DFMT_A8R8G8B8};
    D3DFORMAT target = D3DFMT_UNKNOWN;
    EXPECT_TRUE(format->FindRenderTargetFormat(&target, candidates, 3, 0));
    EXPECT_EQ(target, D3DFMT_A16B16G16R16F);
    EXPECT_TRUE(format->FindRenderTargetFormat(&target, candidates, 3, 1)); // blending: not the float format
    EXPECT_EQ(target, D3DFMT_A8R8G8B8);
    EXPECT_FALSE(format->FindRenderTargetFormat(&target, candidates, 0, 0));
}

} // namespace
