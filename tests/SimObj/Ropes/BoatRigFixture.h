// A boat in a stand-in scene with a mast, a boom bracket with its boom, a traveler under the boom and
// one hull with one rudder.
#pragma once

#include "SimObj/SimBoat.h"

#include "Sim/support/SimDoubles.h"
#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

namespace rigtest {

// Builds a small boat rig and takes it down again in the order the frames need. SetUp starts the
// library before it creates the boat, then makes each part through its parent, so deleting the
// boat is the only delete. The traveler gets its geometry here but stays out of the scene until a
// test calls StartTraveler. TearDown takes the boat out of the scene tree before deleting it, and
// the library goes last.
class BoatRigFixture : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
        const SDouble3 geo = {0.9, 0.1, 0};
        boat->SetGeoPosition(&geo);
        mast = boat->CreateMast(GUID{});
        Place(mast, 0, 0, 0.5);
        bracket = mast->CreateBoomBracket(GUID{}, GUID{});
        Place(bracket, 0, 0, 1);
        hull = boat->CreateHull(GUID{});
        rudder = hull->CreateRudder(GUID{});
        Place(rudder, -3, 0, 0);
        traveler = boat->CreateTraveler(GUID{});
        // The first two deck points lie 1 m apart across x = -2, so half the span is 0.5 m, a
        // number the traveler tests build on.
        traveler->SetDeckPoints({-2, -0.5f, 0}, {-2, 0.5f, 0}, {-1.5f, 0, 0});
        traveler->SetLoopLen(3);
        traveler->SetPBoom({-2, 0, 0});
    }
    void TearDown() override {
        boat->SetSceneTree(nullptr);
        delete boat;
        StartedLibrary::TearDown();
    }
    static void Place(CSimFrame* frame, double x, double y, double z) {
        const SDouble4x4 m = Translation(x, y, z);
        frame->SetMatrix(&m);
    }
    void StartTraveler() {
        boat->SetSceneTree(&scene);
        traveler->Start(&scene.step);
    }
    // The boom's attach point in boat coordinates.
    SFloat3 BoomPoint() {
        SDouble3 global;
        SFloat3 out;
        // pBoom is given in the boom's own frame, so it goes out to global coordinates first and
        // comes back through the boat's inverse matrix.
        VecTransform_f3_d4x4_d3(traveler->pBoom, *bracket->boom->GetGlobalMatrix(), global);
        VecTransform_d3_d4x4_f3(global, *boat->GetGlobalMatrixInv(), out);
        return out;
    }

    FakeScene scene;
    CSimBoat* boat = nullptr;
    CSimMast* mast = nullptr;
    CSimBoomBracket* bracket = nullptr;
    CSimHull* hull = nullptr;
    CSimRudder* rudder = nullptr;
    CSimTraveler* traveler = nullptr;
};

} // namespace rigtest
