// The engine's sea of one view: the grid with its device buffers, the water effect, the Fresnel table
// and the three detail layers' textures; the main and distance draws, the clip meshes and picking.
#pragma once

#include "Sim/Scene/SimSceneLinks.h"
#include "Sim/Sea/SimWaveField.h"

#include "foundation/text/StrW.h"

#include <cstdint>

class CFXWaveField;
class CQ3DTexture;
class CSimWaveFieldEffect;

// Without a device it steps, prepares and picks but draws nothing.
class CSimWaveFieldImpl : public CSimWaveField {
public:
    // dataFolder ends with its separator: the textures' names are appended to it.
    CSimWaveFieldImpl(CSimScene* scene, CSimManager* manager, const StrW& dataFolder);
    ~CSimWaveFieldImpl() override;

    const SDouble4x4* GetGridMatrix() override { return &grid.gridToGlobal; }
    // Levels outside 0 .. 21 are clamped.
    void SetDetail(int32_t level) override { grid.SetDetail(level); }
    // The window into `window` (the frame's, which the later passes read); when it is visible also the
    // samples and the vertex buffer.
    void Prepare(const SViewDrawContext* context, int32_t mode, int32_t skirtMode, SWaveFieldWindow* window) override;
    void Step(const SSimStep* step, const SDouble3& cameraPosition) override;
    void SetWaveParams() override;
    // Without reflection and refraction maps the effect draws its plain technique. The fog handed on
    // is the above-water one, distance and colour.
    void Render(const SViewDrawContext* context, CQ3DTexture* skyStrip, CQ3DTexture* reflectionMap,
                CQ3DTexture* refractionMap, CQ3DTexture* waterDistanceMap, const SViewFog* aboveWater,
                const SViewFog* underWater, float targetWidth, float targetHeight,
                const SWaveFieldWindow* window) override;
    void RenderSurfaceOnly(const SViewDrawContext* context, const SWaveFieldWindow* window) override;
    // Marks the mesh drawn and draws it with the scene's clip-mesh effect.
    void DrawClipMesh(SMeshBuffers* mesh, const SViewDrawContext* context) override;
    // The grid triangles under a global ray, kind 4, with this surface as the object; the skirt is not
    // picked. The surface is drawn from both sides, so both sides of a triangle are hit.
    void Pick(const SSimPickRay* ray, CQ3DPickedFaceArray* faces) override;
    bool IsVisible() override { return grid.visible; }

    void SetBreakersTexture(const StrW& fileName, float tileSize);
    void SetBumpTexture(const StrW& fileName, float tileSize);
    void SetFoamTexture(const StrW& fileName, float tileSize);

    // The water effect with the engine's current trains bound; null without a device or engine. The
    // view sets its frame parameters through it.
    CFXWaveField* GetEffect() override;

    CSimWaveFieldGrid grid;
    CSimWaveFieldEffect* effect = nullptr; // owned; null without a device or engine
    CQ3DTexture* fresnelTexture = nullptr;
    CQ3DTexture* breakersTexture = nullptr;
    CQ3DTexture* bumpTexture = nullptr;
    CQ3DTexture* foamTexture = nullptr;
    StrW breakersFile, bumpFile, foamFile;
    CSimScene* scene;     // not owned
    CSimManager* manager; // not owned
    CQ3DDevice* device = nullptr;
    float waveParams[13] = {};
    bool waveParamsSet = false;

private:
    void ReleaseDevice();
    void SetLayerTexture(SWaveFieldLayer& layer, CQ3DTexture*& texture, StrW& name, const StrW& fileName,
                         float tileSize);
    // After the effect was made anew: the Fresnel table, the layers and the wave parameters again.
    void BindEffect();
    CFXWaveField* effectBound = nullptr;
    StrW dataFolder;
};
