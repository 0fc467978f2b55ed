// The moon's sphere and its placement in front of the camera.
#include "Sim/Sky/SimMoon.h"

#include "Sim/Scene/SimScene.h"

#include "Q3D/CameraMath.h"
#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/io/Files.h"
#include "fx/FXSky.h"
#include "korvanel/Sim.hpp"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <cstring>

SMoonVertex SimMoonVertex(float x, float y, float z) {
    SMoonVertex v;
    v.position = {x, y, z};
    v.normal = {x, y, z};
    // atan2 runs from -pi to pi, so u stays within 0 to 1: (0, 1, 0) gives (pi - pi/2) / (2 pi) =
    // 0.25 and (0, -1, 0) gives 0.75. The seam lies on the -x side, where the angle jumps between
    // pi and -pi.
    v.u = float((3.14159265358979323846 - std::atan2(double(y), double(x))) / (2 * 3.14159265358979323846));
    v.v = (1.0f - z) * 0.5f;
    return v;
}

// Works in camera space, where the camera is the origin, so one factor k shortens the distance and
// shrinks the size alike and the moon keeps its apparent size. With a far distance of 10000 m and
// a moon 3.84e8 m away, k is 9000 / 3.84e8 = 2.34e-5 and the scale about 83.9.
SMoonPlacement SimMoonPlace(const SDouble3& moon, const SDouble3& sun, const SDouble4x4& cameraMatrix,
                            const SDouble4x4& cameraInverse, float farDistance) {
    SDouble3 p;
    VecTransform_d3_d4x4(moon, cameraInverse, p);
    // The length is a divisor, so the moon must not coincide with the camera.
    double k = 0.9 * double(farDistance) / VecLength_d3(p);
    p = {p.x * k, p.y * k, p.z * k};
    SMoonPlacement out;
    VecTransform_d3_d4x4(p, cameraMatrix, out.position);
    // The world matrix has no rotation: the light direction stays in global axes.
    SFloat3 s = {float(sun.x), float(sun.y), float(sun.z)};
    // The sun's vector from the earth's centre serves as its direction; the minus signs turn it
    // into the way the light travels.
    out.lightDirection = VecNormalize_f3({-s.x, -s.y, -s.z});
    out.scale = float(2 * k * 1.03 * kMoonRadius);
    return out;
}

CSimMoon::CSimMoon(CSimManager* manager, CSimScene* scene, const StrW* dataFolder) : manager(manager), scene(scene) {
    if (dataFolder)
        texturePath = *dataFolder;
    // No separator is inserted, so the folder has to end with one.
    texturePath.AppendChars(u"Moon.dds");
    // Latitudes stop short of the poles so that no ring collapses into one point.
    CQ3DMeshBuilder builder;
    builder.BuildSphere(1.0f, -1.5706964f, 1.5706964f, 0.0f, 6.2831855f, 12, false, true);
    int32_t count = builder.GetVertexCount();
    CItemArray<float> raw;
    // Six floats per vertex, of which only the first three are read below: on a unit sphere the
    // position is also the normal.
    raw.SetCount(count * 6);
    indices.SetCount(builder.GetFaceCount() * 3);
    double bounds[6];
    builder.GetMeshData(raw.data, indices.data, bounds);
    vertices.SetCount(count);
    for (int32_t i = 0; i < count; ++i) {
        const float* p = raw.data + size_t(i) * 6;
        vertices.data[i] = SimMoonVertex(p[0], p[1], p[2]);
    }
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (!device)
        return;
    effect = new CFXMoon(device, scene ? scene->GetTerrainAnisotropy() : 0);
    // A constructor that throws gets no destructor call, so whatever exists by then is released
    // here.
    try {
        CQ3DBufferManager* buffers = device->bufferManager;
        vertexBuffer = buffers->CreateVertexBuffer(uint32_t(count), sizeof(SMoonVertex), false);
        std::memcpy(vertexBuffer->buffer->Lock(0, 0, 0), vertices.data, size_t(count) * sizeof(SMoonVertex));
        vertexBuffer->buffer->Unlock();
        indexBuffer = buffers->CreateIndexBuffer(uint32_t(indices.count), D3DFMT_INDEX16, false);
        std::memcpy(indexBuffer->buffer->Lock(0, 0, 0), indices.data, size_t(indices.count) * sizeof(uint16_t));
        indexBuffer->buffer->Unlock();
        if (files::FileExists(texturePath))
            texture = device->GetTextureManager()->LoadTexture(texturePath, D3DFMT_UNKNOWN, 3, 0, true);
    } catch (...) {
        ReleaseDevice();
        throw;
    }
}

CSimMoon::~CSimMoon() {
    ReleaseDevice();
}

// The constructor creates the effect before the other device objects, so a null effect means there
// is nothing to release and the manager may be null. The pointers are cleared so that a second
// call does nothing.
void CSimMoon::ReleaseDevice() {
    if (!effect)
        return;
    CQ3DDevice* device = manager->GetDevice();
    if (texture)
        device->GetTextureManager()->ReleaseTexture(texture);
    if (indexBuffer)
        device->bufferManager->ReleaseBuffer(indexBuffer);
    if (vertexBuffer)
        device->bufferManager->ReleaseBuffer(vertexBuffer);
    delete effect;
    texture = nullptr;
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
    effect = nullptr;
}

void CSimMoon::Render(const SViewDrawContext* context, const SFloat3& colour) {
    if (!effect || !texture || !scene)
        return;
    CQ3DDevice* device = manager->GetDevice();
    // The effect is handed counts, not buffers, so both must be bound before it draws.
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    CSimCamera* camera = context->camera;
    CQ3DCamera* lens = camera->GetDeviceCamera();
    const SMoonPlacement place = SimMoonPlace(position, SimSceneImplOf(scene)->GetSunPosition(), *camera->GetMatrix(),
                                              *camera->GetInverseMatrix(), lens->farDistance);
    SDouble4x4 world, worldView, worldViewProjection;
    MatrixIdentity_d4x4(world);
    world.m[3][0] = place.position.x;
    world.m[3][1] = place.position.y;
    world.m[3][2] = place.position.z;
    // Stays in doubles because the earth-sized translations of moon and camera cancel here,
    // leaving a vector only 0.9 of the far distance long.
    MatrixMultiplyAffine_d4x4(world, *camera->GetInverseMatrix(), worldView);
    MatrixMultiply_d4x4(worldView, lens->projection, worldViewProjection);
    effect->Render(texture, worldViewProjection, place.lightDirection, colour, place.scale, vertices.count,
                   indices.count / 3);
}
