// The simulation window: a render window of the 3D layer with the view its scene made for it. Each
// frame the layer renders into the window, the view draws the scene, copies it onto the back buffer
// and the host draws its overlays.
#pragma once

#include "korvanel/Sim.hpp"

#include <cstdint>

class CQ3DWindow;
class CSimScene;
class CSimViewImpl;
class IQ3DWindow;

class CSimWindow final : public ISimWindow {
public:
    // The view's construction may throw (the wind sound's wave file); nothing is left hooked then.
    CSimWindow(CQ3DWindow* window, CSimScene* scene);
    ~CSimWindow() override;

    ISimView* GetView() override;
    void SetRenderCallback(void (*function)(void* data), void* data) override;
    int32_t OnSize(int32_t kind, uint32_t value) override;

    // The render hook the window installs in its render window.
    void Render();
    static void RenderHook(void* context, IQ3DWindow* window);
    // The scene deletes the view before the window: the window unhooks and draws nothing from now on.
    void OnViewDeleted();

    CSimViewImpl* View() const { return view; }

    void (*renderCallback)(void* data) = nullptr;
    void* callbackData = nullptr;
    CQ3DWindow* window; // not owned
    CSimScene* scene;   // not owned; null once the scene deleted the view
    CSimViewImpl* view = nullptr; // owned; null once the scene deleted it
};
