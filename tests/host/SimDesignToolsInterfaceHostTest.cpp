// A host that makes the design tools through the export over libKorvanel.so: none without a device;
// with one, a drawing pass through the C++ interface inside a rendered frame.
#include "HostSupport.h"
#include "HostWindow.h"

#include "korvanel/Q3DDevice.hpp"
#include "korvanel/Q3DLayer.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/WindowHost.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// One test shows that a manager without a device yields no tools; the other builds the whole chain
// of root, manager with device, tools, camera and frame, and draws once. The drawing happens in
// the window's render callback, which RenderFrame calls and which reaches the tools through a
// context struct. The chain is taken down in the opposite direction, and the window host is
// unregistered last.
constexpr int32_t kSimDesignToolsInterfaceHostX8R8G8B8 = 22;
constexpr uint32_t kSimDesignToolsInterfaceHostCurrentUser = 0x80000001u;

class HostSimDesignTools : public HostOutputTest {
protected:
    void SetUp() override {
        // Both variables are set before the base SetUp, so that they hold from the start. The null
        // driver spares the simulation a sound device.
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("KORVANEL_REGISTRY_DIR", (folder.root + "/registry").c_str(), 1);
        HostOutputTest::SetUp();
    }
    void TearDown() override {
        HostOutputTest::TearDown();
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    HostTempFolder folder;
};

TEST_F(HostSimDesignTools, NoneWithoutADevice) {
    KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The manager itself is made without trouble, so the null on the next line is the answer of
    // SimDesignToolsCreate and not a result of a missing manager.
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(SimDesignToolsCreate(manager), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
}

TEST_F(HostSimDesignTools, APassDrawsThroughTheInterface) {
    // The host is registered before the root and the device are made, and its address stays
    // registered until the last line of the test, so it has to outlive them all.
    OneWindowHost host;
    Q3DSetWindowHost(&host);
    StrW* key = HostStr("Software\\KorvanelHostTest\\Display");
    KvQ3D* rootHandle = Q3DCreate(kSimDesignToolsInterfaceHostCurrentUser, key, 640, 480, 6, true, out);
    StrWDelete(key);
    ASSERT_NE(rootHandle, nullptr);
    IQ3D* root = KvInterfaceOf<IQ3D>(rootHandle);
    IQ3DAdapter* software = root->GetAdapter(root->GetAdapterCount() - 1);
    const SDisplaySettings settings = {640, 480, kSimDesignToolsInterfaceHostX8R8G8B8, 0, false, true};
    const SWindowDesc desc = {OneWindowHost::Handle(), 0};
    StrW* cacheFolder = HostStr((folder.root + "/fx/").c_str());
    // The manager creates the device itself from the root, head and window it is given. The head
    // goes through CObject first, so that the pointer is adjusted to that base before it is
    // reinterpreted as the opaque handle type.
    KvSimManager* manager =
        SimManagerCreate(reinterpret_cast<void*>(OneWindowHost::Handle()), rootHandle,
                         reinterpret_cast<KvQ3DAdapterHead*>(static_cast<CObject*>(software->GetHead(0))),
                         &settings, &desc, cacheFolder, nullptr);
    StrWDelete(cacheFolder);
    ASSERT_NE(manager, nullptr);
    // The device is borrowed from the manager: the test does not delete it, and it must not be
    // used once the manager is gone.
    IQ3DDevice* device = KvInterfaceOf<ISimManager>(manager)->GetDevice();
    ASSERT_NE(device, nullptr);

    KvSimDesignTools* toolsHandle = SimDesignToolsCreate(manager);
    ASSERT_NE(toolsHandle, nullptr);
    ISimDesignTools* tools = KvInterfaceOf<ISimDesignTools>(toolsHandle);
    KvControllerManager* controllers =
        reinterpret_cast<KvControllerManager*>(KvInterfaceOf<ISimManager>(manager)->GetControllerManager());
    // The tracker's handle is not kept. Had its creation failed, SimCameraCreate would have
    // received null and returned null, so the check below covers both steps.
    KvSimCamera* cameraHandle = SimCameraCreate(SimDesignTrackerCreate(controllers));
    ASSERT_NE(cameraHandle, nullptr);
    KvSimFrame* frameHandle = SimGlobalFrameCreate(nullptr, nullptr, manager, 0, 0);
    ASSERT_NE(frameHandle, nullptr);

    // The struct carries what the callback needs, as a lambda without captures can only reach it
    // through the void pointer.
    struct Pass {
        ISimDesignTools* tools;
        ISimCamera* camera;
        ISimFrame* frame;
        int drawn = 0;
    } pass{tools, KvInterfaceOf<ISimCamera>(cameraHandle), KvInterfaceOf<ISimFrame>(frameHandle)};
    IQ3DWindow* window = device->GetWindow(0);
    window->SetRenderCallback({[](void* c, IQ3DWindow*) {
                                   auto* p = static_cast<Pass*>(c);
                                   const float size[2] = {1, 1};
                                   // The drawing calls stand between BeginDraw, which takes the
                                   // camera to draw with, and EndDraw. Frame positions are given
                                   // in each call, so one pass can draw in several frames.
                                   p->tools->BeginDraw(p->camera);
                                   p->tools->DrawFrameAxes(p->frame, true, 1);
                                   p->tools->DrawCross(p->frame, {0, 0, 1}, 0.5f, 0xffffffff);
                                   p->tools->DrawLine(p->frame, {0, 0, 0}, {1, 1, 1}, 0xffffffff);
                                   p->tools->DrawFramePlane(p->frame, {0, 0, 0}, {0, 0, 1}, size, 0xffff0000,
                                                            0xff0000ff);
                                   p->tools->EndDraw();
                                   ++p->drawn;
                               },
                               &pass});
    device->RenderFrame(&window, 1, true);
    // The callback still points at pass and, through it, at objects deleted below, so it is
    // removed before they go.
    window->SetRenderCallback({nullptr, nullptr});
    EXPECT_EQ(pass.drawn, 1);
    // One RenderFrame must reach the host as exactly one frame.
    EXPECT_EQ(host.frames, 1);

    // Frame, camera and tools go before the manager they were made from, and the manager before
    // the root that its device came from.
    ObjectDelete(reinterpret_cast<KvObject*>(frameHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(cameraHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(toolsHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
    ObjectDelete(reinterpret_cast<KvObject*>(rootHandle));
    Q3DSetWindowHost(static_cast<IQ3DWindowHost*>(nullptr));
}

} // namespace
