// Effects that record what the scenery asks them to draw, installed as the scenery's effect links
// for the life of the fixture.
#pragma once

#include "Sim/Scenery/SceneryEffects.h"

#include "Sim/support/SimDoubles.h"

#include <string>

namespace sceneryfake {

// Stands in for the real scenery effects and turns each draw call into a line of text in a log.
// EffectLinks registers itself as the scenery's links, and the effects it creates write to its log
// by reference, so entries from terrain, map and trees keep their call order in one list. The
// effects log their own deletion too, so the links object must outlive every effect it handed out.
class TerrainEffect : public ISceneryTerrainEffect {
public:
    explicit TerrainEffect(CallLog& calls) : log(calls) {}
    ~TerrainEffect() override { log.Add("delete terrain"); }
    CFXScenery* GetFX() override { return nullptr; }
    void RenderBase(CSimSceneryBaseMaterial*, const SDouble4x4*, const SFloat3*, const SFloat3*, int32_t vertices,
                    int32_t triangles) override {
        log.Add("base " + std::to_string(vertices) + " " + std::to_string(triangles));
    }
    void RenderDetail(const SDouble4x4*, const SFloat3*, const SFloat3*,
                      const CItemArray<SSceneryDetailRange>* ranges) override {
        // Logs the number of ranges, not of triangles; the list must not be null.
        log.Add("detail " + std::to_string(ranges->count));
    }
    CallLog& log;
};

class MapEffect : public ISceneryMapEffect {
public:
    explicit MapEffect(CallLog& calls) : log(calls) {}
    ~MapEffect() override { log.Add("delete map"); }
    CFXSceneryMap* GetFX() override { return nullptr; }
    void RenderTiles(const SDouble4x4*, const SDouble4x4*, int32_t vertices, int32_t triangles) override {
        log.Add("tiles " + std::to_string(vertices) + " " + std::to_string(triangles));
    }
    void RenderLines(const SDouble4x4*, int32_t lines) override { log.Add("lines " + std::to_string(lines)); }
    void RenderObjects(const SDouble4x4*, const SDouble4x4*, CQ3DTexture*, float, int32_t vertices,
                       int32_t triangles) override {
        log.Add("objects " + std::to_string(vertices) + " " + std::to_string(triangles));
    }
    CallLog& log;
};

class EffectLinks : public CSceneryEffectLinks {
public:
    // The log member is already constructed when the object becomes reachable through the global
    // link, and the destructor unregisters it before the log goes.
    EffectLinks() { SceneryEffectLinksSet(this); }
    ~EffectLinks() override { SceneryEffectLinksSet(nullptr); }
    ISceneryTerrainEffect* CreateTerrainEffect(CSimManager*, int32_t anisotropy) override {
        log.Add("create terrain " + std::to_string(anisotropy));
        // The caller receives a plain pointer and has to delete the effect.
        return new TerrainEffect(log);
    }
    ISceneryMapEffect* CreateMapEffect(CQ3DDevice*) override {
        log.Add("create map");
        return new MapEffect(log);
    }
    // Logged apart from the "trees N" entries, so tests can count batches without the set-up call.
    void BeginTrees(CFXTrees*, const SDouble4x4*, CQ3DTexture*, const SFloat3*) override { log.Add("begin trees"); }
    void DrawTrees(CFXTrees*, int32_t count) override { log.Add("trees " + std::to_string(count)); }
    CallLog log;
};

} // namespace sceneryfake
