/*
 * Tests the simulation camera: the limits of its field of view, when that value reaches the device
 * camera, the controllers that switch on and off with it, and mirroring at a sphere. Each test
 * starts with a fresh manager, tracker and inactive camera from the fixture. The mirror tests
 * build their expected matrices with Placement instead of reflecting one, so the camera's result
 * is checked against separate arithmetic.
 */
#include "Sim/View/ViewSupport.h"

namespace {

class SimCameraTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the camera's controllers are still in its list
    // when the camera goes.
    CControllerManager manager;
    CSimDesignTracker* tracker = ObjectCreate<CSimDesignTracker>(&manager);
    CameraPtr camera{ObjectCreate<CSimCameraImpl>(tracker)};
};

TEST_F(SimCameraTest, FieldOfViewIsClampedAndNaNIgnored) {
    struct Case {
        float in, stored;
    } cases[] = {{3.0f, 2.0943952f}, {0.0f, 0.08726647f}, {2.0943952f, 2.0943952f},
                 {0.08726647f, 0.08726647f}, {1.0f, 1.0f}, {NAN, 1.0f}};
    // The cases share one camera, so the NaN row must follow the 1.0 row: it expects the value
    // stored just before.
    for (const Case& c : cases) {
        camera->SetFieldOfView(c.in);
        EXPECT_EQ(camera->fieldOfView, c.stored) << c.in;
    }
}

TEST_F(SimCameraTest, InactiveCameraDefersTheDeviceFieldOfViewUntilActivated) {
    ASSERT_NE(camera->GetDeviceCamera(), nullptr);
    EXPECT_EQ(camera->GetDeviceCamera()->nearDistance, 1.0f);
    EXPECT_EQ(camera->GetDeviceCamera()->farDistance, 10000.0f);
    camera->SetFieldOfView(1.0f);
    EXPECT_EQ(camera->GetDeviceCamera()->fieldOfView, 0.7853982f);
    camera->Activate();
    EXPECT_EQ(camera->GetDeviceCamera()->fieldOfView, 1.0f);
    camera->SetFieldOfView(1.2f);
    EXPECT_EQ(camera->GetDeviceCamera()->fieldOfView, 1.2f);
    // Deactivating leaves the device at the last value it was given, 1.2, and the later 0.5 stays
    // in the camera.
    camera->Deactivate();
    camera->SetFieldOfView(0.5f);
    EXPECT_EQ(camera->GetDeviceCamera()->fieldOfView, 1.2f);
}

TEST_F(SimCameraTest, ControllersFollowTheCameraAndTheZoomNarrowsToFiveDegrees) {
    EXPECT_EQ(tracker->camera, camera.get());
    // Seven tracker controllers and the zoom controller, all inactive until the camera is.
    ASSERT_EQ(manager.controllers.count, 8);
    for (int32_t i = 0; i < manager.controllers.count; ++i)
        EXPECT_FALSE(manager.controllers.items[i]->IsActive());
    camera->Activate();
    for (int32_t i = 0; i < manager.controllers.count; ++i)
        EXPECT_TRUE(manager.controllers.items[i]->IsActive()) << i;

    CControllerRel* zoom = camera->zoomController;
    zoom->Update(0.1f, false);
    EXPECT_NEAR(camera->fieldOfView, 0.7853982f - 0.1f, 1e-6);
    zoom->Update(0.1f, true);
    EXPECT_NEAR(camera->fieldOfView, 0.7853982f - 0.3f, 1e-6);
    // From about 0.485 the fourth step would give 0.085, below the five degree limit of 0.0873;
    // the remaining steps must stay at the limit.
    for (int k = 0; k < 10; ++k)
        zoom->Update(0.1f, false);
    EXPECT_EQ(camera->fieldOfView, 0.08726647f);

    camera->Deactivate();
    for (int32_t i = 0; i < manager.controllers.count; ++i)
        EXPECT_FALSE(manager.controllers.items[i]->IsActive()) << i;
}

TEST_F(SimCameraTest, DeletingTheCameraDeletesItsControllersAndTracker) {
    camera.reset();
    EXPECT_EQ(manager.controllers.count, 0);
}

// The camera at height h above a sphere of radius R at an oblique point, looking along the surface
// tilted down by `down` radians (x forward, z up).
SDouble4x4 Placement(double R, double h, double down) {
    const SDouble3 geo = {0.6, -1.1, 0};
    SDouble3 p;
    SimGeoToGlobal3(&p, &geo);
    SDouble4x4 hor;
    SimMatrixCreateHorToGlb(&hor, &p);
    const SDouble3 north = RowOf(hor, 0), up = RowOf(hor, 2);
    const SDouble3 n = Times(p, 1 / Length(p));
    // x and z stay perpendicular unit vectors for any tilt; a positive `down` lowers x towards the
    // ground and leans z forward.
    const SDouble3 x = Combine(std::cos(down), north, -std::sin(down), up, 0, up);
    const SDouble3 z = Combine(std::sin(down), north, std::cos(down), up, 0, up);
    SDouble4x4 m;
    MatrixFromAxes_d4x4(Times(n, R + h), x, z, m);
    return m;
}

TEST_F(SimCameraTest, MirrorReflectsThePlacementAtTheSphere) {
    const double R = 6371000.0;
    struct Case {
        double down, mirroredDown;
    } cases[] = {{0, 0}, {0.5235988, -0.5235988}};
    for (const Case& c : cases) {
        camera->SetMatrix(Placement(R, 10, c.down));
        camera->BeginMirror(R);
        EXPECT_TRUE(camera->mirrored);
        // Reflection negates the height and the tilt. It would also turn z upside down (with no
        // tilt, up becomes down), but the expected matrix keeps z up and so remains a rotation.
        const SDouble4x4 expected = Placement(R, -10, c.mirroredDown);
        ExpectNearMatrix(*camera->GetMatrix(), expected, 1e-6);
        SDouble4x4 product;
        MatrixMultiply_d4x4(*camera->GetMatrix(), *camera->GetInverseMatrix(), product);
        SDouble4x4 identity;
        MatrixIdentity_d4x4(identity);
        ExpectNearMatrix(product, identity, 1e-6);
        camera->EndMirror();
        EXPECT_FALSE(camera->mirrored);
        // Tolerance 0: the matrix from before the mirror must come back bit for bit, not as a
        // second reflection with its rounding.
        ExpectNearMatrix(*camera->GetMatrix(), Placement(R, 10, c.down), 0);
    }
}

TEST_F(SimCameraTest, AnEqualMatrixKeepsTheMirroredPairAndANewOneReplacesIt) {
    const SDouble4x4 m = Placement(6371000.0, 10, 0.2);
    camera->SetMatrix(m);
    camera->BeginMirror(6371000.0);
    const SDouble4x4 mirrored = *camera->GetMatrix();
    const SDouble4x4 mirroredInverse = *camera->GetInverseMatrix();
    // Setting the matrix the camera already has must not undo the mirroring, whereas a different
    // one is returned as given, unreflected, even without EndMirror.
    camera->SetMatrix(m);
    ExpectNearMatrix(*camera->GetMatrix(), mirrored, 0);
    ExpectNearMatrix(*camera->GetInverseMatrix(), mirroredInverse, 0);
    const SDouble4x4 other = Placement(6371000.0, 20, 0.2);
    camera->SetMatrix(other);
    ExpectNearMatrix(*camera->GetMatrix(), other, 0);
}

} // namespace
