// The scene's moon: a unit sphere with texture coordinates, drawn at 0.9 of the camera's far distance
// in its true direction, scaled from its true radius, lit by the sun so that it shows its phase.
#pragma once

#include "Sim/Frame/SimLinks.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CFXMoon;
class CQ3DIndexBuffer;
class CQ3DTexture;
class CQ3DVertexBuffer;
struct SViewDrawContext;

// Metres: the moon's radius.
inline constexpr double kMoonRadius = 1737103.0;

// The 32-byte vertex of the moon's sphere: position, normal (the same: radius 1), texture coordinates.
struct SMoonVertex {
    SFloat3 position;
    SFloat3 normal;
    float u, v;
};
static_assert(sizeof(SMoonVertex) == 32);

// u = (pi - atan2(y, x)) / (2 pi): 0 at the -x side, 0.5 at +x; v = (1 - z) / 2: 0 at the top.
SMoonVertex SimMoonVertex(float x, float y, float z);

// Where and how large the moon is drawn for a camera: the world matrix's translation (global), the
// scale handed to the effect and the direction of the sunlight in the moon's model space.
struct SMoonPlacement {
    SDouble3 position;
    float scale;
    SFloat3 lightDirection;
};
SMoonPlacement SimMoonPlace(const SDouble3& moon, const SDouble3& sun, const SDouble4x4& cameraMatrix,
                            const SDouble4x4& cameraInverse, float farDistance);

class CSimMoon : public CObject {
public:
    // The sphere is built at once; the device's buffers, texture and effect only for a manager with a
    // device. A data folder without "Moon.dds" gives a moon without texture, which is not drawn.
    CSimMoon(CSimManager* manager, CSimScene* scene, const StrW* dataFolder);
    ~CSimMoon() override;

    // At 0.9 of the camera's far distance, lit by the scene's sun; the view calls it with alpha
    // blending on and depth writing off.
    void Render(const SViewDrawContext* context, const SFloat3& colour);

    // Null without a device.
    CQ3DVertexBuffer* GetVertexBuffer() const { return vertexBuffer; }
    CQ3DIndexBuffer* GetIndexBuffer() const { return indexBuffer; }
    CQ3DTexture* GetTexture() const { return texture; }
    CFXMoon* GetEffect() const { return effect; }
    const SMoonVertex* Vertices() const { return vertices.data; }
    int32_t GetVertexCount() const { return vertices.count; }
    const uint16_t* Indices() const { return indices.data; }
    int32_t GetIndexCount() const { return indices.count; }

    SDouble3 position = {0, 0, 0}; // global, metres; written by the scene's step

private:
    void ReleaseDevice();

    CSimManager* manager;
    CSimScene* scene;
    StrW texturePath;
    CItemArray<SMoonVertex> vertices;
    CItemArray<uint16_t> indices;
    CQ3DVertexBuffer* vertexBuffer = nullptr; // the device's buffer manager releases it
    CQ3DIndexBuffer* indexBuffer = nullptr;
    CQ3DTexture* texture = nullptr; // the device's texture manager releases it
    CFXMoon* effect = nullptr;      // owned
};
