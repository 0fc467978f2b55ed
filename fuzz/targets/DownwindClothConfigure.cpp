// Arbitrary bytes as cloth mesh levels in memory, built into the spinnaker's and the gennaker's cloth
// visuals: leaning, flipped, open or degenerate templates, labels and telltales anywhere must give an
// error or a cloth, never a crash; then hoisting, a gybe and a step must shape whatever was built
// without a NaN in a vertex.
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Sails/SimGennakerVisual.h"
#include "SimObj/Sails/SimSpinnakerVisual.h"
#include "SimObj/SimBoat.h"

#include "support/SailClothFuzz.h"

#include "foundation/core/LibInit.h"

#include <cmath>
#include <cstdlib>

namespace {

// A vertex the effect would move to infinity is a fault.
void DownwindFuzzCheck(const CSimDownwindVisual* visual) {
    for (int32_t i = 0; i < visual->gpu.count; ++i) {
        const SDownwindGpuVertex& g = visual->gpu[i];
        const float values[] = {g.ForeX, g.AftX, g.DeepX, g.ForeParabola[0], g.ForeParabola[1], g.ForeParabola[2],
                                g.AftParabola[0], g.AftParabola[1], g.AftParabola[2], g.ClewWeight, g.ChordPos};
        for (float v : values)
            if (std::isnan(v))
                std::abort();
        if (g.BandLow > 4 || g.BandHigh > 4 || !(g.ChordPos >= 0 && g.ChordPos <= 1))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SailFuzzBytes in{data, size};
    auto* boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
    CSimSpinnakerPole* pole = boat->CreateMast(GUID{})->CreateSpinnakerPole(GUID{}, GUID{});
    pole->SetLen(2);
    CSimSpinnaker* spinnaker = pole->CreateSpinnaker(GUID{});
    CSimGennaker* gennaker = boat->CreateGennaker(GUID{});
    spinnaker->SetMastPos({0, 0, in.Coordinate()});
    gennaker->SetMastPos({0, 0, in.Coordinate()});
    for (CSimPointedSail* sail : {static_cast<CSimPointedSail*>(spinnaker), static_cast<CSimPointedSail*>(gennaker)}) {
        auto* visual = static_cast<CSimDownwindVisual*>(sail->visual);
        if (!visual)
            continue;
        SailFuzzConfigure(in, visual);
        sail->SetBoatReefPos({in.Coordinate(), in.Coordinate(), in.Coordinate()});
        sail->SetHoist(float(in.Byte()) / 255.0f);
        DownwindFuzzCheck(visual);
    }
    pole->Gybe(in.Coordinate(), in.Coordinate());
    const SSimStep step = {0, 1.0 / 60};
    spinnaker->Update(&step);
    gennaker->Update(&step);
    DownwindFuzzCheck(static_cast<CSimDownwindVisual*>(spinnaker->visual));
    delete boat;
    return 0;
}
