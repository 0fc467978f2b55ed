// Pictures of the rig on the software device beside llvmpipe drawing the same triangles: a bent mast
// and the same mast unbent through the mast program, and a sagging three-point rope through the
// rope effect. The light is set so that both draw one flat colour (no diffuse, sky and ground alike,
// no fog): what is compared is where the geometry lands, the bend and the tube as their own code
// makes them.
#include "SimObj/PictureOracleFixture.h"
#include "SimObj/Rig/MastFixture.h"
#include "SimObj/Ropes/SimRopeVisual.h"

#include "fx/FXLighting.h"
#include "fx/FXSail.h"
#include "fx/FXSceneHandles.h"

#include <cmath>
#include <vector>

namespace {

// The scene's two boat effects, made over the test's device.
class RigPictureScene : public FakeScene {
public:
    CFXMast* GetMastEffect() override { return mast; }
    CFXRope* GetRopeEffect() override { return rope; }
    CFXMast* mast = nullptr;
    CFXRope* rope = nullptr;
};

class SimRigPictureOracle : public SimObjPictureOracle {
protected:
    void SetUp() override {
        SimObjPictureOracle::SetUp();
        scene.mast = new CFXMast(&manager, 4);
        scene.rope = new CFXRope(device, 4);
    }
    void BeforeDeviceEnd() override {
        SimObjPictureOracle::BeforeDeviceEnd();
        delete scene.rope;
        delete scene.mast;
    }

    std::vector<uint32_t> Draw(CSimVisual* visual) {
        return SimObjPictureOracle::Draw(visual, [&](const SDouble4x4& projection) {
            scene.mast->SetFrameParams(projection, {0, 0, 0}, kSky, {0, 0, 0}, 1e6f, {0, 0, 0}, nullptr, {}, {}, 0, 0);
            scene.mast->SetRenderPass(kFXPassMain, {kPictureSize, kPictureSize}, 1, 0);
            scene.rope->SetFrameParams(projection, {0, 0, 0}, kSky, 1e6f, {0, 0, 0}, nullptr, {}, {}, 0, 0);
            scene.rope->SetRenderPass(kFXPassMain, {kPictureSize, kPictureSize}, 1, 0);
        });
    }

    RigPictureScene scene;
};

// A mast of 10 m, a tube of radius 0.35 m in 16 sides and 40 rings.
std::vector<CSimMeshLOD*> MastTube() {
    std::vector<SFloat3> points;
    std::vector<uint32_t> indices;
    const int sides = 16, rings = 40;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < sides; ++s) {
            const float a = 2 * float(M_PI) * float(s) / float(sides);
            points.push_back({0.35f * std::cos(a), 0.35f * std::sin(a), 10 * float(r) / float(rings)});
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            const uint32_t a = uint32_t(r * sides + s), b = uint32_t(r * sides + (s + 1) % sides);
            for (uint32_t i : {a, b, a + sides, b, b + sides, a + sides})
                indices.push_back(i);
        }
    return {masttest::MastLevel(points, indices, 0)};
}

TEST_F(SimRigPictureOracle, BentAndStraightMast) {
    auto* mast = new CSimMast(&manager, nullptr, GUID{});
    root->AddChild(mast);
    // Across the view 8 m ahead, its foot 5 m below the eye; it bends to the left of the picture.
    const SDouble4x4 placed = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {8, 0, -5, 1}}};
    mast->SetMatrix(&placed);
    TempFolder folder;
    int32_t error = -1;
    mast->visual->LoadMesh(masttest::WriteMastMesh(folder, "mast.mesh", MastTube()), &error);
    ASSERT_EQ(error, 0);
    root->SetSceneTree(&scene);
    mast->SetBendParams0({0.2f, 0.3f, 0.5f});
    // The lit model without diffuse light, specular light or fog: the grey texture times the file
    // material's diffuse and ambient colours times the sky.
    const SFXMaterial& m = *mast->visual->material;
    const float grey = 127.0f / 255;
    const SFloat3 colour = {grey * m.diffuse.x * m.ambient.x * kSky.x, grey * m.diffuse.y * m.ambient.y * kSky.y,
                            grey * m.diffuse.z * m.ambient.z * kSky.z};
    for (float bending : {0.15f, 0.0f}) {
        mast->SetBending(bending);
        std::vector<SFloat3> triangles;
        const CSimMastVisual& v = *mast->visual;
        for (int32_t i = 0; i < v.indices.count; ++i) {
            const float* p = v.vertices[int32_t(v.indices[i])].values;
            SFloat3 point = {p[0], p[1], p[2]};
            mast->DeformPoint(point);
            triangles.push_back(point);
        }
        Compare(bending > 0 ? "mast-bent" : "mast-straight", Draw(mast->visual), Reference(mast, {{triangles, colour}}));
    }
}

TEST_F(SimRigPictureOracle, SaggingThreePointRope) {
    auto* rope = new CSimRope(&manager);
    root->AddChild(rope);
    rope->SetRadius(0.3f);
    rope->SetFaceCount(8);
    const SFloat3 places[3] = {{7, 3, 1.5f}, {8, 0, 0.5f}, {7, -3, 1.5f}};
    for (const SFloat3& p : places) {
        auto* post = new CSimFrame(GUID{}, &manager, 0);
        root->AddChild(post);
        const SDouble4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {p.x, p.y, p.z, 1}}};
        post->SetMatrix(&m);
        rope->AddPoint(post, {0, 0, 0}, 12);
    }
    root->SetSceneTree(&scene);
    rope->physicsDriven = true;
    rope->points[1].len = rope->points[1].dist + 1.2f; // both spans sag
    rope->points[2].len = rope->points[1].len + rope->points[2].dist + 0.8f;
    std::vector<SRopeTubeVertex> vertices(size_t(RopeTubeCounts(*rope).vertices));
    rope->visual->FillVertices(vertices.data());
    const SRopeTubeCounts counts = RopeTubeCounts(*rope);
    std::vector<uint32_t> indices(size_t(counts.indices));
    RopeTubeFillIndices(*rope, counts, indices.data(), true);
    std::vector<SFloat3> triangles;
    for (uint32_t i : indices)
        triangles.push_back(vertices[i].position);
    Compare("rope-sag", Draw(rope->visual), Reference(rope, {{triangles, kSky}}));
}

} // namespace
