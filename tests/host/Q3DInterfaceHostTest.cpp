// The 3D layer's root, adapters, heads and formats driven through their C++ interfaces over
// libKorvanel.so.
#include "HostSupport.h"
#include "HostWindow.h"

#include "korvanel/Q3DDevice.hpp"
#include "korvanel/Q3DLayer.hpp"
#include "korvanel/WindowHost.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The fixture starts the library with its registry in a temporary folder and creates one root, and
// the tests work on the software adapter at the end of its list. Control goes from root to adapter
// to head, and from there to modes, formats or a device that draws into a host window. Adapters,
// heads and formats are borrowed from the root, so TearDown deletes the root handle alone, before
// the base fixture's own TearDown. Only the last test makes a device, and it hands that back to
// the root before it ends.
constexpr int32_t kX8R8G8B8 = 22;
constexpr int32_t kR5G6B5 = 23;
constexpr uint32_t kCurrentUser = 0x80000001u;

class HostQ3DInterface : public HostOutputTest {
protected:
    void SetUp() override {
        // The variable is set before the base SetUp so that it is in place for whatever reads it
        // from there on.
        setenv("KORVANEL_REGISTRY_DIR", (folder.root + "/registry").c_str(), 1);
        HostOutputTest::SetUp();
        StrW* key = HostStr("Software\\KorvanelHostTest\\Display");
        handle = Q3DCreate(kCurrentUser, key, 640, 480, 6, true, out);
        // The key text is needed for the call only; WriteSettings and ReadSettings work later
        // although the record is gone.
        StrWDelete(key);
        ASSERT_NE(handle, nullptr);
        root = KvInterfaceOf<IQ3D>(handle);
    }
    void TearDown() override {
        // handle and root are two views of one object, so one delete ends both, and root must not
        // be used afterwards.
        ObjectDelete(reinterpret_cast<KvObject*>(handle));
        HostOutputTest::TearDown();
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    // The software adapter: always there and usable, listed last.
    IQ3DAdapter* Software() const { return root->GetAdapter(root->GetAdapterCount() - 1); }

    // As a member it is built before SetUp and destroyed after TearDown, so the registry folder
    // exists for as long as the root does.
    HostTempFolder folder;
    KvQ3D* handle = nullptr;
    IQ3D* root = nullptr;
};

TEST_F(HostQ3DInterface, AdaptersAndHeads) {
    ASSERT_GE(root->GetAdapterCount(), 1);
    ASSERT_GE(root->GetSupportedAdapterCount(), 1);
    IQ3DAdapter* software = Software();
    // The export and the interface must lead to the very same adapter object, not to two equal
    // ones.
    EXPECT_EQ(KvInterfaceOf<IQ3DAdapter>(Q3DGetAdapter(handle, root->GetAdapterCount() - 1)), software);
    EXPECT_EQ(std::u16string(software->GetName()->chars, size_t(software->GetName()->length)),
              u"Software rasterizer");
    EXPECT_EQ(software->GetReasonUnsupported(), Q3D_ADAPTER_SUPPORTED);
    EXPECT_EQ(software->GetShaderModel(), 6);
    EXPECT_EQ(int32_t(software->GetDeviceType()),
              Q3DAdapterGetDeviceType(Q3DGetAdapter(handle, root->GetAdapterCount() - 1)));
    ASSERT_GE(software->GetHeadCount(), 1);

    IQ3DAdapterHead* head = software->GetHead(0);
    EXPECT_EQ(head->GetVideoMemory(), Q3D_MEMORY_UNKNOWN);
    ASSERT_GE(head->GetModeCount(), 1);
    EXPECT_EQ(head->GetMode(0)->width, 640u);
    head->GetName(out, 0);
    EXPECT_EQ(Out(), u"Software rasterizer");
    // mode is both request and answer: 1000x700 goes in, and the loop below checks that the size
    // that comes back is one of the head's own modes.
    SDisplayMode mode = {1000, 700, kX8R8G8B8};
    head->FindClosestMode(&mode);
    bool offered = false;
    for (int32_t i = 0; i < head->GetModeCount(); ++i)
        offered =
            offered || (head->GetMode(i)->width == mode.width && head->GetMode(i)->height == mode.height);
    EXPECT_TRUE(offered);

    root->GetErrorMsg(out);
    EXPECT_EQ(Out(), u""); // an adapter is usable
}

TEST_F(HostQ3DInterface, WindowedFormatAndMultisampling) {
    IQ3DAdapterHead* head = Software()->GetHead(0);
    IQ3DAdapterFormat* windowed = head->GetWindowedFormat();
    ASSERT_NE(windowed, nullptr);
    const D3DFORMAT display = windowed->GetDisplayFormat();
    EXPECT_NE(head->FindFormat(display), nullptr);
    EXPECT_EQ(int32_t(windowed->GetBackBufferFormat()), kX8R8G8B8);

    const D3DFORMAT candidates[2] = {static_cast<D3DFORMAT>(kX8R8G8B8), static_cast<D3DFORMAT>(kR5G6B5)};
    D3DFORMAT target = static_cast<D3DFORMAT>(0);
    // Both candidates are plausible and the first is returned. With a count of 0 there is nothing
    // to choose from and the call fails, even though the array is filled.
    ASSERT_TRUE(windowed->FindRenderTargetFormat(&target, candidates, 2, 0));
    EXPECT_EQ(int32_t(target), kX8R8G8B8);
    EXPECT_FALSE(windowed->FindRenderTargetFormat(&target, candidates, 0, 0));

    SMultisamplePair pairs[17];
    int32_t count = -1;
    // The call receives no capacity, since count goes in as -1, so the array must have room for
    // the results beforehand.
    windowed->EnumMultisampleTypes(pairs, &count, target);
    ASSERT_GE(count, 1);
    EXPECT_EQ(int32_t(pairs[0].type), 0); // no multisampling is always offered
    D3DMULTISAMPLE_TYPE type;
    // The 99 makes the later check meaningful: a quality of 0 shows that the call wrote it.
    uint32_t quality = 99;
    windowed->ChooseMultisample(&type, &quality, static_cast<D3DMULTISAMPLE_TYPE>(0), 0, target);
    EXPECT_EQ(int32_t(type), 0);
    EXPECT_EQ(quality, 0u);
    D3DFORMAT depth = static_cast<D3DFORMAT>(0);
    EXPECT_TRUE(windowed->FindDepthStencilFormat(&depth, target, static_cast<D3DMULTISAMPLE_TYPE>(0)));
    EXPECT_NE(int32_t(depth), 0);
}

TEST_F(HostQ3DInterface, SettingsRoundTripThroughTheRegistry) {
    IQ3DAdapterHead* head = Software()->GetHead(0);
    const SDisplayMode* largest = head->GetMode(head->GetModeCount() - 1);
    // Texture reduction, vsync and windowed all differ from the defaults used below, so a read
    // that fell back to those defaults would fail the checks.
    const SDisplaySettings written = {
        int32_t(largest->width), int32_t(largest->height), largest->format, 2, true, false};
    uint32_t error = 99;
    root->WriteSettings(head, &written, &error);
    EXPECT_EQ(error, 0u);

    const SDisplaySettings defaults = {800, 600, kX8R8G8B8, 0, false, true};
    SDisplaySettings read = {};
    IQ3DAdapterHead* chosen = nullptr;
    root->ReadSettings(&chosen, &read, &defaults);
    EXPECT_EQ(chosen, head);
    EXPECT_EQ(read.fullscreenWidth, written.fullscreenWidth);
    EXPECT_EQ(read.fullscreenHeight, written.fullscreenHeight);
    EXPECT_EQ(read.textureReduction, 2);
    EXPECT_TRUE(read.vsync);
    EXPECT_FALSE(read.windowed);

    root->DeleteDevice(nullptr); // null is ignored
}

TEST_F(HostQ3DInterface, ADeviceDrawsIntoTheHostsWindowThroughItsCallback) {
    OneWindowHost host;
    // The library is given the address of a local object, so the registration is cleared at the
    // end of the test, before host goes out of scope.
    Q3DSetWindowHost(&host);
    // The 640x480 here is the fullscreen size. As windowed is true, the window takes the host's
    // 64x48 instead, which the size checks below confirm.
    const SDisplaySettings settings = {640, 480, kX8R8G8B8, 0, false, true};
    const SWindowDesc desc = {OneWindowHost::Handle(), 0};
    StrW* cacheFolder = HostStr((folder.root + "/fx/").c_str());
    IQ3DDevice* device = root->CreateDevice(Software()->GetHead(0), OneWindowHost::Handle(), &settings, &desc, 1,
                                            cacheFolder);
    StrWDelete(cacheFolder);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetWindowCount(), 1);
    IQ3DWindow* window = device->GetWindow(0);
    EXPECT_EQ(window->GetWidth(), 64);
    EXPECT_EQ(window->GetHeight(), 48);
    EXPECT_EQ(window->GetAdapterHead(), Software()->GetHead(0));
    EXPECT_TRUE(device->IsWindowed());

    // The callbacks are lambdas without captures, so their state travels through the context
    // pointer and is cast back to Calls inside them.
    struct Calls {
        IQ3DWindow* window = nullptr;
        int renders = 0, creates = 0;
    } calls;
    window->AddCreateCallback({[](void* c, IQ3DWindow*) { ++static_cast<Calls*>(c)->creates; }, &calls});
    EXPECT_EQ(calls.creates, 1); // the swap chain exists already
    window->SetRenderCallback({[](void* c, IQ3DWindow* w) {
                                   static_cast<Calls*>(c)->window = w;
                                   ++static_cast<Calls*>(c)->renders;
                               },
                               &calls});
    // The call takes an array of windows and its length. The render callback runs before it
    // returns, which is why the counters can be checked on the next line.
    device->RenderFrame(&window, 1, true);
    EXPECT_EQ(calls.renders, 1);
    EXPECT_EQ(calls.window, window);
    EXPECT_EQ(host.shownWidth, 64u);
    // One element for each pixel of the window: 64 * 48 = 3072.
    EXPECT_EQ(host.shown.size(), size_t(64 * 48));

    IQ3DTextureManager* textures = device->GetTextureManager();
    IQ3DBaseTexture* texture = textures->CreateTexture(16, 16, static_cast<D3DFORMAT>(kX8R8G8B8), 0, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(int32_t(texture->ResourceType()), 3); // D3DRTYPE_TEXTURE
    EXPECT_EQ(int32_t(texture->GetFormat()), kX8R8G8B8);
    textures->ReleaseTexture(texture);

    // The handle is a made-up number. That works here because this window is created, counted and
    // deleted but not rendered.
    const SWindowDesc second = {reinterpret_cast<HWND>(intptr_t(0x52)), 0};
    IQ3DWindow* extra = device->CreateWindow(&second);
    EXPECT_EQ(device->GetWindowCount(), 2);
    // The index is -1 for a window added after the device was made, so callers must not use it as
    // an array index unchecked.
    EXPECT_EQ(extra->GetSwapChainIndex(), -1);
    device->DeleteWindow(extra);
    EXPECT_EQ(device->GetWindowCount(), 1);

    // The device is deleted while its root and the window host both still exist; the host is
    // unregistered only after that.
    root->DeleteDevice(device);
    Q3DSetWindowHost(static_cast<IQ3DWindowHost*>(nullptr));
}

} // namespace
