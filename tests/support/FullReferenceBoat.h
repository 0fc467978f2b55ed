// The reference boat with every part the boat physics builds, its crew figures in a folder of its own.
#pragma once

#include "SimObj/Parts/CrewFixture.h"
#include "support/ReferenceBoatParts.h"
#include "support/TempFolder.h"

#include <memory>

namespace refboat {

// The reference boat (keel and rudder on its box hull) with every part, in a manager with controllers.
struct FullBoat {
    explicit FullBoat(PartChoice choice = {}) {
        figure = crewtest::WriteFigure(folder, "crew.mvobj", crewtest::SpineSkeleton());
        Options options;
        options.manager = &manager;
        options.addParts = [this, choice](CSimBoat* sim) { AddEveryPart(sim, figure, choice); };
        boat = std::make_unique<ReferenceBoat>(options);
    }
    ~FullBoat() { boat.reset(); }
    CPhysBoat* Phys() const { return boat->phys.get(); }
    CSimBoat* Sim() const { return boat->sim.get(); }

    TempFolder folder;
    StrW figure;
    ControlledManager manager;
    std::unique_ptr<ReferenceBoat> boat;
};

} // namespace refboat
