// Pictures of a mainsail on the software device beside llvmpipe drawing the same triangles: reefed to
// 0.7 on a bent mast with the boom swung 0.3 rad, shaped by its bands, twisted, held by two battens
// with two labels and two leech telltales, and the same sail with its shape values zeroed (the cloth at rest on
// the rig). The light is set so that both draw flat colours; what is compared is where the cloth lands,
// computed here from the streams the visual wrote with the rig's own transforms.
#include "SimObj/Sails/SimMainsailVisual.h"

#include "SailClothFixture.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailRig.h"
#include "SimObj/Sails/SimMainsailSegment.h"
#include "SimObj/SimBoat.h"

#include "SimObj/PictureOracleFixture.h"
#include "SimObj/Sails/SailPictureShapes.h"

#include "Sim/Mesh/SimMesh.h"

#include "fx/FXLighting.h"
#include "fx/FXSail.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class SailPictureScene : public FakeScene {
public:
    CFXMainsail* GetMainsailEffect() override { return mainsail; }
    CFXMainsail* mainsail = nullptr;
};

class SimMainsailPictureOracle : public SimObjPictureOracle {
protected:
    void SetUp() override {
        SimObjPictureOracle::SetUp();
        scene.mainsail = new CFXMainsail(&manager, 4);
    }
    void BeforeDeviceEnd() override {
        SimObjPictureOracle::BeforeDeviceEnd();
        delete scene.mainsail;
        delete boat; // its label texture goes with the device
    }

    // The boat's label texture as the device holds it, every mip level, for the reference.
    PictureTexture LabelTexture() { return DevicePictureTexture(boat->labelTexture); }

    std::vector<uint32_t> Draw(CSimVisual* visual) {
        return SimObjPictureOracle::Draw(visual, [&](const SDouble4x4& projection) {
            scene.mainsail->SetFrameParams(projection, {0, 0, 0}, kSky, {0, 0, 0}, 1e6f, {0, 0, 0}, nullptr, {}, {},
                                           0, 0);
            scene.mainsail->SetRenderPass(kFXPassMain, {kPictureSize, kPictureSize}, 1, 0);
        });
    }

    static std::vector<PictureBatch> Batches(const PictureBatch& cloth, const std::vector<PictureBatch>& labels,
                                             const PictureBatch& telltales) {
        std::vector<PictureBatch> all{cloth};
        all.insert(all.end(), labels.begin(), labels.end());
        all.push_back(telltales);
        return all;
    }

    SailPictureScene scene;
    CSimBoat* boat = nullptr;
};

TEST_F(SimMainsailPictureOracle, ReefedOnABentMastAndAtRest) {
    // The boat only lends its label texture, wider than high.
    boat = new CSimBoat(&manager, StrW(u"NED 1059"), StrW(u"59"), nullptr, RECT{});
    ASSERT_NE(boat->labelTexture, nullptr);
    ASSERT_NE(boat->labelLayout.width, boat->labelLayout.height);
    auto* mast = new CSimMast(&manager, boat, GUID{});
    root->AddChild(mast);
    // 4.5 m ahead, its foot 3 m below the eye, turned so that the foot runs to the right and
    // towards the eye: the camber and the twist show.
    const SDouble4x4 placed = {{{-0.6, -0.8, 0, 0}, {0.8, -0.6, 0, 0}, {0, 0, 1, 0}, {4.5, -0.6, -3, 1}}};
    mast->SetMatrix(&placed);
    CSimBoomBracket* bracket = mast->CreateBoomBracket(GUID{}, GUID{});
    SDouble4x4 boomHeight = Identity();
    boomHeight.m[3][2] = 1;
    bracket->SetMatrix(&boomHeight);
    bracket->SetRzMin(-1), bracket->SetRzMax(1);
    bracket->SetRz(0.3f);
    CSimMainsail* sail = bracket->CreateMainsail(GUID{});
    auto* visual = static_cast<CSimMainsailVisual*>(sail->visual);
    mast->curveA = 0.002f, mast->curveB = 0.01f, mast->curveC = 0.02f;
    mast->SetBending(1);

    SailClothGrid grid(12, 24, 3, 6, 0.35f);
    const SSailMeshLevel level = grid.Level();
    CItemArray<SSailLabel> labels;
    // The first text on the far side (seen mirrored), the second tilted on the side towards the eye.
    labels.Add({{-1.0f, 3.1f}, {1, 1, 1, 1}, 0.5f, 0, 1, kSailLabelFirstText, kSailLabelAlignCentre});
    labels.Add({{-0.8f, 4.9f}, {0.2f, 0.5f, 1, 1}, 0.7f, 0.2f, -1, kSailLabelSecondText, kSailLabelAlignCentre});
    CItemArray<SFloat3> telltales;
    telltales.Add({0, 0, 3}); // two on the leech, streaming aft off the cloth
    telltales.Add({0, 0, 5});
    const float rect[4] = {0, 0, 1, 1};
    // White in ambient and diffuse light, no gloss: the flat colour is the sky's times the grey.
    CSimMeshMaterial* material = new CSimMeshMaterial(StrW(u"sail"), {1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f,
                                                      {0, 0, 0}, 0, 0, StrW(), StrW(), StrW());
    int32_t error = -1;
    visual->ConfigureLevels(&level, 1, material, false, labels, telltales, {0.3f, 0.03f}, {0.5f, 0.08f}, rect, &error);
    ASSERT_EQ(error, 0);
    delete material; // null once the visual took it
    root->SetSceneTree(&scene);

    for (float z : {2.5f, 4.25f}) { // on rows of the grid
        SSailBatten b{};
        b.P1 = {-0.05f, z};
        b.P2 = {-2.5f * (1 - 0.5f * z / 6) + 0.1f, z};
        b.Influence = 1;
        b.InfluenceRadius = 0.25f;
        sail->battens[1].Add(b);
    }
    sail->battens[0].Assign(sail->battens[1]);
    sail->SetTwistAbsMax(0.4f);
    sail->SetTwistAbs(0.4f);
    sail->SetCurvature(1, 1); // the fullest camber
    sail->SetHoist(0.7f);
    for (int k = 0; k < kSailSegments; ++k) {
        CSimMainsailSegment* s = sail->Segment(k);
        s->fill = 1, s->side = 1, s->twistSide = 1;
    }
    SSimStep step{};
    step.dt = 0.02f;
    sail->Update(&step);
    for (int k = 0; k < kSailSegments; ++k)
        sail->Segment(k)->fill = 1; // the step blends fill from the physics' luff, which is 0

    const SFXMaterial& m = *visual->material;
    const float grey = 127.0f / 255;
    const SFloat3 colour = {grey * m.diffuse.x * m.ambient.x * kSky.x, grey * m.diffuse.y * m.ambient.y * kSky.y,
                            grey * m.diffuse.z * m.ambient.z * kSky.z};
    std::vector<uint32_t> shapedPixels;
    for (bool rest : {false, true}) {
        if (rest) {
            for (int32_t i = 0; i < visual->cloth.vertices.count; ++i) {
                SSailClothVertex& v = visual->cloth.vertices[i];
                v.LuffX = v.Chord = v.ChordPos = v.DraftPos = v.DraftDepth = 0;
            }
            sail->UpdateSegments(); // folds the zeroed values into the stream again
        }
        const std::vector<uint32_t> pixels = Draw(visual);
        if (rest) {
            // The bands' chord, camber and twist show in the picture.
            EXPECT_GT(glref::ComparePictures(pixels, shapedPixels).differing, 200);
        } else {
            shapedPixels = pixels;
        }
        SMainsailRig rig;
        MainsailRigPrepare(*sail, rig);
        const SSailCloth& c = visual->cloth;
        const SSailClothLevel& l = c.levels[0];
        std::vector<SFloat3> triangles, ribbons;
        for (int32_t i = 0; i < l.ClothIndexCount; ++i) {
            const int32_t index = l.VertexStart + c.indices[l.IndexStart + i];
            triangles.push_back(SailPictureShaped(visual->vertexData[index], visual->segmentData[index], rig, *sail));
        }
        // The labels: printed on the cloth, the label texture in the label's colour blended by its alpha over the
        // cloth's colour, lit as the cloth is.
        ASSERT_EQ(c.labels.count, 2);
        ASSERT_GT(l.LabelIndexCount, 0);
        std::vector<PictureBatch> labelBatches;
        for (int32_t j = 0; j < c.labels.count; ++j) {
            const SFloat4& print = c.labels[j].Color;
            PictureBatch under{{}, colour, {}, false};
            PictureBatch label{{}, {print.x * colour.x / grey, print.y * colour.y / grey, print.z * colour.z / grey}, {}, true};
            for (int32_t i = l.ClothIndexCount; i < l.ClothIndexCount + l.LabelIndexCount; ++i) {
                // Label indices count from the first label vertex.
                const int32_t index = l.VertexStart + l.ClothVertexCount + c.indices[l.IndexStart + i];
                const SMainsailStreamVertex& v = visual->vertexData[index];
                if (int32_t(v.Item) != j) {
                    continue;
                }
                const SFloat3 p = SailPictureShaped(v, visual->segmentData[index], rig, *sail);
                under.triangles.push_back(p);
                label.triangles.push_back(p);
                label.uvs.push_back(v.TexLabel);
            }
            ASSERT_FALSE(label.triangles.empty()) << "label " << j;
            labelBatches.push_back(under);
            labelBatches.push_back(label);
        }
        // The telltales stream from their shaped points along their direction, drawn red.
        ASSERT_EQ(c.telltales.count, 2);
        ASSERT_TRUE(c.telltales[0].Leech && c.telltales[1].Leech);
        for (int32_t i = l.IndexCount - l.TelltaleIndexCount; i < l.IndexCount; ++i) {
            const int32_t index = l.VertexStart + c.indices[l.IndexStart + i];
            const SMainsailStreamVertex& v = visual->vertexData[index];
            const SSailTelltale& t = c.telltales[int32_t(v.Item)];
            SFloat3 p = SailPictureShaped(v, visual->segmentData[index], rig, *sail);
            p = {p.x + t.Direction.x * v.Offset.x, p.y + t.Direction.y * v.Offset.x, p.z + t.Direction.z * v.Offset.x + v.Offset.y};
            ribbons.push_back(p);
        }
        const SFloat3 red = {colour.x / grey, 0.1f * colour.y / grey, 0.1f * colour.z / grey};
        Compare(rest ? "mainsail-rest" : "mainsail-reefed", pixels,
                Reference(sail, Batches({triangles, colour, {}, false}, labelBatches, {ribbons, red, {}, false}),
                          LabelTexture()));

        if (rest) {
            continue;
        }
        // Cloth points on a batten's template line land on the batten's moved line.
        for (int32_t i = 0; i < l.ClothVertexCount; ++i) {
            const SSailClothVertex& v = c.vertices[l.VertexStart + i];
            for (int32_t b = 0; b < sail->battens[1].count; ++b) {
                const SSailBatten& design = sail->battens[1][b];
                if (std::fabs(v.Pos.z - design.P1.y) > 1e-4f || v.Pos.x > design.P1.x || v.Pos.x < design.P2.x) {
                    continue;
                }
                const SFloat3 p = SailPictureShaped(visual->vertexData[i], visual->segmentData[i], rig, *sail);
                const SSailBatten& now = sail->battens[0][b];
                const double ex = now.P2.x - now.P1.x, ez = now.P2.y - now.P1.y;
                const double across = ((p.x - now.P1.x) * ez - (p.z - now.P1.y) * ex) / std::hypot(ex, ez);
                EXPECT_LT(std::fabs(across), 0.001) << "vertex " << i << " batten " << b;
            }
        }
    }
}

} // namespace
