/*
 * Picks surface formats the display supports, makes a view's D3D9 targets from them and keeps a
 * text describing them. Create settles the scene format first, since the multisample mode and the
 * depth format are chosen to fit it, and then makes the smaller maps if their size is not zero.
 * Several members can point at one depth-stencil surface, so Release compares pointers before it
 * deletes. Create overwrites its pointers without freeing what they held, so a second Create needs
 * a Release before it.
 */
#include "Sim/View/SimViewTargets.h"

#include "Q3D/Q3DAdapter.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DSurface.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DWindow.h"

#include "dxwrap/DXEnumText.h"
#include "foundation/core/Exception.h"

#include <cmath>

namespace {

const D3DFORMAT kHighRangeFormats[] = {D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F};
const D3DFORMAT kDistanceFormats[] = {D3DFMT_R32F, D3DFMT_R16F, D3DFMT_G16R16F};
constexpr uint32_t kBlending = 1, kTexture = 2;

StrW SurfaceText(const char16_t* prefix, CQ3DSurface* surface) {
    D3DSURFACE_DESC description{};
    surface->surface->Get()->GetDesc(&description);
    StrW text(prefix);
    text += D3DSurfaceDescToStr(description);
    return text;
}

} // namespace

// The cap of 1 << 20 comes before the cast, so a huge product cannot overflow int32_t. NaN,
// infinite, zero and negative products give 0, and so does a tiny one: 0.5 x 1 is 0.5, which
// rounds to the even 0.
int32_t ViewMapSize(float factor, int32_t size) {
    const double value = std::nearbyint(double(factor) * double(size));
    return std::isfinite(value) && value > 0 ? int32_t(std::fmin(value, 1 << 20)) : 0;
}

void CSimViewTargets::Create(CQ3DWindow* targetWindow, int32_t width, int32_t height,
                             const SViewTargetRequest& request) {
    // Stored before anything is made, because Release reaches the texture manager through it, even
    // after Create has thrown halfway.
    window = targetWindow;
    CQ3DDevice* device = window->device;
    const CQ3DAdapterFormat* display = window->adapterFormat;

    D3DFORMAT sceneFormat = display->GetBackBufferFormat();
    highRangeScene = display->FindRenderTargetFormat(&sceneFormat, kHighRangeFormats, 2, kBlending);
    // The search writes through the pointer, so the fallback sets the format afresh instead of
    // relying on what a failed search left there.
    if (!highRangeScene)
        sceneFormat = display->GetBackBufferFormat();
    // Direct3D 9 wants a render target and its depth-stencil to share one multisample type and
    // quality, so the pair chosen here goes into both surfaces.
    display->ChooseMultisample(&multisampleType, &multisampleQuality, D3DMULTISAMPLE_TYPE(request.multisampleType),
                               request.multisampleQuality, sceneFormat);
    sceneTarget = device->CreateRenderTarget(width, height, sceneFormat, multisampleType, multisampleQuality);

    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    if (!display->FindDepthStencilFormat(&depthFormat, sceneFormat, multisampleType))
        throw CException(u"Could not find a supported depth-stencil buffer format");
    sceneDepthStencil =
        device->CreateDepthStencilSurface(width, height, depthFormat, multisampleType, multisampleQuality);

    const int32_t w = ViewMapSize(request.mapSizeFactor, width), h = ViewMapSize(request.mapSizeFactor, height);
    // If either side rounds to 0, no map is made: the map pointers stay null and Describe writes
    // its "none" texts.
    if (w > 0 && h > 0) {
        CQ3DTextureManager* textures = device->textureManager;
        D3DFORMAT mapFormat = D3DFMT_A8R8G8B8;
        highRangeReflection = display->FindRenderTargetFormat(&mapFormat, kHighRangeFormats, 2, kBlending | kTexture);
        if (!highRangeReflection)
            mapFormat = D3DFMT_A8R8G8B8;
        reflectionMap = textures->CreateTexture(w, h, mapFormat, 0, kQ3DTextureRenderTarget);
        refractionMap = textures->CreateTexture(w, h, mapFormat, 0, kQ3DTextureRenderTarget);
        // The maps are not multisampled, so a multisampled scene depth-stencil cannot serve them
        // and a separate one is made. Otherwise the scene's is shared, which relies on a map size
        // factor of at most 1, as a depth-stencil must be no smaller than its target.
        reflectionDepthStencil = multisampleType == D3DMULTISAMPLE_NONE
                                     ? sceneDepthStencil
                                     : device->CreateDepthStencilSurface(w, h, depthFormat, D3DMULTISAMPLE_NONE, 0);
        D3DFORMAT distanceFormat = D3DFMT_UNKNOWN;
        // Without a fitting distance format both distance maps and their depth pointers stay null,
        // while reflection and refraction still work.
        if (display->FindRenderTargetFormat(&distanceFormat, kDistanceFormats, 3, kTexture)) {
            waterDistanceMap = textures->CreateTexture(w, h, distanceFormat, 0, kQ3DTextureRenderTarget);
            surfaceDistanceMap = textures->CreateTexture(w, h, distanceFormat, 0, kQ3DTextureRenderTarget);
            waterDistanceDepthStencil = reflectionDepthStencil;
            surfaceDistanceDepthStencil = reflectionDepthStencil;
        }
    }
    Describe(true);
}

void CSimViewTargets::Release() {
    if (window) {
        CQ3DTextureManager* textures = window->device->textureManager;
        for (CQ3DTexture** map : {&waterDistanceMap, &surfaceDistanceMap, &reflectionMap, &refractionMap}) {
            if (*map)
                textures->ReleaseTexture(*map);
            *map = nullptr;
        }
    }
    highRangeReflection = false;
    // These two are aliases of the reflection depth-stencil, so they are cleared and not deleted.
    waterDistanceDepthStencil = nullptr;
    surfaceDistanceDepthStencil = nullptr;
    // This test must come before the scene depth-stencil is deleted and cleared; afterwards a
    // shared surface would look separate and be deleted twice.
    if (reflectionDepthStencil != sceneDepthStencil)
        delete reflectionDepthStencil;
    reflectionDepthStencil = nullptr;
    delete sceneDepthStencil;
    sceneDepthStencil = nullptr;
    delete sceneTarget;
    sceneTarget = nullptr;
    highRangeScene = false;
    multisampleType = D3DMULTISAMPLE_NONE;
    multisampleQuality = 0;
    Describe(false);
}

void CSimViewTargets::Describe(bool created) {
    for (StrW& text : descriptions)
        text = StrW();
    if (!created)
        return;
    if (sceneTarget)
        descriptions[kViewTargetScene] = SurfaceText(u"SceneRenderTarget: ", sceneTarget);
    if (sceneDepthStencil)
        descriptions[kViewTargetSceneDepth] = SurfaceText(u"SceneDepthStencilBuffer: ", sceneDepthStencil);
    struct Pair {
        CQ3DTexture* map;
        CQ3DSurface* depth;
        const char16_t *mapPrefix, *depthPrefix, *mapNone, *depthNone;
    };
    const Pair pairs[] = {
        {reflectionMap, reflectionDepthStencil, u"ReflMap: ", u"ReflDepthStencilBuffer: ", u"ReflMap: none",
         u"ReflDepthStencilBuffer: none"},
        {refractionMap, reflectionDepthStencil, u"RefrMap: ", u"RefrDepthStencilBuffer: ", u"RefrMap: none",
         u"RefrDepthStencilBuffer: none"},
        {waterDistanceMap, waterDistanceDepthStencil, u"WaterDistMap: ", u"WaterDistDepthStencilBuffer: ",
         u"WaterDistMap: none", u"WaterDistDepthStencilBuffer: none"},
    };
    // Each pair fills two neighbouring slots after the two scene ones: i = 1 writes 4 and 5, the
    // refraction map and its depth. The order of pairs must therefore follow the kViewTarget
    // values.
    for (int32_t i = 0; i < 3; ++i) {
        const Pair& p = pairs[i];
        const bool present = p.map && p.depth;
        descriptions[2 + 2 * i] = present ? SurfaceText(p.mapPrefix, p.map->GetSurface()) : StrW(p.mapNone);
        descriptions[3 + 2 * i] = present ? SurfaceText(p.depthPrefix, p.depth) : StrW(p.depthNone);
    }
}

void CSimViewTargets::PresentToBackBuffer(CQ3DSurface* backBuffer) const {
    if (!sceneTarget || !backBuffer || !window)
        return;
    D3DSURFACE_DESC description{};
    sceneTarget->surface->Get()->GetDesc(&description);
    const RECT source = {0, 0, int32_t(description.Width), int32_t(description.Height)};
    // The null destination rectangle means the whole back buffer. StretchRect also resolves a
    // multisampled source, so no separate resolve step is needed.
    window->device->Direct3DDevice()->StretchRect(sceneTarget->surface->Get(), &source,
                                                  backBuffer->surface->Get(), nullptr, D3DTEXF_NONE);
}
