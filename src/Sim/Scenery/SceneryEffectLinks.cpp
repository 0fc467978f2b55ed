// The default effect links: the scenery draws with the library's terrain, map and trees effects,
// given its materials' values and textures.
#include "Sim/Scenery/SceneryEffects.h"

#include "Sim/Scenery/SimSceneryMaterial.h"

#include "fx/FXScenery.h"

#include <vector>

namespace {

// Turns the scenery's materials into the plain records that the library's effects take and
// forwards the scenery's draw calls to those effects. DefaultLinks creates the terrain and map
// adapters, each of which holds its effect by value, while trees are drawn with an effect the
// caller passes in. One global pointer selects the links in use; changing it affects later
// lookups, not adapters already created.
SFXTerrainMaterial TerrainMaterial(float glossiness, float specularLevel, int32_t flags, CQ3DTexture* diffuse,
                                   CQ3DTexture* normal) {
    return {glossiness, specularLevel, uint32_t(flags), diffuse, normal};
}

SFXTerrainMaterial BaseOf(const CSimSceneryBaseMaterial* m) {
    // A tile without a base material still gets drawn, with an empty record.
    if (!m)
        return {};
    return TerrainMaterial(m->Glossiness, m->SpecularLevel, m->flags, m->diffuseTexture, m->normalTexture);
}

// A detail material of neither kind keeps kind 0, which neither detail loop draws.
SFXDetailMaterial DetailOf(const CSimSceneryMaterial* m) {
    SFXDetailMaterial out;
    out.kind = 0;
    // The casts also take a null material: both fail, and the range keeps kind 0.
    if (auto* one = dynamic_cast<const CSimSceneryDetailMaterial1D*>(m)) {
        out.kind = kFXDetailOneTexture;
        out.detailSize = one->DetailSize;
        out.fadePixelSize = one->FadePixelSize;
        out.axes[0] = TerrainMaterial(one->Glossiness, one->SpecularLevel, one->flags, one->diffuseTexture,
                                      one->normalTexture);
    } else if (auto* three = dynamic_cast<const CSimSceneryDetailMaterial3D*>(m)) {
        out.kind = kFXDetailThreeAxes;
        out.detailSize = three->DetailSize;
        out.fadePixelSize = three->FadePixelSize;
        // Reads the x, y and z members as an array of three, which relies on them lying next to
        // each other as floats. Index 0, 1 and 2 then match the axes of the flags and textures.
        const float* gloss = &three->Glossiness.x;
        const float* level = &three->SpecularLevel.x;
        for (int axis = 0; axis < 3; ++axis)
            out.axes[axis] = TerrainMaterial(gloss[axis], level[axis], three->flags[axis],
                                             three->diffuseTextures[axis], three->normalTextures[axis]);
    }
    return out;
}

class TerrainEffect final : public ISceneryTerrainEffect {
public:
    TerrainEffect(CSimManager* manager, int32_t anisotropy) : fx(manager, anisotropy) {}
    CFXScenery* GetFX() override { return &fx; }
    void RenderBase(CSimSceneryBaseMaterial* material, const SDouble4x4* objectToCamera, const SFloat3* dirFromLight,
                    const SFloat3* cameraPosition, int32_t vertexCount, int32_t triangleCount) override {
        // Only the material may be null; the matrix, light direction and camera position are
        // dereferenced here.
        fx.RenderBase(BaseOf(material), *objectToCamera, *dirFromLight, *cameraPosition, vertexCount, triangleCount);
    }
    void RenderDetail(const SDouble4x4* objectToCamera, const SFloat3* dirFromLight, const SFloat3* cameraPosition,
                      const CItemArray<SSceneryDetailRange>* ranges) override {
        // Sized in full before the loop, because each part keeps a pointer to its material and a
        // vector that grew would move them. Both vectors end with this call, so those pointers
        // hold only while RenderDetail runs.
        std::vector<SFXDetailMaterial> materials(size_t(ranges->count));
        std::vector<SFXDetailPart> parts(size_t(ranges->count));
        for (int32_t k = 0; k < ranges->count; ++k) {
            const SSceneryDetailRange& r = ranges->data[k];
            materials[size_t(k)] = DetailOf(r.material);
            // Part k always points to material k, so ranges that share a scenery material each get
            // their own copy of its values.
            parts[size_t(k)] = {r.indexCount, r.startIndex, r.vertexCount, r.baseVertex, &materials[size_t(k)]};
        }
        fx.RenderDetail(*objectToCamera, *dirFromLight, *cameraPosition, parts.data(), ranges->count);
    }
    // Lives inside the adapter, so a pointer from GetFX ends with it.
    CFXScenery fx;
};

class MapEffect final : public ISceneryMapEffect {
public:
    // Needs only the device, not the manager; the draw calls below pass their arguments straight
    // on, since no material has to be converted.
    explicit MapEffect(CQ3DDevice* device) : fx(device) {}
    CFXSceneryMap* GetFX() override { return &fx; }
    void RenderTiles(const SDouble4x4* objectToMap, const SDouble4x4* objectToProjection, int32_t vertexCount,
                     int32_t triangleCount) override {
        fx.RenderTiles(*objectToMap, *objectToProjection, vertexCount, triangleCount);
    }
    void RenderLines(const SDouble4x4* mapToProjection, int32_t lineCount) override {
        fx.RenderLines(*mapToProjection, lineCount);
    }
    void RenderObjects(const SDouble4x4* objectToMap, const SDouble4x4* mapToProjection, CQ3DTexture* icons,
                       float iconPixelSizeInMetres, int32_t vertexCount, int32_t triangleCount) override {
        fx.RenderObjects(*objectToMap, *mapToProjection, icons, iconPixelSizeInMetres, vertexCount, triangleCount);
    }
    CFXSceneryMap fx;
};

class DefaultLinks final : public CSceneryEffectLinks {
public:
    ISceneryTerrainEffect* CreateTerrainEffect(CSimManager* manager, int32_t anisotropy) override {
        return ObjectCreate<TerrainEffect>(manager, anisotropy);
    }
    ISceneryMapEffect* CreateMapEffect(CQ3DDevice* device) override { return ObjectCreate<MapEffect>(device); }
    void BeginTrees(CFXTrees* effect, const SDouble4x4* sceneryToProjection, CQ3DTexture* texture,
                    const SFloat3* cameraPosition) override {
        // The trees effect may be missing; both tree calls test for that themselves and then draw
        // nothing.
        if (effect)
            effect->BeginTrees(*sceneryToProjection, texture, *cameraPosition);
    }
    // The count is left unused: the effect draws the instances it has buffered.
    void DrawTrees(CFXTrees* effect, int32_t) override {
        if (effect)
            effect->DrawTrees();
    }
};

DefaultLinks gDefaultLinks;
// Starts at the default links, so a scenery has effects without anyone calling the setter. The
// address of a static object is a constant, so the pointer is valid even during static
// initialization.
CSceneryEffectLinks* gEffectLinks = &gDefaultLinks;

} // namespace

// Only the pointer is stored: links set here must outlive their use, or be replaced with null
// before they are deleted.
void SceneryEffectLinksSet(CSceneryEffectLinks* links) { gEffectLinks = links ? links : &gDefaultLinks; }
CSceneryEffectLinks* SceneryEffectLinksGet() { return gEffectLinks; }
