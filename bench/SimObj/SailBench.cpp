// A mainsail's per-step work: the animation update, the reshaping of its five segments and the
// tuner's pass from the trim controls, with the controls moving every step. Goal: under 20 us a sail.
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Times a mainsail rig that runs without a simulation loop around it. The rig's constructor builds
// boat, mast, boom, sail and tuner once; each Step then sets the trim controls, applies the tuner,
// writes the segment targets and the wind by hand, and calls UpdateSegments before Update. What
// varies between steps is derived from the step number alone, so a run repeats the same motion.
class SailBenchDepth : public ISailTemplateDepth {
public:
    float GetDepthAtHeight(const CItemArray<SFloat3>&, float h) override { return 0.3f - 0.02f * h; }
};

// A boat with a mast, boom and a 3 m by 10 m mainsail whose leech curves out, reefable, with six battens.
struct SailBenchRig {
    SailBenchRig() {
        boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
        mast = boat->CreateMast(GUID{});
        bracket = mast->CreateBoomBracket(GUID{}, GUID{});
        bracket->boom->SetRyMin(-0.4f);
        bracket->boom->SetRyMax(0.1f);
        sail = bracket->CreateMainsail(GUID{});
        sail->height = 10;
        sail->footLength = 3;
        sail->SetTwistAbsMax(0.3f);
        // The sail is handed the address of a member, which outlives it because the boat is
        // deleted in the destructor's body.
        sail->templateDepth = &depth;
        outline.Add({0, 0, 0});
        for (int i = 0; i <= 20; ++i) {
            const float z = 0.5f * float(i);
            // Halfway up, z = 5 gives -1.64 - 0.3 = -1.94; at z = 10 the curve term fades out and
            // x is -0.27, from where the next point closes the head to the luff.
            outline.Add({-3 * (1 - z / 11) - 0.3f * std::sin(float(M_PI) * z / 10), 0, z});
        }
        outline.Add({0, 0, 10});
        outline.Add({0, 0, 0});
        sail->SetTemplate(vertices, outline);
        for (int i = 0; i < 6; ++i) {
            SSailBatten b{};
            b.P1 = {-0.05f, 1.5f * float(i + 1)};
            b.P2 = {-2.5f + 0.2f * float(i), 1.5f * float(i + 1)};
            sail->battens[1].Add(b);
        }
        sail->battens[0].Assign(sail->battens[1]);
        tuner = new CSimMainsailTuner(mast);
        tuner->SetF_BoomMy_BoomRy(0.01f);
        tuner->SetF_Downhaul_BoomRy(0.2f);
        tuner->SetF_BoomRy_TwistAbs(0.5f);
        tuner->SetF_BoomRy_MastBending(0.3f);
        tuner->SetF_MastBending_CurvatureTop(0.5f);
        tuner->SetF_Backstay_MastBending(0.4f);
    }
    ~SailBenchRig() {
        // The tuner was built on the boat's mast, so it goes before the boat.
        delete tuner;
        delete boat;
        vertices.Clear();
        outline.Clear();
    }
    void Step(int i) {
        // One step is 0.02 s, the same as step.dt below, so the two must change together.
        const float t = float(i) * 0.02f;
        tuner->SetHoist(0.75f + 0.25f * std::sin(t));
        tuner->SetDownhaul(0.5f + 0.5f * std::sin(0.7f * t));
        tuner->SetBackstay(0.5f + 0.5f * std::cos(0.3f * t));
        tuner->SetBoomMy(10 * std::sin(1.3f * t));
        uint32_t mask = 0;
        tuner->Apply(&mask);
        for (int s = 0; s < kSailSegments; ++s) {
            // With five segments the luffing passes from segment 4 at i = 3 down to segment 0 at i
            // = 7, then pauses for two steps.
            sail->segments[s]->luff = (i + s) % 7 == 0 ? 0.3f : 0.0f;
            sail->segments[s]->flutterTarget = 0.5f + 0.5f * std::sin(t + float(s));
            // The side flips about every 1571 steps, when 0.1 t passes a multiple of pi.
            sail->segments[s]->sideTarget = std::sin(0.1f * t) > 0 ? 1.0f : -1.0f;
        }
        sail->windAngle = std::sin(t);
        sail->windSpeed = 6;
        sail->visibleWidth = 3;
        sail->UpdateSegments();
        SSimStep step{};
        step.dt = 0.02f;
        sail->Update(&step);
    }
    SailBenchDepth depth;
    CItemArray<SFloat3> vertices, outline;
    CSimBoat* boat = nullptr;
    CSimMast* mast = nullptr;
    CSimBoomBracket* bracket = nullptr;
    CSimMainsail* sail = nullptr;
    CSimMainsailTuner* tuner = nullptr;
};

void BM_MainsailStep(benchmark::State& state) {
    LibStart();
    {
        // The inner block destroys the rig before LibEnd.
        SailBenchRig rig;
        int i = 0;
        for (auto _ : state) {
            rig.Step(i++);
            benchmark::DoNotOptimize(rig.sail->flapHistory);
        }
    }
    LibEnd();
}
BENCHMARK(BM_MainsailStep)->Unit(benchmark::kMicrosecond);

} // namespace
