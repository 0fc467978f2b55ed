// The reference boat with every part the boat physics builds: mast with boom, mainsail, spinnaker pole
// and spinnaker; jib; gennaker pole and gennaker; the seven sheets; traveler; two crew groups of three
// and one members; anchor and screw unit; optionally rail, dual backstay, self-tacking sheet and car.
#pragma once

#include "support/ReferenceBoat.h"

#include "Sim/Phys/SimControllers.h"

namespace refboat {

// A manager that also hands out controllers, so that the parts' controllers exist.
class ControlledManager : public FakeManager {
public:
    CControllerManager* GetControllerManager() override { return &controllers; }
    CControllerManager controllers;
};

struct PartChoice {
    bool gennaker = true;
    bool extras = false; // rail, dual backstay, self-tacking sheet and car
};

inline void AddEveryPart(CSimBoat* sim, const StrW& figure, const PartChoice& choice) {
    CSimMast* mast = sim->CreateMast(GUID{});
    CSimBoomBracket* bracket = mast->CreateBoomBracket(GUID{}, GUID{});
    bracket->SetRzMax(1.2f);
    bracket->SetRzMin(-1.2f);
    bracket->CreateMainsail(GUID{});
    CSimSpinnakerPole* pole = mast->CreateSpinnakerPole(GUID{}, GUID{});
    pole->SetLen(2.5f);
    pole->CreateSpinnaker(GUID{});
    sim->CreateJib(GUID{});
    sim->CreateGennakerPole(GUID{});
    if (choice.gennaker)
        sim->CreateGennaker(GUID{});
    sim->CreateForeSheetP(GUID{});
    sim->CreateForeSheetS(GUID{});
    sim->CreateGennakerSheetP(GUID{});
    sim->CreateGennakerSheetS(GUID{});
    sim->CreateMainSheet(GUID{});
    sim->CreateSpinnakerSheetP(GUID{});
    sim->CreateSpinnakerSheetS(GUID{});
    sim->CreateTraveler(GUID{});
    for (int members : {3, 1}) {
        CSimCrewMemberGroup* group = sim->crew->CreateGroup();
        for (int m = 0; m < members; ++m) {
            int32_t error = -1;
            group->CreateCrewMember(m, GUID{}, figure, &error);
        }
    }
    sim->CreateAnchor(GUID{});
    sim->CreateSimpleScrewUnit(GUID{});
    if (choice.extras) {
        sim->CreateRail(GUID{});
        sim->CreateDualBackstay(GUID{});
        sim->CreateSelfTackingJibSheet(GUID{});
        int32_t error = 0;
        sim->CreateSelfTackingJibCar(GUID{}, StrW(), &error);
    }
}

} // namespace refboat
