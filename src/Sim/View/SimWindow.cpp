// The simulation window: its view, render hook, size notifications and destruction order.
#include "Sim/View/SimWindow.h"

#include "Sim/Scene/SimScene.h"
#include "Sim/View/SimView.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DWindow.h"
#include "platform/WindowServices.h"

namespace {

// Size types of the system's size message that give the window a new client area.
constexpr int32_t kSizeRestored = 0, kSizeMaximized = 2;

} // namespace

// A null view is allowed: the hook is installed all the same, and Render, OnSize and the
// destructor each test for it. The view's link back to this window is set before the hook, so the
// first frame already finds both ends joined.
CSimWindow::CSimWindow(CQ3DWindow* renderWindow, CSimScene* owner) : window(renderWindow), scene(owner) {
    CSimView* made = SimSceneImplOf(scene)->CreateView(window->GetWidth(), window->GetHeight(), window);
    view = static_cast<CSimViewImpl*>(made);
    if (view)
        view->ownerWindow = this;
    window->SetRenderCallback({&CSimWindow::RenderHook, this});
}

// The hook goes first, so the render window cannot call into a half-destroyed object.
CSimWindow::~CSimWindow() {
    window->SetRenderCallback({nullptr, nullptr});
    if (!view)
        return;
    // The link back is cut before the view is removed and deleted, so neither step can reach this
    // window through it.
    view->ownerWindow = nullptr;
    SimSceneImplOf(scene)->RemoveView(view);
    delete view;
    view = nullptr;
}

ISimView* CSimWindow::GetView() { return view; }

void CSimWindow::SetRenderCallback(void (*function)(void* data), void* data) {
    renderCallback = function;
    callbackData = data;
}

// A minimised window (kind 1) returns early and the view keeps its size.
int32_t CSimWindow::OnSize(int32_t kind, uint32_t) {
    if ((kind != kSizeRestored && kind != kSizeMaximized) || !view)
        return 0;
    int32_t width = window->GetWidth(), height = window->GetHeight();
    if (window->IsWindowed()) {
        RECT client = {};
        platform::WindowGetClientRect(window->window, &client);
        width = client.right;
        height = client.bottom;
    }
    view->SetSize(width, height);
    return 0;
}

// The overlays come last because they must lie on top of the copied scene. Without a host callback
// the overlay pass is neither begun nor ended.
void CSimWindow::Render() {
    if (!view)
        return;
    view->Render();
    if (window->swapChain)
        view->PresentToBackBuffer(window->swapChain->backBuffer);
    if (!renderCallback)
        return;
    CQ3DDevice* device = window->device;
    device->RenderOverlays(window->GetWidth(), window->GetHeight());
    renderCallback(callbackData);
    device->EndOverlays();
}

void CSimWindow::RenderHook(void* context, IQ3DWindow*) { static_cast<CSimWindow*>(context)->Render(); }

void CSimWindow::OnViewDeleted() {
    window->SetRenderCallback({nullptr, nullptr});
    // With the view null the destructor returns early and never touches the scene pointer.
    view = nullptr;
    scene = nullptr;
}
