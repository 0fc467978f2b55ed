// Pictures of the reviewed sail boat's mainsail, jib and spinnaker, read from its design file, on the
// software device beside llvmpipe drawing the same triangles: the mainsail and the jib each with its
// battens, two labels and two leech telltales, the mainsail again after the designer changes its
// curvature and twist, and the spinnaker hoisted on its pole with its label. The light
// is set so that the cloth draws flat colours; what is compared is where the cloth lands, computed
// here from the streams the visuals wrote with the rig's own transforms.
#include "SimDsgn/Boat/DsgnBoatFileSupport.h"
#include "SimDsgn/Boat/DsgnSailBoatText.h"
#include "SimDsgn/Boat/DsgnSailTestSupport.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimMainsailRig.h"
#include "SimObj/Sails/SimMainsailSegment.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/Sails/SimJibVisual.h"
#include "SimObj/Sails/SimMainsailVisual.h"
#include "SimObj/Sails/SimSpinnakerVisual.h"
#include "SimObj/SimBoat.h"

#include "SimObj/PictureOracleFixture.h"
#include "SimObj/Sails/SailPictureCloth.h"
#include "SimObj/Sails/SailPictureDownwind.h"
#include "SimObj/Sails/SailPictureShapes.h"

#include "support/TempFolder.h"

#include "fx/FXSail.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

class DsgnSailPictureScene : public FakeScene {
public:
    CFXMainsail* GetMainsailEffect() override { return mainsail; }
    CFXJib* GetJibEffect() override { return jib; }
    CFXSpinnaker* GetSpinnakerEffect() override { return spinnaker; }
    CFXMainsail* mainsail = nullptr;
    CFXJib* jib = nullptr;
    CFXSpinnaker* spinnaker = nullptr;
};

// The sail's picture bounds in pixels, from the cloth file's grid (3 m chord, 8 m high) widened to a
// box 1 m either side of the sail's plane for camber and twist, turned and moved as the boat stands
// below, through the 90-degree square view (x ahead, y to the right, z up), by numpy:
//   import numpy as np
//   m = np.array([[-0.3, -0.954, 0], [0.954, -0.3, 0], [0, 0, 1]]); o = np.array([9, -1.4, -4])
//   box = np.array([[x, y, z] for x in (-3.2, 0.2) for y in (-1, 1) for z in (-0.2, 8.2)])
//   p = box @ m + o
//   px = (p[:, 1] / p[:, 0] + 1) * 128; py = (1 - p[:, 2] / p[:, 0]) * 128
//   print(px.min(), px.max(), py.min(), py.max())
// gives 103.5 .. 155.8 across and 60.7 .. 195.3 down, rounded outwards below.
constexpr int kDsgnSailLeft = 103, kDsgnSailRight = 156, kDsgnSailTop = 60, kDsgnSailBottom = 196;

class DsgnSailPictureOracle : public SimObjPictureOracle {
protected:
    void SetUp() override {
        SimObjPictureOracle::SetUp();
        scene.mainsail = new CFXMainsail(&manager, 4);
        scene.jib = new CFXJib(&manager, 4);
        scene.spinnaker = new CFXSpinnaker(&manager, 4);
        // The grid cloth in white in ambient and diffuse light, no gloss: it draws the sky's colour
        // times the grey texture.
        DsgnWriteSailCloth(folder, "sail.mvmesh",
                           new CSimMeshMaterial(StrW(u"sail"), {1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f, {0, 0, 0}, 0, 0,
                                                StrW(), StrW(), StrW()));
        int32_t error = -1;
        meshtest::Loaded deck;
        deck.levels.Append(meshtest::Level(3, {0, 1, 2}, {{0, 0, 3}}));
        deck.materials.Append(meshtest::Material());
        MeshFileWriteMVMESH(folder.W("deck.mvmesh"), StrW(u"deck"), deck.levels, deck.materials, 0, &error);
        ASSERT_EQ(error, 0);
        KDQWriteTextForm(folder, "sails.sdsg.txt", KDQFixtureLines(kDsgnSailBoatText));
        boat = new CDsgnBoat(&manager, StrW());
        DsgnBoatLoad(folder.W("sails.sdsg.txt"), false, boat, &error);
        ASSERT_EQ(error, 0);
        // 9 m ahead, its foot 4 m below the eye, turned so that the sail's plane faces the eye
        // a little from aside: the camber and the twist show.
        const SDouble4x4 placed = {{{-0.3, -0.954, 0, 0}, {0.954, -0.3, 0, 0}, {0, 0, 1, 0}, {9, -1.4, -4, 1}}};
        boat->SimBoat()->SetMatrix(&placed);
        root->AddChild(boat->SimBoat());
        root->SetSceneTree(&scene);
    }
    void BeforeDeviceEnd() override {
        root->SetSceneTree(nullptr);
        if (boat)
            root->RemoveChild(boat->SimBoat());
        SimObjPictureOracle::BeforeDeviceEnd();
        delete boat; // its label texture goes with the device
        delete scene.mainsail;
        delete scene.jib;
        delete scene.spinnaker;
    }

    // The boat's label texture as the device holds it, every mip level, for the reference.
    PictureTexture LabelTexture() { return DevicePictureTexture(boat->SimBoat()->labelTexture); }

    // One step of the simulated sail with every band full on one side, then its picture.
    std::vector<uint32_t> DrawMainsail(CSimMainsail* sail) {
        for (int k = 0; k < kSailSegments; ++k) {
            CSimMainsailSegment* s = sail->Segment(k);
            s->fill = 1, s->side = 1, s->twistSide = 1;
        }
        SSimStep step{};
        step.dt = 0.02f;
        sail->Update(&step);
        for (int k = 0; k < kSailSegments; ++k)
            sail->Segment(k)->fill = 1; // the step blends fill from the physics' luff, which is 0
        return Draw(sail->visual, [&](const SDouble4x4& projection) {
            scene.mainsail->SetFrameParams(projection, {0, 0, 0}, kSky, {0, 0, 0}, 1e6f, {0, 0, 0}, nullptr, {}, {},
                                           0, 0);
            scene.mainsail->SetRenderPass(kFXPassMain, {kPictureSize, kPictureSize}, 1, 0);
        });
    }

    // The jib the same way through its own effect.
    std::vector<uint32_t> DrawJib(CSimJib* jib) {
        SSimStep step{};
        step.dt = 0.02f;
        jib->Update(&step);
        for (int k = 0; k < kSailSegments; ++k) {
            CSimSailSegment* s = jib->segments[k];
            s->fill = 1, s->side = 1, s->twistSide = 1; // the step blends fill from the physics' luff, which is 0
        }
        return Draw(jib->visual, [&](const SDouble4x4& projection) {
            scene.jib->SetFrameParams(projection, {0, 0, 0}, kSky, {0, 0, 0}, 1e6f, {0, 0, 0}, nullptr, {}, {}, 0, 0);
            scene.jib->SetRenderPass(kFXPassMain, {kPictureSize, kPictureSize}, 1, 0);
        });
    }

    // The spinnaker the same way through its own effect, mirrored to its side and leaning as it stands.
    std::vector<uint32_t> DrawSpinnaker(CSimSpinnaker* spinnaker) {
        return Draw(spinnaker->visual, [&](const SDouble4x4& projection) {
            scene.spinnaker->SetFrameParams(projection, {0, 0, 0}, kSky, {0, 0, 0}, 1e6f, {0, 0, 0}, nullptr, {}, {},
                                            0, 0);
            scene.spinnaker->SetRenderPass(kFXPassMain, {kPictureSize, kPictureSize}, 1, 0);
        });
    }

    // The cloth and its labels from what the visual streamed: shaped(i) is where stream vertex i lands
    // in the sail's frame, streamed(i) the vertex itself (its label and label coordinates).
    template <typename Shaped, typename Streamed>
    static std::vector<PictureBatch> ClothAndLabels(const CSimSailVisual& visual, int32_t labelCount, Shaped&& shaped,
                                                    Streamed&& streamed) {
        const float grey = 127.0f / 255;
        const SFloat3 colour = SailPictureColour(visual, kSky);
        const SSailCloth& c = visual.cloth;
        const SSailClothLevel& l = c.levels[0];
        std::vector<PictureBatch> batches(1, PictureBatch{{}, colour, {}, false});
        for (int32_t i = 0; i < l.ClothIndexCount; ++i)
            batches[0].triangles.push_back(shaped(l.VertexStart + c.indices[l.IndexStart + i]));
        // The labels: the label texture in the label's colour blended by its alpha over the cloth's colour.
        EXPECT_EQ(c.labels.count, labelCount);
        for (int32_t j = 0; j < c.labels.count; ++j) {
            const SFloat4& print = c.labels[j].Color;
            PictureBatch under{{}, colour, {}, false};
            PictureBatch label{{}, {print.x * colour.x / grey, print.y * colour.y / grey, print.z * colour.z / grey}, {}, true};
            for (int32_t i = l.ClothIndexCount; i < l.ClothIndexCount + l.LabelIndexCount; ++i) {
                // Label indices count from the first label vertex.
                const int32_t index = l.VertexStart + l.ClothVertexCount + c.indices[l.IndexStart + i];
                if (int32_t(streamed(index).Item) != j)
                    continue;
                const SFloat3 p = shaped(index);
                under.triangles.push_back(p);
                label.triangles.push_back(p);
                label.uvs.push_back(streamed(index).TexLabel);
            }
            EXPECT_FALSE(label.triangles.empty()) << "label " << j;
            batches.push_back(under);
            batches.push_back(label);
        }
        return batches;
    }

    // llvmpipe's picture of the cloth, its two labels and its two telltales from what the visual
    // streamed; shaped(i) is where stream vertex i lands in the sail's frame.
    template <typename Visual, typename Shaped>
    std::vector<uint32_t> SailReference(CSimFrame* sail, const Visual& visual, Shaped&& shaped) {
        const float grey = 127.0f / 255;
        const SFloat3 colour = SailPictureColour(visual, kSky);
        const SSailCloth& c = visual.cloth;
        const SSailClothLevel& l = c.levels[0];
        std::vector<PictureBatch> batches =
            ClothAndLabels(visual, 2, shaped, [&](int32_t i) -> const auto& { return visual.vertexData[i]; });
        // The telltales stream from their shaped points along their direction, drawn red.
        EXPECT_EQ(c.telltales.count, 2);
        PictureBatch ribbons{{}, {colour.x / grey, 0.1f * colour.y / grey, 0.1f * colour.z / grey}, {}, false};
        for (int32_t i = l.IndexCount - l.TelltaleIndexCount; i < l.IndexCount; ++i) {
            const int32_t index = l.VertexStart + c.indices[l.IndexStart + i];
            const auto& v = visual.vertexData[index];
            const SSailTelltale& t = c.telltales[int32_t(v.Item)];
            SFloat3 p = shaped(index);
            p = {p.x + t.Direction.x * v.Offset.x, p.y + t.Direction.y * v.Offset.x, p.z + t.Direction.z * v.Offset.x + v.Offset.y};
            ribbons.triangles.push_back(p);
        }
        batches.push_back(ribbons);
        return Reference(sail, batches, LabelTexture());
    }

    // The spinnaker's cloth and its one label as the downwind program shapes them; its telltales
    // are not drawn.
    std::vector<uint32_t> SpinnakerReference(CSimSpinnaker* spinnaker) {
        const auto& visual = *static_cast<CSimSpinnakerVisual*>(spinnaker->visual);
        const SFXDownwindParams p = DownwindPictureParams(visual, spinnaker->direction, spinnaker->ry);
        return Reference(spinnaker,
                         ClothAndLabels(
                             visual, 1, [&](int32_t i) { return DownwindPictureShaped(visual, p, i); },
                             [&](int32_t i) -> const SDownwindGpuVertex& { return visual.gpu[i]; }),
                         LabelTexture());
    }

    std::vector<uint32_t> MainsailReference(CSimMainsail* sail) {
        const auto& visual = *static_cast<CSimMainsailVisual*>(sail->visual);
        SMainsailRig rig;
        MainsailRigPrepare(*sail, rig);
        return SailReference(sail, visual, [&](int32_t i) {
            return SailPictureShaped(visual.vertexData[i], visual.segmentData[i], rig, *sail);
        });
    }

    TempFolder folder;
    DsgnSailPictureScene scene;
    CDsgnBoat* boat = nullptr;
};

TEST_F(DsgnSailPictureOracle, TheReadMainsailAndItsNewCurvatureAndTwist) {
    CDsgnMainsail* mainsail = boat->GetMast()->GetBoomBracket()->GetMainsail();
    ASSERT_NE(mainsail, nullptr);
    CSimMainsail* sail = mainsail->Sim();
    ASSERT_NE(boat->SimBoat()->labelTexture, nullptr);
    mainsail->GetSailVisual()->SetTranslucency(0); // no light through the cloth: flat colours

    const std::vector<uint32_t> read = DrawMainsail(sail);
    Compare("design-mainsail-read", read, MainsailReference(sail));

    mainsail->SetCurvature(0.25f, 1);
    mainsail->SetTwistAbs(0.25f);
    ASSERT_EQ(sail->twistAbs, 0.25f);
    const std::vector<uint32_t> changed = DrawMainsail(sail);
    Compare("design-mainsail-changed", changed, MainsailReference(sail));

    // The new shape shows, and only where the sail stands.
    int inside = 0, outside = 0;
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x) {
            if (read[size_t(y) * kPictureSize + x] == changed[size_t(y) * kPictureSize + x])
                continue;
            const bool within = x >= kDsgnSailLeft && x <= kDsgnSailRight && y >= kDsgnSailTop && y <= kDsgnSailBottom;
            ++(within ? inside : outside);
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

// The jib stands on the stay read after it, hoisted and twisted by the designer.
TEST_F(DsgnSailPictureOracle, TheReadJibOnItsStay) {
    CDsgnJib* jib = boat->GetJib();
    ASSERT_NE(jib, nullptr);
    CSimJib* sim = jib->Sim();
    ASSERT_NE(sim->jibStay, nullptr);
    jib->SetHoist(1);
    jib->SetTwistAbs(0.3f);
    const std::vector<uint32_t> pixels = DrawJib(sim);
    const auto& visual = *static_cast<CSimJibVisual*>(sim->visual);
    Compare("design-jib-read", pixels, SailReference(sim, visual, [&](int32_t i) {
                return JibPictureShaped(visual.vertexData[i], visual.segmentData[i], *sim);
            }));
}

// The spinnaker read on its pole, hoisted by the designer and filled on one side, its cloth facing the
// eye: the cloth and its label, seen from behind, land where the downwind program puts them.
TEST_F(DsgnSailPictureOracle, TheReadSpinnakerHoistedOnItsPole) {
    CDsgnSpinnaker* spinnaker = boat->GetMast()->GetSpinnakerPole()->GetSpinnaker();
    ASSERT_NE(spinnaker, nullptr);
    CSimSpinnaker* sim = spinnaker->Sim();
    CDsgnSpinnakerVisual* visual = spinnaker->GetSpinnakerVisual();
    visual->SetTranslucency(0); // no light through the cloth: flat colours
    // The file's label hangs mostly past the leech; the designer moves it into the cloth's middle.
    const SSailLabel label = {{-1.2f, 4}, {0, 0.5f, 0, 1}, 1.25f, 0, 1, 1, 1};
    int32_t error = -1;
    visual->SetLabel(&label, 0, &error);
    ASSERT_EQ(error, 0);
    spinnaker->SetHoist(1);
    ASSERT_EQ(sim->hoisted, 1.0f);
    for (int32_t i = 0; i < kSailSegments; ++i) {
        CSimDownwindSegment* s = sim->Segment(i);
        s->fillLevel = s->fillTarget = 0.8f;
        s->side = s->sideTarget = 1;
    }
    sim->windAngle = sim->windAngleLagged = 1.2f;
    SSimStep step{};
    step.dt = 0.02f;
    sim->Update(&step);
    Compare("design-spinnaker-hoisted", DrawSpinnaker(sim), SpinnakerReference(sim));
}

} // namespace
