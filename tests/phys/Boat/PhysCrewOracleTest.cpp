// The crew figure's weight in the physics tree against numpy: at several poses the tree's mass is the
// figure's and its centre of gravity the fraction-weighted mean of the bone origins.
#include "phys/Boat/PhysCrew.h"

#include "SimObj/Parts/CrewFixture.h"
#include "support/ReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace crewtest;

// Two crew figures, one per skeleton layout, are put in a reference boat and posed at five times.
// At each pose the test stores the mass and centre that UpdateMass leaves in the physics member,
// and writes the bone origins from the sim member as text. The Python script weights those origins
// by its own fraction table and prints one line per pose, which is compared with the stored values
// in the same order.
class PhysCrewOracle : public StartedLibrary {};

// Each line: the bone's name and its origin in the figure's frame; then the figure's mass.
const char* kCrewMassScript = R"(
import sys
import numpy as np
spine = {"Hips": .14, "BottomSpine": .15, "TopSpine": .10, "Neck": .03, "Head": .12,
         "RightShoulder": .05, "LeftShoulder": .05, "RightUpperArm": .03, "LeftUpperArm": .03,
         "RightLowerArm": .015, "LeftLowerArm": .015, "RightHand": .005, "LeftHand": .005,
         "RightUpperLeg": .08, "LeftUpperLeg": .08, "RightLowerLeg": .05, "LeftLowerLeg": .05,
         "RightFoot": .01, "LeftFoot": .01}
shoulders = {"Hips": .16, "Shoulders": .22, "Neck": .02, "Head": .12, "LeftBicep": .03, "RightBicep": .03,
             "LeftForearm": .02, "RightForearm": .02, "LeftHand": .005, "RightHand": .005,
             "LeftThigh": .10, "RightThigh": .10, "LeftShin": .06, "RightShin": .06,
             "LeftFoot": .025, "RightFoot": .025}
for block in sys.stdin.read().strip().split("\n\n"):
    rows = [line.split() for line in block.split("\n")]
    mass = float(rows[-1][0])
    bones = rows[:-1]
    table = spine if any(r[0] == "BottomSpine" for r in bones) else shoulders
    w = np.array([table.get(r[0], 0.0) for r in bones])
    w = w / w.sum() * mass
    p = np.array([[float(v) for v in r[1:4]] for r in bones])
    c = (w[:, None] * p).sum(axis=0) / w.sum()
    print(repr(w.sum()), *(repr(float(v)) for v in c))
)";

// The origins of the figure's bones in its own frame, children composed through their matrices.
void CrewOrigins(CSimFrame* frame, const SDouble4x4& toFigure, std::ostringstream& out) {
    // Only children are listed, never the frame passed in, so the caller has to write the root's
    // own row.
    for (int32_t i = 0; i < frame->GetChildCount(); ++i) {
        CSimFrame* child = frame->GetChild(i);
        SDouble4x4 m;
        // The child's matrix goes on the left and the accumulated one on the right, which leaves
        // the origin in the figure's frame in row 3.
        MatrixMultiplyAffine_d4x4(*child->GetEffectiveMatrix(), toFigure, m);
        std::string name;
        for (int32_t k = 0; k < child->GetName()->length; ++k)
            name += char(child->GetName()->chars[k]);
        // The script splits rows at white space, so a bone name must hold no blank.
        out << name << ' ' << m.m[3][0] << ' ' << m.m[3][1] << ' ' << m.m[3][2] << '\n';
        CrewOrigins(child, m, out);
    }
}

TEST_F(PhysCrewOracle, TheTreesMassAndCentreAreTheBonesWeightedMean) {
    TempFolder folder;
    const std::vector<Bone> layouts[2] = {SpineSkeleton(), ShoulderSkeleton()};
    refboat::ReferenceBoat boat(refboat::Options{false, false, {0, 0, 0}, [&](CSimBoat* sim) {
        CSimCrewMemberGroup* group = sim->crew->CreateGroup();
        for (int i = 0; i < 2; ++i) {
            // Starting at -1 makes a call that never sets the error fail the check too.
            int32_t error = -1;
            group->CreateCrewMember(i, GUID{}, WriteFigure(folder, "f" + std::to_string(i) + ".mvobj", layouts[i]),
                                    &error);
            ASSERT_EQ(error, 0);
        }
    }});
    CPhysCrewMemberGroup* group = boat.phys->Crew->Groups[0];
    // A failed assertion inside the lambda leaves only the lambda, so this count guards the
    // indexing of both members below.
    ASSERT_EQ(group->Members.count, 2);
    // A mass different from the first member's shows up any mix-up between the two.
    group->Members[1]->SetMass(65.0f);
    std::ostringstream input;
    input.precision(9);
    std::vector<SFloat4> got;
    for (double time : {0.0, 0.2, 0.5, 0.75, 1.0})
        for (int i = 0; i < 2; ++i) {
            CPhysCrewMember* member = group->Members[i];
            member->SimMember->PoseAt(time);
            // The pose must be set first, as the mass and centre read next have to belong to it.
            member->UpdateMass();
            got.push_back({member->subtreeMass, member->subtreeCentre.x, member->subtreeCentre.y,
                           member->subtreeCentre.z});
            SDouble4x4 identity;
            MatrixIdentity_d4x4(identity);
            // The figure's own origin stands in for the hips, at zero in its own frame.
            input << "Hips 0 0 0\n";
            CrewOrigins(member->SimMember, identity, input);
            // The blank line ends a block; the script takes the last row before it as the mass.
            input << member->Mass << "\n\n";
        }
    std::istringstream out(RunPythonOracle(kCrewMassScript, input.str()));
    // Even k is the first layout and odd k the second, ten results in all.
    for (size_t k = 0; k < got.size(); ++k) {
        double mass, x, y, z;
        ASSERT_TRUE(out >> mass >> x >> y >> z) << k;
        // The mass tolerance is relative: 0.008 for a mass of 80.
        EXPECT_NEAR(got[k].x, mass, 1e-4 * mass) << k;
        EXPECT_NEAR(got[k].y, x, 1e-5) << k;
        EXPECT_NEAR(got[k].z, y, 1e-5) << k;
        EXPECT_NEAR(got[k].w, z, 1e-5) << k;
    }
    // Either layout weighs the figure's mass, the first's fractions (1.02 in all) scaled to it.
    EXPECT_NEAR(got[0].x, 80.0f, 1e-3f);
    EXPECT_NEAR(got[1].x, 65.0f, 1e-3f);
}

} // namespace
