// The boat physics report: totals against numpy's sums over declared point masses, node names and
// order, the crew's share, and the number of decimals of each kind of entry.
#include "phys/Boat/PhysBoatReport.h"

#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysKeels.h"
#include "phys/Boat/PhysRope.h"

#include "support/FullReferenceBoat.h"
#include "support/RunTool.h"
#include "support/StartedLibrary.h"
#include "support/Utf8.h"

#include "foundation/data/PropertyTree.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Each test builds a boat, lets PhysBoatReport fill the root of a property tree from its physics,
// and reads the nodes back as text through the three helpers below. Numbers are therefore checked
// in their printed form, decimals included. The oracle test also feeds the same point masses to a
// Python script and compares the physics' own totals with the answer. Values must be set on the
// physics before the report runs, and subtree masses are read only after UpdateMass.
class PhysBoatReportTest : public StartedLibrary {};
// A suite of its own for the test that runs Python with numpy, so a gtest filter can pick or skip
// it by name.
class PhysBoatReportOracle : public StartedLibrary {};

// Looks at direct children only and returns the first match, or null if there is none. The node
// itself must not be null, which matters where calls are nested.
const CPropertyNode* ReportChild(const CPropertyNode* node, const std::string& name) {
    for (int32_t i = 0; i < node->children.count; ++i)
        if (ToUtf8(node->children[i]->name) == name)
            return node->children[i];
    return nullptr;
}

// A property's text is the name of its first value, so a property that is found must have at least
// one. A missing one fails the test but returns an empty text, and the checks after it still run.
std::string ReportValue(const CPropertyNode* node, const std::string& name) {
    for (int32_t i = 0; i < node->properties.count; ++i)
        if (ToUtf8(node->properties[i]->name) == name)
            return ToUtf8(*node->properties[i]->values.items[0].name);
    ADD_FAILURE() << "no " << name;
    return "";
}

std::vector<std::string> ReportChildNames(const CPropertyNode* node) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < node->children.count; ++i)
        names.push_back(ToUtf8(node->children[i]->name));
    return names;
}

// Sums, weighted mean and the moments about it: each line a mass and its position in boat axes.
const char* kReportMassScript = R"(
import sys
import numpy as np
rows = np.array([[float(v) for v in line.split()] for line in sys.stdin.read().strip().split("\n")])
m, p = rows[:, 0], rows[:, 1:4]
total = m.sum()
c = (m[:, None] * p).sum(axis=0) / total
d = p - c
inertia = [(m * (d[:, 1] ** 2 + d[:, 2] ** 2)).sum(), (m * (d[:, 0] ** 2 + d[:, 2] ** 2)).sum(),
           (m * (d[:, 0] ** 2 + d[:, 1] ** 2)).sum()]
print(repr(float(total)), *(repr(float(v)) for v in c), *(repr(float(v)) for v in inertia))
)";

TEST_F(PhysBoatReportOracle, TotalsAreNumpysSumsOverTheDeclaredPointMasses) {
    // A daggerboard 0.5 m forward of the keel: the hull's second keel.
    refboat::Options options;
    // Passed in with the options, so the board belongs to the boat once it is constructed; it is
    // then reached as Keels[1] and reported as Keel1.
    options.addParts = [](CSimBoat* sim) {
        CSimDaggerboard* board = sim->hulls[0]->CreateDaggerboard(GUID{});
        const SDouble4x4 forward = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5, 0, 0, 1}}};
        board->SetMatrix(&forward);
    };
    refboat::ReferenceBoat boat(options);
    CPhysBoat* p = boat.phys.get();
    // The engine gets only the local position and has to apply the part's placement itself; the
    // script gets the sum. The rudder foil's mass, for example, lies at x = -1.9 + 0.05 = -1.85.
    struct Point {
        CSimMass* record;
        SFloat3 offset; // the part's origin in boat axes
        float mass;
        SFloat3 local;
    } points[] = {
        {&p->massRecord, {0, 0, 0}, 35, {0.8f, 0.1f, 0.6f}},
        {&p->massRecord, {0, 0, 0}, 12, {-1.2f, -0.3f, 0.4f}},
        {&p->Hulls[0]->Keels[0]->massRecord, {0, 0, 0}, 150, {0, 0, -0.5f}},
        {&p->Hulls[0]->Keels[1]->massRecord, {0.5f, 0, 0}, 20, {0, 0, -0.3f}},
        {&p->Hulls[0]->Rudders[0]->massRecord, {-1.9f, 0, 0}, 4, {0, 0, -0.2f}},
        {&p->Hulls[0]->Rudders[0]->Foil->massRecord, {-1.9f, 0, 0}, 2, {0.05f, 0, -0.3f}},
    };
    std::ostringstream input;
    // Nine significant digits carry a float through text without loss.
    input.precision(9);
    for (const Point& pt : points) {
        pt.record->AddPointMass(pt.mass, pt.local);
        input << pt.mass << ' ' << pt.offset.x + pt.local.x << ' ' << pt.offset.y + pt.local.y << ' '
              << pt.offset.z + pt.local.z << '\n';
    }
    // Four stations by two sides make eight points, each with an eighth of the hull's mass.
    for (float x : {-1.5f, -0.5f, 0.5f, 1.5f}) // the reference boat's own hull masses
        for (float y : {-0.3f, 0.3f})
            input << refboat::kMass / 8 << ' ' << x << ' ' << y << ' ' << refboat::kCentreHeight << '\n';

    CPropertyTree tree(StrW(u"Boat"));
    tree.localeKind = 0;
    // The report runs before the test's own UpdateMass, so its totals must take in the masses just
    // added without that call.
    PhysBoatReport(tree.root, p);
    p->UpdateMass();
    SFloat3 inertia;
    // The moments are taken about the centre passed in, so UpdateMass has to come first.
    p->CalcInertiaTree(inertia, p->subtreeCentre, boat.sim.get());
    std::istringstream out(RunPythonOracle(kReportMassScript, input.str()));
    double m, cx, cy, cz, ix, iy, iz;
    ASSERT_TRUE(out >> m >> cx >> cy >> cz >> ix >> iy >> iz);
    // Mass and inertia have relative tolerances, the centre an absolute one: its y is (35 x 0.1 -
    // 12 x 0.3) / m = -0.1 / m, too close to zero for a relative bound.
    EXPECT_NEAR(p->subtreeMass, m, 1e-4 * m);
    EXPECT_NEAR(p->subtreeCentre.x, cx, 1e-4);
    EXPECT_NEAR(p->subtreeCentre.y, cy, 1e-4);
    EXPECT_NEAR(p->subtreeCentre.z, cz, 1e-4);
    EXPECT_NEAR(inertia.x, ix, 1e-4 * ix);
    EXPECT_NEAR(inertia.y, iy, 1e-4 * iy);
    EXPECT_NEAR(inertia.z, iz, 1e-4 * iz);
    // The entries show these numbers with their decimals.
    std::ostringstream mass, cg;
    mass.setf(std::ios::fixed);
    mass.precision(2);
    mass << m;
    cg.setf(std::ios::fixed);
    cg.precision(2);
    // The tiny negative y prints as -0.00, and the entry must match it, sign included. If the
    // masses change, keep the results clear of a rounding edge in the second decimal, as the texts
    // are compared exactly.
    cg << cx << ", " << cy << ", " << cz;
    EXPECT_EQ(ReportValue(tree.root, "Mass total"), mass.str());
    EXPECT_EQ(ReportValue(tree.root, "CG total"), cg.str());
    const CPropertyNode* hull = ReportChild(tree.root, "Hull0");
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(ReportChildNames(hull), (std::vector<std::string>{"Keel0", "Keel1", "Rudder0"}));
    // The rudder's own 4 only; the 2 on its foil is not counted in.
    EXPECT_EQ(ReportValue(ReportChild(hull, "Rudder0"), "Mass"), "4.00");
}

TEST_F(PhysBoatReportTest, FullBoatNodesDecimalsAndTheCrewsShare) {
    refboat::FullBoat full;
    CPhysBoat* p = full.Phys();
    // 0.25 and 0.1234 tell the formats apart: three decimals give 0.250, two give 0.12.
    p->State0z = 0.25f;
    p->State0Rx = 0.1234f;
    p->Mainsheet->EFactor = 1.5f;
    CPropertyTree tree(StrW(u"Boat"));
    tree.localeKind = 0;
    PhysBoatReport(tree.root, p);
    const CPropertyNode* root = tree.root;
    // Mainsail and Spinnaker are missing here because they hang below the mast's Boom and
    // SpinnakerPole.
    EXPECT_EQ(ReportChildNames(root),
              (std::vector<std::string>{"Mast", "Hull0", "CrewMember0", "CrewMember1", "CrewMember2", "CrewMember3",
                                        "Jib", "Gennaker", "Mainsheet", "ForesheetP", "ForesheetS",
                                        "SpinnakersheetP", "SpinnakersheetS", "GennakerSheetP", "GennakerSheetS"}));
    EXPECT_EQ(ReportValue(root, "State0.z"), "0.250");
    EXPECT_EQ(ReportValue(root, "State0.Rx"), "0.12");
    EXPECT_EQ(ReportValue(ReportChild(root, "CrewMember3"), "Mass"), "80.00");
    EXPECT_EQ(ReportValue(ReportChild(root, "Mainsheet"), "EFactor"), "1.50");
    EXPECT_EQ(ReportValue(ReportChild(root, "Mainsheet"), "Radius"), "0.0100") << "four decimals";
    const CPropertyNode* mast = ReportChild(root, "Mast");
    ASSERT_NE(mast, nullptr);
    EXPECT_EQ(ReportValue(mast, "RadiusFoot"), "0.050, 0.050") << "pairs with three decimals";
    EXPECT_EQ(ReportChildNames(mast), (std::vector<std::string>{"Boom", "SpinnakerPole"}));
    EXPECT_NE(ReportChild(ReportChild(mast, "Boom"), "Mainsail"), nullptr);
    EXPECT_NE(ReportChild(ReportChild(mast, "SpinnakerPole"), "Spinnaker"), nullptr);
    EXPECT_EQ(ReportValue(ReportChild(ReportChild(root, "Hull0"), "Keel0"), "Cd0"), "0.005") << "foil Cd0, 3";

    // The figures spread their whole mass over their bones: the total without crew holds none of it.
    p->UpdateMass();
    float figures = 0;
    for (int32_t g = 0; g < p->Crew->Groups.count; ++g)
        for (int32_t m = 0; m < p->Crew->Groups[g]->Members.count; ++m)
            figures += p->Crew->Groups[g]->Members[m]->subtreeMass;
    // Confirms that the four figures weigh 320 together before their sum is subtracted below.
    EXPECT_NEAR(figures, 4 * 80.0f, 1e-3);
    const auto fixed2 = [](float v) {
        std::ostringstream s;
        s.setf(std::ios::fixed);
        s.precision(2);
        s << v;
        return s.str();
    };
    EXPECT_EQ(ReportValue(root, "Mass total"), fixed2(p->subtreeMass));
    EXPECT_EQ(ReportValue(root, "Mass total (no crew)"), fixed2(p->subtreeMass - figures));
}

TEST_F(PhysBoatReportTest, HullOnlyBoatHasTopValuesHullsAndCrewOnly) {
    refboat::ReferenceBoat boat;
    CPropertyTree tree(StrW(u"Boat"));
    PhysBoatReport(tree.root, boat.phys.get());
    // Parts the boat lacks leave no empty nodes behind.
    EXPECT_EQ(ReportChildNames(tree.root), (std::vector<std::string>{"Hull0"}));
    // Pins the number of top entries, so adding one to the report means changing this count.
    EXPECT_EQ(tree.root->properties.count, 8);
}

} // namespace
