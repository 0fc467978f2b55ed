// A design mesh visual and a mesh visual of the file it saved draw the same picture, with a material
// whose diffuse texture is missing drawn untextured.
#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Mesh/SimMeshVisual.h"

#include "DsgnMeshFixtures.h"

#include "Q3D/OverlayFixture.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "fx/FXLighting.h"
#include "support/EffectScene.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dsgntest;

namespace {

constexpr int kSize = 256;

// With the scale 1 / tan(0.4) the view reaches about 2.11 m to each side at 5 m, so the 3 m patch
// fills about 0.71 of the width and half of the area.
SDouble4x4 Projection() { return PerspectiveLH(1.0 / std::tan(0.4), 1, 1.0, 20.0); }

// Both visuals go through the same effect, scene, frame, camera and Draw, so a difference between
// two pictures comes from the visuals themselves.
class DsgnMeshPicture : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        // Has to come before the lines that use the device: the mesh manager and the fake manager
        // take it here, and the effect is built on that manager.
        Make(kSize, kSize);
        meshManager = new CSimMeshManager(device);
        manager.device = device;
        manager.meshManager = meshManager;
        effect = new CFXMesh(&manager, 0);
        effect->SetFrameParams(Projection(), {0.9f, 0.9f, 0.9f}, {0.3f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f}, 1000,
                               {0, 0, 0}, nullptr, {}, {}, 0, 0);
        scene.meshEffect = effect;
        frame = new CSimGlobalFrame(TestGuid(1), TestGuid(2), &manager, 0, 0);
        // The frame's up is global x here: the camera is 5 m above it, its z axis (ahead) looking down.
        SDouble4x4 m{};
        // The first three rows are the camera's axes in global terms: x along -y, y along z and z
        // along -x. Since x cross y gives z, the picture is not mirrored. The last row holds the
        // position.
        m.m[0][1] = -1;
        m.m[1][2] = 1;
        m.m[2][0] = -1;
        m.m[3][3] = 1;
        const SDouble4x4& g = *frame->GetGlobalMatrix();
        m.m[3][0] = g.m[3][0] + 5;
        m.m[3][1] = g.m[3][1];
        m.m[3][2] = g.m[3][2];
        camera.SetMatrix(m);
        context.camera = &camera;
        context.lightDirection = {0.3f, -0.5f, 0.8f};
        context.groundLightColour = {0.2f, 0.2f, 0.1f};
    }
    // The frame goes first: its visuals draw with the effect and were made with the manager that
    // points at meshManager, so those must outlive them.
    void BeforeDeviceEnd() override {
        delete frame; // with its visuals
        delete effect;
        delete meshManager;
    }
    std::vector<uint32_t> Draw(CSimVisual* visual) {
        // The black background is what lets MaxDifference count covered pixels as those that are
        // not black.
        return Frame(0xFF000000, [&] {
            const SDrawRecord record = {0, 1, 100, 5, visual};
            visual->Render(&context, &record, 3, 1, nullptr);
        });
    }
    static void SaveIfAsked(const char* name, const std::vector<uint32_t>& pixels) {
        if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES"))
            SavePng(std::string(folder) + "/" + name + ".png", pixels, kSize, kSize);
    }

    CSimMeshManager* meshManager = nullptr;
    FakeManager manager;
    FakeScene scene;
    CFXMesh* effect = nullptr;
    CSimGlobalFrame* frame = nullptr;
    FakeCamera camera;
    SViewDrawContext context = {};
    TempFolder folder;
};

// A bumpy patch of 12 x 12 cells, 3 m wide, in two materials by checkerboard.
void Patch(CSimDsgnMeshVisual* visual, const StrW& missingTexture) {
    // Added first, so red is material 0 and blue is 1; the checkerboard below and GetMaterial(0)
    // in the test rely on these numbers.
    CSimDsgnMeshMaterial* red = visual->AddMaterial();
    red->SetName(StrW(u"red"));
    red->SetDiffuse({0.9f, 0.2f, 0.1f, 1});
    red->SetTextureDiffuseFileName(missingTexture);
    CSimDsgnMeshMaterial* blue = visual->AddMaterial();
    blue->SetName(StrW(u"blue"));
    blue->SetDiffuse({0.1f, 0.3f, 0.9f, 1});
    blue->SetSpecularLevel(0.5f);
    blue->SetGlossiness(0.4f);
    constexpr int32_t n = 12;
    std::vector<SMeshVertex> vertices;
    for (int32_t y = 0; y <= n; ++y)
        for (int32_t x = 0; x <= n; ++x) {
            SMeshVertex v = V(-1.5f + 3.0f * float(x) / n, -1.5f + 3.0f * float(y) / n,
                              float(0.3 * std::sin(0.8 * x) * std::cos(0.6 * y)), float(x) / n, float(y) / n);
            MeshVertexClearExtras(v);
            vertices.push_back(v);
        }
    std::vector<SDsgnMeshFace> faces;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const uint32_t a = uint32_t(y * (n + 1) + x), b = a + 1, c = a + n + 1, d = c + 1;
            // Squares of 3 x 3 cells alternate: cell (4, 1) gives 1 + 0 = 1, blue, and cell (4, 4)
            // gives 2 % 2 = 0, red. In face order the materials therefore change again and again.
            const int32_t material = (x / 3 + y / 3) % 2;
            faces.push_back(F(a, b, d, material));
            faces.push_back(F(a, d, c, material));
        }
    Fill(visual->AddLOD(), vertices, faces);
    visual->CalcNormals();
}

// The largest difference of a colour channel, and the pixels not black in the first picture.
int MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t* lit) {
    int worst = 0;
    *lit = 0;
    // Both pictures must have the same size, since b is read over a's range.
    for (size_t i = 0; i < a.size(); ++i) {
        *lit += (a[i] & 0xFFFFFF) != 0;
        // Shifts 0, 8 and 16 cover the three colour channels; alpha is left out. 0xFF102030
        // against 0xFF102032 gives 2.
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    }
    return worst;
}

TEST_F(DsgnMeshPicture, TheSavedFileDrawsTheSamePicture) {
    auto* design = new CSimDsgnMeshVisual(&manager);
    // From here the frame owns the visual and deletes it in BeforeDeviceEnd; the test must not.
    frame->AddVisual(design);
    design->scene = &scene;
    Patch(design, StrW());
    const std::vector<uint32_t> drawn = Draw(design);
    SaveIfAsked("dsgn-mesh-design", drawn);

    // Starts at -1 so that a save that never writes the result cannot pass for a success.
    int32_t error = -1;
    const StrW file = folder.W("patch.mvmesh");
    design->SaveMVMESH(file, &error);
    ASSERT_EQ(error, 0);
    auto* shown = new CSimMeshVisual(&manager, file, 0, nullptr, &error);
    ASSERT_EQ(error, 0);
    frame->AddVisual(shown);
    shown->scene = &scene;
    const std::vector<uint32_t> saved = Draw(shown);
    SaveIfAsked("dsgn-mesh-saved", saved);
    int32_t lit = 0;
    // One step of 255 per channel is allowed for rounding.
    EXPECT_LE(MaxDifference(drawn, saved, &lit), 1);
    // At least 8192 of the 65536 pixels must be lit; without this, two black pictures would count
    // as equal.
    EXPECT_GT(lit, kSize * kSize / 8) << "the patch covers a good part of the picture";

    // A diffuse texture that is not there draws as no texture, and the save keeps its name.
    const StrW missing = folder.W("gone.dds");
    // The new name marks the visual for a rebuild, so the next Draw builds the mesh again and
    // meets the missing file. The first picture had no texture name, so it serves as the
    // untextured reference.
    design->GetMaterial(0)->SetTextureDiffuseFileName(missing);
    const std::vector<uint32_t> untextured = Draw(design);
    EXPECT_EQ(design->GetMesh()->GetMaterial(0)->diffuseTexture, nullptr);
    EXPECT_LE(MaxDifference(drawn, untextured, &lit), 1);
    design->SaveMVMESH(folder.W("named.mvmesh"), &error);
    ASSERT_EQ(error, 0);
    // Reading back needs no manager. Only the presence of the name is checked, not its text.
    CSimDsgnMeshVisual reread(nullptr, folder.W("named.mvmesh"), &error);
    ASSERT_EQ(error, 0);
    EXPECT_GT(reread.GetMaterial(0)->GetTextureDiffuseFileName()->length, 0);
}

} // namespace
