// A tree moved through a fixed sequence of 10,000 operations ends with the matrices that a plain
// recomputation from the set matrices gives, bit for bit, and with the recorded hash of them. The
// test command runs it in the sanitized build and in the Release build, whose code may differ.
#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Vectors.h"
#include "Sim/support/FrameSequence.h"
#include "Sim/support/SimDoubles.h"

#include <vector>

namespace {

// Every global matrix composed afresh from the set matrices when asked.
class PlainTree {
public:
    PlainTree() {
        nodes.push_back({-1, Identity()});
        const SDouble3 origin = {kSimEarthRadius, 0, 0};
        SimMatrixCreateHorToGlb(&horToGlb, &origin);
    }
    void Create(int parent) { nodes.push_back({parent, Identity()}); }
    int Parent(int i) { return nodes[i].parent; }
    void SetMatrix(int i, const SDouble4x4& m) { nodes[i].matrix = m; }
    void SetPosition(int i, const SDouble3& p) {
        nodes[i].matrix.m[3][0] = p.x;
        nodes[i].matrix.m[3][1] = p.y;
        nodes[i].matrix.m[3][2] = p.z;
    }
    void SetGeo(const SDouble3& geo) {
        SDouble3 p;
        SimGeoToGlobal3(&p, &geo);
        SimMatrixCreateHorToGlb(&horToGlb, &p);
    }
    void SetAngles(const SFloat3& a) { angles = {ReduceAngleF(a.x), ReduceAngleF(a.y), ReduceAngleF(a.z)}; }
    void SetCentre(const SFloat3& c) { centre = c; }
    void Read(int) {}
    void Reparent(int i, int parent) { nodes[i].parent = parent; }
    SDouble4x4 Global(int i) {
        SDouble4x4 out;
        if (i == 0) {
            MatrixMultiplyAffine_d4x4(RootEffective(), horToGlb, out);
            return out;
        }
        MatrixMultiplyAffine_d4x4(nodes[i].matrix, Global(nodes[i].parent), out);
        return out;
    }
    uint64_t Hash() {
        MatrixHash hash;
        for (size_t i = 0; i < nodes.size(); ++i)
            hash.Add(Global(int(i)));
        return hash.value;
    }

private:
    struct Node {
        int parent;
        SDouble4x4 matrix;
    };
    static SDouble4x4 Identity() {
        SDouble4x4 m;
        MatrixIdentity_d4x4(m);
        return m;
    }
    // Shift by minus the centre of gravity, then turn about x, y and z.
    SDouble4x4 RootEffective() {
        SDouble4x4 m = nodes[0].matrix;
        const float* a[3] = {&angles.z, &angles.y, &angles.x};
        void (*turn[3])(double, double, SDouble4x4&) = {MatrixPreRotateZ_d4x4, MatrixPreRotateY_d4x4,
                                                        MatrixPreRotateX_d4x4};
        for (int k = 0; k < 3; ++k) {
            double s, c;
            SinCosD(*a[k], s, c);
            turn[k](c, s, m);
        }
        SDouble3 shift;
        VecRotate_d3_d4x4({-centre.x, -centre.y, -centre.z}, m, shift);
        m.m[3][0] += shift.x;
        m.m[3][1] += shift.y;
        m.m[3][2] += shift.z;
        return m;
    }
    std::vector<Node> nodes;
    SDouble4x4 horToGlb;
    SFloat3 angles = {0, 0, 0};
    SFloat3 centre = {0, 0, 0};
};

class SimDeterminismTest : public StartedLibrary {};

TEST_F(SimDeterminismTest, FixedSequenceEndsWithTheRecordedMatrices) {
    PlainTree plain;
    RunFrameSequence(plain);
    uint64_t engineHash;
    {
        SequenceEngineTree engine;
        RunFrameSequence(engine);
        engineHash = engine.Hash();
        for (size_t i = 0; i < engine.frames.size(); ++i)
            ASSERT_TRUE(MatrixIsEqual_d4x4(*engine.frames[i]->GetGlobalMatrix(), plain.Global(int(i)))) << "frame " << i;
    }
    EXPECT_EQ(engineHash, plain.Hash());
    EXPECT_EQ(plain.Hash(), kSequenceRecordedHash) << std::hex << plain.Hash();
}

} // namespace
