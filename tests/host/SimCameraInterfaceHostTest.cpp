// A host that makes trackers and cameras through the exports and places them through the C++
// interfaces over libKorvanel.so.
#include "HostSupport.h"

#include "korvanel/Sim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// The tests compare matrices from the trackers with positions worked out by hand on a sphere of
// this radius. At latitude 0 and longitude 0, world x points up and z points north; row 3 of a
// matrix is the camera's position and row 0 its viewing direction. A tracker is made first and
// passed to SimCameraCreate, then it computes a matrix that the test gives to the camera with
// SetMatrix. Cameras and frames are deleted in the tests, before TearDown deletes the manager
// whose controllers the trackers were given.
constexpr double kEarthRadius = 6371007.181; // metres

class HostSimCamera : public HostStartedTest {
protected:
    void SetUp() override {
        // OpenAL Soft reads this variable; its null driver lets the tests run on a machine without
        // sound hardware.
        setenv("ALSOFT_DRIVERS", "null", 1);
        HostStartedTest::SetUp();
        // Every argument may be null: the manager still exists and supplies the controller manager
        // that the trackers need.
        managerHandle = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(managerHandle, nullptr);
        controllers = reinterpret_cast<KvControllerManager*>(
            KvInterfaceOf<ISimManager>(managerHandle)->GetControllerManager());
    }
    void TearDown() override {
        ObjectDelete(reinterpret_cast<KvObject*>(managerHandle));
        HostStartedTest::TearDown();
    }
    KvSimManager* managerHandle = nullptr;
    KvControllerManager* controllers = nullptr;
};

TEST_F(HostSimCamera, DesignTrackerPlacesItsCamera) {
    KvSimCameraTracker* trackerHandle = SimDesignTrackerCreate(controllers);
    ASSERT_NE(trackerHandle, nullptr);
    ISimDesignTracker* tracker = KvInterfaceOf<ISimDesignTracker>(trackerHandle);
    KvSimCamera* cameraHandle = SimCameraCreate(trackerHandle);
    ASSERT_NE(cameraHandle, nullptr);
    ISimCamera* camera = KvInterfaceOf<ISimCamera>(cameraHandle);

    KvSimFrame* frameHandle = SimGlobalFrameCreate(nullptr, nullptr, managerHandle, 0, 0);
    ISimGlobalFrame* frame = KvInterfaceOf<ISimGlobalFrame>(frameHandle);
    const SFloat3 target = {0, 0, 0};
    tracker->Set(frame, &target, 30, 0, 0);
    // A pitch of 2 radians is cut to 1.5533431, which is 89 degrees, so the camera stops short of
    // the vertical.
    tracker->SetPitch(2.0f);
    EXPECT_FLOAT_EQ(tracker->GetPitch(), 1.5533431f);
    // Pitch goes back to 0 and distance to 30 after the limit checks, because the positions below
    // are worked out for those values. Distances under 1 are raised to 1.
    tracker->SetPitch(0);
    tracker->SetDistance(0.5f);
    EXPECT_EQ(tracker->GetDistance(), 1.0f);
    tracker->SetDistance(30);
    EXPECT_NE(tracker->GetYawController(), nullptr);

    SDouble4x4 m;
    tracker->CalcCameraMatrix(&m);
    camera->SetMatrix(m);
    // A new global frame sits at latitude 0, longitude 0: the camera stands 30 m north, looking south.
    const SDouble4x4* placed = camera->GetMatrix();
    EXPECT_NEAR(placed->m[3][0], kEarthRadius, 1e-6);
    EXPECT_NEAR(placed->m[3][2], 30, 1e-6);
    EXPECT_NEAR(placed->m[0][2], -1, 1e-12);
    const SDouble4x4* inverse = camera->GetInverseMatrix();
    // This is the first element of the position row of matrix times inverse, which is 0 if the two
    // belong together.
    EXPECT_NEAR(placed->m[3][0] * inverse->m[0][0] + placed->m[3][1] * inverse->m[1][0] +
                    placed->m[3][2] * inverse->m[2][0] + inverse->m[3][0],
                0, 1e-6);
    camera->Activate();
    camera->SetFieldOfView(5.0f);
    // The camera stands 7e-5 m above the sphere (30 m off the vertical): its image as far below.
    camera->BeginMirror(kEarthRadius);
    const SDouble4x4* mirrored = camera->GetMatrix();
    const double above = std::sqrt(kEarthRadius * kEarthRadius + 900) - kEarthRadius;
    // y is left out because the camera stands at longitude 0, where it is 0. The tolerance is
    // tight enough to notice the mirroring: an unmirrored camera would be off by about 1.4e-4.
    EXPECT_NEAR(std::sqrt(mirrored->m[3][0] * mirrored->m[3][0] + mirrored->m[3][2] * mirrored->m[3][2]),
                kEarthRadius - above, 1e-6);
    // The calls are undone in reverse order, the mirror first and then the activation.
    camera->EndMirror();
    camera->Deactivate();

    ObjectDelete(reinterpret_cast<KvObject*>(cameraHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(frameHandle));
}

TEST_F(HostSimCamera, GlobalTrackerFliesAndOrbits) {
    KvSimCameraTracker* trackerHandle = SimGlobalTrackerCreate(controllers);
    ASSERT_NE(trackerHandle, nullptr);
    ISimGlobalTracker* tracker = KvInterfaceOf<ISimGlobalTracker>(trackerHandle);
    KvSimCamera* cameraHandle = SimCameraCreate(trackerHandle);
    ASSERT_NE(cameraHandle, nullptr);
    ISimCamera* camera = KvInterfaceOf<ISimCamera>(cameraHandle);

    // This free position, 100 m above the sphere, is the only place passed to the first Set; its
    // frame arguments are null.
    const SDouble3 free = {kEarthRadius + 100, 0, 0};
    tracker->Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, 50, 0, 0, false);
    SSimStep step = {};
    step.dt = 0.02f;
    // Both values are filled in by hand and have to agree: 1 / 0.02 = 50.
    step.dtInverse = 50;
    SDouble4x4 m;
    tracker->UpdateCamera(&m, &step);
    camera->SetMatrix(m);
    EXPECT_NEAR(camera->GetMatrix()->m[3][0], kEarthRadius + 100, 1e-6);
    EXPECT_NEAR(camera->GetMatrix()->m[0][2], 1, 1e-12) << "yaw 0 looks north";

    KvSimFrame* frameHandle = SimGlobalFrameCreate(nullptr, nullptr, managerHandle, 0, 0);
    ISimFrame* frame = KvInterfaceOf<ISimFrame>(frameHandle);
    const SFloat3 point = {0, 0, 10};
    // The half turn puts the camera south of the point, opposite the side on which the design
    // tracker's zero angles put it.
    tracker->Set(2, nullptr, nullptr, frame, &point, nullptr, nullptr, nullptr, true, nullptr, 40, 0, 3.1415927f,
                 false);
    tracker->CalcCameraMatrix(&m);
    EXPECT_NEAR(m.m[3][2], -40, 1e-4) << "40 m south of the point, looking north";
    // The frame's own z axis points up, so the point's height of 10 is added to world x here.
    EXPECT_NEAR(m.m[3][0], kEarthRadius + 10, 1e-4);
    EXPECT_FALSE(tracker->IsResetRequested());
    tracker->SetResetRequested(true);
    EXPECT_TRUE(tracker->IsResetRequested());

    // Without a tracker no camera is made, and the caller gets null instead of an object.
    EXPECT_EQ(SimCameraCreate(nullptr), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(cameraHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(frameHandle));
}

} // namespace
