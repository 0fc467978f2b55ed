// The sky's single-scattering model (two samples along the ray, moon and sun as light sources, an
// exponential exposure) evaluated on the CPU for single directions, and the screen grid the sky
// effect draws.
#pragma once

#include "Sim/Frame/SimLinks.h"

#include "foundation/core/Object.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CFXSkyDome;
class CQ3DDevice;
class CQ3DIndexBuffer;
class CQ3DVertexBuffer;

// A screen grid of two-float vertices and 16-bit indices put into new device buffers by fill; the
// buffers go back to the device's buffer manager on release (null ones are skipped).
void SkyGridUpload(CQ3DDevice* device, int32_t vertexCount, int32_t indexCount, void (*fill)(float*, uint16_t*),
                   CQ3DVertexBuffer*& vertexBuffer, CQ3DIndexBuffer*& indexBuffer);
void SkyGridRelease(CQ3DDevice* device, CQ3DVertexBuffer*& vertexBuffer, CQ3DIndexBuffer*& indexBuffer);

// The phase-free scale function of the optical depth at a cosine.
float ScatteringScale(float cosine);
// The larger root: where a ray from a point inside the sphere leaves it.
float RayOuterSphereDistance(const SFloat3& start, const SFloat3& direction, float radiusSquared);

class CSimSkyDome : public CObject {
public:
    // The effect and the grid's buffers only for a manager with a device; without one the sky dome is
    // the CPU model alone and Render draws nothing. The scene gives the sun and moon positions.
    explicit CSimSkyDome(CSimManager* manager = nullptr, CSimScene* scene = nullptr);
    ~CSimSkyDome() override;
    CSimSkyDome(const CSimSkyDome&) = delete;
    CSimSkyDome& operator=(const CSimSkyDome&) = delete;

    // One indexed draw of the grid with the context's camera; the caller has turned depth writing off.
    void Render(const SViewDrawContext* context);

    static constexpr float kInnerRadius = 6371007.0f;
    static constexpr float kOuterRadiusSquared = 42644587675648.0f;
    static constexpr float kScale = 6.278442e-06f;
    static constexpr float kScaleDepth = 0.25f;
    static constexpr float kScaleOverScaleDepth = 2.5113768e-05f;
    static constexpr float kInvWavelength4[3] = {5.6020455f, 9.473284f, 19.643803f};
    static constexpr float kFourPi = 12.566371f;
    static constexpr int32_t kColumns = 50, kRows = 33;
    static constexpr int32_t kVertexCount = (kColumns + 1) * (kRows + 1);
    static constexpr int32_t kIndexCount = kColumns * kRows * 6;

    // The in-scattered light along the ray from the camera towards the target; directions are unit
    // vectors from the earth's centre.
    void ComputeScattering(const SDouble3& camera, const SDouble3& target, const SFloat3& moonDirection,
                           const SFloat3& sunDirection, SFloat3& viewDirection, SFloat3& moonColour,
                           SFloat3& sunColour) const;
    // The displayed colour (the Rayleigh part only: no phase factor).
    void ComputeColor(const SFloat3& viewDirection, const SFloat3& moonDirection, const SFloat3& sunDirection,
                      const SFloat3& moonColour, const SFloat3& sunColour, SFloat3& colour) const;

    // Clip positions row by row from the top, overlapping the screen by half a cell; two triangles
    // per cell.
    static void BuildGrid(float* vertices /* 2 x kVertexCount */, uint16_t* indices /* kIndexCount */);

    float exposure = 4.0f;
    int32_t columns = kColumns;
    int32_t rows = kRows;
    CFXSkyDome* effect = nullptr;          // owned; null without a device
    CQ3DIndexBuffer* indexBuffer = nullptr; // the device's buffer manager releases it
    int32_t indexCount = kIndexCount;
    float moonIntensity = 1.0f, moonRayleigh = 0.0035f, moonMie = 0.001f, moonAsymmetry = -0.9f;
    float sunIntensity = 20.0f, sunRayleigh = 0.0045f, sunMie = 0.001f, sunAsymmetry = -0.995f;
    CSimScene* scene;
    CSimManager* manager;
    CQ3DVertexBuffer* vertexBuffer = nullptr; // 8-byte vertices
    int32_t vertexCount = kVertexCount;

private:
    void ReleaseDevice();
};
