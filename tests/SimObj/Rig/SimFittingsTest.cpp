// The spinnaker pole's gybe and fittings, the sprit between mast and gaff, the self-tacking jib car.
#include "SimObj/Parts/SimFittings.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/SimBoat.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimVisual.h"
#include "Sim/support/SimDoubles.h"
#include "SimObj/Parts/CrewFixture.h"
#include "support/StartedLibrary.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A visual with empty bounds: the tests need it only to see which visible flag and alpha the pole
// gives its fittings.
class FittingVisual final : public CSimVisual {
public:
    using CSimVisual::CSimVisual;
    void CalcBounds(SFloat3& centre, float& radius, float& maxExtent) override {
        centre = {0, 0, 0}, radius = 0, maxExtent = 0;
    }
    bool Visible() const { return (stateFlags & kVisualVisible) != 0; }
};

class SimFittingsTest : public StartedLibrary {};

// The boat goes before the library's leak check.
struct FittingsBoat {
    FittingsBoat() : boat(std::make_unique<CSimBoat>(&manager, StrW(), StrW(), nullptr, RECT{})) {
        mast = boat->CreateMast(GUID{});
        pole = mast->CreateSpinnakerPole(GUID{}, GUID{});
    }
    // Declared before boat because members are built in this order and destroyed in reverse: the
    // manager must exist when the boat is given its address and must outlive it.
    FakeManager manager;
    std::unique_ptr<CSimBoat> boat;
    // Both pointers only borrow: the mast was made by the boat and the pole by the mast, and
    // nothing here deletes them.
    CSimMast* mast;
    CSimSpinnakerPole* pole;
};

// A gybe swaps the limits and changes their signs: the new min is -max and the new max is -min.
// Negation doesn't round, so the limits can be compared exactly.
TEST_F(SimFittingsTest, AGybeMirrorsThePoleLimitsAndTwoGybesRestoreThem) {
    FittingsBoat f;
    f.pole->SetRzMax(1.0f);
    f.pole->SetRzMin(-0.2f);
    // Swing and progress start away from zero so that the checks below show Gybe resetting them.
    f.pole->gybeFrame->swing = 0.3f;
    f.pole->gybeProgress = 0.6f;
    // The limits go from [-0.2, 1] to [-1, 0.2], so the requested 0.5 ends at 0.2.
    f.pole->Gybe(0.5f, 0);
    EXPECT_EQ(f.pole->rz.min, -1.0f);
    EXPECT_EQ(f.pole->rz.max, 0.2f);
    EXPECT_EQ(f.pole->rz.current, 0.2f) << "the angle is clamped into the mirrored limits";
    EXPECT_EQ(f.pole->side, 1);
    EXPECT_EQ(f.pole->gybeFrame->swing, 0.0f);
    EXPECT_EQ(f.pole->gybeProgress, 0.0f);
    // Mirrored back to [-0.2, 1], the requested -0.5 stops at the lower limit, -0.2.
    f.pole->Gybe(-0.5f, 0);
    EXPECT_EQ(f.pole->rz.min, -0.2f);
    EXPECT_EQ(f.pole->rz.max, 1.0f);
    EXPECT_EQ(f.pole->rz.current, -0.2f);
    EXPECT_EQ(f.pole->side, 0);
}

TEST_F(SimFittingsTest, ThePoleSwingsThenTiltsAndItsGybeFrameTurnsInsideTheTilt) {
    FittingsBoat f;
    f.pole->SetLen(2);
    f.pole->SetRy0(-0.5f);
    f.pole->SetRzMax(1);
    f.pole->rz.SetCurrent(f.pole, 0.7f);
    // The pole end (Len cos Ry0, 0, Len sin Ry0) swung by Rz about the mast.
    SFloat3 end;
    // The end lies 2 along the pole's own x axis, so its image holds both the tilt and the swing.
    VecTransform_f3_d4x4({2, 0, 0}, *f.pole->GetEffectiveMatrix(), end);
    // The tilt leaves 2 cos 0.5 = 1.755 of the length horizontal and lifts the end by 0.959; the
    // 0.7 swing then splits the 1.755 into x = 1.342 and y = 1.131.
    const float reach = 2 * std::cos(0.5f);
    EXPECT_NEAR(end.x, reach * std::cos(0.7f), 1e-5f);
    EXPECT_NEAR(end.y, reach * std::sin(0.7f), 1e-5f);
    EXPECT_NEAR(end.z, 2 * std::sin(0.5f), 1e-5f);
    // poleEnd is taken before the swing, so its x is the whole reach of 1.755 and not 1.342.
    EXPECT_NEAR(f.pole->poleEnd.x, reach, 1e-6f);
    // The gybe frame turns about the axis that the tilt gave the pole's z: that axis stays put.
    f.pole->gybeFrame->swing = 1.1f;
    // Writing swing as a bare field tells the frame nothing, so its matrix is marked stale by hand
    // before it is read.
    f.pole->gybeFrame->MarkDirty();
    SDouble4x4 tilt;
    // Built here from the plain angle, 0.5 for a Ry0 of -0.5, so that the expected axis does not
    // come from the pole's own matrices.
    MatrixRotationY_d4x4(std::cos(0.5), std::sin(0.5), tilt);
    SFloat3 axis, turned, off, offTurned;
    VecRotate_f3_d4x4({0, 0, 1}, tilt, axis);
    VecRotate_f3_d4x4(axis, *f.pole->gybeFrame->GetEffectiveMatrix(), turned);
    EXPECT_NEAR(turned.x, axis.x, 1e-6f);
    EXPECT_NEAR(turned.y, axis.y, 1e-6f);
    EXPECT_NEAR(turned.z, axis.z, 1e-6f);
    // A frame that did not turn at all would also leave the axis in place. This second vector is
    // perpendicular to the axis, so it must turn by the full swing, and its dot product with its
    // old self is cos 1.1.
    VecRotate_f3_d4x4({1, 0, 0}, tilt, off);
    VecRotate_f3_d4x4(off, *f.pole->gybeFrame->GetEffectiveMatrix(), offTurned);
    EXPECT_NEAR(offTurned.x * off.x + offTurned.y * off.y + offTurned.z * off.z, std::cos(1.1f), 1e-5f);
}

// Opacity is (hoisted - 0.8) / 0.2, so 0.9 gives 0.5. At 0.8 and below the fittings are hidden,
// and the opacity in those rows is not checked. The last row goes from fully shown back to hidden.
TEST_F(SimFittingsTest, ThePoleFittingsFadeInOverTheLastFifthOfTheHoist) {
    FittingsBoat f;
    CSimSpinnaker* spinnaker = f.pole->CreateSpinnaker(GUID{});
    auto* first = new FittingVisual(&f.manager);
    auto* second = new FittingVisual(&f.manager);
    f.pole->gybeFrame->AddVisual(first);
    f.pole->gybeFrame->AddVisual(second);
    const struct {
        float hoist;
        bool visible;
        float opacity;
    } cases[] = {{0.8f, false, 1.0f}, {0.9f, true, 0.5f}, {1.0f, true, 1.0f}, {0.5f, false, 1.0f}};
    for (const auto& c : cases) {
        spinnaker->hoisted = c.hoist;
        // Only the first visual is reset. The second enters the 1.0 row with the 0.5 of the row
        // before and must still reach 1.
        first->SetAlpha(1);
        f.pole->UpdateVisibility();
        for (FittingVisual* v : {first, second}) {
            EXPECT_EQ(v->Visible(), c.visible) << c.hoist;
            if (c.visible) {
                EXPECT_NEAR(v->alpha, c.opacity, 1e-6f) << c.hoist;
            }
        }
    }
}

// The slide t is (gaffRz - bracketRz) / 5 degrees, held within -1 and 1. A bracket at 0.02 rad
// with the gaff at 0 gives t = -0.229, which moves the gaff end by 0.5 t = -0.115 and the mast end
// by 0.25 t = -0.057 along y.
TEST_F(SimFittingsTest, TheSpritSlidesItsEndsFullyOnceTheGaffSwingsFiveDegreesOffTheBracket) {
    FittingsBoat f;
    CSimBoomBracket* bracket = f.mast->CreateBoomBracket(GUID{}, GUID{});
    CSimGaff* gaff = f.mast->CreateGaff(GUID{});
    gaff->SetPosZ(6);
    CSimSprit* sprit = f.mast->CreateSprit(GUID{});
    sprit->SetGaffPos({-3, 0, 0});
    sprit->SetGaffDistance(0.5f);
    sprit->SetMastPos({0, 0, 2});
    sprit->SetMastDistance(0.25f);
    // The limits are opened first so that the bracket angles in the table, up to 0.3, lie inside
    // them.
    bracket->SetRzMax(1);
    bracket->SetRzMin(-1);
    const struct {
        float bracketRz, gaffRz, t;
    } cases[] = {{0, 0.2f, 1}, {0, -0.2f, -1}, {0.3f, 0, -1}, {0.02f, 0, -0.02f / 0.08726646f}, {0, 0, 0}};
    for (const auto& c : cases) {
        bracket->SetRz(c.bracketRz);
        gaff->SetRz(c.gaffRz);
        sprit->StepUpdate(nullptr);
        SFloat3 g;
        // The gaff end slides in the gaff's own coordinates, and its image is the sprit's origin,
        // held in row 3 of the matrix.
        VecTransform_f3_d4x4({-3, 0.5f * c.t, 0}, *gaff->GetEffectiveMatrix(), g);
        const SDouble4x4& m = *sprit->GetEffectiveMatrix();
        EXPECT_NEAR(m.m[3][0], g.x, 1e-5) << c.gaffRz;
        EXPECT_NEAR(m.m[3][1], g.y, 1e-5) << c.gaffRz;
        EXPECT_NEAR(m.m[3][2], g.z, 1e-5) << c.gaffRz;
        // The x axis runs to the mast end, turned with the gaff.
        const float my = 0.25f * c.t, cz = std::cos(c.gaffRz), sz = std::sin(c.gaffRz);
        // The mast end (0, my, 2) is turned about z by the gaff's angle, which gives (-my sin, my
        // cos, 2); subtracting the gaff end leaves the sprit's direction.
        SFloat3 d = {-my * sz - g.x, my * cz - g.y, 2 - g.z};
        ASSERT_TRUE(VecNormalizeTry_f3(d, d));
        EXPECT_NEAR(m.m[0][0], d.x, 1e-5) << c.gaffRz;
        EXPECT_NEAR(m.m[0][1], d.y, 1e-5) << c.gaffRz;
        EXPECT_NEAR(m.m[0][2], d.z, 1e-5) << c.gaffRz;
        EXPECT_NEAR(m.m[1][2], 0, 1e-6) << "the y axis stays horizontal";
    }
}

// With a maximum angle the position is 0.5 - 0.5 * jibRz / maxRz, held within 0 and 1: -0.25 of
// 0.5 gives 0.75, and 0.6 of 0.5 gives -0.1, held at 0. With a maximum of 0 only the sign of the
// jib's angle counts, and the car goes to one end or stays in the middle.
TEST_F(SimFittingsTest, TheJibCarRunsAcrossItsTrackWithTheJib) {
    FittingsBoat f;
    f.boat->CreateJib(GUID{});
    int32_t error = -1;
    CSimSelfTackingJibCar* car = f.boat->CreateSelfTackingJibCar(GUID{}, StrW(), &error);
    ASSERT_NE(car, nullptr);
    // The test attaches the animation itself, since its phase is where StepUpdate leaves the car's
    // position.
    car->animation = new CSimAnimation(car);
    const struct {
        float maxRz, jibRz, position;
    } cases[] = {{0, 0.1f, 0}, {0, -0.1f, 1}, {0, 0, 0.5f}, {0.5f, -0.25f, 0.75f}, {0.5f, 0.6f, 0}, {0.5f, 0, 0.5f}};
    for (const auto& c : cases) {
        car->jibAngleMax = c.maxRz;
        f.boat->jib->rotation = c.jibRz;
        car->StepUpdate(nullptr);
        EXPECT_FLOAT_EQ(float(car->animation->GetPhase()), c.position) << c.maxRz << " " << c.jibRz;
    }
}

// The car's frame-tree file brings its frames and placement; a file that cannot be read leaves the
// boat without a car and tells the loader's code.
TEST_F(SimFittingsTest, TheJibCarLoadsItsFrameTreeAndAnUnreadableFileLeavesNoCar) {
    FittingsBoat f;
    f.boat->CreateJib(GUID{});
    TempFolder folder;
    const StrW path = crewtest::WriteFigure(folder, "car.mvobj", crewtest::SpineSkeleton(), u"Car");
    // Starting from -1 shows that a successful load writes 0; the failing loads below start from 0
    // for the opposite reason.
    int32_t error = -1;
    CSimSelfTackingJibCar* car = f.boat->CreateSelfTackingJibCar(GUID{}, path, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(f.boat->selfTackingJibCar, car);
    EXPECT_GT(car->GetChildCount(), 0);
    EXPECT_NEAR(car->GetMatrix()->m[3][2], 0.9, 1e-6) << "placed by the file's root record";
    // The placement comes from the file, but the guid stays the one given in the call.
    EXPECT_TRUE(GUIDEquals(car->guid, GUID{}));

    folder.Write("broken.mvobj", "broken");
    for (const StrW& name : {folder.W("broken.mvobj"), folder.W("missing.mvobj")}) {
        error = 0;
        EXPECT_EQ(f.boat->CreateSelfTackingJibCar(GUID{}, name, &error), nullptr);
        EXPECT_NE(error, 0);
        // The boat still had the car loaded above, so a failed call does not keep the earlier one.
        EXPECT_EQ(f.boat->selfTackingJibCar, nullptr);
    }
}

} // namespace
