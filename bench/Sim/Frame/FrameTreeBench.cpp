// Global matrices of a 10,000-frame tree after its root moved and after one leaf moved, beside the
// plain recomputation of every matrix that a tree without caches would do each frame; and the fixed
// determinism sequence, checked against its recorded hash in this optimised build.
#include "Sim/Frame/SimGlobalFrame.h"

#include "../../../tests/Sim/support/FrameSequence.h"
#include "foundation/core/LibInit.h"
#include "foundation/maths/Matrix.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kTreeFrames = 10000;

// An 8-ary tree (depth 5) of slightly turned and shifted frames under a global frame.
struct Tree {
    Tree() {
        root = new CSimGlobalFrame(kGUIDNull, kGUIDNull, nullptr, 0, 0);
        frames.push_back(root);
        for (int i = 1; i < kTreeFrames; ++i) {
            auto* frame = new CSimFrame(kGUIDNull, nullptr, 0);
            SDouble4x4 m;
            MatrixRotationZ_d4x4(std::cos(0.001 * i), std::sin(0.001 * i), m);
            m.m[3][0] = i % 7;
            m.m[3][1] = i % 5;
            frame->SetMatrix(&m);
            frames[(i - 1) / 8]->AddChild(frame);
            frames.push_back(frame);
        }
        ReadAll();
    }
    ~Tree() { delete root; }
    void ReadAll() {
        for (CSimFrame* f : frames)
            benchmark::DoNotOptimize(f->GetGlobalMatrix());
    }
    CSimGlobalFrame* root;
    std::vector<CSimFrame*> frames;
};

void BM_GlobalMatricesAfterRootMove(benchmark::State& state) {
    LibStart();
    {
        Tree tree;
        double latitude = 0.5;
        for (auto _ : state) {
            latitude = -latitude;
            const SDouble3 geo = {latitude, 0.1, 0};
            tree.root->SetGeoPosition(&geo);
            tree.ReadAll();
        }
        state.SetItemsProcessed(state.iterations() * kTreeFrames);
    }
    LibEnd();
}
BENCHMARK(BM_GlobalMatricesAfterRootMove);

void BM_GlobalMatricesAfterLeafMove(benchmark::State& state) {
    LibStart();
    {
        Tree tree;
        CSimFrame* leaf = tree.frames.back();
        double x = 1;
        const uint64_t before = SimFrameCounters().global;
        for (auto _ : state) {
            x = -x;
            const SDouble3 p = {x, 0, 0};
            leaf->SetPosition(&p);
            tree.ReadAll();
        }
        state.SetItemsProcessed(state.iterations() * kTreeFrames);
        state.counters["recomputed"] =
            benchmark::Counter(double(SimFrameCounters().global - before), benchmark::Counter::kAvgIterations);
    }
    LibEnd();
}
BENCHMARK(BM_GlobalMatricesAfterLeafMove);

// Peer: every global matrix composed afresh each frame, parents first (one product per frame).
void BM_GlobalMatricesUncached(benchmark::State& state) {
    LibStart();
    {
        Tree tree;
        std::vector<SDouble4x4> local(kTreeFrames), global(kTreeFrames);
        for (int i = 0; i < kTreeFrames; ++i)
            local[size_t(i)] = *tree.frames[size_t(i)]->GetMatrix();
        const SDouble4x4 horToGlb = *tree.root->GetHorToGlbMatrix();
        for (auto _ : state) {
            MatrixMultiplyAffine_d4x4(local[0], horToGlb, global[0]);
            for (int i = 1; i < kTreeFrames; ++i)
                MatrixMultiplyAffine_d4x4(local[size_t(i)], global[size_t((i - 1) / 8)], global[size_t(i)]);
            benchmark::DoNotOptimize(global.data());
        }
        state.SetItemsProcessed(state.iterations() * kTreeFrames);
    }
    LibEnd();
}
BENCHMARK(BM_GlobalMatricesUncached);

void BM_FrameSequenceDeterminism(benchmark::State& state) {
    LibStart();
    for (auto _ : state) {
        uint64_t hash;
        {
            SequenceEngineTree tree;
            RunFrameSequence(tree);
            hash = tree.Hash();
        }
        if (hash != kSequenceRecordedHash) {
            state.SkipWithError("the sequence's matrices differ from the recorded ones");
            break;
        }
    }
    LibEnd();
}
BENCHMARK(BM_FrameSequenceDeterminism)->Iterations(1);

} // namespace
