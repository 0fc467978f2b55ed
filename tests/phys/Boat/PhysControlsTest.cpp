// The controls of the keels, the rudder blade, the rail and the traveler: a controller's change is
// added to the sim part's setting and clamped by it; a keel's geometry is cut again only when the
// setting really moved; the traveler's control is inverted.
#include "phys/Boat/PhysKeels.h"
#include "phys/Boat/PhysRailTraveler.h"

#include "Sim/Phys/SimControllers.h"
#include "SimObj/Parts/SimHull.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Ropes/SimTraveler.h"
#include "SimObj/Steering/SimSteering.h"
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

class ControlsManager : public FakeManager {
public:
    CControllerManager* GetControllerManager() override { return &controllers; }
    CControllerManager controllers;
};

class PhysControls : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        manager = std::make_unique<ControlsManager>();
        rb = std::make_unique<refboat::ReferenceBoat>();
    }
    void TearDown() override {
        rb.reset(); // the physics deletes its controllers while the manager lives
        frames.clear();
        manager.reset();
        StartedLibrary::TearDown();
    }
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        T* f = new T(manager.get(), std::forward<Args>(args)...);
        frames.emplace_back(f);
        return f;
    }
    // The controller moves by its input for `seconds`.
    static void Push(CControllerRel* c, float seconds) {
        ASSERT_NE(c, nullptr);
        c->enabled = true;
        c->Update(seconds, false);
    }

    std::unique_ptr<ControlsManager> manager;
    std::unique_ptr<refboat::ReferenceBoat> rb;
    std::vector<std::unique_ptr<CSimFrame>> frames;
};

struct KeelControlCase {
    std::string name;
    CControllerRel* controller;
    std::function<float()> setting;
    CPhysMovingKeel* keel; // null: no new cut wanted
};

TEST_F(PhysControls, ChangesAddClampAndRecutOnlyOnAMove) {
    CPhysHull* hull = rb->hull;
    auto* cant = Make<CSimCantingKeel>(GUID{});
    cant->SetRxMax(0.5f);
    cant->SetRxMin(-0.5f);
    auto* swing = Make<CSimSwingKeel>(GUID{});
    swing->SetRyMax(0.5f);
    swing->SetRyMin(-0.5f);
    auto* dagger = Make<CSimDaggerboard>(GUID{});
    auto* lee = Make<CSimLeeboard>(GUID{});
    lee->SetRyMax(0.5f);
    lee->SetRyMin(-0.5f);
    auto* blade = Make<CSimRudderFoil>(GUID{});
    blade->SetRyMax(0.5f);
    blade->SetRyMin(-0.5f);
    auto* pCant = new CPhysCantingKeel(hull, cant);
    auto* pSwing = new CPhysSwingKeel(hull, swing);
    auto* pDagger = new CPhysDaggerboard(hull, dagger);
    auto* pLee = new CPhysLeeboard(hull, lee);
    auto* pBlade = new CPhysRudderFoil(hull, hull->Boat, blade);
    auto* rail = Make<CSimRail>(GUID{});
    auto* pRail = new CPhysRail(hull, rail);

    const KeelControlCase cases[] = {
        {"canting", pCant->Controller, [&] { return cant->rx.current; }, pCant},
        {"swing", pSwing->Controller, [&] { return swing->ry.current; }, pSwing},
        {"daggerboard", pDagger->Controller, [&] { return dagger->posRel; }, pDagger},
        {"leeboard travel", pLee->Controller, [&] { return lee->posRel; }, pLee},
        {"leeboard angle", pLee->SwingController, [&] { return lee->ry.current; }, pLee},
        {"rudder blade", pBlade->Controller, [&] { return blade->ry.current; }, nullptr},
        {"rail", pRail->Controller, [&] { return rail->posRel; }, nullptr},
    };
    for (const KeelControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float start = c.setting();
        const int32_t cuts = c.keel ? c.keel->ControlRecuts : 0;
        Push(c.controller, 0.25f);
        EXPECT_FLOAT_EQ(c.setting(), start + 0.7f * 0.25f);
        Push(c.controller, 10.0f); // far past the top: clamped
        const float top = c.setting();
        EXPECT_LE(top, 1.0f);
        EXPECT_LT(top, start + 7.0f);
        if (c.keel) {
            EXPECT_EQ(c.keel->ControlRecuts, cuts + 2);
        }
        Push(c.controller, 1.0f); // held at the limit: nothing moves
        EXPECT_EQ(c.setting(), top);
        if (c.keel) {
            EXPECT_EQ(c.keel->ControlRecuts, cuts + 2) << "no cut for a change clamped away";
        }
    }
    EXPECT_EQ(pBlade->ControlRecuts, 0);
}

TEST_F(PhysControls, TravelerControlIsInvertedAndClamped) {
    auto* traveler = Make<CSimTraveler>(rb->sim.get(), GUID{});
    auto* pTraveler = new CPhysTraveler(rb->hull, traveler);
    ASSERT_EQ(traveler->pos, 0.5f);
    Push(pTraveler->Controller, 0.25f);
    EXPECT_FLOAT_EQ(traveler->pos, 0.5f - 0.7f * 0.25f);
    Push(pTraveler->Controller, 10.0f);
    EXPECT_EQ(traveler->pos, 0.0f);
}

TEST_F(PhysControls, FixedKeelAndBladelessRudderHaveNoControls) {
    // The reference boat's fixed keel is a plain foil; a rudder without a blade carries no foil.
    EXPECT_EQ(dynamic_cast<CPhysMovingKeel*>(rb->hull->Keels.items[0]), nullptr);
    auto* rudder = Make<CSimRudder>(rb->sim.get(), GUID{});
    auto* pRudder = new CPhysRudder(rudder, rb->hull);
    EXPECT_EQ(pRudder->Foil, nullptr);
}

} // namespace
