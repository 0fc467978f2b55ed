// Arbitrary bytes as cloth mesh levels in memory with label and telltale lists, built into a mainsail's
// cloth visual twice (the second build replaces the first): open borders, degenerate and flipped
// triangles, indices past the vertices, labels off the cloth and telltales anywhere must give an error
// or a cloth, never a crash, and the reef must shape whatever was built.
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimMainsailVisual.h"

#include "support/SailClothFuzz.h"

#include "foundation/core/LibInit.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SailFuzzBytes in{data, size};
    auto* sail = new CSimMainsail(nullptr, GUID{});
    CSimSailVisual* visual = sail->visual;
    for (int round = 0; round < 2 && visual; ++round) {
        SailFuzzConfigure(in, visual);
        sail->SetHoist(float(in.Byte()) / 255.0f);
        visual->SelectLOD(in.Coordinate());
    }
    delete sail;
    return 0;
}
