// The scene's seams: effects, sea and scenery, with the open flat sea where a part is missing.
#include "Sim/Scene/SimSceneParts.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimScene.h"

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

CSimWaveEngine* SceneSeaCreate(CSimManager*, CSimBaseScenery*) {
    return nullptr;
}

void SceneSeaSetConditions(CSimWaveEngine*, CSimBaseScenery*, const SWaveSettings*, const SWindSetting*) {}

float SceneSeaLevel(CSimWaveEngine*) {
    return 0;
}

float SceneSeaWaterTemperature(CSimWaveEngine*, const SWaveSettings& sceneCopy) {
    return sceneCopy.waterTemperature;
}

void SceneSeaStart(CSimWaveEngine*, const SSimStep*) {}

void SceneSeaStepTrains(CSimWaveEngine*, const SSimStep*) {}

float SceneSeaWaterHeightAt(CSimWaveEngine* engine, SSceneGridCell& cell, const SDouble4x4* horToGlb,
                            const SFloat3* point) {
    cell = {0, 0, -1, 0};
    // The still sea sphere, measured along the radius through the point.
    SDouble3 g;
    VecTransform_f3_d4x4_d3(*point, *horToGlb, g);
    double above = VecLength_d3(g) - (kSimEarthRadius + double(SceneSeaLevel(engine)));
    return float(double(point->z) - above);
}

// --- scenery ---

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
