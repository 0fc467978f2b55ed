// The 3D layer's root, adapters, heads and formats driven through their C++ interfaces over
// libKorvanel.so.
#include "HostSupport.h"

#include "korvanel/Q3DLayer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int32_t kX8R8G8B8 = 22;
constexpr int32_t kR5G6B5 = 23;
constexpr uint32_t kCurrentUser = 0x80000001u;

class HostQ3DInterface : public HostOutputTest {
protected:
    void SetUp() override {
        setenv("KORVANEL_REGISTRY_DIR", (folder.root + "/registry").c_str(), 1);
        HostOutputTest::SetUp();
        StrW* key = HostStr("Software\\KorvanelHostTest\\Display");
        handle = Q3DCreate(kCurrentUser, key, 640, 480, 6, true, out);
        StrWDelete(key);
        ASSERT_NE(handle, nullptr);
        root = KvInterfaceOf<IQ3D>(handle);
    }
    void TearDown() override {
        ObjectDelete(reinterpret_cast<KvObject*>(handle));
        HostOutputTest::TearDown();
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    // The software adapter: always there and usable, listed last.
    IQ3DAdapter* Software() const { return root->GetAdapter(root->GetAdapterCount() - 1); }

    HostTempFolder folder;
    KvQ3D* handle = nullptr;
    IQ3D* root = nullptr;
};

TEST_F(HostQ3DInterface, AdaptersAndHeads) {
    ASSERT_GE(root->GetAdapterCount(), 1);
    ASSERT_GE(root->GetSupportedAdapterCount(), 1);
    IQ3DAdapter* software = Software();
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
    ASSERT_TRUE(windowed->FindRenderTargetFormat(&target, candidates, 2, 0));
    EXPECT_EQ(int32_t(target), kX8R8G8B8);
    EXPECT_FALSE(windowed->FindRenderTargetFormat(&target, candidates, 0, 0));

    SMultisamplePair pairs[17];
    int32_t count = -1;
    windowed->EnumMultisampleTypes(pairs, &count, target);
    ASSERT_GE(count, 1);
    EXPECT_EQ(int32_t(pairs[0].type), 0); // no multisampling is always offered
    D3DMULTISAMPLE_TYPE type;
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

} // namespace
