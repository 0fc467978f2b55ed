// The view's render passes: the frame's light and fogs, the sky-colour strip, the render list and its
// draw lists, the reflection, water-distance, refraction and main passes and their clip planes.
#include "Sim/View/SimView.h"

#include "Sim/View/SimViewClipPlanes.h"
#include "Sim/View/SimViewLight.h"
#include "Sim/View/SimViewRenderList.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimVisual.h"
#include "Sim/Mesh/SimMesh.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Scene/SimSceneParts.h"
#include "Sim/Scenery/SceneryEffects.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Scenery/SimSceneryMap.h"
#include "Sim/Sea/SimClipMesh.h"
#include "Sim/Sky/SimClouds.h"
#include "Sim/Sky/SimMoon.h"
#include "Sim/Sky/SimSkyDome.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/core/Exception.h"
#include "foundation/system/NightScreen.h"
#include "fx/FXLighting.h"
#include "fx/FXSail.h"
#include "fx/FXScenery.h"
#include "fx/FXSky.h"
#include "fx/FXWaveField.h"

#include <cmath>
#include <cstring>

namespace {

constexpr SBlendMode kViewBlend = {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                   D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};

// The water values of a scene without scenery: the base scenery's defaults.
struct SViewWater {
    SFloat3 colour = {0.17f, 0.27f, 0.27f};
    SFloat3 luminanceColour = {0.34f, 0.54f, 0.54f};
    float luminanceDepth = 20.0f;
    float transparencyDepth = 10.0f;
};

SViewWater WaterOf(CSimBaseScenery* scenery) {
    SViewWater water;
    if (scenery) {
        water.colour = *scenery->GetWaterColor();
        water.luminanceColour = *scenery->GetWaterLuminanceColor();
        water.luminanceDepth = scenery->GetWaterLuminanceDepth();
        water.transparencyDepth = scenery->GetWaterTransparencyDepth();
    }
    return water;
}

uint32_t OpaqueArgb(const SFloat3& colour) {
    const float rgba[4] = {colour.x, colour.y, colour.z, 1.0f};
    return ColorFloat4ToARGB(rgba);
}

// A null scenery and a scenery without a terrain effect both give null, which the callers take as
// nothing to set.
CFXScenery* TerrainEffectOf(CSimBaseScenery* scenery) {
    return scenery && scenery->terrainEffect ? scenery->terrainEffect->GetFX() : nullptr;
}

// Every effect's values of the frame: the projection, the light, the active fog and the water the
// camera may look through.
void SetEffectFrameParams(CSimViewImpl& view, const SViewWater& water) {
    // Reads activeFog, drawContext and underWaterFog, so ComputeFrameLight must have run for this
    // frame. Null effects are skipped, so a scene may have just some of them.
    CSimSceneImpl* s = SimSceneImplOf(view.scene);
    const SSceneEffects& fx = s->GetEffects();
    const SViewDrawContext& c = view.drawContext;
    const SDouble4x4& projection = view.camera->GetDeviceCamera()->projection;
    const SViewFog& fog = *view.activeFog;
    const SFloat3& lit = view.underWaterFog.colour;
    CQ3DTexture* surfaceDistance = view.targets.surfaceDistanceMap;
    for (CFXLighting* e : {static_cast<CFXLighting*>(fx.mesh), static_cast<CFXLighting*>(fx.meshBlended),
                           static_cast<CFXLighting*>(fx.mast)})
        if (e)
            e->SetFrameParams(projection, c.diffuseColour, c.skyLightColour, c.specularColour, fog.distance,
                              fog.colour, surfaceDistance, lit, water.luminanceColour, water.luminanceDepth,
                              water.transparencyDepth);
    for (CFXSailLighting* e : {static_cast<CFXSailLighting*>(fx.flag), static_cast<CFXSailLighting*>(fx.mainsail),
                               static_cast<CFXSailLighting*>(fx.gennaker), static_cast<CFXSailLighting*>(fx.jib),
                               static_cast<CFXSailLighting*>(fx.spinnaker)})
        if (e)
            e->SetFrameParams(projection, c.diffuseColour, c.skyLightColour, c.specularColour, fog.distance,
                              fog.colour, surfaceDistance, lit, water.luminanceColour, water.luminanceDepth,
                              water.transparencyDepth);
    if (fx.figures)
        fx.figures->SetFrameParams(projection, fog.colour, fog.distance);
    if (fx.rope)
        fx.rope->SetFrameParams(projection, c.diffuseColour, c.skyLightColour, fog.distance, fog.colour,
                                surfaceDistance, lit, water.luminanceColour, water.luminanceDepth,
                                water.transparencyDepth);
    if (CFXScenery* terrain = TerrainEffectOf(s->GetScenery()))
        terrain->SetFrameParams(projection, view.camera->GetDeviceCamera()->pixelFactor, c.diffuseColour,
                                c.skyLightColour, c.specularColour, fog.distance, fog.colour, surfaceDistance, lit,
                                water.luminanceColour, water.luminanceDepth, water.transparencyDepth);
    if (view.clouds && view.clouds->effect) // the sky's colour even under water
        view.clouds->effect->SetFrameParams(c.diffuseColour, c.skyLightColour, fog.distance, view.aboveWaterFog.colour);
    if (CFXWaveField* waterEffect = view.waveField ? view.waveField->GetEffect() : nullptr)
        waterEffect->SetFrameParams(projection, c.diffuseColour, c.skyLightColour, c.specularColour, lit,
                                    water.transparencyDepth);
    if (fx.waveFieldClipMesh)
        fx.waveFieldClipMesh->cameraProjection = projection;
    if (fx.spray)
        fx.spray->SetFrameParams(projection, c.diffuseColour, c.skyLightColour, fog.distance, fog.colour);
    if (fx.trees)
        fx.trees->SetFrameParams(c.diffuseColour, c.skyLightColour, c.specularColour, fog.distance, fog.colour);
}

// The surface distance map out of every effect that the frame gave it to: a render target held by
// an effect would outlive a lost device and keep the device from its reset.
void ForgetSurfaceDistanceMap(CSimViewImpl& view) {
    CSimSceneImpl* s = SimSceneImplOf(view.scene);
    const SSceneEffects& fx = s->GetEffects();
    // The calls below follow the effects that receive the map in SetEffectFrameParams; figures,
    // spray and trees, for instance, are not given it. An effect that starts to take the map there
    // needs a line here too.
    const auto forget = [](auto* e) {
        if (e && e->Effect())
            e->SetWaterDist(e->Effect(), nullptr);
    };
    forget(fx.mesh);
    forget(fx.meshBlended);
    forget(fx.mast);
    forget(fx.flag);
    forget(fx.mainsail);
    forget(fx.gennaker);
    forget(fx.jib);
    forget(fx.spinnaker);
    forget(fx.rope);
    forget(TerrainEffectOf(s->GetScenery()));
}

// The mirrored camera's view of the water: above and below trade places.
int32_t MirroredState(int32_t state) { return state == kWaterAbove ? kWaterBelow : state == kWaterBelow ? kWaterAbove : state; }

} // namespace

// ---- the frame

void CSimViewImpl::Render() {
    // The flag is set here too because SetCamera refuses a change while a frame counts as
    // unfinished, and a view that draws nothing would otherwise stay locked.
    if (!camera || !scene) {
        renderingFinished = true;
        return;
    }
    // Whatever leaves the frame early (a throwing hook, a lost device) leaves the camera unmirrored,
    // the camera free to change and no effect holding the surface distance map.
    struct FrameEnd {
        CSimViewImpl* view;
        bool mirrored = false;
        ~FrameEnd() {
            // Runs at the end of an ordinary frame as well, so the effects hold the map just while
            // the frame is being drawn.
            ForgetSurfaceDistanceMap(*view);
            if (mirrored) {
                view->camera->EndMirror();
                view->nearWaterState = MirroredState(view->nearWaterState);
                view->farWaterState = MirroredState(view->farWaterState);
            }
            view->renderingFinished = true;
        }
    } frameEnd{this};

    CSimSceneImpl* s = SimSceneImplOf(scene);
    CQ3DDevice* device = manager->GetDevice();
    // Has to come first: it fills drawContext and picks activeFog, which the effect parameters and
    // the passes below rely on. It also reads nearWaterState, so it must run before the states are
    // swapped for the mirror.
    const float h = ComputeFrameLight(drawContext, moonColour);
    const SViewWater water = WaterOf(s->GetScenery());
    SetEffectFrameParams(*this, water);
    // These lists are collected once from the unmirrored camera and serve the distance, refraction
    // and main passes; the reflection pass collects its own.
    if (drawObjects)
        CollectRenderList(drawContext, renderList, opaqueFirstList, opaqueLateList, blendedList);
    if (drawWater && waveField) {
        // The swap has to be undone together with EndMirror, or the later passes would judge water
        // and sky from the wrong side. Swapping twice restores the value.
        nearWaterState = MirroredState(nearWaterState);
        farWaterState = MirroredState(farWaterState);
        camera->BeginMirror(s->GetSeaLevelRadius());
        frameEnd.mirrored = true;
        RenderReflectionPass(drawContext, h, moonColour);
        // Cleared before the mirror is undone by hand, so that FrameEnd does not undo it a second
        // time.
        frameEnd.mirrored = false;
        camera->EndMirror();
        nearWaterState = MirroredState(nearWaterState);
        farWaterState = MirroredState(farWaterState);
        // Needs the unmirrored camera and states. It fills waterWindow, whose visible flag decides
        // whether the surface distance pass and the main pass draw the water.
        waveField->Prepare(&drawContext, nearWaterState, farWaterState, &waterWindow);
        RenderWaterDistPass(drawContext);
        RenderWaterSurfaceDistPass(drawContext, waterWindow);
        if (targets.refractionMap)
            RenderRefractionPass(drawContext, h);
    }
    // The map is drawn into a target of its own. Nothing is restored afterwards, because the main
    // pass binds its own target, depth surface and viewport.
    if (sceneryMap && sceneryMap->renderTarget && s->GetScenery()) {
        sceneryMap->BeginRender();
        s->GetScenery()->RenderMap(sceneryMap);
        sceneryMap->DrawLines();
    }
    RenderMainPass(drawContext, moonColour, waterWindow);
    // The device holds a reference to the bound depth-stencil surface; unbinding it lets the
    // surface go before a device reset.
    device->Direct3DDevice()->SetDepthStencilSurface(nullptr);
}

// ---- the frame's light

float CSimViewImpl::ComputeFrameLight(SViewDrawContext& context, SFloat3& moon) {
    CSimSceneImpl* s = SimSceneImplOf(scene);
    SViewLightInput in;
    in.camera = camera;
    in.sunPosition = s->GetSunPosition();
    // Without a moon the earth's centre stands in for it. Seen from the camera that is straight
    // down, a zenith angle of about 180 degrees, so the moon adds neither ambient nor diffuse
    // light.
    in.moonPosition = s->GetMoon() ? s->GetMoon()->position : SDouble3{0, 0, 0};
    in.cameraFrame = cameraFrame;
    in.cameraFrameInverse = cameraFrameInverse;
    in.specularFactor = specularFactor;
    in.waterColour = WaterOf(s->GetScenery()).colour;
    in.farDistance = frameFarDistance;
    SViewFrameLight light;
    ComputeViewFrameLight(in, light);
    context = light.context;
    moon = {1.0f, 1.0f, 0.95f};
    UpdateSkyStrip(light.moonLight, light.sunLight);

    const SFloat3 f = ViewHorizontalForward(*camera->GetMatrix(), cameraFrameInverse);
    const SFloat3 towardsMoon = {-light.moonLight.x, -light.moonLight.y, -light.moonLight.z};
    const SFloat3 towardsSun = {-light.sunLight.x, -light.sunLight.y, -light.sunLight.z};
    // The fog takes the colour of the sky at the horizon, 10 km away in the viewing direction, so
    // that distant objects fade into the sky behind them.
    aboveWaterFog.colour = GetSkyColor({10000.0 * f.x, 10000.0 * f.y, 0}, towardsMoon, towardsSun);
    underWaterFog.colour = light.litWaterColour;

    const SFloat3 origin = {0, 0, 0};
    const SDouble3 c = {cameraFrame.m[3][0], cameraFrame.m[3][1], cameraFrame.m[3][2]};
    CSimWaveEngine* sea = scene->GetWaveEngine();
    // The engine gives the water's height relative to the camera's frame, so the sign is turned:
    // water at -3 m means h = 3. Without an engine h is the camera's distance from the earth's
    // centre less the sea-level radius.
    const float h = sea ? -sea->GetWaterHeightAt(nullptr, &cameraFrame, &origin)
                        : float(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) - s->GetSeaLevelRadius());
    activeFog = IsUnderWaterFogActive(nearWaterState, h) ? &underWaterFog : &aboveWaterFog;
    return h;
}

SFloat3 CSimViewImpl::GetSkyColor(const SDouble3& point, const SFloat3& moonDirection, const SFloat3& sunDirection) {
    // Black without a sky dome, which then also becomes the colour of the above-water fog.
    if (!skyDome)
        return {0, 0, 0};
    const SFloat3 p = {float(point.x), float(point.y), float(point.z)};
    return ViewSkyColor(*skyDome, cameraFrame, p, moonDirection, sunDirection);
}

void CSimViewImpl::UpdateSkyStrip(const SFloat3& moonLight, const SFloat3& sunLight) {
    if (!skyStrip || !skyDome)
        return;
    uint32_t texels[kSkyStripWidth];
    ComputeSkyStrip(*skyDome, cameraFrame, ViewHorizontalForward(*camera->GetMatrix(), cameraFrameInverse), moonLight,
                    sunLight, texels);
    int32_t pitch = 0;
    void* bits = skyStrip->LockRect(nullptr, &pitch);
    // A failed lock leaves the strip's last content in place. The strip is a single row of 16
    // texels, 64 bytes, so the copy below needs no pitch.
    if (!bits)
        return;
    std::memcpy(bits, texels, sizeof texels);
    skyStrip->UnlockRect();
}

void CSimViewImpl::CollectRenderList(const SViewDrawContext& context, CItemArray<SDrawRecord>& list,
                                     CPtrList<SDrawRecord>& opaqueFirst, CPtrList<SDrawRecord>& opaqueLate,
                                     CPtrList<SDrawRecord>& blended) {
    // Just the root frames are handed over. The leading :: is needed because the unqualified name
    // would find this member instead of the free function.
    const CPtrList<CSimFrame>& roots = SimSceneImplOf(scene)->GetRootFrames();
    ::CollectRenderList(&context, roots.items, roots.count, list, opaqueFirst, opaqueLate, blended);
}

// ---- pass helpers

void CSimViewImpl::SetFullViewport(int32_t targetWidth, int32_t targetHeight) {
    const D3DVIEWPORT9 viewport = {0, 0, uint32_t(targetWidth), uint32_t(targetHeight), 0.0f, 1.0f};
    manager->GetDevice()->Direct3DDevice()->SetViewport(&viewport);
}

// Tells the effects which pass is drawn and how large its target is. The clip sign and offset are
// 0 except in the refraction pass. A pass calls this before it draws objects or terrain, as the
// effects would otherwise still carry the previous pass's values.
void CSimViewImpl::SetEffectPasses(int32_t pass, float targetWidth, float targetHeight, float clipSign,
                                   float clipOffset) {
    const SSceneEffects& fx = SimSceneImplOf(scene)->GetEffects();
    const SFloat2 size = {targetWidth, targetHeight};
    for (CFXLighting* e : {static_cast<CFXLighting*>(fx.mesh), static_cast<CFXLighting*>(fx.meshBlended),
                           static_cast<CFXLighting*>(fx.mast)})
        if (e)
            e->SetRenderPass(pass, size, clipSign, clipOffset);
    for (CFXSailLighting* e : {static_cast<CFXSailLighting*>(fx.flag), static_cast<CFXSailLighting*>(fx.mainsail),
                               static_cast<CFXSailLighting*>(fx.gennaker), static_cast<CFXSailLighting*>(fx.jib),
                               static_cast<CFXSailLighting*>(fx.spinnaker)})
        if (e)
            e->SetRenderPass(pass, size, clipSign, clipOffset);
    if (fx.rope)
        fx.rope->SetRenderPass(pass, size, clipSign, clipOffset);
    if (CFXScenery* terrain = TerrainEffectOf(SimSceneImplOf(scene)->GetScenery()))
        terrain->SetRenderPass(pass, size, clipSign, clipOffset);
}

void CSimViewImpl::DrawList(const SViewDrawContext& context, int32_t pass, CPtrList<SDrawRecord>& list) {
    // A visual can draw at once or leave its work in meshQueues, so the list must start empty;
    // queues left from the previous list would be drawn again.
    meshQueues.SetCount(0);
    for (int32_t i = 0; i < list.count; ++i)
        list[i]->visual->Render(&context, list[i], pass, 1, &meshQueues);
    IDirect3DDevice9* d3d = manager->GetDevice()->Direct3DDevice();
    // Stream 1 carries per-instance data and advances one element per instance. The queues are
    // drawn after the visuals have all been visited, so that instances of a mesh can share a draw
    // call.
    d3d->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    CFXMesh* effect = scene->GetMeshEffect();
    for (int32_t i = 0; i < meshQueues.count; ++i)
        meshQueues[i]->Render(effect);
    // Stream frequencies are device state that persists; left as they are, later draws without
    // instancing would go wrong.
    d3d->SetStreamSourceFreq(0, 1);
    d3d->SetStreamSourceFreq(1, 1);
}

void CSimViewImpl::DrawBlendedList(const SViewDrawContext& context, int32_t pass, CPtrList<SDrawRecord>& list) {
    // Goes from the last record to the first and hands over no queue list: batching by mesh would
    // break the order that blending depends on.
    for (int32_t i = list.count - 1; i >= 0; --i)
        list[i]->visual->Render(&context, list[i], pass, 1, nullptr);
}

namespace {

// Render target 0 (a texture's level 0 or a surface), the depth-stencil surface, the whole viewport,
// and the clear of colour and depth.
void BeginTarget(CQ3DDevice* device, CQ3DSurface* surface, CQ3DBaseTexture* texture, CQ3DSurface* depthStencil,
                 uint32_t width, uint32_t height, bool clearColour, uint32_t colour) {
    device->SetRenderTarget(surface, texture);
    IDirect3DDevice9* d3d = device->Direct3DDevice();
    d3d->SetDepthStencilSurface(depthStencil ? depthStencil->surface->Get() : nullptr);
    const D3DVIEWPORT9 viewport = {0, 0, width, height, 0.0f, 1.0f};
    // Has to precede Clear, which without rectangles clears the area of the viewport.
    d3d->SetViewport(&viewport);
    // Direct3D refuses to clear a depth buffer that is not bound, so the depth flag depends on the
    // surface; with neither flag there is nothing to clear.
    const uint32_t flags = (clearColour ? D3DCLEAR_TARGET : 0u) | (depthStencil ? D3DCLEAR_ZBUFFER : 0u);
    if (flags)
        d3d->Clear(0, nullptr, flags, colour, 1.0f, 0);
}

void BeginMapTarget(CQ3DDevice* device, CQ3DTexture* map, CQ3DSurface* depthStencil, uint32_t colour) {
    BeginTarget(device, map->GetSurface(), map, depthStencil, map->GetWidth(), map->GetHeight(), true, colour);
}

void SetClipPlane(CQ3DDevice* device, const SFloat4& plane) {
    const float values[4] = {plane.x, plane.y, plane.z, plane.w};
    // With vertex programs Direct3D 9 takes the plane in clip space. Bit 0 of the render state
    // switches on plane 0, and it stays on until DisableClipPlane, so each use has to be paired
    // with that call.
    device->Direct3DDevice()->SetClipPlane(0, values);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
}

void DisableClipPlane(CQ3DDevice* device) { device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0); }

void DrawMoon(CSimSceneImpl* scene, const SViewDrawContext& context, const SFloat3& colour) {
    if (CSimMoon* moon = scene->GetMoon())
        moon->Render(&context, colour);
}

// Each pass that draws objects starts with the marks cleared, so that a mesh marked in one pass
// does not count as drawn in the next.
void ClearClipMeshMarks(CSimScene* scene) {
    const CPtrList<SMeshBuffers>& meshes = SimSceneImplOf(scene)->GetClipMeshes();
    for (int32_t i = 0; i < meshes.count; ++i)
        meshes[i]->drawn = false;
}

// Called after the terrain in the reflection, refraction and main passes, so up to three times a
// frame; the two distance passes leave it out.
void CallRenderHook(const SViewRenderHook& hook) {
    if (hook.function)
        hook.function(hook.context);
}

SViewClipInput ClipInput(const CSimViewImpl& view) {
    SViewClipInput in;
    in.cameraFrame = view.cameraFrame;
    in.cameraFrameInverse = view.cameraFrameInverse;
    // Read from the camera at the moment of the call: between BeginMirror and EndMirror this is
    // the mirrored matrix, while cameraFrame is the view's own field.
    in.cameraMatrix = *view.camera->GetMatrix();
    in.cameraInverse = *view.camera->GetInverseMatrix();
    in.device = view.camera->GetDeviceCamera();
    in.seaRadius = SimSceneImplOf(view.scene)->GetSeaLevelRadius();
    in.amplitude = view.scene->GetWaveEngine() ? view.scene->GetWaveEngine()->GetTotalAmplitude() : 0.0f;
    return in;
}

} // namespace

void CSimViewImpl::RenderReflectionPass(const SViewDrawContext& context, float h, const SFloat3& moon) {
    CQ3DTexture* map = targets.reflectionMap;
    if (!map)
        return;
    CQ3DDevice* device = manager->GetDevice();
    CSimSceneImpl* s = SimSceneImplOf(scene);
    // Cleared to 0 in all channels, alpha included, so places where nothing is drawn stay
    // transparent.
    BeginMapTarget(device, map, targets.reflectionDepthStencil, 0);
    float plane[4];
    // h is the height of the real camera, so the plane keeps the side of the sea the viewer is on,
    // while the mirrored camera looks at it from the other side.
    CalcReflectionClipPlane(h, plane);
    SetClipPlane(device, {plane[0], plane[1], plane[2], plane[3]});
    SetEffectPasses(kFXPassReflection, float(map->GetWidth()), float(map->GetHeight()), 0, 0);
    ClearClipMeshMarks(scene);
    if (drawObjects) {
        // The mirrored camera sees other objects, and separate lists keep those of the real camera
        // intact for the later passes.
        CollectRenderList(context, reflectionRenderList, reflectionOpaqueFirstList, reflectionOpaqueLateList,
                          reflectionBlendedList);
        DrawList(context, kFXPassReflection, reflectionOpaqueFirstList);
    }
    if (drawTerrain && s->GetScenery())
        s->GetScenery()->RenderTerrain(&context, kFXPassReflection);
    CallRenderHook(renderHook);
    // The states are swapped here. In terms of the real camera, the moon is drawn when the near
    // plane is not wholly under water and the far plane is not wholly above it.
    if (drawSky && nearWaterState != kWaterAbove && farWaterState != kWaterBelow) {
        // Without depth writes the moon cannot hide the objects and trees drawn after it.
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device->EnableAlphaBlend(kViewBlend);
        DrawMoon(s, context, moon);
        device->DisableAlphaBlend();
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    }
    if (drawObjects)
        DrawList(context, kFXPassReflection, reflectionOpaqueLateList);
    if (drawTrees && s->GetScenery())
        s->GetScenery()->RenderTrees(&context);
    if (drawObjects) {
        device->EnableAlphaBlend(kViewBlend);
        DrawBlendedList(context, kFXPassReflection, reflectionBlendedList);
        device->DisableAlphaBlend();
    }
    DisableClipPlane(device);
}

// Draws the unmirrored camera's objects and the terrain, but no moon, trees or hook. No clip plane
// is set, so what lies above the water enters the map as well as what lies below.
void CSimViewImpl::RenderWaterDistPass(const SViewDrawContext& context) {
    CQ3DTexture* map = targets.waterDistanceMap;
    if (!map)
        return;
    CQ3DDevice* device = manager->GetDevice();
    CSimSceneImpl* s = SimSceneImplOf(scene);
    BeginMapTarget(device, map, targets.waterDistanceDepthStencil, 0);
    SetEffectPasses(kFXPassWaterDist, float(map->GetWidth()), float(map->GetHeight()), 0, 0);
    ClearClipMeshMarks(scene);
    if (drawObjects)
        DrawList(context, kFXPassWaterDist, opaqueFirstList);
    if (drawTerrain && s->GetScenery())
        s->GetScenery()->RenderTerrain(&context, kFXPassWaterDist);
    if (drawObjects) {
        DrawList(context, kFXPassWaterDist, opaqueLateList);
        device->EnableAlphaBlend(kViewBlend);
        DrawBlendedList(context, kFXPassWaterDist, blendedList);
        device->DisableAlphaBlend();
    }
}

void CSimViewImpl::RenderWaterSurfaceDistPass(const SViewDrawContext& context, const SWaveFieldWindow& window) {
    CQ3DTexture* map = targets.surfaceDistanceMap;
    if (!map)
        return;
    // Cleared even when no water is in view, because effects were handed this map at the start of
    // the frame and would otherwise read an earlier frame's distances.
    BeginMapTarget(manager->GetDevice(), map, targets.surfaceDistanceDepthStencil, 0);
    if (window.visible)
        waveField->RenderSurfaceOnly(&context, &window);
}

void CSimViewImpl::RenderRefractionPass(const SViewDrawContext& context, float h) {
    CQ3DTexture* map = targets.refractionMap;
    if (!map)
        return;
    CQ3DDevice* device = manager->GetDevice();
    CSimSceneImpl* s = SimSceneImplOf(scene);
    // Shares the reflection's depth surface, which is cleared again here, so the reflection must
    // be finished. Where nothing is drawn the map shows the under-water fog's colour, like water
    // without a visible bottom.
    BeginMapTarget(device, map, targets.reflectionDepthStencil, OpaqueArgb(underWaterFog.colour));
    float plane[4];
    CalcRefractionClipPlane(h, plane);
    SetClipPlane(device, {plane[0], plane[1], plane[2], plane[3]});
    // The sign is 1 for a camera above the water and -1 for one below. The free
    // CalcRefractionClipPlane adds the same 0.2 to the wave amplitude.
    SetEffectPasses(kFXPassRefraction, float(map->GetWidth()), float(map->GetHeight()), h > 0 ? 1.0f : -1.0f, 0.2f);
    ClearClipMeshMarks(scene);
    if (drawObjects)
        DrawList(context, kFXPassRefraction, opaqueFirstList);
    if (drawTerrain && s->GetScenery())
        s->GetScenery()->RenderTerrain(&context, kFXPassRefraction);
    CallRenderHook(renderHook);
    if (drawObjects) {
        DrawList(context, kFXPassRefraction, opaqueLateList);
        device->EnableAlphaBlend(kViewBlend);
        DrawBlendedList(context, kFXPassRefraction, blendedList);
        device->DisableAlphaBlend();
    }
    DisableClipPlane(device);
}

void CSimViewImpl::RenderMainPass(const SViewDrawContext& context, const SFloat3& moon, const SWaveFieldWindow& window) {
    CQ3DDevice* device = manager->GetDevice();
    CSimSceneImpl* s = SimSceneImplOf(scene);
    if (!targets.sceneTarget)
        return;
    // Without this the target keeps the previous picture's colour wherever nothing is drawn over
    // it. Wireframe leaves such gaps between its lines, so it forces the clear; depth is cleared
    // either way when there is a depth surface.
    const bool wantColour = clearTarget || device->GetFillMode() == D3DFILL_WIREFRAME;
    BeginTarget(device, targets.sceneTarget, nullptr, targets.sceneDepthStencil, uint32_t(width), uint32_t(height),
                wantColour, clearColour);
    SetEffectPasses(kFXPassMain, float(width), float(height), 0, 0);
    ClearClipMeshMarks(scene);
    if (drawObjects)
        DrawList(context, kFXPassMain, opaqueFirstList);
    if (drawTerrain && s->GetScenery())
        s->GetScenery()->RenderTerrain(&context, kFXPassMain);
    CallRenderHook(renderHook);

    device->EnableAlphaBlend(kViewBlend);
    const CPtrList<SMeshBuffers>& clipMeshes = s->GetClipMeshes();
    // The clip meshes go to the wave field before the water surface is drawn, and they do so even
    // when drawWater is off.
    if (waveField)
        for (int32_t i = clipMeshes.count - 1; i >= 0; --i)
            waveField->DrawClipMesh(clipMeshes[i], &context);
    device->DisableAlphaBlend();

    // drawWater is tested besides window.visible, because with the water off Render skips Prepare
    // and the window still holds older values.
    if (drawWater && waveField && window.visible)
        waveField->Render(&context, skyStrip, targets.reflectionMap, targets.refractionMap, targets.waterDistanceMap,
                          &aboveWaterFog, &underWaterFog, float(width), float(height), &window);

    // The states are the real camera's again. No sky is drawn when either plane lies wholly below
    // the wave band.
    if (drawSky && nearWaterState != kWaterBelow && farWaterState != kWaterBelow) {
        float plane[4];
        const bool clipped = CalcHorizonClipPlane(plane);
        if (clipped)
            SetClipPlane(device, {plane[0], plane[1], plane[2], plane[3]});
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        // Drawn from back to front: the dome as the background, then the moon and the clouds
        // blended over it, the clouds last so that they can cover the moon.
        if (skyDome)
            skyDome->Render(&context);
        device->EnableAlphaBlend(kViewBlend);
        DrawMoon(s, context, moon);
        if (clouds)
            clouds->Render(&context);
        device->DisableAlphaBlend();
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        if (clipped)
            DisableClipPlane(device);
    }
    if (drawObjects)
        DrawList(context, kFXPassMain, opaqueLateList);
    if (drawTrees && s->GetScenery())
        s->GetScenery()->RenderTrees(&context);
    device->EnableAlphaBlend(kViewBlend);
    // Sprays blend without writing depth, so they do not hide each other or the blended objects
    // drawn next, for which depth writes are switched on again.
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    const CPtrList<CSimSpray>& sprays = s->GetSprays();
    for (int32_t i = sprays.count - 1; i >= 0; --i)
        sprays[i]->Render(&context);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    if (drawObjects)
        DrawBlendedList(context, kFXPassMain, blendedList);
    device->DisableAlphaBlend();
}

// ---- clip planes

void CSimViewImpl::CalcReflectionClipPlane(float h, float plane[4]) {
    const SFloat4 p = ::CalcReflectionClipPlane(ClipInput(*this), h);
    plane[0] = p.x, plane[1] = p.y, plane[2] = p.z, plane[3] = p.w;
}

void CSimViewImpl::CalcRefractionClipPlane(float h, float plane[4]) {
    const SFloat4 p = ::CalcRefractionClipPlane(ClipInput(*this), h);
    plane[0] = p.x, plane[1] = p.y, plane[2] = p.z, plane[3] = p.w;
}

bool CSimViewImpl::CalcHorizonClipPlane(float plane[4]) {
    SFloat4 p;
    // farWaterState must be the real camera's, so this belongs after the mirror has ended. The
    // free function zeroes p before its first return, so the copy below is defined on failure too.
    const bool made = ::CalcHorizonClipPlane(ClipInput(*this), farWaterState, p);
    plane[0] = p.x, plane[1] = p.y, plane[2] = p.z, plane[3] = p.w;
    return made;
}
