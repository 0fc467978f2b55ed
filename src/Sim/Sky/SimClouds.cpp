// The cloud layers: their drift with the wind and the camera, their textures and their draws.
#include "Sim/Sky/SimClouds.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Sky/SimSkyDome.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/io/Files.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "fx/FXSky.h"

#include <chrono>
#include <cmath>

namespace {

constexpr float kTextureSpan = CSimClouds::kTextureSize;

// The fractional part with the sign of its argument.
float Frac(float x) { return x - std::trunc(x); }

CQ3DDevice* DeviceOf(CSimManager* manager) { return manager ? manager->GetDevice() : nullptr; }

// The sky's screen grid: 51 x 34 clip positions row by row from the top, two triangles per cell.
void BuildCloudGrid(float* vertices, uint16_t* indices) {
    // The caller's arrays need room for 51 * 34 * 2 = 3468 floats and 50 * 33 * 6 = 9900 indices.
    int32_t n = 0;
    for (int32_t j = 0; j <= 33; ++j)
        for (int32_t i = 0; i <= 50; ++i) {
            // x runs from -1.02 to 1.02 and y from 1.030303 down to -1.030303, a little past the
            // clip range of -1 to 1, so the grid reaches over the screen's edges.
            vertices[n++] = float(i) * 2.04f / 50 - 1.02f;
            vertices[n++] = -(float(j) * 2.060606f / 33 - 1.030303f);
        }
    n = 0;
    for (int32_t j = 0; j < 33; ++j)
        for (int32_t i = 0; i < 50; ++i) {
            const int32_t v = 51 * j + i;
            // The first cell gives the triangles 0, 1, 51 and 51, 1, 52: both turn the same way
            // and share the edge from 1 to 51.
            const int32_t cell[6] = {v, v + 1, v + 51, v + 51, v + 1, v + 52};
            for (int32_t k : cell)
                indices[n++] = uint16_t(k);
        }
}

} // namespace

CSimCloudLayer::CSimCloudLayer(const SCloudLayerSettings& s, CSimClouds* owner, float u, float v)
    : grey(s.grey), white(s.white), cover(s.cover), clouds(owner), sharpness(s.sharpness), height(s.height),
      scene(owner ? owner->scene : nullptr), offset{u, v} {
    CQ3DDevice* device = owner ? DeviceOf(owner->manager) : nullptr;
    if (!device || !s.texture)
        return;
    StrW path = owner->dataFolder;
    path.AppendChars(s.texture);
    // A missing file is no error: the layer is kept and goes on drifting, and its Render returns
    // at once.
    if (files::FileExists(path))
        texture = device->GetTextureManager()->LoadTexture(path, D3DFMT_UNKNOWN, 3, 0, true);
}

// Reaches the device through the owner, so the clouds and their manager have to outlive the layer.
CSimCloudLayer::~CSimCloudLayer() {
    if (texture)
        DeviceOf(clouds->manager)->GetTextureManager()->ReleaseTexture(texture);
}

void CSimCloudLayer::Update(const SSimStep* step, CSimCamera* camera) {
    const SDouble4x4& m = *camera->GetMatrix();
    float speed = 0, direction = 0;
    if (scene) {
        const SWindSetting& wind = SimSceneImplOf(scene)->GetWindSetting();
        speed = wind.speed;
        direction = wind.direction;
    }
    Update(step, {m.m[3][0], m.m[3][1], m.m[3][2]}, speed, direction);
}

// Relies on CSimClouds::Render having set the shared index and vertex buffers, and on the frame
// and offset left by the last Update.
void CSimCloudLayer::Render(const SViewDrawContext* context) {
    if (!texture || !clouds->effect)
        return;
    CSimCamera* camera = context->camera;
    const SDouble4x4& m = *camera->GetMatrix();
    const SFloat3 position = {float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
    const SFloat2 shift = {offset[0], offset[1]};
    clouds->effect->Render(camera->GetDeviceCamera()->projectionInv, m, glbToHor, position, context->lightDirection,
                           height, cover, sharpness, white, grey, CSimClouds::kTextureSize, shift, texture,
                           clouds->vertexCount, clouds->indexCount / 3);
}

// Moves the texture by the wind, then makes up for the camera's own movement so that the clouds
// keep their place over the ground. With a null step the wind stands still but the layer still
// follows the camera.
void CSimCloudLayer::Update(const SSimStep* step, const SDouble3& p, float windSpeed, float windDirection) {
    const float dt = step ? step->dt : 0.0f;
    // The offset counts repeats of the texture; Frac drops the whole ones, so the value stays
    // between -1 and 1 and the float keeps its fine steps.
    offset[0] = Frac(offset[0] + windSpeed * std::sin(windDirection) * dt / kTextureSpan);
    offset[1] = Frac(offset[1] + windSpeed * std::cos(windDirection) * dt / kTextureSpan);
    const double length = VecLength_d3(p);
    if (!(length > 0))
        return; // no line from the centre through the camera
    // Slides the camera's position along its line from the earth's centre until it lies at the
    // layer's height.
    const double k = (kSimEarthRadius + double(height)) / length;
    const SDouble3 onLayer = {p.x * k, p.y * k, p.z * k};
    // Read before horToGlb is overwritten with the new frame.
    const SDouble3 previous = {horToGlb.m[3][0], horToGlb.m[3][1], horToGlb.m[3][2]};
    SimMatrixCreateHorToGlb(&horToGlb, &onLayer);
    MatrixInvert_d4x4(horToGlb, glbToHor);
    SDouble3 d;
    // The old point seen from the new frame: after a move of 100 m along +x, d.x is about -100 and
    // the offset grows by 100 / kTextureSpan.
    VecTransform_d3_d4x4(previous, glbToHor, d);
    // On the first update the previous point is the centre, straight below: no horizontal part.
    if (previous.x == 0 && previous.y == 0 && previous.z == 0)
        d = {0, 0, d.z};
    offset[0] = Frac(offset[0] - float(d.x) / kTextureSpan);
    offset[1] = Frac(offset[1] - float(d.y) / kTextureSpan);
}

int32_t CompareCloudLayerHeight(const CSimCloudLayer* a, const CSimCloudLayer* b) {
    return a->height < b->height ? -1 : (a->height > b->height ? 1 : 0);
}

CSimClouds::CSimClouds(CSimManager* manager, CSimScene* scene, const StrW* folder)
    : randomState(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())), manager(manager),
      scene(scene) {
    layers.ownsItems = true;
    if (folder)
        dataFolder = *folder;
    CQ3DDevice* device = DeviceOf(manager);
    if (!device)
        return;
    effect = new CFXCloud(device, scene ? scene->GetTerrainAnisotropy() : 0);
    try {
        SkyGridUpload(device, vertexCount, indexCount, BuildCloudGrid, vertexBuffer, indexBuffer);
    } catch (...) {
        ReleaseDevice();
        throw;
    }
}

CSimClouds::~CSimClouds() {
    ReleaseDevice();
    layers.Clear();
}

// The effect is made before the buffers, so a null one means that there is nothing to release, and
// a second call returns at once.
void CSimClouds::ReleaseDevice() {
    if (!effect)
        return;
    SkyGridRelease(manager->GetDevice(), vertexBuffer, indexBuffer);
    delete effect;
    effect = nullptr;
}

void CSimClouds::Render(const SViewDrawContext* context) {
    if (layers.count == 0 || !effect)
        return;
    CQ3DDevice* device = manager->GetDevice();
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    // Generate puts the lower layer first, so counting down draws the higher one before it and the
    // lower one over it.
    for (int32_t i = layers.count - 1; i >= 0; --i)
        layers.items[i]->Render(context);
}

float CSimClouds::NextRandom() {
    // Unsigned overflow wraps at 2^32, which serves as the generator's modulus: state 0 goes to
    // 2531011 and returns about 0.000589.
    randomState = randomState * 214013u + 2531011u;
    // Rounding to float must not reach 1.
    return std::fmin(float(double(randomState) / 4294967296.0), 0.99999994f);
}

// Replaces all layers and may leave none: a setting whose cover is 0, negative or not a number is
// skipped and uses up no random numbers.
void CSimClouds::Generate(const SCloudLayerSettings settings[2]) {
    layers.Clear();
    for (int k = 0; k < 2; ++k) {
        if (!(settings[k].cover > 0))
            continue;
        const float u = NextRandom();
        const float v = NextRandom();
        if (auto* layer = ObjectCreate<CSimCloudLayer>(settings[k], this, u, v))
            layers.Append(layer);
    }
    if (layers.count > 1 && CompareCloudLayerHeight(layers.items[0], layers.items[1]) > 0) {
        CSimCloudLayer* first = layers.items[0];
        layers.items[0] = layers.items[1];
        layers.items[1] = first;
    }
}
