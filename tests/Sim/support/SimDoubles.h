// Stand-ins for the scene, manager, sounds, camera and design mesh visuals that frames talk to, and
// small helpers shared by the simulation-core tests.
#pragma once

#include "Sim/Frame/SimDsgnMeshVisual.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimLinks.h"

#include "Q3D/CameraMath.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Every call the frames make on the doubles, in order, as text.
struct CallLog {
    std::vector<std::string> entries;
    void Add(const std::string& entry) { entries.push_back(entry); }
    // Matches a whole entry and ignores order and repeats: "update" does not find "sound update".
    // Tests of order or count must read entries.
    bool Has(const std::string& entry) const {
        for (const auto& e : entries)
            if (e == entry)
                return true;
        return false;
    }
};

// The log and the death count belong to the creator, here FakeManager, which must therefore
// outlive its sounds. Setters keep just the last value; refresh, unregister, update and play go to
// the log.
class FakeSound : public CSimSound {
public:
    FakeSound(CallLog& calls, int& deaths) : log(calls), deathCount(deaths) {}
    // Counted through a reference because the sound's own fields are gone by the time a test can
    // check that it was deleted.
    ~FakeSound() override { ++deathCount; }
    void SetLooped(bool on) override { looped = on; }
    void SetBufferCount(int32_t count) override { buffers = count; }
    void SetScene(CSimScene* value) override { scene = value; }
    void RefreshPlayState() override { log.Add("refresh"); }
    void RemoveFromSoundManager() override { log.Add("unregister"); }
    void Update(CSimCamera*, const SSimStep*) override { log.Add("sound update"); }
    void SetMinDistance(float d) override { minDistance = d; }
    void SetLocalPosition(const SFloat3& p) override { position = p; }
    // A one-shot Play reaches here once the sound may play (canPlay set): each call is one play.
    SDSBuffer* CreateBuffer() override {
        ++plays;
        log.Add("play");
        // With no buffer returned, plays counts the requests for a buffer, not sounds heard.
        return nullptr;
    }
    CallLog& log;
    int& deathCount;
    bool looped = false;
    int32_t buffers = 0;
    CSimScene* scene = nullptr;
    float minDistance = 0;
    SFloat3 position = {0, 0, 0};
    int plays = 0;
};

// A still, flat sea at the global origin's sphere: every query answers the fields below.
class FakeWaveEngine : public CSimWaveEngine {
public:
    // Hands out the field itself, so a write through the pointer changes what later calls see.
    SWaveSettings* GetSettings() override { return &settings; }
    float GetSeaLevel() override { return seaLevel; }
    // Only the settings are taken over; they are read without a null check.
    void SetConditions(const double*, const SWaveSettings* s, const float*, float) override { settings = *s; }
    void SetSeaLevel(float level) override { seaLevel = level; }
    float GetWaterHeightAt(SSceneryGridCell* cell, const SDouble4x4*, const SFloat3*) override {
        // The cell is optional; when given, it gets the same fixed value wherever the point lies.
        if (cell)
            *cell = {0, 0, -1, 0};
        return waterHeight;
    }
    SFloat3 GetFlowAt(const SDouble4x4*, const SFloat3*) override { return velocity; }
    void GetWaterVelocity(const SDouble4x4*, const SFloat3*, SFloat3* v) override { *v = velocity; }
    void FillHydroPoints(const SDouble4x4*, SHydroPoint* points, int32_t count, const float*) override {
        for (int32_t i = 0; i < count; ++i) {
            points[i].waterHeight = waterHeight;
            // The matrix is ignored, so position.z is compared with waterHeight as it stands. With
            // waterHeight 0, a point at z = -2 gets depth 2 and side 1, one at z = 3 gets depth -3
            // and side -1, and one at z = 0 gets side 0.
            points[i].depth = waterHeight - points[i].position.z;
            points[i].side = points[i].depth > 0 ? 1 : points[i].depth < 0 ? -1 : 0;
            points[i].waterVelocity = velocity;
            points[i].pressureCorrection = 0;
        }
    }
    void Start(const SSimStep*) override {}
    int32_t GetTrainCount() override { return 0; }
    SWaveTrain* GetTrain(int32_t) override { return nullptr; }
    // Follows seaLevel but not waterHeight: SetSeaLevel(2) gives 6371009.181 here while
    // GetWaterHeightAt still answers the old height. A test that wants both to move sets both.
    double GetSeaRadius() override { return 6371007.181 + seaLevel; }
    float GetTotalAmplitude() override { return 0; }
    SFloat3 GetWaterCurrent() override { return velocity; }
    // No source is ever created, in keeping with the count of 0 below.
    SHullWaveSource* AddHullWaveSource(float, float) override { return nullptr; }
    void UpdateHullWaveSource(SHullWaveSource*, float, float, bool, float, float, const SSimStep*, const float*,
                              CSimFrame*) override {}
    void RemoveHullWaveSource(SHullWaveSource*) override {}
    int32_t GetHullWaveSourceCount() override { return 0; }
    SHullWaveSource* GetHullWaveSource(int32_t) override { return nullptr; }
    SWaveSettings settings = {};
    float seaLevel = 0;
    float waterHeight = 0;
    SFloat3 velocity = {0, 0, 0};
};

class FakeManager : public CSimManager {
public:
    // The caller receives a new sound to own; the manager keeps no pointer to it and learns of its
    // end through soundDeaths.
    CSimSound* CreateSound(CSimFrame*) override { return new FakeSound(log, soundDeaths); }
    CQ3DDevice* GetDevice() override { return device; }
    uint32_t GetRenderFlags() override { return renderFlags; }
    void SetRenderFlags(uint32_t flags) override { renderFlags = flags; }
    CSimMeshManager* GetMeshManager() override { return meshManager; }
    CControllerManager* GetControllerManager() override { return nullptr; }
    CQ3DDevice* device = nullptr;
    uint32_t renderFlags = 7;
    CSimMeshManager* meshManager = nullptr; // not owned
    CallLog log;
    int soundDeaths = 0;
};

// Registrations are kept as plain pointers in the lists below, which own nothing, so a test can
// check what frames added and removed. Effects and wave engine are null until the test sets them.
class FakeScene : public CSimScene {
public:
    // Returns the address of the field, so a test advances time by writing to step.
    const SSimStep* GetStepRecord() const override { return &step; }
    void AddCollisionFrame(CSimFrame* f) override { collisionFrames.push_back(f); }
    // Erases every equal pointer: a frame added twice is gone after one removal, and removing an
    // unknown frame does nothing.
    void RemoveCollisionFrame(CSimFrame* f) override { std::erase(collisionFrames, f); }
    void AddSound(CSimSound* s) override { sounds.push_back(s); }
    void RemoveSound(CSimSound* s) override { std::erase(sounds, s); }
    void ForgetVisual(CSimVisual* v) override { forgotten.push_back(v); }
    // The base wind scaled by windFactor, at height z of the point.
    void GetWindAt(SFloat3* wind, float* height, const SFloat3* base, const SDouble4x4*, const SFloat3* point,
                   bool) override {
        *wind = {base->x * windFactor, base->y * windFactor, base->z * windFactor};
        *height = point->z;
    }
    CSimWaveEngine* GetWaveEngine() override { return waveEngine; }
    CFXMesh* GetMeshEffect() override { return meshEffect; }
    CFXMeshBlended* GetMeshBlendedEffect() override { return meshBlendedEffect; }
    // The scene's host operations, which frames never call.
    void AddFrame(ISimFrame*) override {}
    // Stays false even after SetSkyFixed(true), which is ignored.
    bool IsSkyFixed() override { return false; }
    SFixedSky* GetFixedSky() override { return &fixedSky; }
    ISimClock* GetClock() override { return nullptr; }
    CSimView* GetView(int32_t) override { return nullptr; }
    int32_t GetViewCount() override { return 0; }
    void Update(const SFrameTime*) override {}
    void RemoveFrame(ISimFrame*) override {}
    void SetSkyFixed(bool) override {}
    void SetFixedSky(const SFixedSky*) override {}
    void SetWeather(const SWeatherSetting*) override {}
    void SetWind(const SDouble3*, const SWindSetting*) override {}
    void Start(const SFrameTime*) override {}
    void Stop() override {}
    void SetStepCallback(SimStepCallback, void*) override {}
    void SetListener(CSimCamera*) override {}
    // Zero whatever windFactor says; the factor acts in GetWindAt alone.
    void GetHorizontalWindAt(const SDouble3*, SFloat3* wind) override { *wind = {0, 0, 0}; }
    void GetAirProperties(const SDouble3*, float*, float*) override {}
    void GetWaterProperties(const SDouble3*, float*, float*) override {}
    SFixedSky fixedSky = {};

    CFXMesh* meshEffect = nullptr;
    CFXMeshBlended* meshBlendedEffect = nullptr;
    // Scenery links.
    int32_t GetTerrainAnisotropy() override { return anisotropy; }
    CFXTrees* GetTreesEffect() override { return treesEffect; }
    // Separate from the ISimFrame overload above, which records nothing: the static type of the
    // argument decides whether a frame reaches rootFrames.
    void AddFrame(CSimFrame* f) override { rootFrames.push_back(f); }
    void RemoveFrame(CSimFrame* f) override { std::erase(rootFrames, f); }
    int32_t anisotropy = 1;
    CFXTrees* treesEffect = nullptr;
    std::vector<CSimFrame*> rootFrames;
    SSimStep step = {};
    float windFactor = 1;
    CSimWaveEngine* waveEngine = nullptr;
    std::vector<CSimFrame*> collisionFrames;
    std::vector<CSimSound*> sounds;
    std::vector<CSimVisual*> forgotten;
};

// A camera at the global origin looking along global x (y left, z up), 800 x 600 pixels, 90 degrees.
class FakeCamera : public CSimCamera {
public:
    FakeCamera() : device(1.0f, 10000.0f, 1.5707963f) {
        MatrixIdentity_d4x4(matrix);
        MatrixIdentity_d4x4(inverse);
        device.viewportWidth = 800;
        device.viewportHeight = 600;
        // Comes after the viewport size, so that the projection is computed with 800 x 600.
        device.UpdateProjection();
    }
    const SDouble4x4* GetMatrix() override { return &matrix; }
    const SDouble4x4* GetInverseMatrix() override { return &inverse; }
    CQ3DCamera* GetDeviceCamera() override { return &device; }
    // Keeps the pair consistent. Writing to matrix directly would leave the old inverse in place,
    // so tests move the camera through this method, with an invertible matrix.
    void SetMatrix(const SDouble4x4& m) {
        matrix = m;
        MatrixInvert_d4x4(m, inverse);
    }
    SDouble4x4 matrix, inverse;
    CQ3DCamera device;
};

// A design mesh visual whose mesh is a list of points (no faces beyond a count).
class PointsVisual : public CSimDsgnMeshVisual {
public:
    explicit PointsVisual(std::vector<SDouble3> pointList = {}, int32_t transparency = 0)
        : CSimDsgnMeshVisual(nullptr), points(std::move(pointList)), transparencyType(transparency) {}
    ~PointsVisual() override {
        // deaths is optional and must point to a counter that outlives the visual.
        if (deaths)
            ++*deaths;
    }
    // The bounds come from the fields, not from the points, so Merge and Transform leave them
    // unchanged.
    void CalcBounds(SFloat3& centre, float& radius, float& extent) override {
        centre = boundsCentre;
        radius = boundsRadius;
        extent = boundsExtent;
    }
    int32_t GetLODCount() override { return lodCount; }
    int32_t SelectLOD(float size) override {
        // Level 0 is chosen for every size, even when lodCount is larger; the size is kept so that
        // a test can check what the caller computed. It stays -1 until the first call.
        lastSelectSize = size;
        return 0;
    }
    int32_t GetVertexCount(int32_t) override { return int32_t(points.size()); }
    // Fixed answers that depend on neither the points nor lodCount: 10 for level -1, 1 for any
    // other level.
    int32_t GetTotalFaceCount(int32_t level) override { return level == -1 ? 10 : 1; }
    int32_t GetMaterialCount() override { return 2; }
    int32_t GetTransparencyType() override { return transparencyType; }
    void FlipFaceWinding() override { ++flips; }
    void Merge(ISimDsgnMeshVisual* other) override {
        // The cast is unchecked, so other must be a PointsVisual. It must also be a different
        // object, since a vector cannot insert its own range. Merging 3 points into 2 leaves 5,
        // own points first, and other keeps its points.
        auto* o = static_cast<PointsVisual*>(other);
        points.insert(points.end(), o->points.begin(), o->points.end());
        merged.push_back(o->id);
    }
    void Optimize(int32_t, SMeshOptimizeStats* stats) override {
        for (int k = 0; k < 11; ++k)
            stats->counters[k] = k + 1;
    }
    void Transform(const SDouble4x4* m, bool) override {
        // Changes the stored points, so calls add up: two calls with Translation(1, 0, 0) move
        // each point by 2 along x.
        for (auto& p : points)
            VecTransform_d3_d4x4(p, *m, p);
    }

    std::vector<SDouble3> points;
    int32_t transparencyType;
    int id = 0;
    int flips = 0;
    int* deaths = nullptr;
    int32_t lodCount = 1;
    float lastSelectSize = -1;
    std::vector<int> merged;
    SFloat3 boundsCentre = {0, 0, 0};
    float boundsRadius = 1;
    float boundsExtent = 2;
};

// Different n give different GUIDs, as n fills the first field and the rest is constant.
inline GUID TestGuid(uint32_t n) { return GUID{n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}; }

inline SDouble4x4 Translation(double x, double y, double z) {
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    // The offset sits in row 3, because points are row vectors multiplied from the left.
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Rotation about z by an angle: +x turns towards +y.
inline SDouble4x4 RotationZ(double angle, double x = 0, double y = 0, double z = 0) {
    SDouble4x4 m;
    MatrixRotationZ_d4x4(std::cos(angle), std::sin(angle), m);
    // The offset applies after the turn and is not rotated itself: RotationZ(pi / 2, 5) takes (1,
    // 0, 0) to (0, 1, 0) and then to (5, 1, 0).
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The tolerance holds per component, not for the distance: a difference of (0.9, 0.9, 0.9) passes
// with tolerance 1 although the points are about 1.56 apart.
inline void ExpectNear3(const SDouble3& a, const SDouble3& b, double tolerance, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// One absolute tolerance covers rotation and offset alike. Near the earth's radius in metres,
// neighbouring doubles are about 1e-9 apart, so a smaller tolerance demands exact offsets there. A
// failure names row then column: "element 30" is row 3, column 0.
inline void ExpectNearMatrix(const SDouble4x4& a, const SDouble4x4& b, double tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << c;
}
