// The render targets of a view: the scene target and its depth-stencil of the view's size, and the
// reflection, refraction and two distance maps of a reduced size, with their format choice, their
// creation and release around the window's device resources, their description texts and the copy
// of the scene target onto the back buffer.
#pragma once

#include "foundation/text/StrW.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

class CQ3DSurface;
class CQ3DTexture;
class CQ3DWindow;

enum : int32_t {
    kViewTargetScene = 0,
    kViewTargetSceneDepth,
    kViewTargetReflection,
    kViewTargetReflectionDepth,
    kViewTargetRefraction,
    kViewTargetRefractionDepth,
    kViewTargetWaterDistance,
    kViewTargetWaterDistanceDepth,
    kViewTargetCount
};

// What the targets take from the scene's render settings.
struct SViewTargetRequest {
    int32_t multisampleType = 0;
    uint32_t multisampleQuality = 0;
    float mapSizeFactor = 0.5f;
};

// The integer nearest to factor x size, halves to the even one (511.5 gives 512, 383.5 gives 384).
int32_t ViewMapSize(float factor, int32_t size);

class CSimViewTargets {
public:
    CSimViewTargets() = default;
    ~CSimViewTargets() { Release(); }
    CSimViewTargets(const CSimViewTargets&) = delete;
    CSimViewTargets& operator=(const CSimViewTargets&) = delete;

    // Throws "Could not find a supported depth-stencil buffer format" when no depth format fits; what
    // was made before stays for Release.
    void Create(CQ3DWindow* window, int32_t width, int32_t height, const SViewTargetRequest& request);
    // Safe to call any number of times: a second call finds nothing left.
    void Release();
    void Describe(bool created);
    // A point copy of the scene target onto the whole back buffer.
    void PresentToBackBuffer(CQ3DSurface* backBuffer) const;

    CQ3DSurface* sceneTarget = nullptr;      // owned
    CQ3DSurface* sceneDepthStencil = nullptr; // owned
    bool highRangeScene = false;
    CQ3DTexture* reflectionMap = nullptr;  // released through the texture manager
    CQ3DTexture* refractionMap = nullptr;  // released through the texture manager
    CQ3DSurface* reflectionDepthStencil = nullptr; // owned unless it is the scene depth-stencil
    bool highRangeReflection = false;
    CQ3DTexture* waterDistanceMap = nullptr;        // released through the texture manager
    CQ3DSurface* waterDistanceDepthStencil = nullptr; // the reflection depth-stencil
    CQ3DTexture* surfaceDistanceMap = nullptr;       // released through the texture manager
    CQ3DSurface* surfaceDistanceDepthStencil = nullptr; // the reflection depth-stencil
    D3DMULTISAMPLE_TYPE multisampleType = D3DMULTISAMPLE_NONE;
    uint32_t multisampleQuality = 0;
    StrW descriptions[kViewTargetCount];

private:
    CQ3DWindow* window = nullptr; // not owned; the one the targets were last made on
};
