// The spray of one hull: a pool of particles that fly under gravity and quadratic air drag, splash
// down, ride the waves and fade, moving between three intrusive lists without allocation; their
// vertices and indices, and the spray sound's volume and pitch from the spray's intensity.
#pragma once

#include "Sim/Scene/SimSceneLinks.h"

#include "foundation/containers/HeapBuffer.h"
#include "korvanel/Sim.h"

#include <cstdint>

class CFXSpray;
class CQ3DDevice;
class CQ3DIndexBuffer;
class CQ3DTexture;
class CQ3DVertexBuffer;
class CSimWaveEngineImpl;
class CSimFrame;
class CSimManager;
class CSimSound;
class StrW;
struct SViewDrawContext;

inline constexpr int32_t kSprayMaxCapacity = 16000;

struct SSprayParticle {
    SFloat3 position; // m, spray frame
    float age, landingAge, life;
    SFloat3 velocity;
    float size;
    float corners[3][2];
    SFloat3 tip;
    float texCoords[4][2];
    SSceneryGridCell cell;
    float baseLevel, waveHeight;
    SFloat3 waterVelocity;
    SSprayParticle* next;
};

struct SSprayVertex {
    float x, y, z, alpha, u, v;
};
static_assert(sizeof(SSprayVertex) == 24);

struct SSprayList {
    SSprayParticle* head = nullptr;
    int32_t count = 0;
    void Push(SSprayParticle* p) {
        p->next = head;
        head = p;
        ++count;
    }
};

// The air the flying particles move through: density (kg/m^3) and wind in the spray frame (m/s).
struct SSprayAir {
    float density;
    SFloat3 wind;
};

class CSimSprayImpl : public CSimSpray {
public:
    // seed: the generator's start (the performance counter's low bits in the scene's use).
    CSimSprayImpl(CSimScene* scene, CSimWaveEngineImpl* engine, uint32_t seed);
    ~CSimSprayImpl() override;
    // The spray of a hull as the scene makes it: the particle texture through the device's texture
    // manager, a looped sound on the hull frame playing the wave file silently, 1000 particles. A
    // wave file that cannot be read throws CException (the hull keeps the sound it was given).
    static CSimSprayImpl* Create(CSimManager* manager, CSimScene* scene, CSimFrame* hull, const StrW& texturePath,
                                 const StrW& soundPath, uint32_t seed);
    // The main pass's draw with the scene's spray effect, when particles are out.
    void Render(const SViewDrawContext* context);

    // The device's vertex and index buffers for the particles, made now and with every new capacity.
    void AttachDevice(CQ3DDevice* device);
    // When particles are out: their vertices into the dynamic buffer and one draw of the spray effect
    // (globalToCamera: the camera's matrix; the effect adds its projection).
    void Render(CFXSpray* effect, const SDouble4x4& globalToCamera, const SDouble3& cameraGlobal,
                CQ3DTexture* texture);

    void Step(const SSimStep* step) override;
    void SetCapacity(int32_t count) override;
    void ResetPosition() override { previousOrigin = Origin(); }
    void SetHullLength(float length) override { waterlineLength = length; }

    void UpdateSizeFactor();
    // Does nothing when emit is false or no particle is free.
    void EmitParticle(const SFloat3& position, const SFloat3& tipOffset, float life, const SFloat3& velocity,
                      float size, const float corners[3][2], bool emit) override;
    void UpdateSound(float intensity, float dt) override;
    int32_t GetCapacity() override { return capacity; }
    int32_t GetFreeCount() override { return freeList.count; }
    float GetBaseSize() override { return sizeFactor; }
    void SetMatrices(const SDouble4x4& toGlobal, const SDouble4x4& fromGlobal) override {
        sprayToGlobal = toGlobal;
        globalToSpray = fromGlobal;
    }
    // The vertices of every flying, then every floating particle; the number of particles written.
    int32_t FillVertices();
    // The air at the spray's origin: the scene's wind and atmosphere, or still standard air without one.
    SSprayAir AirAtOrigin() const;
    uint32_t NextRandom() { return randomState = randomState * 214013u + 2531011u; }

    SDouble3 Origin() const { return {sprayToGlobal.m[3][0], sprayToGlobal.m[3][1], sprayToGlobal.m[3][2]}; }

    int32_t capacity = 0;
    float soundFrequency = 0; // Hz, smoothed
    SDouble4x4 globalToSpray{}, sprayToGlobal{};
    CHeapBuffer<SSprayParticle> particles;
    SSprayList freeList, floatingList, flyingList;
    float sizeFactor = 0;
    SDouble3 previousOrigin{};
    uint32_t randomState;
    CSimScene* scene;            // not owned; may be null
    CSimWaveEngineImpl* engine;  // not owned; may be null
    float intensity = 0;
    int32_t atlasSize = 2;
    float waterlineLength = 0; // m
    CHeapBuffer<SSprayVertex> vertices;
    CHeapBuffer<uint16_t> indices;
    float volume = -10000; // hundredths of dB
    int32_t appliedVolume = -10000, appliedFrequency = 0;
    CQ3DDevice* device = nullptr;                 // not owned
    CQ3DVertexBuffer* vertexBuffer = nullptr;     // dynamic, 4 x capacity vertices
    CQ3DIndexBuffer* indexBuffer = nullptr;       // 9 x capacity 16-bit indices
    // Test hook: the air flying particles meet instead of the scene's.
    const SSprayAir* airOverride = nullptr;
    CQ3DTexture* texture = nullptr; // owned (released through the device's texture manager)
    CSimSound* sound = nullptr;     // the hull frame's; null without a sound manager

private:
    void FillNodes(SSprayList& list);
    void ReleaseBuffers();
    void MakeBuffers();
};
