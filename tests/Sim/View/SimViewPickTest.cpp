// Picking objects through a view: real mesh visuals in a rendered scene, rays through chosen pixels
// and the hit distances the camera's geometry gives in closed form.
#include "Sim/View/ViewPassFixture.h"

#include "Q3D/Picking.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/support/SimDoubles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int32_t kSimViewPickWidth = 160, kSimViewPickHeight = 120;
constexpr float kFieldOfView = 1.2f; // horizontal, radians
constexpr float kHalfWidth = 2, kHalfHeight = 1; // metres: the wall's extent about its centre

class SimViewPickTest : public viewpass::ViewPassTest {
protected:
    void SetUp() override {
        viewpass::ViewPassTest::SetUp();
        MakeDevice(kSimViewPickWidth, kSimViewPickHeight);
        MakeScene();
        camera = AddCamera(3, 0, kFieldOfView);
        Frame(0); // the camera takes its place
    }

    // A 4 m x 2 m wall facing the camera square on, its centre `distance` m ahead on the view axis.
    // Its frame has the camera's axes, so that a hit point in the wall's coordinates is (0, y, z)
    // of the view-space ray (1, y / d, z / d) scaled by the distance.
    CSimGlobalFrame* AddWall(double distance, uint32_t id) {
        SDouble4x4 m = *camera->GetMatrix();
        for (int k = 0; k < 3; ++k)
            m.m[3][k] += distance * m.m[0][k];
        auto* wall = new CSimGlobalFrame(TestGuid(id), TestGuid(id + 1), manager, 0, 0);
        wall->SetHorToGlbMatrix(&m);
        auto* mesh = new CSimDsgnMeshVisual(manager);
        mesh->AddMaterial()->SetDiffuse({0.6f, 0.6f, 0.55f, 1});
        SMeshVertex v[4] = {};
        const float corners[4][2] = {{-kHalfWidth, -kHalfHeight}, {kHalfWidth, -kHalfHeight},
                                     {kHalfWidth, kHalfHeight}, {-kHalfWidth, kHalfHeight}};
        for (int i = 0; i < 4; ++i) {
            v[i].position = {0, corners[i][0], corners[i][1]};
            v[i].normal = {-1, 0, 0};
        }
        const SDsgnMeshFace faces[2] = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}}; // facing the camera: picking is one-sided
        mesh->AddLOD()->SetGeometry(v, 4, faces, 2);
        wall->AddVisual(mesh);
        scene->AddFrame(wall);
        return wall;
    }

    // The view-space slopes of the ray through pixel (x, y) of a camera with this horizontal field
    // of view: (1, sh, sv) points through the pixel.
    static void Slopes(int32_t x, int32_t y, double& sh, double& sv) {
        const double t = std::tan(0.5 * kFieldOfView);
        sh = (2.0 * x / kSimViewPickWidth - 1) * t;
        sv = (1 - 2.0 * y / kSimViewPickHeight) * t * kSimViewPickHeight / kSimViewPickWidth;
    }

    CSimCameraImpl* camera = nullptr;
};

// A ray through pixel (x, y) meets the square-on wall at distance d at d * sqrt(1 + sh^2 + sv^2),
// in the wall at (0, d sh, d sv). Pixels are chosen to land inside the wall away from its diagonal.
TEST_F(SimViewPickTest, ARayThroughTheWallHitsItAtTheDistanceOfTheCameraGeometry) {
    constexpr double kDistance = 20;
    AddWall(kDistance, 10);
    Frame(0.02);
    struct Case {
        int32_t x, y;
    } cases[] = {{80, 60}, {90, 55}, {70, 64}, {88, 64}};
    for (const Case& c : cases) {
        CQ3DPickedFaceArray faces;
        view->Pick(c.x, c.y, kPickObjects, &faces, true);
        double sh, sv;
        Slopes(c.x, c.y, sh, sv);
        ASSERT_EQ(faces.GetCount(), 1) << "pixel " << c.x << ", " << c.y;
        const SPickedFace& f = *faces.GetFace(0);
        // Float triangle tests at 20 m: a few micrometres.
        EXPECT_NEAR(f.distance, kDistance * std::sqrt(1 + sh * sh + sv * sv), 1e-4) << "pixel " << c.x << ", " << c.y;
        EXPECT_NEAR(f.point[0], 0, 1e-4);
        EXPECT_NEAR(f.point[1], kDistance * sh, 1e-4);
        EXPECT_NEAR(f.point[2], kDistance * sv, 1e-4);
        EXPECT_EQ(view->pickedVisualCount, 1);
    }
}

// A ray that passes the wall inside its bounding sphere tests the wall's triangles and finds none;
// a ray far from it does not even test them; picking other kinds leaves objects alone.
TEST_F(SimViewPickTest, RaysBesideTheWallMissIt) {
    constexpr double kDistance = 20;
    AddWall(kDistance, 10);
    Frame(0.02);
    double sh, sv;
    Slopes(93, 60, sh, sv);
    ASSERT_GT(kDistance * sh, kHalfWidth) << "the ray passes beside the wall";
    ASSERT_LT(kDistance * sh, std::hypot(kHalfWidth, kHalfHeight)) << "inside the wall's bounding sphere";
    struct Case {
        int32_t x, y;
        uint32_t kinds;
        int32_t tested;
    } cases[] = {{93, 60, kPickObjects, 1}, {2, 60, kPickObjects, 0}, {80, 60, kPickTerrain | kPickTrees, 0}};
    for (const Case& c : cases) {
        CQ3DPickedFaceArray faces;
        view->Pick(c.x, c.y, c.kinds, &faces, false);
        EXPECT_EQ(faces.GetCount(), 0) << "pixel " << c.x << ", " << c.y;
        EXPECT_EQ(view->pickedVisualCount, c.tested) << "pixel " << c.x << ", " << c.y;
    }
}

// Two walls on the view axis: without nearest-only both are hit, with it the nearer wall's face is
// kept whichever is tested first. The pixel is off the walls' diagonals, so each wall gives one face.
TEST_F(SimViewPickTest, NearestOnlyKeepsTheNearerOfTwoWalls) {
    AddWall(30, 10);
    AddWall(20, 20);
    Frame(0.02);
    double sh, sv;
    Slopes(84, 62, sh, sv);
    const double stretch = std::sqrt(1 + sh * sh + sv * sv);
    CQ3DPickedFaceArray all, nearest;
    view->Pick(84, 62, kPickObjects, &all, false);
    ASSERT_EQ(all.GetCount(), 2);
    EXPECT_NEAR(std::fmin(all.GetFace(0)->distance, all.GetFace(1)->distance), 20 * stretch, 1e-4);
    EXPECT_NEAR(std::fmax(all.GetFace(0)->distance, all.GetFace(1)->distance), 30 * stretch, 1e-4);
    EXPECT_EQ(view->pickedVisualCount, 2);
    view->Pick(84, 62, kPickObjects, &nearest, true);
    ASSERT_EQ(nearest.GetCount(), 1);
    EXPECT_NEAR(nearest.GetFace(0)->distance, 20 * stretch, 1e-4);
}

// Objects are picked from the last rendered frame's render list: a wall added since is not seen
// until a frame has drawn it.
TEST_F(SimViewPickTest, AWallAddedAfterTheLastFrameIsPickedOnlyOnceAFrameDrewIt) {
    AddWall(20, 10);
    CQ3DPickedFaceArray before, after;
    view->Pick(80, 60, kPickObjects, &before, true);
    EXPECT_EQ(before.GetCount(), 0);
    Frame(0.02);
    view->Pick(80, 60, kPickObjects, &after, true);
    ASSERT_EQ(after.GetCount(), 1);
    EXPECT_NEAR(after.GetFace(0)->distance, 20, 1e-4);
}

} // namespace
