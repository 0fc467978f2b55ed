// The size of a simulation window on a full-screen device: the view takes the window's stored size
// (the display mode's) rather than the system window's client area, and its targets follow when the
// window's device callbacks run again.
#include "Sim/View/ViewPassFixture.h"

#include "Q3D/Q3DSurface.h"
#include "Q3D/Q3DTextures.h"

#include <gtest/gtest.h>

namespace {

class SimWindowFullScreenTest : public viewpass::ViewPassTest {
protected:
    void SetUp() override {
        viewpass::ViewPassTest::SetUp();
        d3d9::ResetSystemDesc();
        d3d9::SetSystemDesc({{d3d9::SoftwareAdapterDesc()}});
        windows = std::make_unique<FakeWindows>();
        StrW text, key, cacheFolder;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        handle = windows->Add(64, 48);
        SWindowDesc desc = {handle, 1};
        const SDisplaySettings fullScreen = {800, 600, D3DFMT_X8R8G8B8, 1, false, false};
        d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
        manager = new CSimManagerImpl(handle, root, root->GetSupportedAdapter(0)->GetHead(0), &fullScreen, &desc,
                                      &cacheFolder, nullptr);
        d3d9::FaultClear();
        ASSERT_NE(manager->GetDevice(), nullptr);
        window = manager->GetDevice()->GetWindow(0);
        ASSERT_FALSE(window->IsWindowed());
        sounds.Write("Wind.wav", viewpass::SilentWave());
        viewpass::WriteDataFiles(data);
        MakeScene();
        camera = AddCamera(10);
    }

    // The window's swap chain released and made again: the view's release and create callbacks run.
    void RunDeviceCallbacks() {
        window->RecreateSwapChain();
        ASSERT_TRUE(window->HasSwapChain());
    }

    static uint32_t Width(CQ3DSurface* surface) {
        D3DSURFACE_DESC d{};
        surface->surface->Get()->GetDesc(&d);
        return d.Width;
    }
    static uint32_t Height(CQ3DSurface* surface) {
        D3DSURFACE_DESC d{};
        surface->surface->Get()->GetDesc(&d);
        return d.Height;
    }

    // The view, its camera and its targets: view size, then scene target size, then map size.
    void ExpectSizes(int32_t viewWidth, int32_t viewHeight, uint32_t targetWidth, uint32_t targetHeight,
                     const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(view->GetWidth(), viewWidth);
        EXPECT_EQ(view->GetHeight(), viewHeight);
        EXPECT_EQ(camera->GetDeviceCamera()->viewportWidth, viewWidth);
        EXPECT_EQ(camera->GetDeviceCamera()->viewportHeight, viewHeight);
        ASSERT_NE(view->targets.sceneTarget, nullptr);
        EXPECT_EQ(Width(view->targets.sceneTarget), targetWidth);
        EXPECT_EQ(Height(view->targets.sceneTarget), targetHeight);
        EXPECT_EQ(Width(view->targets.sceneDepthStencil), targetWidth);
        ASSERT_NE(view->targets.reflectionMap, nullptr);
        EXPECT_EQ(view->targets.reflectionMap->GetWidth(), targetWidth / 2);
        EXPECT_EQ(view->targets.reflectionMap->GetHeight(), targetHeight / 2);
    }

    CSimCameraImpl* camera = nullptr;
};

TEST_F(SimWindowFullScreenTest, TheViewTakesTheStoredSizeAndItsTargetsFollowAtTheNextDeviceCallbacks) {
    ExpectSizes(800, 600, 800, 600, "made on the 800 x 600 mode");

    // The system window's client area is not the full-screen back buffer: OnSize keeps the mode's size.
    windows->Resize(handle, 100, 50);
    for (int32_t kind : {0, 2})
        EXPECT_EQ(simWindow->OnSize(kind, 0), 0);
    ExpectSizes(800, 600, 800, 600, "client area changed");

    // A new display mode reaches the window's stored size as the device's reset refreshes it; the
    // view keeps its size until OnSize.
    window->displayWidth = 640;
    window->displayHeight = 480;
    window->RefreshBackBufferSize();
    ASSERT_EQ(window->GetWidth(), 640);
    ASSERT_EQ(window->GetHeight(), 480);
    for (int32_t kind : {1, 3, 4})
        EXPECT_EQ(simWindow->OnSize(kind, 0), 0);
    ExpectSizes(800, 600, 800, 600, "kinds that change nothing");

    EXPECT_EQ(simWindow->OnSize(0, 0), 0);
    ExpectSizes(640, 480, 800, 600, "restored: the view's size, targets kept");
    Frame(0.04); // a viewport smaller than the targets

    RunDeviceCallbacks();
    ExpectSizes(640, 480, 640, 480, "the callbacks ran again");
    Frame(0.06);
}

} // namespace
