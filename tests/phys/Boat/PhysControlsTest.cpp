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
#include "support/FullReferenceBoat.h"
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include "korvanel/Physics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// How a host hands a control a number that is no finite one. Each frame repeats it, as a host loop
// would.
enum class NaNPath { kInput, kFrameTime, kScale, kValue };

struct NaNPathCase {
    const char* name;
    NaNPath path;
};

void PrintTo(const NaNPathCase& c, std::ostream* os) {
    *os << c.name;
}

void PoisonControl(IController* c, NaNPath path, float dt) {
    switch (path) {
    case NaNPath::kInput:
        c->SetInput(std::nanf(""));
        c->Update(dt, false);
        c->SetInput(INFINITY);
        c->Update(dt, true);
        break;
    case NaNPath::kFrameTime:
        c->Update(std::nanf(""), false);
        c->Update(INFINITY, true);
        break;
    case NaNPath::kScale:
        c->SetScale(std::nanf(""));
        c->Update(dt, false);
        c->SetScale(-INFINITY);
        c->Update(dt, false);
        break;
    case NaNPath::kValue:
        c->SetValue(std::nanf(""));
        c->SetValue(INFINITY);
        c->SetMinimum(std::nanf(""));
        c->SetMaximum(INFINITY);
        c->Update(dt, false);
        break;
    }
}

bool MatrixFinite(const SDouble4x4& m) {
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// Every frame of the simulated boat's tree whose matrix holds a NaN or an infinity, by its depth path.
void NonFiniteFrames(CSimFrame* frame, const std::string& at, std::vector<std::string>& found) {
    if (!MatrixFinite(frame->matrix))
        found.push_back(at);
    for (int32_t i = 0; i < frame->GetChildCount(); ++i)
        NonFiniteFrames(frame->GetChild(i), at + "/" + std::to_string(i), found);
}

// The full reference boat with every moving foil too, so that it has a control of each kind.
struct EveryControlBoat {
    EveryControlBoat() {
        figure = crewtest::WriteFigure(folder, "crew.mvobj", crewtest::SpineSkeleton());
        refboat::Options options;
        options.manager = &manager;
        options.addParts = [this](CSimBoat* sim) {
            refboat::AddEveryPart(sim, figure, {true, true});
            sim->CreateBackstay(GUID{});
            CSimHull* hull = sim->hulls[0];
            CSimCantingKeel* cant = hull->CreateCantingKeel(GUID{});
            cant->SetRxMax(0.5f);
            cant->SetRxMin(-0.5f);
            CSimSwingKeel* swing = hull->CreateSwingKeel(GUID{});
            swing->SetRyMax(0.5f);
            swing->SetRyMin(-0.5f);
            hull->CreateDaggerboard(GUID{});
            CSimLeeboard* lee = hull->CreateLeeboard(GUID{});
            lee->SetRyMax(0.5f);
            lee->SetRyMin(-0.5f);
            hull->rudders[0]->foil->SetRyMax(0.3f);
            hull->rudders[0]->foil->SetRyMin(-0.3f);
            hull->rudders[0]->SetRzMax(0.5f);
            hull->rudders[0]->SetRzMin(-0.5f);
        };
        boat = std::make_unique<refboat::ReferenceBoat>(options);
    }
    ~EveryControlBoat() { boat.reset(); }

    TempFolder folder;
    StrW figure;
    refboat::ControlledManager manager;
    std::unique_ptr<refboat::ReferenceBoat> boat;
};

class PhysControlsNaN : public StartedLibrary, public testing::WithParamInterface<NaNPathCase> {};

// A NaN or infinite input, frame time, scale or value given to any control used to reach its part
// (the rudder, the moving foils, the crew's side) and turn the whole boat to NaN within seconds.
TEST_P(PhysControlsNaN, NoControlKindLetsItIntoTheBoat) {
    EveryControlBoat every;
    refboat::ReferenceBoat& rb = *every.boat;
    IPhysBoat* host = rb.phys->GetInterface();
    rb.Place(0.25f);
    std::vector<IController*> controls;
    std::vector<int> missing;
    for (int32_t kind = kPhysControlMainsailHoist; kind <= kPhysControlRudderBlade; ++kind) {
        const size_t before = controls.size();
        for (int32_t index = 0; index < 2; ++index)
            if (IController* c = host->GetControl(kind, index))
                controls.push_back(c);
        if (controls.size() == before)
            missing.push_back(kind);
    }
    EXPECT_EQ(missing, std::vector<int>{}) << "the boat lacks a control of these kinds";
    for (int32_t sheet = kPhysControlMainSheet; sheet <= kPhysControlSpinnakerSheetStarboard; ++sheet)
        host->SetSheetHaulMode(sheet, 1); // a sheet follows its control only in mode 1
    // At rest, so that only the numbers below could move a part.
    for (IController* c : controls)
        c->SetInput(0);
    for (int frame = 0; frame < 250; ++frame) { // 5 s
        for (size_t i = 0; i < controls.size(); ++i) {
            IController* c = controls[i];
            const float value = c->GetCurrentValue();
            PoisonControl(c, GetParam().path, rb.step.dt);
            ASSERT_EQ(c->GetRate(), 0.0f) << "control " << i;
            ASSERT_EQ(c->GetCurrentValue(), value) << "control " << i;
            ASSERT_TRUE(std::isfinite(c->GetInput()) && std::isfinite(c->GetScale())) << "control " << i;
        }
        rb.Frame();
    }
    // The crew's and the running backstay's moves by hand take the same parts' changes.
    const float crewAt = host->GetCrewGroupPosition(0), backstayAt = host->GetBackstaySideValue(0);
    host->MoveCrewGroup(0, std::nanf(""), INFINITY);
    host->TrimBackstaySide(0, -INFINITY);
    rb.Frame();
    EXPECT_EQ(host->GetCrewGroupPosition(0), crewAt);
    EXPECT_EQ(host->GetBackstaySideValue(0), backstayAt);
    SFloat3 velocity, rates, angles;
    host->GetVelocity(&velocity);
    host->GetRates(&rates);
    host->GetAngles(&angles);
    for (float v :
         {velocity.x, velocity.y, velocity.z, rates.x, rates.y, rates.z, angles.x, angles.y, angles.z})
        EXPECT_TRUE(std::isfinite(v));
    std::vector<std::string> bad;
    NonFiniteFrames(rb.sim.get(), "boat", bad);
    EXPECT_EQ(bad, std::vector<std::string>{}) << "frames whose matrix is not finite";
    for (int32_t group = 0; group < host->GetCrewGroupCount(); ++group)
        EXPECT_TRUE(std::isfinite(host->GetCrewGroupPosition(group)));
    EXPECT_TRUE(std::isfinite(host->GetRudder()));
}

const NaNPathCase kNaNPaths[] = {
    {"Input", NaNPath::kInput},
    {"FrameTime", NaNPath::kFrameTime},
    {"Scale", NaNPath::kScale},
    {"Value", NaNPath::kValue},
};

INSTANTIATE_TEST_SUITE_P(Paths, PhysControlsNaN, testing::ValuesIn(kNaNPaths),
                         [](const testing::TestParamInfo<NaNPathCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
