// The scene's seams: effects, sea and scenery, with the open flat sea where a part is missing.
#include "Sim/Scene/SimSceneParts.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Scenery/SceneryGrid.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Sea/SimSpray.h"
#include "Sim/Sea/SimWaveEngine.h"
#include "Sim/Sea/SimWaveFieldImpl.h"

#include "fx/FXLighting.h"
#include "fx/FXSail.h"
#include "fx/FXScenery.h"
#include "fx/FXSky.h"
#include "fx/FXWaveField.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "foundation/system/Timer.h"

#include <cmath>
#include <memory>

// --- effects ---

void SceneEffectsCreate(CSimManager* manager, uint32_t effectValue, SSceneEffects& out) {
    // Cleared before anything can fail: without a device the caller gets nulls rather than stray
    // pointers, and the catch below can tell made effects from unmade ones.
    out = {};
    CQ3DDevice* device = manager->GetDevice();
    if (!device)
        return;
    int32_t value = int32_t(effectValue);
    try {
        out.figures = new CFXFigures(device);
        out.flag = new CFXFlag(manager, value);
        out.gennaker = new CFXGennaker(manager, value);
        out.jib = new CFXJib(manager, value);
        out.mainsail = new CFXMainsail(manager, value);
        out.mast = new CFXMast(manager, value);
        out.mesh = new CFXMesh(manager, value);
        out.meshBlended = new CFXMeshBlended(manager, value);
        out.rope = new CFXRope(device, value);
        out.spinnaker = new CFXSpinnaker(manager, value);
        out.spray = new CFXSpray(device, value);
        out.trees = new CFXTrees(device, value);
        out.waveFieldClipMesh = new CFXWaveFieldClipMesh(device);
    } catch (...) {
        // Each pointer is set only once its constructor has finished. If the mast's throws,
        // figures to mainsail are set and the rest still null, so this frees just those five and
        // leaves the set empty before the exception goes on.
        SceneEffectsDelete(out);
        throw;
    }
}

// Runs backwards through the order in which SceneEffectsCreate makes the effects. A partly filled
// or empty set is fine, since deleting null does nothing.
void SceneEffectsDelete(SSceneEffects& e) {
    delete e.waveFieldClipMesh;
    delete e.trees;
    delete e.spray;
    delete e.spinnaker;
    delete e.rope;
    delete e.meshBlended;
    delete e.mesh;
    delete e.mast;
    delete e.mainsail;
    delete e.jib;
    // A gennaker is not final (the spinnaker derives it) but this one is a plain gennaker.
    if (e.gennaker) {
        // The two halves of a delete done by hand: the destructor first, while the block is still
        // there, then the class's own operator delete to give the memory back.
        std::destroy_at(e.gennaker);
        CFXGennaker::operator delete(e.gennaker);
    }
    delete e.flag;
    delete e.figures;
    // Nulls the pointers, so that a second call deletes nothing and no freed effect can be reached
    // through the set.
    e = {};
}

// --- sea ---

CSimWaveEngine* SceneSeaCreate(CSimManager* manager, CSimWaveGrid* grid) {
    return ObjectCreate<CSimWaveEngineImpl>(manager, grid);
}

void SceneSeaSetConditions(CSimWaveEngine* engine, CSimBaseScenery* scenery, const SWaveSettings* waves,
                           const SWindSetting* wind) {
    if (!engine)
        return;
    double origin[3];
    SceneryOrigin(scenery, origin);
    // The order is speed, then direction.
    const float windPair[2] = {wind->speed, wind->direction};
    engine->SetConditions(origin, waves, windPair, 25.0f);
}

float SceneSeaLevel(CSimWaveEngine* engine) {
    return engine ? engine->GetSeaLevel() : 0.0f;
}

double SceneSeaRadius(CSimWaveEngine* engine) {
    // The fallback is the same sphere that SceneSeaWaterHeightAt measures from without an engine,
    // so the two agree on where level 0 lies.
    return engine ? engine->GetSeaRadius() : kSimEarthRadius;
}

float SceneSeaWaterTemperature(CSimWaveEngine* engine, const SWaveSettings& sceneCopy) {
    // With an engine its own settings win; the scene's copy counts only when there is none.
    return engine ? engine->GetSettings()->waterTemperature : sceneCopy.waterTemperature;
}

void SceneSeaStart(CSimWaveEngine* engine, const SSimStep* step) {
    if (engine)
        engine->Start(step);
}

void SceneSeaStepTrains(CSimWaveEngine* engine, const SSimStep* step) {
    if (!engine)
        return;
    for (int32_t i = engine->GetTrainCount() - 1; i >= 0; --i)
        engine->GetTrain(i)->Step(step);
}

float SceneSeaWaterHeightAt(CSimWaveEngine* engine, SSceneryGridCell& cell, const SDouble4x4* horToGlb,
                            const SFloat3* point) {
    if (engine)
        return engine->GetWaterHeightAt(&cell, horToGlb, point);
    // The caller's cell is filled on this path too, so it never reads an unset one.
    cell = {0, 0, -1, 0};
    // The still sea sphere, measured along the radius through the point.
    SDouble3 g;
    // The length of the global vector less the earth's radius is the point's height above the
    // sphere; taking that from its z gives the water's height in the frame. A point at z = 10 that
    // is 3 m above the sphere gives 10 - 3 = 7.
    VecTransform_f3_d4x4_d3(*point, *horToGlb, g);
    // The subtraction stays in double and only the small result is narrowed: at an earth radius in
    // metres, neighbouring floats are half a metre apart.
    return float(double(point->z) - (VecLength_d3(g) - kSimEarthRadius));
}

// --- scenery ---

namespace {

// The wave engine's view of the scenery's height grid.
class SceneWaveGrid final : public CSimWaveGrid {
public:
    // Keeps only the pointer, so the scenery must outlive every use of this object.
    explicit SceneWaveGrid(SceneryGrid* grid) : grid(grid) {}
    void LocatePoint(const SFloat3* point, const SDouble4x4* frameToHor, SSceneryGridCell* cell) override {
        // The grid's own matrix starts in the scenery's horizontal frame, where the engine's reference is.
        SDouble4x4 toGrid;
        // Frame to horizontal first, then horizontal to grid, joined into one matrix so that the
        // point is transformed in one go.
        MatrixMultiply_d4x4(*frameToHor, grid->pointToGrid, toGrid);
        SceneryGridLocatePoint(grid, point, &toGrid, cell);
    }
    void SweepFactors(CHeapBuffer<uint8_t>& bytes, float direction, float reach, float spread, float height,
                      float seaLevel) override {
        SceneryGridSweepFactors(grid, &bytes, direction, reach, spread, height, seaLevel);
    }
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

private:
    SceneryGrid* grid; // the scenery's
};

} // namespace

CSimWaveGrid* SceneWaveGridCreate(CSimBaseScenery* scenery) {
    SceneryGrid* grid = scenery ? scenery->GetHeightGrid() : nullptr;
    return grid ? new SceneWaveGrid(grid) : nullptr;
}

void SceneWaveGridDelete(CSimWaveGrid* grid) {
    // The cast is valid only because SceneWaveGridCreate makes these objects. It also selects the
    // operator delete that matches their operator new; null is allowed.
    delete static_cast<SceneWaveGrid*>(grid);
}

void SceneryOrigin(CSimBaseScenery* scenery, double out[3]) {
    const SDouble3 origin = scenery ? *scenery->GetOrigin() : SDouble3{0, 0, 0};
    out[0] = origin.x, out[1] = origin.y, out[2] = origin.z;
}

void ScenerySetScene(CSimBaseScenery* scenery, CSimScene* scene) {
    if (scenery)
        scenery->SetScene(scene);
}

void SceneryDelete(CSimBaseScenery* scenery) {
    delete scenery;
}

void SceneryStart(CSimBaseScenery* scenery, const SSimStep* step) {
    if (scenery)
        scenery->Start(step);
}

void SceneryStop(CSimBaseScenery* scenery) {
    if (scenery)
        scenery->Stop();
}

void ScenerySceneStep(CSimBaseScenery* scenery, const SSimStep* step) {
    if (scenery)
        scenery->Step(step);
}

bool SceneryGroundHeight(CSimBaseScenery* scenery, const SDouble3& global, float& height) {
    // Set first, so that without scenery the caller gets 0 along with the false.
    height = 0;
    return scenery && scenery->GetGroundHeight(&global, &height);
}

float SceneryDefaultHeight(CSimBaseScenery* scenery) {
    // Far below the flat sea's level 0, so open water has no ground near the surface.
    return scenery ? scenery->GetDefaultHeight() : -1000.0f;
}

float ScenerySalinity(CSimBaseScenery* scenery) {
    // A mass fraction: 35 g of salt per kg of water, usual for ocean water.
    return scenery ? scenery->GetSalinity() : 0.035f;
}

void SceneryRebuildShelter(CSimBaseScenery* scenery, CSimWaveEngine* engine, float direction, CSimSceneImpl& scene) {
    SceneryGrid* grid = scenery ? scenery->GetHeightGrid() : nullptr;
    // Returns before SetShelterGrid, so shelter records the scene already holds stay as they are.
    if (!grid)
        return;
    CHeapBuffer<SSceneryShelterCell> cells;
    // The records hold for this one direction and the sea level read here, which is 0 without an
    // engine; after a change of wind direction they must be swept again.
    SceneryGridSweepRecords(grid, &cells, direction, -0.1f, 500.0f, SceneSeaLevel(engine));
    scene.SetShelterGrid(cells.data, cells.count);
}

// --- sprays ---

CSimSpray* SceneSprayCreate(CSimManager* manager, CSimScene* scene, CSimFrame* hull, const StrW* texturePath,
                            const StrW* soundPath) {
    int64_t counter = 0;
    PerfCounterGet(&counter);
    // The low bits of the counter change fastest, so sprays made moments apart start from
    // different seeds. Both paths are dereferenced and must not be null.
    return CSimSprayImpl::Create(manager, scene, hull, *texturePath, *soundPath, uint32_t(counter));
}

CSimWaveField* SceneWaveFieldCreate(CSimScene* scene, CSimManager* manager, const StrW* dataFolder) {
    // Unlike the spray's paths, the folder may be null and then counts as an empty string.
    return new CSimWaveFieldImpl(scene, manager, dataFolder ? *dataFolder : StrW());
}
