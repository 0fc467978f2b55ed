// The scene's seams to the parts built beside it: the shared effects, the sea and the scenery. Each
// answers for a missing part (no device, no engine, no scenery) as an open flat sea at sea level 0
// would, so that a scene without them still steps and answers every query.
#pragma once

#include "Sim/Frame/SimLinks.h"

#include "korvanel/Sim.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CFXFigures;
class CFXFlag;
class CFXGennaker;
class CFXJib;
class CFXMainsail;
class CFXMast;
class CFXMesh;
class CFXMeshBlended;
class CFXRope;
class CFXSpinnaker;
class CFXSpray;
class CFXTrees;
class CFXWaveFieldClipMesh;
class CSimBaseScenery;
class CSimSceneImpl;
class CSimWaveGrid;

// The thirteen effects the scene's objects share, in the scene's field order; null where the manager
// has no device or the effect's class is not built.
struct SSceneEffects {
    CFXFigures* figures;
    CFXFlag* flag;
    CFXGennaker* gennaker;
    CFXJib* jib;
    CFXMast* mast;
    CFXMainsail* mainsail;
    CFXMesh* mesh;
    CFXMeshBlended* meshBlended;
    CFXRope* rope;
    CFXSpinnaker* spinnaker;
    CFXSpray* spray;
    CFXTrees* trees;
    CFXWaveFieldClipMesh* waveFieldClipMesh;
};
void SceneEffectsCreate(CSimManager* manager, uint32_t effectValue, SSceneEffects& out);
// In the reverse of the field order.
void SceneEffectsDelete(SSceneEffects& effects);

// The sea. Null engine: a flat sea at sea level 0.
// The engine's view of the scenery's height grid; null without scenery or grid. The scene deletes it
// after the engine.
CSimWaveGrid* SceneWaveGridCreate(CSimBaseScenery* scenery);
void SceneWaveGridDelete(CSimWaveGrid* grid);
CSimWaveEngine* SceneSeaCreate(CSimManager* manager, CSimWaveGrid* grid);
void SceneSeaSetConditions(CSimWaveEngine* engine, CSimBaseScenery* scenery, const SWaveSettings* waves,
                           const SWindSetting* wind);
float SceneSeaLevel(CSimWaveEngine* engine);
// Metres from the earth's centre.
double SceneSeaRadius(CSimWaveEngine* engine);
// Kelvin at the surface.
float SceneSeaWaterTemperature(CSimWaveEngine* engine, const SWaveSettings& sceneCopy);
void SceneSeaStart(CSimWaveEngine* engine, const SSimStep* step);
// Every train, last to first.
void SceneSeaStepTrains(CSimWaveEngine* engine, const SSimStep* step);
// The water's height along the frame's z axis under the point, and where the point lies in the
// scenery's grid.
float SceneSeaWaterHeightAt(CSimWaveEngine* engine, SSceneryGridCell& cell, const SDouble4x4* horToGlb,
                            const SFloat3* point);

// The scenery. Null: open sea at the origin latitude 0, longitude 0, no ground, salinity 0.035.
// Latitude, longitude (radians), height (m).
void SceneryOrigin(CSimBaseScenery* scenery, double out[3]);
void ScenerySetScene(CSimBaseScenery* scenery, CSimScene* scene);
void SceneryDelete(CSimBaseScenery* scenery);
void SceneryStart(CSimBaseScenery* scenery, const SSimStep* step);
void SceneryStop(CSimBaseScenery* scenery);
void ScenerySceneStep(CSimBaseScenery* scenery, const SSimStep* step);
bool SceneryGroundHeight(CSimBaseScenery* scenery, const SDouble3& global, float& height);
float SceneryDefaultHeight(CSimBaseScenery* scenery);
float ScenerySalinity(CSimBaseScenery* scenery);
// Rebuilds the scene's shelter grid for the wind direction where the scenery has a height grid.
void SceneryRebuildShelter(CSimBaseScenery* scenery, CSimWaveEngine* engine, float direction, CSimSceneImpl& scene);

class CSimSpray;
class CSimWaveField;
class StrW;
// The spray of a hull (CSimScene::CreateSpray's default maker), its generator seeded from the
// performance counter's low 32 bits.
CSimSpray* SceneSprayCreate(CSimManager* manager, CSimScene* scene, CSimFrame* hull, const StrW* texturePath,
                            const StrW* soundPath);
// The water surface of a view (the view's wave-field maker).
CSimWaveField* SceneWaveFieldCreate(CSimScene* scene, CSimManager* manager, const StrW* dataFolder);
