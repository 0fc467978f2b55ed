// The floater design's own rules: which setters mark the document modified, the clamped damping
// ratios, the damping that follows mass and ratios, and the design checks.
#include "SimDsgn/Floater/DsgnFloater.h"

#include "SimDsgn/DsgnTestSupport.h"
#include "SimDsgn/Floater/FloaterFixtures.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// Checks the rules the floater design applies to its own data, apart from the geometry. Setters
// either mark the document on every call or compare first; damping ratios are clamped when stored;
// and damping is derived from stiffness, mass or inertia, and ratio, and has to follow whichever
// of them changes. FloatBox supplies a known displacement, SetMassCGInertia the mass to hold
// against it, and Messages turns the resulting design checks into plain strings that can be
// compared as a list.
class DsgnFloaterTest : public StartedLibrary {
protected:
    // Returns the texts in the order CheckAll adds them, so comparing with a list also fixes the
    // order and rules out additional messages.
    std::vector<std::string> Messages(CDsgnFloater& floater) {
        CStrWList<void> list;
        floater.CheckAll(&list, nullptr);
        std::vector<std::string> texts;
        for (int32_t i = 0; i < list.count; ++i)
            texts.push_back(DsgnRecordingDocument::Utf8(list.Name(i)));
        return texts;
    }
    // The box floating with its bottom `depth` under the water.
    static void FloatBox(CDsgnFloater& floater, float depth) {
        FloaterBox().SetOn(floater);
        // The box reaches 0.5 m below its origin, so this puts its bottom at z = -depth. Up to a
        // depth of 1 the displaced mass is 2 x 1 x depth x 1024 = 2048 x depth.
        const SFloat3 pos0 = {0, 0, 0.5f - depth};
        floater.SetPos0(&pos0);
    }
};

TEST_F(DsgnFloaterTest, SettersMarkTheDocumentModifiedByTheirRule) {
    struct SCase {
        const char* name;
        // The stored values are the defaults of a new floater, so a change of a default has to be
        // followed here; otherwise a compare-first setter would see a new value and mark the
        // document.
        std::function<void(CDsgnFloater&)> same; // stores the value the floater has
        bool marksWhenSame;
    };
    const SFloat3 zero3 = {0, 0, 0}, aeroCd = {0.3f, 0.3f, 0.3f}, hydroCd = {0.2f, 0.2f, 0.2f};
    const SFloat2 drFactor = {0.5f, 0.5f};
    const StrW manilla(u"Manilla"), empty;
    const SCase cases[] = {
        {"AeroCd", [&](CDsgnFloater& f) { f.SetAeroCd(&aeroCd); }, true},
        {"EFactor", [](CDsgnFloater& f) { f.SetEFactor(1.0f); }, true},
        {"HasAnchor", [](CDsgnFloater& f) { f.SetHasAnchor(false); }, true},
        {"HydroCd", [&](CDsgnFloater& f) { f.SetHydroCd(&hydroCd); }, true},
        {"HydroCdRz", [](CDsgnFloater& f) { f.SetHydroCdRz(0.1f); }, true},
        {"HydroDRFactor", [&](CDsgnFloater& f) { f.SetHydroDRFactor(&drFactor); }, true},
        {"HydroDzFactor", [](CDsgnFloater& f) { f.SetHydroDzFactor(0.4f); }, true},
        {"MassCGInertia", [&](CDsgnFloater& f) { f.SetMassCGInertia(1.0f, &zero3, &zero3); }, true},
        {"MatE", [](CDsgnFloater& f) { f.SetMatE(3.9e8f); }, true},
        {"MatName", [&](CDsgnFloater& f) { f.SetMatName(&manilla); }, true},
        {"MatName own", [](CDsgnFloater& f) { f.SetMatName(f.GetMatName()); }, true},
        {"MatStrainMax", [](CDsgnFloater& f) { f.SetMatStrainMax(0.16f); }, true},
        {"MatStressMax", [](CDsgnFloater& f) { f.SetMatStressMax(1.01e8f); }, true},
        {"ShowAnchorLine", [](CDsgnFloater& f) { f.SetShowAnchorLine(false); }, true},
        {"FaceCount", [](CDsgnFloater& f) { f.SetFaceCount(5); }, false},
        {"PosFloater", [&](CDsgnFloater& f) { f.SetPosFloater(&zero3); }, false},
        {"Radius", [](CDsgnFloater& f) { f.SetRadius(0.005f); }, false},
        {"TextureFileName", [&](CDsgnFloater& f) { f.SetTextureFileName(&empty); }, false},
        {"TextureRepeat", [](CDsgnFloater& f) { f.SetTextureRepeat(1.0f); }, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new floater per case keeps the defaults intact and the cases independent of their
        // order.
        CDsgnFloater floater(nullptr);
        floater.SetModified(false);
        c.same(floater);
        EXPECT_EQ(floater.IsModified(), c.marksWhenSame);
    }
    // The compare-first setters do mark a new value.
    CDsgnFloater floater(nullptr);
    // The tiny step shows that the position is compared without a tolerance that would swallow
    // 1e-6.
    const SFloat3 moved = {0, 0, 1e-6f};
    const StrW texture(u"rope.dds");
    const std::function<void()> changes[] = {[&] { floater.SetFaceCount(6); }, [&] { floater.SetPosFloater(&moved); },
                                             [&] { floater.SetRadius(0.01f); },
                                             [&] { floater.SetTextureFileName(&texture); },
                                             [&] { floater.SetTextureRepeat(2.0f); }};
    for (const auto& change : changes) {
        floater.SetModified(false);
        change();
        EXPECT_TRUE(floater.IsModified());
    }
}

TEST_F(DsgnFloaterTest, DampingRatiosAreClampedIntoZeroToOne) {
    CDsgnFloater floater(nullptr);
    // The ends of the range are kept as they are, and NaN becomes 0. NaN is false in every ordered
    // comparison, so a plain clamp could let it through.
    const struct {
        float given, stored;
    } cases[] = {{1.5f, 1.0f}, {1.0f, 1.0f}, {-0.2f, 0}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        floater.SetHydroDzFactor(c.given);
        EXPECT_EQ(floater.GetHydroDzFactor(), c.stored) << c.given;
    }
    // The two components are clamped separately: 0.3 survives next to a 2 that is cut to 1.
    const SFloat2 pair = {0.3f, 2.0f}, below = {-1, std::numeric_limits<float>::quiet_NaN()};
    floater.SetHydroDRFactor(&pair);
    EXPECT_EQ(floater.GetHydroDRFactor()->x, 0.3f);
    EXPECT_EQ(floater.GetHydroDRFactor()->y, 1.0f);
    floater.SetHydroDRFactor(&below);
    EXPECT_EQ(floater.GetHydroDRFactor()->x, 0);
    EXPECT_EQ(floater.GetHydroDRFactor()->y, 0);
}

TEST_F(DsgnFloaterTest, DampingIsCriticalDampingTimesTheRatioAndFollowsMassAndRatios) {
    CDsgnFloater floater(nullptr);
    FloatBox(floater, 0.5f);
    // Stiffness is read once, before the mass changes, and used in all the expectations below;
    // SetMassCGInertia and the ratio setters must therefore leave it alone. The copy of kr matters
    // because its getter returns a pointer into the floater.
    const float kz = floater.GetHydroKz();
    const SFloat2 kr = *floater.GetHydroKR();
    ASSERT_GT(kz, 0);
    ASSERT_GT(kr.x, 0);
    ASSERT_GT(kr.y, 0);
    // The hydrostatics ran at mass 1 and zero inertia: no roll or pitch damping yet.
    EXPECT_NEAR(floater.GetHydroDz(), 2 * 0.4 * std::sqrt(kz * 1.0), 1e-3);
    EXPECT_EQ(floater.GetHydroDR()->x, 0);

    const SFloat3 cg = {0, 0, 0}, inertia = {170, 430, 430};
    floater.SetMassCGInertia(1024, &cg, &inertia);
    // The same formula in another form, since 1024 x sqrt(kz / 1024) equals sqrt(kz x 1024): about
    // 3628 for the new mass.
    EXPECT_NEAR(floater.GetHydroDz(), 2 * 0.4 * 1024 * std::sqrt(kz / 1024), 1e-3 * floater.GetHydroDz())
        << "the new mass counts at once, not at the next move";
    // Rotation uses the moment of inertia in place of the mass, x with 170 and y with 430, each
    // with its own stiffness and the default ratio 0.5.
    EXPECT_NEAR(floater.GetHydroDR()->x, 2 * 0.5 * std::sqrt(kr.x * 170), 1e-3 * floater.GetHydroDR()->x);
    EXPECT_NEAR(floater.GetHydroDR()->y, 2 * 0.5 * std::sqrt(kr.y * 430), 1e-3 * floater.GetHydroDR()->y);
    floater.SetHydroDzFactor(0.1f);
    EXPECT_NEAR(floater.GetHydroDz(), 2 * 0.1 * std::sqrt(kz * 1024), 1e-3 * floater.GetHydroDz());
    // One ratio at its top and one at zero show that the axes do not share a factor; a zero ratio
    // gives exactly 0.
    const SFloat2 ratios = {1, 0};
    floater.SetHydroDRFactor(&ratios);
    EXPECT_NEAR(floater.GetHydroDR()->x, 2 * std::sqrt(kr.x * 170), 1e-3 * floater.GetHydroDR()->x);
    EXPECT_EQ(floater.GetHydroDR()->y, 0);
}

TEST_F(DsgnFloaterTest, NoMassNoInertiaOrATippingHullGiveNoDampingRatherThanNaN) {
    CDsgnFloater floater(nullptr);
    const SFloat3 cg = {0, 0, 0}, none = {0, 0, 0}, negative = {-5, -5, -5};
    // Setting the mass before the hull makes the hydrostatics meet the zeros; the later call with
    // negative values reaches the damping through the mass setter instead.
    floater.SetMassCGInertia(0, &cg, &none);
    FloatBox(floater, 0.5f);
    EXPECT_EQ(floater.GetHydroDz(), 0);
    EXPECT_EQ(floater.GetHydroDR()->x, 0);
    EXPECT_EQ(floater.GetHydroDR()->y, 0);
    floater.SetMassCGInertia(-3, &cg, &negative);
    EXPECT_EQ(floater.GetHydroDz(), 0);
    EXPECT_EQ(floater.GetHydroDR()->x, 0);
    // A stiffness below zero, as a hull that tips would give.
    EXPECT_EQ(DsgnCriticalDamping(0.5f, -100, 10), 0);
    EXPECT_EQ(DsgnCriticalDamping(0.5f, std::numeric_limits<float>::quiet_NaN(), 10), 0);
    EXPECT_EQ(DsgnCriticalDamping(0.5f, 3e38f, 3e38f), 0) << "an overflow is no damping either";
}

TEST_F(DsgnFloaterTest, SetMassCGInertiaMakesTheBoxOfPointMassesOnlyForValidValues) {
    CDsgnFloater floater(nullptr);
    // In a real body no moment exceeds the sum of the other two. 170 + 430 is above 430 and
    // passes, but 1 + 1 is below 5.
    const SFloat3 cg = {0.5f, 0, -0.25f}, inertia = {170, 430, 430}, flat = {1, 1, 5};
    floater.SetMassCGInertia(1024, &cg, &inertia);
    EXPECT_EQ(floater.GetMassRecord()->GetPointMassCount(), 8);
    SFloat4 massAndCg;
    floater.GetMassAndCG(&massAndCg);
    EXPECT_NEAR(massAndCg.x, 1024, 1e-2);
    // The vector holds the mass in x and the centre of gravity after it, so y is the centre's x.
    EXPECT_NEAR(massAndCg.y, 0.5f, 1e-5);
    floater.SetMassCGInertia(1024, &cg, &flat);
    // The eight masses of the valid call must go, or the record would still describe the old body;
    // the plain mass and inertia are stored all the same.
    EXPECT_EQ(floater.GetMassRecord()->GetPointMassCount(), 0) << "moments that break the triangle rule";
    EXPECT_EQ(floater.GetMass(), 1024);
    EXPECT_EQ(floater.GetInertia()->z, 5);
}

TEST_F(DsgnFloaterTest, ANewFloaterFailsEveryCheckAndEachRuleStandsAlone) {
    CDsgnFloater floater(nullptr);
    const StrW name(u"Buoy");
    floater.SetName(&name);
    // A new floater has mass 1, zero inertia and no hull, so nothing is displaced and no waterline
    // exists.
    EXPECT_EQ(Messages(floater), (std::vector<std::string>{"Mass or Inertia not valid of :Buoy",
                                                           "Mass not equal to calculated mass :Buoy",
                                                           "Waterline length not defined :Buoy",
                                                           "Waterline width not defined :Buoy"}));
    const SFloat3 cg = {0, 0, 0}, inertia = {170, 430, 430};
    FloatBox(floater, 0.5f);
    floater.SetMassCGInertia(1024, &cg, &inertia);
    EXPECT_EQ(Messages(floater), std::vector<std::string>{});
    // 1 % of the calculated mass either way: 100.5 passes 100, 98 does not.
    floater.SetMassCGInertia(100, &cg, &inertia);
    // A depth of 100.5 / 2048, about 0.049 m, displaces 100.5, which is 0.5 % off the mass of 100;
    // the 98 further down is 2 % off. The hull still cuts the surface, so the waterline checks
    // stay quiet.
    FloatBox(floater, 100.5f / 2048);
    EXPECT_NEAR(floater.GetMassCalc(), 100.5f, 0.01f);
    EXPECT_EQ(Messages(floater), std::vector<std::string>{});
    FloatBox(floater, 98.0f / 2048);
    EXPECT_EQ(Messages(floater), std::vector<std::string>{"Mass not equal to calculated mass :Buoy"});
}

} // namespace
