// A fixed sequence of 10,000 operations on a tree of frames under a centre-of-gravity root: matrix
// and position changes, moves of the root over the earth, turns about its centre of gravity,
// re-parenting and interleaved reads. It drives any target with the operations below, so that the
// engine's cached tree and a plain recomputation see exactly the same steps.
#pragma once

#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/maths/Matrix.h"

#include "korvanel/foundation/Vectors.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr int kSequenceFrames = 400;
inline constexpr int kSequenceOperations = 10000;

// The engine's random step (x = 214013 x + 2531011 modulo 2^32).
struct SequenceRandom {
    uint32_t state = 20241214;
    uint32_t Next() {
        state = state * 214013u + 2531011u;
        return state >> 8;
    }
    int Below(int n) { return int(Next() % uint32_t(n)); }
    // [-1, 1) in steps of 2^-23.
    double Signed() { return double(int32_t(Next()) - (1 << 23)) / double(1 << 23); }
};

inline SDouble4x4 SequenceMatrix(SequenceRandom& random) {
    SDouble4x4 m, r;
    const double az = 3 * random.Signed(), ay = 3 * random.Signed();
    MatrixRotationZ_d4x4(std::cos(az), std::sin(az), m);
    MatrixRotationY_d4x4(std::cos(ay), std::sin(ay), r);
    MatrixMultiplyAffine_d4x4(m, r, m);
    m.m[3][0] = 20 * random.Signed();
    m.m[3][1] = 20 * random.Signed();
    m.m[3][2] = 5 * random.Signed();
    return m;
}

// Target: Create(parent), Parent(i), SetMatrix(i, m), SetPosition(i, p), SetGeo(geo), SetAngles(a),
// SetCentre(c), Read(i), Reparent(i, parent). Frame 0 is the root; frame i > 0 is created under an
// earlier frame.
template <typename Target>
void RunFrameSequence(Target& target) {
    SequenceRandom random;
    for (int i = 1; i < kSequenceFrames; ++i)
        target.Create(random.Below(i));
    for (int step = 0; step < kSequenceOperations; ++step) {
        const int kind = random.Below(100);
        const int i = 1 + random.Below(kSequenceFrames - 1);
        if (kind < 30) {
            target.SetMatrix(i, SequenceMatrix(random));
        } else if (kind < 50) {
            target.SetPosition(i, {10 * random.Signed(), 10 * random.Signed(), 10 * random.Signed()});
        } else if (kind < 53) {
            target.SetGeo({1.4 * random.Signed(), 3.1 * random.Signed(), 100 * random.Signed()});
        } else if (kind < 58) {
            target.SetAngles({float(3 * random.Signed()), float(3 * random.Signed()), float(3 * random.Signed())});
        } else if (kind < 60) {
            target.SetCentre({float(random.Signed()), float(random.Signed()), float(random.Signed())});
        } else if (kind < 90) {
            target.Read(i);
        } else {
            // A new parent outside the frame's own subtree.
            const int candidate = random.Below(kSequenceFrames);
            bool inside = false;
            for (int f = candidate; f > 0 && !inside; f = target.Parent(f))
                inside = f == i;
            if (!inside && candidate != i)
                target.Reparent(i, candidate);
        }
    }
}

// FNV-1a over the bytes of the matrices.
struct MatrixHash {
    uint64_t value = 14695981039346656037ull;
    void Add(const SDouble4x4& m) {
        unsigned char bytes[sizeof m];
        std::memcpy(bytes, &m, sizeof m);
        for (unsigned char b : bytes)
            value = (value ^ b) * 1099511628211ull;
    }
};

// FNV-1a of the 400 global matrices after the sequence, from the plain recomputation of the
// determinism test (which shares no code with the frames' caches and their invalidation).
inline constexpr uint64_t kSequenceRecordedHash = 0x7377be445792c1cbull;

// The engine's frames under the sequence.
class SequenceEngineTree {
public:
    SequenceEngineTree() {
        root = new CSimCGFrame(kGUIDNull, kGUIDNull, nullptr);
        frames.push_back(root);
    }
    ~SequenceEngineTree() { delete root; }
    void Create(int parent) {
        auto* frame = new CSimFrame(kGUIDNull, nullptr, 0);
        frames[parent]->AddChild(frame);
        frames.push_back(frame);
    }
    int Parent(int i) { return Index(frames[i]->parent); }
    void SetMatrix(int i, const SDouble4x4& m) { frames[i]->SetMatrix(&m); }
    void SetPosition(int i, const SDouble3& p) { frames[i]->SetPosition(&p); }
    void SetGeo(const SDouble3& geo) { root->SetGeoPosition(&geo); }
    void SetAngles(const SFloat3& a) { root->SetAngles(&a); }
    void SetCentre(const SFloat3& c) { root->SetCenterOfGravity(&c); }
    void Read(int i) { frames[i]->GetGlobalMatrix(); }
    void Reparent(int i, int parent) {
        frames[i]->parent->RemoveChild(frames[i]);
        frames[parent]->AddChild(frames[i]);
    }
    uint64_t Hash() {
        MatrixHash hash;
        for (CSimFrame* f : frames)
            hash.Add(*f->GetGlobalMatrix());
        return hash.value;
    }
    std::vector<CSimFrame*> frames;

private:
    int Index(CSimFrame* f) {
        for (size_t k = 0; k < frames.size(); ++k)
            if (frames[k] == f)
                return int(k);
        return -1;
    }
    CSimCGFrame* root;
};
