// The design frame: rotation limits, position and matrix, the sim frame link, the tree, lookups by
// sim frame and the deletion notices its document sends to frame holders.
#include "SimDsgn/DsgnTestSupport.h"
#include "SimDsgn/Frame/DsgnFrame.h"

#include "Sim/Frame/SimFrame.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Exercises design frames as nodes of a tree whose root is the document. Angles and limits correct
// one another as they are set, position and angles make up the matrix, and a linked sim frame
// receives that matrix unless it is animated. The tree is also what lookups walk and what deletion
// follows, with the document telling registered holders about frames that go. The tests delete the
// sim frames by hand, while the design frames are left to their parents.
class DsgnFrameTest : public StartedLibrary {};

// One call and the state expected after it. Steps of a chain build on each other, so a step cannot
// be moved or dropped without working out the later ones again.
struct SDsgnLimitStep {
    char setter; // 'r' SetR0, 'x' SetRMax, 'n' SetRMin
    float value; // x component; y and z stay 0
    float r0, rMin, rMax; // x components afterwards
};

void DsgnApplyLimitStep(CDsgnFrame& frame, const SDsgnLimitStep& step) {
    const SFloat3 v = {step.value, 0, 0};
    if (step.setter == 'r')
        frame.SetR0(&v);
    else if (step.setter == 'x')
        frame.SetRMax(&v);
    else
        frame.SetRMin(&v);
}

TEST_F(DsgnFrameTest, RotationLimitsChainAsTheAngleAndLimitsAreSet) {
    // In the second chain the angle 2 is cut to the top of 1, a new top of 0.5 pulls it to 0.5,
    // and a bottom of 0.8 above that top lifts angle and top to 0.8. In the last chain a NaN angle
    // ends as 0 and does not reach the limits.
    const std::vector<std::vector<SDsgnLimitStep>> chains = {
        // Equal limits leave the axis free: the limits follow the angle.
        {{'r', 0.5f, 0.5f, 0.5f, 0.5f}, {'r', 0.7f, 0.7f, 0.7f, 0.7f}},
        // Limits clamp the angle; lowering the top pulls it down; a bottom above the top raises both.
        {{'x', 1, 0, 0, 1}, {'n', -1, 0, -1, 1}, {'r', 2, 1, -1, 1}, {'x', 0.5f, 0.5f, -1, 0.5f},
         {'n', 0.8f, 0.8f, 0.8f, 0.8f}},
        // A top below the bottom lowers the bottom.
        {{'x', 1, 0, 0, 1}, {'n', 0.5f, 0.5f, 0.5f, 1}, {'x', 0.2f, 0.2f, 0.2f, 0.2f}},
        {{'x', 1, 0, 0, 1}, {'r', NAN, 0, 0, 1}},
    };
    for (size_t c = 0; c < chains.size(); ++c) {
        // A new document and frame per chain, so that each starts with angle and limits at 0.
        DsgnRecordingDocument document;
        auto* frame = new CDsgnPlainFrame(&document, nullptr, kGUIDNull);
        for (size_t s = 0; s < chains[c].size(); ++s) {
            const SDsgnLimitStep& step = chains[c][s];
            DsgnApplyLimitStep(*frame, step);
            EXPECT_FLOAT_EQ(frame->GetR0()->x, step.r0) << "chain " << c << " step " << s;
            EXPECT_FLOAT_EQ(frame->GetRMin()->x, step.rMin) << "chain " << c << " step " << s;
            EXPECT_FLOAT_EQ(frame->GetRMax()->x, step.rMax) << "chain " << c << " step " << s;
            // Whatever the order of calls, the bottom never ends above the top.
            EXPECT_LE(frame->GetRMin()->x, frame->GetRMax()->x);
        }
    }
}

TEST_F(DsgnFrameTest, MatrixIsRzRyRxWithPos0AndReachesTheSimFrame) {
    DsgnRecordingDocument document;
    CSimFrame* sim = new CSimFrame(kGUIDNull, nullptr, 0);
    auto* frame = new CDsgnPlainFrame(&document, sim, kGUIDNull);
    const SFloat3 angles = {0.3f, -0.2f, 1.1f};
    const SFloat3 position = {1.5f, -2, 3.25f};
    frame->SetR0(&angles);
    frame->SetPos0(&position);
    // Row 0 of Rz x Ry x Rx (row vectors): the z turn first, then y, then x.
    const double cx = std::cos(double(angles.x)), sx = std::sin(double(angles.x));
    // The angles are widened to double before the sine and cosine; float functions would miss the
    // 1e-12 tolerance.
    const double cy = std::cos(double(angles.y)), sy = std::sin(double(angles.y));
    const double cz = std::cos(double(angles.z)), sz = std::sin(double(angles.z));
    const SDouble4x4& m = *frame->GetMatrix();
    EXPECT_NEAR(m.m[0][0], cz * cy, 1e-12);
    EXPECT_NEAR(m.m[0][1], sz * cx + cz * sy * sx, 1e-12);
    EXPECT_NEAR(m.m[0][2], sz * sx - cz * sy * cx, 1e-12);
    // The translation is in the last row, as row vectors need it. Exact comparison works because
    // 1.5 and 3.25 have exact float values.
    EXPECT_EQ(m.m[3][0], 1.5);
    EXPECT_EQ(m.m[3][2], 3.25);
    // The sim frame must hold the same bytes, a copy of the matrix rather than one calculated
    // again with other rounding.
    EXPECT_EQ(std::memcmp(sim->GetMatrix(), &m, sizeof m), 0);
    // The same position again changes nothing and leaves a saved document unmodified.
    document.SetModified(false);
    frame->SetPos0(&position);
    EXPECT_FALSE(document.IsModified());
    const SFloat3 moved = {0, 0, 1};
    frame->SetPos0(&moved);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(frame->GetMatrix()->m[3][2], 1.0);
    delete sim;
}

TEST_F(DsgnFrameTest, AnAnimatedSimFrameKeepsItsMatrix) {
    DsgnRecordingDocument document;
    CSimFrame* sim = new CSimFrame(kGUIDNull, nullptr, 0);
    // The animation has to exist before the design frame moves, because it is what keeps the new
    // matrix from being passed on.
    sim->CreateAnimation();
    auto* frame = new CDsgnPlainFrame(&document, sim, kGUIDNull);
    const SDouble4x4 before = *sim->GetMatrix();
    const SFloat3 position = {4, 5, 6};
    frame->SetPos0(&position);
    EXPECT_EQ(frame->GetMatrix()->m[3][1], 5.0);
    EXPECT_EQ(std::memcmp(sim->GetMatrix(), &before, sizeof before), 0);
    delete sim;
}

TEST_F(DsgnFrameTest, GuidsAreFreshForZeroAndKeptOtherwiseAndSetSimFramePushes) {
    // Declared ahead of the document, so the counting source is in place before any frame is made
    // and outlives them all.
    DsgnCountingGuids guids;
    DsgnRecordingDocument document;
    const GUID given = {0xabcdef01, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    auto* fresh = new CDsgnPlainFrame(&document, nullptr, kGUIDNull);
    auto* kept = new CDsgnPlainFrame(&document, nullptr, given);
    // The count is read after both frames exist, so this also shows that the frame with a given
    // GUID drew none from the source.
    EXPECT_EQ(fresh->GetGUID()->data1, guids.issued);
    EXPECT_FALSE(GUIDEquals(*fresh->GetGUID(), kGUIDNull));
    EXPECT_TRUE(GUIDEquals(*kept->GetGUID(), given));
    const StrW name(u"Keel");
    kept->SetName(&name);
    CSimFrame* sim = new CSimFrame(kGUIDNull, nullptr, 0);
    // Linking carries over what was set earlier: the sim frame was made without name or GUID and
    // takes both from the design frame, whose mass record then points to it.
    kept->SetSimFrame(sim, true);
    EXPECT_EQ(*sim->GetName(), name);
    EXPECT_TRUE(GUIDEquals(sim->guid, given));
    EXPECT_EQ(kept->GetMassRecord()->frame, sim);
    delete sim;
}

TEST_F(DsgnFrameTest, NewGuidsAreVersionFourAndNeverZero) {
    const GUID fresh = DsgnNewGUID();
    // The top four bits of data3 hold the version, and the top two bits of data4[0] hold the
    // variant, binary 10.
    EXPECT_EQ(fresh.data3 >> 12, 4);
    EXPECT_EQ(fresh.data4[0] & 0xc0, 0x80);
    // A source that answers zero is not believed: zero means "make one" to every creator.
    DsgnSetGuidSource([](void*) { return kGUIDNull; }, nullptr);
    const GUID replaced = DsgnNewGUID();
    // The source is global, so it is put back before the check; otherwise later tests would draw
    // zeros from it.
    DsgnSetGuidSource(nullptr, nullptr);
    EXPECT_FALSE(GUIDEquals(replaced, kGUIDNull));
}

TEST_F(DsgnFrameTest, FindBySimFrameAnswersTheFrameFirstThenChildrenDepthFirst) {
    DsgnRecordingDocument document;
    CSimFrame* a = new CSimFrame(kGUIDNull, nullptr, 0);
    CSimFrame* b = new CSimFrame(kGUIDNull, nullptr, 0);
    auto* first = new CDsgnPlainFrame(&document, nullptr, kGUIDNull);
    // Both this frame and second link to b. The search goes down through first before it comes to
    // second, so the grandchild wins although it lies deeper.
    auto* grandchild = new CDsgnPlainFrame(first, b, kGUIDNull);
    auto* second = new CDsgnPlainFrame(&document, b, kGUIDNull);
    auto* self = new CDsgnPlainFrame(second, a, kGUIDNull);
    EXPECT_EQ(document.FindBySimFrame(b), grandchild);
    EXPECT_EQ(second->FindBySimFrame(b), second);
    EXPECT_EQ(document.FindBySimFrame(a), self);
    // A search covers the frame and what is below it; a is linked under second, beside this
    // branch.
    EXPECT_EQ(first->FindBySimFrame(a), nullptr);
    EXPECT_EQ(self->GetRoot(), &document);
    delete a;
    delete b;
}

class DsgnCountingHolder : public IDsgnFrameHolder {
public:
    // Keeps the bare pointer for comparison only, since the frame is on its way out and must not
    // be used afterwards.
    void DropFrame(CDsgnFrame* frame) override { dropped.push_back(frame); }
    std::vector<CDsgnFrame*> dropped;
};

TEST_F(DsgnFrameTest, DeletingAFrameDeletesItsSubtreeAndTellsItsHoldersOnce) {
    DsgnRecordingDocument document;
    auto* keep = new CDsgnPlainFrame(&document, nullptr, kGUIDNull);
    auto* doomed = new CDsgnPlainFrame(&document, nullptr, kGUIDNull);
    auto* inner = new CDsgnPlainFrame(doomed, nullptr, kGUIDNull);
    DsgnCountingHolder held, gone, other;
    // The holder is registered on the inner frame, but the parent is what gets deleted: the notice
    // has to come for frames removed along with their subtree too.
    document.RegisterFrameHolder(inner, &held);
    document.RegisterFrameHolder(inner, &held); // twice is once
    document.RegisterFrameHolder(doomed, &gone);
    document.UnregisterFrameHolder(doomed, &gone);
    document.RegisterFrameHolder(keep, &other);
    delete doomed;
    ASSERT_EQ(held.dropped.size(), 1u);
    EXPECT_EQ(held.dropped[0], inner);
    EXPECT_TRUE(gone.dropped.empty()) << "an unregistered holder hears nothing";
    EXPECT_TRUE(other.dropped.empty());
    ASSERT_EQ(document.GetChildCount(), 1);
    EXPECT_EQ(document.GetChild(0), keep);
    // Indices outside the list, on either side, answer null instead of failing.
    EXPECT_EQ(document.GetChild(1), nullptr);
    EXPECT_EQ(document.GetChild(-1), nullptr);
}

TEST_F(DsgnFrameTest, CylindersStayChildrenWhenRemovedFromTheirList) {
    DsgnRecordingDocument document;
    const GUID zero = kGUIDNull;
    // A zero GUID asks for a new one, as the last check confirms.
    IDsgnFrame* cylinder = document.AddCylinder(&zero);
    EXPECT_EQ(document.GetCylinderCount(), 1);
    document.RemoveCylinder(cylinder);
    EXPECT_EQ(document.GetCylinderCount(), 0);
    // The cylinder list is a second view of the children: removal takes the entry out of it but
    // neither deletes the frame nor detaches it, so the pointer stays valid.
    EXPECT_EQ(document.GetChild(0), cylinder);
    EXPECT_FALSE(GUIDEquals(*cylinder->GetGUID(), kGUIDNull));
}

} // namespace
