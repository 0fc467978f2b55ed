// The scene's seams: effects, sea and scenery, with the open flat sea where a part is missing.
#include "Sim/Scene/SimSceneParts.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Sea/SimWaveEngine.h"

#include "fx/FXLighting.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

// --- effects ---

void SceneEffectsCreate(CSimManager* manager, uint32_t effectValue, SSceneEffects& out) {
    out = {};
    CQ3DDevice* device = manager->GetDevice();
    if (!device)
        return;
    int32_t value = int32_t(effectValue);
    out.figures = new CFXFigures(device);
    out.mast = new CFXMast(manager, value);
    out.mesh = new CFXMesh(manager, value);
    out.meshBlended = new CFXMeshBlended(manager, value);
}

void SceneEffectsDelete(SSceneEffects& e) {
    delete e.meshBlended;
    delete e.mesh;
    delete e.mast;
    delete e.figures;
    e = {};
}

// --- sea ---

CSimWaveEngine* SceneSeaCreate(CSimManager* manager, CSimBaseScenery*) {
    return ObjectCreate<CSimWaveEngineImpl>(manager, nullptr);
}

void SceneSeaSetConditions(CSimWaveEngine* engine, CSimBaseScenery* scenery, const SWaveSettings* waves,
                           const SWindSetting* wind) {
    if (!engine)
        return;
    double origin[3];
    SceneryOrigin(scenery, origin);
    const float windPair[2] = {wind->speed, wind->direction};
    engine->SetConditions(origin, waves, windPair, 25.0f);
}

float SceneSeaLevel(CSimWaveEngine* engine) {
    return engine ? engine->GetSeaLevel() : 0.0f;
}

double SceneSeaRadius(CSimWaveEngine* engine) {
    return engine ? engine->GetSeaRadius() : kSimEarthRadius;
}

float SceneSeaWaterTemperature(CSimWaveEngine* engine, const SWaveSettings& sceneCopy) {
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
    cell = {0, 0, -1, 0};
    // The still sea sphere, measured along the radius through the point.
    SDouble3 g;
    VecTransform_f3_d4x4_d3(*point, *horToGlb, g);
    return float(double(point->z) - (VecLength_d3(g) - kSimEarthRadius));
}

// --- scenery ---

void SceneryOrigin(CSimBaseScenery*, double out[3]) {
    out[0] = out[1] = out[2] = 0;
}

void SceneryHorToGlb(CSimBaseScenery*, SDouble4x4& out) {
    SDouble3 geo = {0, 0, 0}, origin;
    SimGeoToGlobal3(&origin, &geo);
    SimMatrixCreateHorToGlb(&out, &origin);
}

void ScenerySetScene(CSimBaseScenery*, CSimScene*) {}

void SceneryDelete(CSimBaseScenery*) {}

void SceneryStart(CSimBaseScenery*, const SSimStep*) {}

void SceneryStop(CSimBaseScenery*) {}

void ScenerySceneStep(CSimBaseScenery*, const SSimStep*) {}

bool SceneryGroundHeight(CSimBaseScenery*, const SDouble3&, float& height) {
    height = 0;
    return false;
}

float SceneryDefaultHeight(CSimBaseScenery*) {
    return -1000.0f;
}

float ScenerySalinity(CSimBaseScenery*) {
    return 0.035f;
}

void SceneryRebuildShelter(CSimBaseScenery*, CSimWaveEngine*, float, CSimSceneImpl&) {}
