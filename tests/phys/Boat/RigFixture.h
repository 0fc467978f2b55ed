// The reference boat with a mast, its boom bracket and boom, and optional rig, anchor and crew parts;
// and a physics frame run on one part of the tree alone.
#pragma once

#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysSpars.h"

#include "support/ReferenceBoat.h"

#include <functional>
#include <memory>

namespace rigtest {

// Radians per degree.
inline constexpr float kDeg = 0.017453292f;

struct BracketRigBoat {
    // more: further parts, made before the physics.
    explicit BracketRigBoat(std::function<void(CSimBoat*)> more = nullptr, float rzMin = -1.0f, float rzMax = 1.0f)
        : boat(refboat::Options{false, false, {0, 0, 0}, [&](CSimBoat* sim) {
              CSimMast* mast = sim->CreateMast(GUID{});
              CSimBoomBracket* bracket = mast->CreateBoomBracket(GUID{}, GUID{});
              bracket->SetRzMax(rzMax);
              bracket->SetRzMin(rzMin);
              if (more)
                  more(sim);
          }}) {
        phys = boat.phys.get();
        bracket = phys->BoomBracket;
    }

    // One frame of the bracket's subtree alone, in the scene's order with three substeps.
    void BracketFrame() {
        const SSimStep* step = &boat.step;
        bracket->PrepareStepTree();
        bracket->BeginStepTree(step);
        for (int k = 0; k < 3; ++k) {
            bracket->BeginSubstepTree();
            bracket->AddForcesTree(step);
            bracket->SumForces();
            bracket->Integrate(step);
        }
    }

    refboat::ReferenceBoat boat;
    CPhysBoat* phys;
    CPhysBoomBracket* bracket;
};

} // namespace rigtest
