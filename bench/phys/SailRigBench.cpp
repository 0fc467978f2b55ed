// One frame (three substeps and the update) of the rig: jib, mainsail, spinnaker with its pole and
// all eight sheets on the held reference boat in a steady wind; beside it the same frame with the
// sail polar read from a 1-degree table by linear interpolation, the shortcut a user would take.
#include "support/SailRig.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using sailrig::RigBoat;

// The polar of one profile (the rig's aspect ratio, coefficients and a mean camber) every degree from
// -180 to 180, interpolated linearly in the angle.
struct SailPolarTable {
    std::vector<SSailPolar> rows;
    SProfileInput profile = {};
    float blend = 0;
    bool oneSided = false;
};
SailPolarTable gSailTable[2]; // two-sided, one-sided

void BuildSailTable(SailPolarTable& t, const SProfileInput& profile, bool oneSided) {
    t.profile = profile;
    t.oneSided = oneSided;
    t.rows.resize(361);
    for (int k = 0; k <= 360; ++k) {
        SProfileInput in = profile;
        in.alpha = float(k - 180) * 0.017453292f;
        t.rows[k] = ProfilePolarSail(in, 0, false, oneSided);
    }
}

SSailPolar TableSailPolar(const SProfileInput& input, float, bool, bool oneSided) {
    const SailPolarTable& t = gSailTable[oneSided ? 1 : 0];
    const float u = (input.alpha + 3.1415927f) * 57.29578f;
    const int k = std::min(std::max(int(u), 0), 359);
    const float f = u - float(k);
    const SSailPolar& a = t.rows[k];
    const SSailPolar& b = t.rows[k + 1];
    SSailPolar p;
    const auto mix = [f](float x, float y) { return x + f * (y - x); };
    p.cl = mix(a.cl, b.cl);
    p.cd = mix(a.cd, b.cd);
    p.cm = mix(a.cm, b.cm);
    p.luff = mix(a.luff, b.luff);
    p.backwind = mix(a.backwind, b.backwind);
    for (int i = 0; i < 4; ++i)
        p.telltales[i] = mix(a.telltales[i], b.telltales[i]);
    return p;
}

std::unique_ptr<RigBoat> RigInTheWind(bool table) {
    auto boat = std::make_unique<RigBoat>();
    boat->MakeFullRig(false);
    CPhysSailBase* sails[3] = {boat->jib, boat->mainsail, boat->pole->Spinnaker};
    const SProfileInput profile = {0, 0.08f, boat->jib->AspectRatio, 0.012f, 0.15f};
    BuildSailTable(gSailTable[0], profile, false);
    BuildSailTable(gSailTable[1], profile, true);
    for (CPhysSailBase* sail : sails)
        if (table)
            sail->Polar = TableSailPolar;
    boat->PlaceHeld({-6, 4, 0});
    boat->jib->OnHoistControl(-0.1f);
    boat->jib->OnHoistControl(0.1f);
    boat->pole->Spinnaker->OnHoistControl(1.0f);
    for (int i = 0; i < 150; ++i)
        boat->RigFrame();
    return boat;
}

void RunRigFrames(benchmark::State& state, bool table) {
    LibStart();
    {
        auto boat = RigInTheWind(table);
        for (auto _ : state) {
            boat->RigFrame();
            benchmark::ClobberMemory();
        }
        state.counters["spinnakerState"] = double(boat->pole->Spinnaker->HoistState);
        state.counters["jibAngle"] = boat->jibSim->rotation;
    }
    LibEnd();
}

void BM_SailRigFrame(benchmark::State& state) { RunRigFrames(state, false); }
void BM_SailRigFrameTablePolar(benchmark::State& state) { RunRigFrames(state, true); }
BENCHMARK(BM_SailRigFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SailRigFrameTablePolar)->Unit(benchmark::kMicrosecond);

} // namespace
