// The wave field's device side: its textures and water effect, the main and distance draws, the clip
// meshes and picking.
#include "Sim/Sea/SimWaveFieldImpl.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Picking.h"
#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DEffects.h"
#include "Q3D/Q3DTextures.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Sea/SimClipMesh.h"
#include "Sim/Sea/SimHullWaveSource.h"
#include "Sim/Sea/SimWaveEngine.h"
#include "Sim/Sea/SimWaveFieldEffect.h"
#include "fx/FXWaveField.h"

#include "foundation/maths/Matrix.h"
#include "korvanel/Sim.hpp"

#include <cmath>

namespace {

// Points are row vectors: rows 0 to 2 of the matrix are the axes and row 3 is the origin, so the
// point (0, 0, 0) comes out as row 3.
SDouble3 TransformPoint(const SDouble4x4& m, const SDouble3& p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Leaves out row 3, as a direction has no place: with the translation in, a light or wind vector
// would gain millions of metres.
SDouble3 RotateVector(const SDouble4x4& m, const SDouble3& p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

SDouble3 SimWaveFieldImplRow(const SDouble4x4& m, int32_t row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

SDouble3 ToDouble(const SFloat3& v) { return {v.x, v.y, v.z}; }

SFloat3 SimWaveFieldImplToFloat(const SDouble3& v) {
    return {float(v.x), float(v.y), float(v.z)};
}

// What the window needs of the view's camera: its global place, its frustum's corners carried into
// global coordinates and its pixel-size factor.
SWaveFieldCamera CameraOf(const SViewDrawContext* context) {
    SWaveFieldCamera out{};
    const SDouble4x4& m = *context->camera->GetMatrix();
    out.position = SimWaveFieldImplRow(m, 3);
    out.xAxis = SimWaveFieldImplRow(m, 0);
    out.farDistance = context->farDistance;
    // The device camera's corners 0 to 3 are the near plane and 4 to 7 the far plane. Without a
    // device camera the corners and the pixel factor stay zero.
    if (const CQ3DCamera* device = context->camera->GetDeviceCamera()) {
        for (int32_t i = 0; i < 4; ++i) {
            out.nearCorners[i] = TransformPoint(m, ToDouble(device->corners[i]));
            out.farCorners[i] = TransformPoint(m, ToDouble(device->corners[4 + i]));
        }
        out.viewportFactor = device->pixelFactor;
    }
    return out;
}

} // namespace

CSimWaveFieldImpl::CSimWaveFieldImpl(CSimScene* owner, CSimManager* simManager, const StrW& folder)
    : grid(dynamic_cast<CSimWaveEngineImpl*>(owner ? owner->GetWaveEngine() : nullptr)), scene(owner),
      manager(simManager), dataFolder(folder) {
    device = manager ? manager->GetDevice() : nullptr;
    grid.AttachDevice(device);
    if (!device)
        return;
    if (grid.engine) {
        // The scene has no setting for lit bow waves: they are always lit.
        const int32_t anisotropy = scene ? scene->GetTerrainAnisotropy() : 0;
        effect = new CSimWaveFieldEffect(device, grid.engine, true, anisotropy);
    }
    try {
        // The Fresnel table is loaded before the layers because SetBreakersTexture already binds
        // it to the effect. The three layer calls bind all four textures again, so those still
        // null at first are replaced by the last call.
        StrW fresnel = dataFolder;
        fresnel.AppendChars(u"WaterFresnelLinear.dds");
        fresnelTexture = device->GetTextureManager()->LoadTexture(fresnel, D3DFMT_UNKNOWN, 0, 0, true);
        SetBreakersTexture(StrW(u"WaterBreakers.dds"), 16.0f);
        SetFoamTexture(StrW(u"WaterFoam.dds"), 32.0f);
        SetBumpTexture(StrW(u"WaterHeightNormal.dds"), 32.0f);
        BindEffect();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the textures and the effect
        // made so far are released here.
        ReleaseDevice();
        throw;
    }
}

CSimWaveFieldImpl::~CSimWaveFieldImpl() {
    ReleaseDevice();
}

// The textures go back to the manager that loaded them, so the device must still exist at this
// point.
void CSimWaveFieldImpl::ReleaseDevice() {
    if (device) {
        CQ3DTextureManager* textures = device->GetTextureManager();
        textures->ReleaseTexture(fresnelTexture);
        textures->ReleaseTexture(breakersTexture);
        textures->ReleaseTexture(bumpTexture);
        textures->ReleaseTexture(foamTexture);
    }
    fresnelTexture = breakersTexture = bumpTexture = foamTexture = nullptr;
    delete effect;
    effect = nullptr;
}

// Reloads the texture when the file name differs from the stored one and treats the tile size
// separately, so a change of size alone keeps the texture. Without a device the name is stored and
// nothing is loaded.
void CSimWaveFieldImpl::SetLayerTexture(SWaveFieldLayer& layer, CQ3DTexture*& texture, StrW& name, const StrW& fileName,
                                    float tileSize) {
    if (!(name == fileName)) {
        name = fileName;
        if (device) {
            CQ3DTextureManager* textures = device->GetTextureManager();
            textures->ReleaseTexture(texture);
            texture = nullptr;
            StrW path = dataFolder;
            path.Append(fileName);
            texture = textures->LoadTexture(path, D3DFMT_UNKNOWN, 3, 0, true);
        }
    }
    if (layer.tileSize != tileSize) {
        layer.tileSize = tileSize;
        layer.reciprocalTileSize = 1.0f / tileSize;
    }
    // Forgetting the bound effect makes BindEffect pass the textures on again although the effect
    // is the same; otherwise it would go on using the released texture.
    effectBound = nullptr;
    BindEffect();
}

void CSimWaveFieldImpl::SetBreakersTexture(const StrW& fileName, float tileSize) {
    SetLayerTexture(grid.breakers, breakersTexture, breakersFile, fileName, tileSize);
}

void CSimWaveFieldImpl::SetBumpTexture(const StrW& fileName, float tileSize) {
    SetLayerTexture(grid.bump, bumpTexture, bumpFile, fileName, tileSize);
}

void CSimWaveFieldImpl::SetFoamTexture(const StrW& fileName, float tileSize) {
    SetLayerTexture(grid.foam, foamTexture, foamFile, fileName, tileSize);
}

void CSimWaveFieldImpl::BindEffect() {
    if (!effect || !effect->effect || effectBound == effect->effect)
        return;
    CFXWaveField* fx = effect->effect;
    Q3DEffectSetTexture(fresnelTexture, fx->textureFresnelMap, fx->entry);
    Q3DEffectSetTexture(breakersTexture, fx->textureBreakers, fx->entry);
    Q3DEffectSetTexture(bumpTexture, fx->textureBump, fx->entry);
    Q3DEffectSetTexture(foamTexture, fx->textureFoam, fx->entry);
    // Before the first SetWaveParams the stored values are all zero, so they are held back until
    // then.
    if (waveParamsSet)
        effect->SetWaveParams(waveParams);
    effectBound = fx;
}

// Refresh comes before BindEffect because it may delete the effect and make another. For the same
// reason callers should not keep the pointer past the next call.
CFXWaveField* CSimWaveFieldImpl::GetEffect() {
    if (!effect)
        return nullptr;
    effect->Refresh();
    BindEffect();
    return effect->effect;
}

void CSimWaveFieldImpl::Prepare(const SViewDrawContext* context, int32_t nearMode, int32_t skirtMode,
                            SWaveFieldWindow* window) {
    grid.Prepare(CameraOf(context), nearMode, skirtMode, window);
}

void CSimWaveFieldImpl::Step(const SSimStep* step, const SDouble3& cameraPosition) {
    grid.StepLayers(step->dt, cameraPosition);
}

// Turns the scene's wind into a speed and direction in the grid frame, from which the grid works
// out the thirteen values. They are kept so that BindEffect can hand them on later. Without a
// scene the wind is zero.
void CSimWaveFieldImpl::SetWaveParams() {
    SFloat3 windVector = {0, 0, 0};
    float speed = 0, direction = 0;
    if (scene) {
        // The scene's wind at the grid's origin, in the grid's horizontal axes.
        const SDouble3 origin = SimWaveFieldImplRow(grid.gridToGlobal, 3);
        scene->GetHorizontalWindAt(&origin, &windVector);
        // The wind is a vector in global axes, so it is rotated but not moved; a local wind of (3,
        // 4) m/s gives a speed of 5.
        const SDouble3 local = RotateVector(grid.globalToGrid, ToDouble(windVector));
        speed = float(std::hypot(local.x, local.y));
        direction = float(std::atan2(local.y, local.x));
    }
    grid.SetWaveParams(speed, direction, waveParams);
    waveParamsSet = true;
    if (effect && effect->effect)
        effect->SetWaveParams(waveParams);
}

// Draws the vertices that the last visible Prepare left in the buffer, so that call has to come
// first. The trains and the bow wave sources are collected into arrays of four slots; slots
// without a train or source stay zero or null.
void CSimWaveFieldImpl::Render(const SViewDrawContext* context, CQ3DTexture* skyStrip, CQ3DTexture* reflectionMap,
                               CQ3DTexture* refractionMap, CQ3DTexture* waterDistanceMap,
                               const SViewFog* aboveWaterFog, const SViewFog* underWaterFog, float targetWidth,
                               float targetHeight, const SWaveFieldWindow* window) {
    (void)underWaterFog;
    CFXWaveField* fx = GetEffect();
    if (!fx || !grid.vertexBuffer || !context->camera)
        return;
    SDouble4x4 gridToCamera;
    // Grid to global, then global to camera, multiplied in double: near 6.4 million metres a float
    // steps by 0.5 m, while the product's offset is just the camera's distance from the grid's
    // origin.
    MatrixMultiply_d4x4(grid.gridToGlobal, *context->camera->GetInverseMatrix(), gridToCamera);
    // The grid's origin is the sea point under the camera, which puts the camera at x = y = 0 and
    // leaves its height.
    const SFloat3 cameraPosition = {0, 0, window->cameraHeight};
    const SFloat3 light =
        SimWaveFieldImplToFloat(RotateVector(grid.globalToGrid, ToDouble(context->lightDirection)));
    device->SetIndices(grid.indexBuffer);
    device->SetStreamSource(grid.vertexBuffer, 0);

    CSimWaveEngineImpl* engine = grid.engine;
    const SDouble3 origin = SimWaveFieldImplRow(grid.gridToGlobal, 3);
    float phases[kWaveFieldSlots] = {};
    const int32_t trains = std::min(effect->trainCount, kWaveFieldSlots);
    for (int32_t i = 0; i < trains; ++i) {
        double offset = 0;
        float attenuation = 0;
        engine->trains[i]->GetLocalPhase(origin, &offset, &attenuation);
        // Whole cycles are dropped in double before the narrowing, which would otherwise lose the
        // fraction: 123456789.25 becomes 0.25, to which the train's own phase is added.
        phases[i] = float(std::fmod(offset, 1.0)) + engine->trains[i]->phase;
    }

    // Sources beyond the fourth have no slot in the effect: the first four are drawn.
    const int32_t sources = std::min(engine->sources.count, kWaveFieldSlots);
    float lambdas[kWaveFieldSlots] = {}, crests[kWaveFieldSlots] = {}, fronts[kWaveFieldSlots] = {};
    float rampStarts[kWaveFieldSlots] = {}, rearLimits[kWaveFieldSlots] = {};
    float coreHalfWidths[kWaveFieldSlots] = {}, halfWidths[kWaveFieldSlots] = {};
    SFloat2 fades[kWaveFieldSlots] = {};
    SDouble4x4 toSource[kWaveFieldSlots] = {}, fromSource[kWaveFieldSlots] = {};
    CQ3DBaseTexture* sourceTextures[kWaveFieldSlots] = {};
    for (int32_t j = 0; j < sources; ++j) {
        SHullWaveSource* s = engine->sources[j];
        s->UpdateTexture();
        crests[j] = s->crestAmplitude;
        lambdas[j] = s->lambda;
        fronts[j] = s->frontExtent;
        sourceTextures[j] = s->texture;
        // Takes grid coordinates straight to the source's, so that the large global offsets cancel
        // in double. The inverse leads back to the grid.
        MatrixMultiplyAffine_d4x4(grid.gridToGlobal, s->glbToSource, toSource[j]);
        MatrixInvert_d4x4(toSource[j], fromSource[j]);
        fades[j] = {s->s1, s->s2};
        rampStarts[j] = s->rampStart;
        rearLimits[j] = s->rearLimit;
        coreHalfWidths[j] = s->coreHalfWidth;
        halfWidths[j] = s->halfWidth;
    }
    const float angle = kHullWaveAngle;
    fx->SetBowWaves(sources, std::sin(angle), std::cos(angle), 1.0f / std::tan(angle), fades, rampStarts, rearLimits,
                    coreHalfWidths, halfWidths);

    // The surface can be seen from above and from under the water, so both sides are drawn.
    // Afterwards culling is set to counter-clockwise, whatever it was before the call.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    fx->Render(reflectionMap, gridToCamera, skyStrip, refractionMap, waterDistanceMap, aboveWaterFog->distance,
               aboveWaterFog->colour, grid.bumpPhase, phases, lambdas, crests, toSource, fromSource, fronts,
               sourceTextures, {grid.bump.offset[0], grid.bump.offset[1]},
               {grid.foam.offset[0], grid.foam.offset[1]}, {grid.breakers.offset[0], grid.breakers.offset[1]}, light,
               cameraPosition, grid.VertexCount(), grid.triangleCount, {targetWidth, targetHeight});
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

// Draws the same buffers as Render, but with just the matrix and the camera position: no maps,
// phases or sources. It goes through GetEffect too, so it may be the call that rebuilds the
// effect.
void CSimWaveFieldImpl::RenderSurfaceOnly(const SViewDrawContext* context, const SWaveFieldWindow* window) {
    CFXWaveField* fx = GetEffect();
    if (!fx || !grid.vertexBuffer || !context->camera)
        return;
    SDouble4x4 gridToCamera;
    MatrixMultiply_d4x4(grid.gridToGlobal, *context->camera->GetInverseMatrix(), gridToCamera);
    device->SetIndices(grid.indexBuffer);
    device->SetStreamSource(grid.vertexBuffer, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    fx->RenderSurfaceOnly(gridToCamera, {0, 0, window->cameraHeight}, grid.VertexCount(), grid.triangleCount);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void CSimWaveFieldImpl::DrawClipMesh(SMeshBuffers* mesh, const SViewDrawContext* context) {
    // Set before the checks, so the mesh counts as drawn even when a missing effect, buffer, frame
    // or camera ends the call.
    mesh->drawn = true;
    CFXWaveFieldClipMesh* fx = scene ? scene->GetWaveFieldClipMeshEffect() : nullptr;
    if (!fx || !mesh->indexBuffer || !mesh->vertexBuffer || !mesh->frame || !context->camera)
        return;
    CQ3DDevice* meshDevice = mesh->device;
    meshDevice->SetIndices(mesh->indexBuffer);
    meshDevice->SetStreamSource(mesh->vertexBuffer, 0);
    SDouble4x4 toCamera;
    MatrixMultiply_d4x4(*mesh->frame->GetGlobalMatrix(), *context->camera->GetInverseMatrix(), toCamera);
    fx->Render(toCamera, mesh->vertexCount, mesh->indexCount / 3);
}

void CSimWaveFieldImpl::Pick(const SSimPickRay* ray, CQ3DPickedFaceArray* faces) {
    // A detail below 0 means that no level has been set, so there is no grid to test.
    if (grid.detail < 0)
        return;
    const SPickRay global = {ray->origin, ray->direction, ray->values[0], ray->values[1], ray->values[2], ray->flag};
    const double radius = grid.engine ? grid.engine->GetSeaRadius() : 6371007.181;
    const double amplitude = grid.engine ? grid.engine->GetTotalAmplitude() : 0;
    SPickSphereHit sphereHit;
    // The sphere is the sea's, raised by the total amplitude. In mode 0, with the camera above the
    // wave band, a ray that misses it is dropped without a look at the triangles; the other modes
    // go straight to them.
    if (grid.mode == 0 && !IntersectRayAndSphereD(global, {0, 0, 0}, radius + amplitude, &sphereHit))
        return;
    const SPickRay local = {TransformPoint(grid.globalToGrid, ray->origin),
                            RotateVector(grid.globalToGrid, ray->direction), ray->values[0], ray->values[1],
                            ray->values[2], ray->flag};
    // Two triangles per cell between neighbouring rings and angles: 3 rings of 5 angles give 2 * 2
    // * 4 = 16. The skirt is left out of this count.
    const int32_t triangles = 2 * (grid.ringCount - 1) * (grid.angles - 1);
    auto vertex = [&](uint16_t index) {
        const SWaveFieldSample& s = grid.samples[index];
        return SFloat3{s.position.x, s.position.y, s.height};
    };
    for (int32_t t = 0; t < triangles; ++t) {
        const uint16_t* tri = grid.indices.data + 3 * t;
        // The second test below takes the triangle as a, c, b, which exchanges the meaning of u
        // and v; they are passed on swapped so that they belong to a, b, c again, whichever side
        // was hit.
        const SFloat3 a = vertex(tri[0]), b = vertex(tri[1]), c = vertex(tri[2]);
        SPickHit hit;
        // The surface is drawn without culling: from under the water its back faces are hit.
        if (IntersectRayAndTriangleF(local, a, b, c, &hit))
            AddFace(faces, this, nullptr, hit.t, hit.distance, 4, t, hit.u, hit.v, a, b, c, ray->flag);
        else if (IntersectRayAndTriangleF(local, a, c, b, &hit))
            AddFace(faces, this, nullptr, hit.t, hit.distance, 4, t, hit.v, hit.u, a, b, c, ray->flag);
    }
}

