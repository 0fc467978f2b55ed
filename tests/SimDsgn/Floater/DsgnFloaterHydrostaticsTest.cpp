// The floater's hydrostatics on boxes whose values are known in closed form: half under water, out of
// the water, under it, moved, turned, and the calculation mesh taken away or refused.
#include "SimDsgn/Floater/DsgnFloater.h"

#include "SimDsgn/Floater/FloaterFixtures.h"

#include "Sim/Phys/SimCalcMesh.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Floats a 2 x 1 x 1 m box and compares the design's waterline, displaced mass, stiffness, areas
// and centres with values worked out by hand. The mesh goes in through SetOn and the pose through
// Place; the getters are read straight afterwards with no recompute call between, so the setters
// themselves must bring the results up to date. The water surface is z = 0, and the displaced mass
// is the volume under it times 1024.
class DsgnFloaterHydrostaticsTest : public StartedLibrary {
protected:
    // The tolerance is relative above 1 and absolute below it: at 1e-5 an expected 2 may be off by
    // 2e-5, an expected 0.25 by 1e-5. A tolerance of 0 asks for equality.
    static void ExpectRelative3(const SFloat3& found, SFloat3 expected, float tolerance, const char* what) {
        const float f[3] = {found.x, found.y, found.z}, e[3] = {expected.x, expected.y, expected.z};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(f[k], e[k], tolerance * std::max(1.0f, std::fabs(e[k]))) << what << " component " << k;
    }
    // Leaving out r0 sets the rotation back to zero, so a pose does not inherit the angle of the
    // one before.
    static void Place(CDsgnFloater& floater, SFloat3 pos0, SFloat3 r0 = {0, 0, 0}) {
        floater.SetPos0(&pos0);
        floater.SetR0(&r0);
    }
};

TEST_F(DsgnFloaterHydrostaticsTest, TheBoxHalfUnderWaterHasItsClosedFormValues) {
    CDsgnFloater floater(nullptr);
    FloaterBox().SetOn(floater);
    const SDsgnWaterline& w = *floater.GetWaterline();
    EXPECT_NEAR(w.xMin, -1, 1e-6);
    EXPECT_NEAR(w.xMax, 1, 1e-6);
    EXPECT_NEAR(w.yMin, -0.5, 1e-6);
    EXPECT_NEAR(w.yMax, 0.5, 1e-6);
    EXPECT_NEAR(floater.GetMassCalc(), 1024, 1024 * 1e-5);
    // Stiffness is the extra buoyancy per metre of sinking: the 2 m2 cut at the waterline times
    // density and gravity, about 20084 N/m.
    EXPECT_NEAR(floater.GetHydroKz(), 1024 * 9.80665 * 2, 20084 * 1e-5);
    // The bottom gives 2 m2 and the lower halves of the four sides give 2 x 1 + 2 x 0.5 = 3 m2.
    EXPECT_NEAR(floater.GetHydroArea(), 5, 5e-5);
    // One side per axis counts, with its dry part: 1 x 0.5 along x, 2 x 0.5 along y and the whole
    // 2 x 1 top along z.
    ExpectRelative3(*floater.GetAeroArea(), {0.5f, 1, 2}, 1e-5f, "AeroArea");
    ExpectRelative3(*floater.GetHydroAreaProj(), {0.25f, 0.5f, 1}, 1e-5f, "HydroAreaProj");
    // Centres of the surfaces: the wetted part's sides and bottom lie below the centre of the box.
    ExpectRelative3(*floater.GetAeroCenter(), {0, 0, (3 * 0.25f + 2 * 0.5f) / 5}, 1e-5f,
                    "AeroCenter");
    // Sides of 3 m2 centred 0.25 m down and a bottom of 2 m2 at 0.5 m average to 1.75 / 5 = 0.35 m
    // below the origin.
    ExpectRelative3(*floater.GetHydroCenter(), {0, 0, -(3 * 0.25f + 2 * 0.5f) / 5}, 1e-5f,
                    "HydroCenter");
}

TEST_F(DsgnFloaterHydrostaticsTest, OutOfTheWaterOrUnderItTheWaterlineIsEmpty) {
    struct SCase {
        const char* name;
        float z;
        bool wetted, dry;
    };
    // The box reaches 0.5 m either way from z, so its bottom is at 1.5, its top at -1.5, and in
    // the last case its bottom is exactly at 0. Mere touching counts as dry.
    const SCase cases[] = {{"above", 2, false, true}, {"below", -2, true, false}, {"resting on the surface", 0.5f, false, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDsgnFloater floater(nullptr);
        const StrW name(u"Box");
        floater.SetName(&name);
        FloaterBox().SetOn(floater);
        Place(floater, {0, 0, c.z});
        const SDsgnWaterline& w = *floater.GetWaterline();
        // An empty waterline is an inverted range, minimum far above maximum, which Check must
        // report as undefined instead of taking it for a length.
        EXPECT_EQ(w.xMin, 1e32f);
        EXPECT_EQ(w.xMax, -1e32f);
        EXPECT_EQ(w.yMin, 1e32f);
        EXPECT_EQ(w.yMax, -1e32f);
        CStrWList<void> messages;
        floater.Check(&messages, nullptr);
        bool length = false, width = false;
        for (int32_t i = 0; i < messages.count; ++i) {
            length |= messages.Name(i) == StrW(u"Waterline length not defined :Box");
            width |= messages.Name(i) == StrW(u"Waterline width not defined :Box");
        }
        EXPECT_TRUE(length && width);
        if (c.dry) {
            EXPECT_EQ(floater.GetHydroArea(), 0);
            EXPECT_EQ(floater.GetMassCalc(), 0);
            ExpectRelative3(*floater.GetHydroCenter(), {0, 0, 0}, 0, "HydroCenter");
            ExpectRelative3(*floater.GetAeroArea(), {1, 2, 2}, 1e-5f, "AeroArea");
        }
        if (c.wetted) {
            ExpectRelative3(*floater.GetAeroArea(), {0, 0, 0}, 0, "AeroArea");
            ExpectRelative3(*floater.GetAeroCenter(), {0, 0, 0}, 0, "AeroCenter");
            EXPECT_NEAR(floater.GetMassCalc(), 2048, 2048 * 1e-5);
            EXPECT_NEAR(floater.GetHydroArea(), 10, 1e-4);
            EXPECT_NEAR(floater.GetHydroKz(), 0, 1) << "deep under water more depth adds no buoyancy";
        }
    }
}

TEST_F(DsgnFloaterHydrostaticsTest, MovingAndTurningTheFloaterRecomputesOnItsOwn) {
    CDsgnFloater floater(nullptr);
    FloaterBox().SetOn(floater);
    Place(floater, {0, 0, 0.25f});
    EXPECT_NEAR(floater.GetMassCalc(), 512, 512 * 1e-5) << "a quarter of the box under water";
    // Clearing the flag here ties the later IsModified check to the next Place alone.
    floater.SetModified(false);
    Place(floater, {3, -2, -0.25f});
    EXPECT_NEAR(floater.GetMassCalc(), 1536, 1536 * 1e-5) << "a horizontal shift changes nothing of the draught";
    EXPECT_NEAR(floater.GetWaterline()->xMin, -1, 1e-5) << "the waterline stays in floater coordinates";
    EXPECT_TRUE(floater.IsModified());
    // Turned a quarter about x: the box stands 1 m wide and 1 m high, 0.25 m deeper than half.
    Place(floater, {0, 0, 0}, {float(M_PI / 2), 0, 0});
    EXPECT_NEAR(floater.GetMassCalc(), 1024, 1e-2);
    EXPECT_NEAR(floater.GetWaterline()->yMax - floater.GetWaterline()->yMin, 0, 1e-5)
        << "the waterline runs along the box's z now: its y extent is the box's centre line";
    // Areas are measured along the floater's own axes: its z side now stands upright with half of
    // its 2 m2 dry, giving 1, while the side on top has 2 m2.
    EXPECT_NEAR(floater.GetAeroArea()->z, 1, 1e-4) << "the box's +y side faces up";
}

TEST_F(DsgnFloaterHydrostaticsTest, RemovingTheCalcMeshKeepsTheValuesAndBadIndicesAreRefused) {
    CDsgnFloater floater(nullptr);
    FloaterHull box = FloaterBox();
    box.SetOn(floater);
    ASSERT_NE(floater.GetCalcMesh(), nullptr);
    floater.SetCalcMesh(nullptr, 0, nullptr, 0);
    EXPECT_EQ(floater.GetCalcMesh(), nullptr);
    floater.SetModified(false);
    Place(floater, {0, 0, 2});
    EXPECT_TRUE(floater.IsModified());
    EXPECT_NEAR(floater.GetMassCalc(), 1024, 1e-2) << "nothing to compute from: the last values stay";
    box.SetOn(floater);
    FloaterHull broken = box;
    // Six faces of four vertices make 24, so the valid indices are 0 to 23 and this one is the
    // first beyond them.
    broken.indices[7] = uint32_t(broken.vertices.size());
    floater.SetModified(false);
    broken.SetOn(floater);
    EXPECT_FALSE(floater.IsModified());
    EXPECT_EQ(floater.GetCalcMesh()->GetVertexCount(), int32_t(box.vertices.size())) << "the mesh before stays";
}

} // namespace
