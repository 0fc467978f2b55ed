// Pictures of a jib on the software device beside llvmpipe drawing the same triangles: half furled
// with its foot bent by a loaded sheet, cambered by its bands and twisted above the clew, and the same
// jib with its shape values zeroed (the cloth at rest, rolled but flat). The light is set so that both
// draw flat colours; what is compared is where the cloth lands, computed here from the streams the
// visual wrote and the jib's own foot circle.
#include "SimObj/Sails/SimJibVisual.h"

#include "SailPictureCloth.h"

#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/SimBoat.h"

#include "SimObj/PictureOracleFixture.h"
#include "SimObj/Sails/SailPictureShapes.h"

#include "Sim/Mesh/SimMesh.h"

#include "fx/FXJibShape.h"
#include "fx/FXLighting.h"
#include "fx/FXSail.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

class JibPictureScene : public FakeScene {
public:
    CFXJib* GetJibEffect() override { return jib; }
    CFXJib* jib = nullptr;
};

class SimJibPictureOracle : public SimObjPictureOracle {
protected:
    void SetUp() override {
        SimObjPictureOracle::SetUp();
        scene.jib = new CFXJib(&manager, 4);
    }
    void BeforeDeviceEnd() override {
        SimObjPictureOracle::BeforeDeviceEnd();
        delete scene.jib;
    }

    std::vector<uint32_t> Draw(CSimVisual* visual) {
        return SimObjPictureOracle::Draw(visual, [&](const SDouble4x4& projection) {
            scene.jib->SetFrameParams(projection, {0, 0, 0}, kSky, {0, 0, 0}, 1e6f, {0, 0, 0}, nullptr, {}, {}, 0, 0);
            scene.jib->SetRenderPass(kFXPassMain, {kPictureSize, kPictureSize}, 1, 0);
        });
    }

    // A jib of the grid cloth on a boat 4 m ahead, its foot 3 m below the eye, turned so that the foot
    // runs to the right and a little towards the eye; the starboard foresheet leads aft and to starboard.
    CSimJib* MakeJib() {
        auto* boat = new CSimBoat(&manager, StrW(), StrW(), nullptr, RECT{});
        root->AddChild(boat);
        const SDouble4x4 placed = {{{-0.3, -0.954, 0, 0}, {0.954, -0.3, 0, 0}, {0, 0, 1, 0}, {4, -0.8, -3, 1}}};
        boat->SetMatrix(&placed);
        CSimJib* jib = boat->CreateJib(GUID{});
        auto* visual = static_cast<CSimJibVisual*>(jib->visual);
        SailPictureConfigure(visual, SailClothGrid(12, 24, 3, 6, 0.35f));
        root->SetSceneTree(&scene);
        CSimSheet* sheet = boat->CreateForeSheetS(GUID{});
        sheet->AddFixedPoint(jib, jib->clew, 1, -1);
        sheet->AddFixedPoint(boat, {-2.6f, 0.9f, 0}, 4, -1);
        return jib;
    }

    SFloat3 Colour(const CSimJibVisual& visual) const { return SailPictureColour(visual, kSky); }

    JibPictureScene scene;
};

TEST_F(SimJibPictureOracle, HalfFurledAndAtRest) {
    CSimJib* jib = MakeJib();
    auto* visual = static_cast<CSimJibVisual*>(jib->visual);
    ASSERT_EQ(jib->cloth, visual);
    jib->windAngleLagged = 0.6f;
    jib->SetTwistAbsMax(0.3f);
    jib->SetTwistAbs(0.3f);
    jib->SetHoist(0.5f);
    SSimStep step{};
    step.dt = 0.02f;
    jib->Update(&step);
    for (int k = 0; k < kSailSegments; ++k) {
        CSimSailSegment* s = jib->segments[k];
        s->fill = 1, s->side = 1, s->twistSide = 1; // the step blends fill from the physics' luff, which is 0
    }
    // Half the foot is rolled onto the stay and the rest bends into an arc.
    EXPECT_NEAR(jib->visibleWidth, 1.5f, 0.01f);
    ASSERT_GT(JibPictureChordFactor(*jib), 0.5f);
    ASSERT_LT(JibPictureChordFactor(*jib), 0.999f);

    const SFloat3 colour = Colour(*visual);
    std::vector<uint32_t> shapedPixels;
    for (bool rest : {false, true}) {
        if (rest) {
            for (int32_t i = 0; i < visual->cloth.vertices.count; ++i) {
                SSailClothVertex& v = visual->cloth.vertices[i];
                v.LuffX = v.Chord = v.ChordPos = v.DraftPos = v.DraftDepth = 0;
            }
            jib->UpdateSegments(); // rolls the zeroed values into the stream again
            jib->curveCenter = {0, 0}, jib->curveRadius = jib->curveCirc = jib->curveStartAngle = 0;
            for (int k = 0; k < kSailSegments; ++k)
                jib->segments[k]->twistSide = 0;
        }
        const std::vector<uint32_t> pixels = Draw(visual);
        if (rest) {
            // The arc, camber and twist show in the picture.
            EXPECT_GT(glref::ComparePictures(pixels, shapedPixels).differing, 200);
        } else {
            shapedPixels = pixels;
        }
        const SSailCloth& c = visual->cloth;
        const SSailClothLevel& l = c.levels[0];
        std::vector<SFloat3> triangles;
        for (int32_t i = 0; i < l.ClothIndexCount; ++i) {
            const int32_t index = l.VertexStart + c.indices[l.IndexStart + i];
            triangles.push_back(JibPictureShaped(visual->vertexData[index], visual->segmentData[index], *jib));
        }
        Compare(rest ? "jib-rest" : "jib-half-furled", pixels, Reference(jib, {{triangles, colour}}));
    }
}

// The program's foot lands on the jib's own circle: the leech's foot on the clew point the sheets
// follow, the luff's on the tack; furled, nothing bends.
TEST_F(SimJibPictureOracle, ProgramFootMeetsTheClewOnTheCurve) {
    CSimJib* jib = MakeJib();
    jib->windAngleLagged = 0.3f;
    jib->SetHoist(0.7f);
    SFXJibParams p{};
    p.curveCenterX = jib->curveCenter.x, p.curveCenterY = jib->curveCenter.y;
    p.curveChordFactor = JibPictureChordFactor(*jib);
    p.curveCirc = jib->curveCirc, p.curveRadius = jib->curveRadius, p.curveStartAngle = jib->curveStartAngle;
    p.height0 = jib->height;
    SFXJibVertex v{};
    v.fill = 1, v.side = 1;
    v.pos[0] = jib->clewNow.x; // the rolled foot's aft end
    float out[3];
    FXJibShapePoint(p, v, out);
    const SFloat3 clew = jib->ClewOnCurve();
    EXPECT_NEAR(out[0], clew.x, 1e-4f);
    EXPECT_NEAR(out[1], clew.y, 1e-4f);
    EXPECT_NEAR(jib->boat->foreSheetS->points[0].position.x, clew.x, 1e-4f);
    v.pos[0] = 0;
    FXJibShapePoint(p, v, out);
    EXPECT_NEAR(out[0], 0, 1e-5f);
    EXPECT_NEAR(out[1], 0, 1e-5f);

    jib->SetHoist(0);
    EXPECT_EQ(jib->visibleWidth, 0);
    p.curveChordFactor = JibPictureChordFactor(*jib);
    p.curveCirc = jib->curveCirc, p.curveRadius = jib->curveRadius, p.curveStartAngle = jib->curveStartAngle;
    p.curveCenterX = jib->curveCenter.x, p.curveCenterY = jib->curveCenter.y;
    v.pos[0] = -0.4f, v.pos[1] = 0.05f, v.pos[2] = 1;
    FXJibShapePoint(p, v, out);
    EXPECT_EQ(out[0], -0.4f);
    EXPECT_EQ(out[1], 0.05f);
}

} // namespace
