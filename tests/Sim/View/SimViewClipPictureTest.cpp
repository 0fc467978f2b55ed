// The reflection and refraction maps of a box standing half in a flat sea, drawn by the render hook
// through whatever camera the pass holds, against llvmpipe drawing the same box through the mirrored
// camera and the sea plane that the test computes itself, the far side discarded per fragment.
#include "Sim/View/ViewPassFixture.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/GlReference.h"
#include "support/XrgbPng.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using viewpass::DrawFlatBox;
using viewpass::kBoxFaces;
using viewpass::ViewPassTest;

constexpr int kWidth = 160, kHeight = 120;
constexpr double kCameraHeight = 5;
constexpr float kPitch = -0.34906585f; // 20 degrees down

SDouble3 SimViewClipPictureRow(const SDouble4x4& m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}
SDouble3 SimViewClipPictureAdd(const SDouble3& a, const SDouble3& b, double k = 1) {
    return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k};
}
double SimViewClipPictureDot(const SDouble3& a, const SDouble3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A box of 4 m edges 15 m ahead of the point under the camera, its middle at sea level; one colour
// per face.
struct Box {
    SDouble3 corners[8];
    SDouble3 up, surface; // the vertical at the camera and the sea point under it
    static constexpr uint32_t kColours[6] = {0xFFD02020, 0xFF20C040, 0xFF3050E0, 0xFFE0C020, 0xFF20C0C0, 0xFFC040C0};

    explicit Box(const SDouble4x4& frame) {
        up = SimViewClipPictureRow(frame, 2);
        surface = SimViewClipPictureAdd(SimViewClipPictureRow(frame, 3), up, -kCameraHeight);
        const SDouble3 north = SimViewClipPictureRow(frame, 0), west = SimViewClipPictureRow(frame, 1);
        const SDouble3 centre = SimViewClipPictureAdd(surface, north, 15);
        for (int i = 0; i < 8; ++i)
            corners[i] = SimViewClipPictureAdd(
                SimViewClipPictureAdd(SimViewClipPictureAdd(centre, north, i & 1 ? 2 : -2), west,
                                      i & 2 ? 2 : -2),
                up, i & 4 ? 2 : -2);
    }
    double Height(const SDouble3& p) const {
        return SimViewClipPictureDot(SimViewClipPictureAdd(p, surface, -1), up);
    }
};

struct HookState {
    CSimViewImpl* view;
    CQ3DDevice* device;
    const Box* box;
    int calls = 0;
};

// The box through the pass's current camera (mirrored in the reflection pass): the clip plane the
// view set applies to it as to every draw.
void DrawBox(void* context) {
    auto* state = static_cast<HookState*>(context);
    ++state->calls;
    DrawFlatBox(state->view->camera, state->device, state->box->corners, Box::kColours);
}

// The mirrored camera of the reflection pass, built here from its definition: the position and the
// forward axis reflected in the sea's tangent plane, the up axis reflected and turned over.
SDouble4x4 MirroredCamera(const SDouble4x4& camera, const SDouble3& up, double height) {
    auto reflect = [&](const SDouble3& v) {
        return SimViewClipPictureAdd(v, up, -2 * SimViewClipPictureDot(v, up));
    };
    const SDouble3 x = reflect(SimViewClipPictureRow(camera, 0));
    const SDouble3 z = reflect({-camera.m[2][0], -camera.m[2][1], -camera.m[2][2]});
    const SDouble3 y = {z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
    const SDouble3 position = SimViewClipPictureAdd(SimViewClipPictureRow(camera, 3), up, -2 * height);
    SDouble4x4 m = {};
    const SDouble3 rows[4] = {x, y, z, position};
    for (int r = 0; r < 4; ++r)
        m.m[r][0] = rows[r].x, m.m[r][1] = rows[r].y, m.m[r][2] = rows[r].z;
    m.m[3][3] = 1;
    return m;
}

// llvmpipe's picture of the box through a camera (camera to global), keeping the fragments whose
// `kept` value (a linear function of the point, carried as a varying) is not negative.
std::vector<uint32_t> SimViewClipPictureReference(const Box& box, const SDouble4x4& camera,
                                                  const SDouble4x4& projection,
                                                  double (*kept)(const Box&, const SDouble3&),
                                                  const float clear[4]) {
    SDouble4x4 inverse;
    MatrixInvert_d4x4(camera, inverse);
    glref::Batch batch;
    for (int f = 0; f < 6; ++f) {
        const int* q = kBoxFaces[f];
        const uint32_t c = Box::kColours[f];
        for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) {
            SDouble3 v;
            VecTransform_d3_d4x4(box.corners[k], inverse, v);
            double clip[4];
            for (int j = 0; j < 4; ++j)
                clip[j] = v.x * projection.m[0][j] + v.y * projection.m[1][j] + v.z * projection.m[2][j] +
                          projection.m[3][j];
            // Direct3D 9 samples pixels at their corners: half a pixel left and up of OpenGL's centres.
            clip[0] -= clip[3] / kWidth;
            clip[1] += clip[3] / kHeight;
            batch.vertices.push_back({{float(clip[0]), float(clip[1]), float(2 * clip[2] - clip[3]), float(clip[3])},
                                      {float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255, 1},
                                      {float(kept(box, box.corners[k])), 0}});
        }
    }
    glref::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    for (int i = 0; i < 4; ++i)
        scene.clear[i] = clear[i];
    scene.vertexSource = "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
                         "varying vec4 vColor; varying float vKept;\n"
                         "void main() { gl_Position = aPos; vColor = aColor; vKept = aUv.x; }\n";
    scene.fragmentSource = "precision highp float; varying vec4 vColor; varying float vKept;\n"
                           "void main() { if (vKept < 0.0) discard; gl_FragColor = vColor; }\n";
    scene.batches = {batch};
    std::vector<uint32_t> pixels;
    std::string error;
    EXPECT_TRUE(glref::RenderSceneInChild(scene, pixels, error)) << error;
    return pixels;
}

// The map written as PNG (where KORVANEL_Q3D_IMAGES points, else a temporary folder) and read back.
std::vector<uint32_t> MapPixels(CQ3DTexture* map, const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name + ".png";
    EXPECT_TRUE(d3d9::SaveSurfacePng(map->GetSurface()->surface->Get(), path.c_str()));
    int w = 0, h = 0, n = 0;
    unsigned char* rgba = stbi_load(path.c_str(), &w, &h, &n, 4);
    std::vector<uint32_t> out;
    if (!rgba || w != kWidth || h != kHeight) {
        ADD_FAILURE() << "cannot read " << path;
        stbi_image_free(rgba);
        return out;
    }
    for (int i = 0; i < w * h; ++i)
        out.push_back(uint32_t(rgba[4 * i + 3]) << 24 | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 |
                      rgba[4 * i + 2]);
    stbi_image_free(rgba);
    return out;
}

void SavePicture(const std::string& folder, const char* name, const std::vector<uint32_t>& argb) {
    WriteXrgbPng(folder + "/" + name + ".png", argb, kWidth, kHeight);
}

// Pixels whose colour differs by more than 2 in a channel; and how many show the box at all.
void ExpectAlike(const std::vector<uint32_t>& got, const std::vector<uint32_t>& reference, const char* name) {
    ASSERT_EQ(got.size(), reference.size());
    int differing = 0, box = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        int diff = 0;
        for (int shift : {16, 8, 0})
            diff = std::max(diff, std::abs(int((got[i] >> shift) & 255) - int((reference[i] >> shift) & 255)));
        differing += diff > 2;
        box += (reference[i] & 0xFFFFFF) != (reference[0] & 0xFFFFFF);
    }
    EXPECT_GT(box, int(got.size() / 50)) << name << ": the box must show";
    EXPECT_LE(differing, int(got.size() / 100)) << name;
}

class SimViewClipPictureOracle : public ViewPassTest {};

TEST_F(SimViewClipPictureOracle, ReflectionAndRefractionMapsOfABoxHalfUnderTheSea) {
    MakeDevice(kWidth, kHeight);
    MakeScene(Render(1.0f));
    view->SetSkyVisible(false); // no moon in the reflection
    CSimCameraImpl* camera = AddCamera(kCameraHeight, kPitch, 1.2f);
    Frame(); // places the camera
    const Box box(view->cameraFrame);
    HookState state{view, manager->GetDevice(), &box};
    view->SetRenderCallback(DrawBox, &state);
    Frame();
    EXPECT_EQ(state.calls, 3) << "reflection, refraction and main pass";

    TempFolder temp;
    const char* images = std::getenv("KORVANEL_Q3D_IMAGES");
    const std::string folder = images ? images : temp.Path("");
    const std::vector<uint32_t> reflection = MapPixels(view->targets.reflectionMap, folder, "view_reflection_map");
    const std::vector<uint32_t> refraction = MapPixels(view->targets.refractionMap, folder, "view_refraction_map");

    const SDouble4x4& projection = camera->GetDeviceCamera()->projection;
    const float black[4] = {0, 0, 0, 0};
    const std::vector<uint32_t> mirrored = SimViewClipPictureReference(
        box, MirroredCamera(camera->matrix, box.up, kCameraHeight), projection,
        [](const Box& b, const SDouble3& p) { return b.Height(p); }, black);
    const SFloat3& water = view->underWaterFog.colour;
    const float waterClear[4] = {water.x, water.y, water.z, 1};
    const std::vector<uint32_t> below = SimViewClipPictureReference(
        box, camera->matrix, projection, [](const Box& b, const SDouble3& p) { return 0.2 - b.Height(p); },
        waterClear);
    if (images) {
        SavePicture(folder, "view_reflection_map_llvmpipe", mirrored);
        SavePicture(folder, "view_refraction_map_llvmpipe", below);
    }
    ExpectAlike(reflection, mirrored, "reflection");
    ExpectAlike(refraction, below, "refraction");
}

} // namespace
