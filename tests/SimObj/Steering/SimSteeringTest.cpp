// The limit setters of every turning part in one table, the sliding spars' fractions, the vane's
// reduced angle, the rudder's dirty chain, the tiller extension that follows the helmsman's hands,
// the crossbar between two rudders and the boom bracket's swing to port.
#include "SimObj/Parts/CrewFixture.h"
#include "SimObj/Ropes/BoatRigFixture.h"

#include "foundation/maths/Vectors.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

using rigtest::BoatRigFixture;

// Sets angles and fractions on the parts of a rigged boat and reads back the stored values and the
// matrices that result. The tests of limits, axes and travel run several parts through the same
// steps. Later tests follow how parts depend on one another: a turned rudder makes its tiller
// extension and the crossbar stale, the helmsman's hands aim the extensions, and a second hull's
// rudder gives the crossbar something to join. The expected aim is worked out separately by
// SteeringGrip and SteeringAim from global matrices.
class SimSteeringTest : public BoatRigFixture {};

// One row of the limits table. The pointer leads into the live part, so the loop sees at once what
// the setters did to its limits and angles.
struct LimitedPart {
    const char* name;
    SSimAngleLimits* limits;
    std::function<void(float)> setMax, setMin, setCurrent, setRest; // setRest empty without a rest angle
    bool linked; // a maximum below the minimum lowers the minimum, and the mirror
};

TEST_F(SimSteeringTest, EveryLimitSetterKeepsTheLimitsOrderedAndTheAnglesInside) {
    CSimRudderFoil* foil = rudder->CreateRudderFoil(GUID{});
    CSimWheel* wheel = hull->CreateWheel(GUID{});
    CSimSpinnakerPole* pole = mast->CreateSpinnakerPole(GUID{}, GUID{});
    CSimBoom* boom = bracket->boom;
    const LimitedPart parts[] = {
        {"rudder", &rudder->rz, [&](float v) { rudder->SetRzMax(v); }, [&](float v) { rudder->SetRzMin(v); },
         [&](float v) { rudder->SetRz(v); }, [&](float v) { rudder->SetRz0(v); }, true},
        {"rudder foil", &foil->ry, [&](float v) { foil->SetRyMax(v); }, [&](float v) { foil->SetRyMin(v); },
         [&](float v) { foil->SetRy(v); }, nullptr, true},
        {"wheel", &wheel->rx, [&](float v) { wheel->SetRxMax(v); }, [&](float v) { wheel->SetRxMin(v); },
         [&](float v) { wheel->SetRx(v); }, [&](float v) { wheel->SetRx0(v); }, true},
        {"mast", &mast->ry, [&](float v) { mast->SetRyMax(v); }, [&](float v) { mast->SetRyMin(v); },
         [&](float v) { mast->SetRy(v); }, [&](float v) { mast->SetRy0(v); }, true},
        {"boom bracket", &bracket->rz, [&](float v) { bracket->SetRzMax(v); }, [&](float v) { bracket->SetRzMin(v); },
         [&](float v) { bracket->SetRz(v); }, nullptr, true},
        {"spinnaker pole", &pole->rz, [&](float v) { pole->SetRzMax(v); }, [&](float v) { pole->SetRzMin(v); },
         [&](float v) { pole->rz.SetCurrent(pole, v); }, nullptr, true},
        {"boom", &boom->ry, [&](float v) { boom->SetRyMax(v); }, [&](float v) { boom->SetRyMin(v); },
         [&](float v) { boom->SetRy(v); }, nullptr, false},
    };
    for (const LimitedPart& p : parts) {
        SCOPED_TRACE(p.name);
        p.setMax(1);
        p.setMin(-1);
        p.setCurrent(0.5f);
        if (p.setRest)
            p.setRest(0.5f);
        EXPECT_EQ(p.limits->current, 0.5f);
        p.setMax(0.2f); // the angles come down with the maximum
        EXPECT_EQ(p.limits->min, -1.0f);
        EXPECT_EQ(p.limits->current, 0.2f);
        if (p.setRest) {
            EXPECT_EQ(p.limits->rest, 0.2f);
        }
        // Linked parts follow with the minimum, giving -2 to -2. The boom keeps its minimum of -1
        // above the new maximum of -2, so its limits cross; its angle of 0.2 passes the minimum
        // test and is cut to -2.
        p.setMax(-2); // below the minimum
        EXPECT_EQ(p.limits->min, p.linked ? -2.0f : -1.0f);
        EXPECT_EQ(p.limits->current, -2.0f);
        // For linked parts the maximum rises to 3 as well. The boom's maximum stays at -2, and its
        // angle still ends at 3 because a value below the minimum is set to the minimum without
        // the maximum being applied afterwards.
        p.setMin(3); // above the maximum
        EXPECT_EQ(p.limits->max, p.linked ? 3.0f : -2.0f);
        EXPECT_EQ(p.limits->current, 3.0f) << "the minimum is tested first";
        if (p.setRest) {
            EXPECT_EQ(p.limits->rest, 3.0f);
        }
        // -7 is below the minimum of 3, so it ends at 3 even for the boom, whose maximum is still
        // -2.
        p.setCurrent(-7);
        EXPECT_EQ(p.limits->current, 3.0f);
    }
}

TEST_F(SimSteeringTest, EachTurningPartTurnsAboutItsOwnAxis) {
    CSimRudderFoil* foil = rudder->CreateRudderFoil(GUID{});
    CSimWheel* wheel = hull->CreateWheel(GUID{});
    CSimVane* vane = mast->CreateVane(GUID{});
    CSimGaff* gaff = mast->CreateGaff(GUID{});
    // The maxima are raised first so that the angle of 0.3 set below is not clamped. Vane and gaff
    // take their angle without any limit being set here.
    rudder->SetRzMax(1), foil->SetRyMax(1), wheel->SetRxMax(1), mast->SetRyMax(1), bracket->SetRzMax(1);
    bracket->boom->SetRyMax(1);
    rudder->SetRz(0.3f), foil->SetRy(0.3f), wheel->SetRx(0.3f), mast->SetRy(0.3f), bracket->SetRz(0.3f);
    bracket->boom->SetRy(0.3f);
    vane->SetRz(0.3f);
    gaff->SetRz(0.3f);
    struct Turn {
        const char* name;
        CSimFrame* frame;
        int axis; // 0 x, 1 y, 2 z: the row that stays
    };
    const Turn turns[] = {{"rudder", rudder, 2}, {"rudder foil", foil, 1}, {"wheel", wheel, 0}, {"mast", mast, 1},
                          {"boom bracket", bracket, 2}, {"boom", bracket->boom, 1}, {"vane", vane, 2},
                          {"gaff", gaff, 2}};
    for (const Turn& t : turns) {
        const SDouble4x4& m = *t.frame->GetEffectiveMatrix();
        // A turn about an axis maps that axis to itself, so its row must remain the unit vector.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[t.axis][c], c == t.axis ? 1 : 0, 1e-6) << t.name;
        // The cosine on the next diagonal element proves that the part turned by 0.3 at all, which
        // the unchanged row alone would not. For z, axis 2, the next one is (2 + 1) % 3 = 0. The
        // direction of the turn is not checked here.
        const int next = (t.axis + 1) % 3;
        EXPECT_NEAR(m.m[next][next], std::cos(0.3), 1e-6) << t.name;
    }
    // The gaff rides up the mast and peaks about its own y axis after the swing.
    gaff->SetPosZ(2);
    gaff->SetRy0(0.2f);
    gaff->SetPeakOffset(0.1f);
    EXPECT_NEAR(gaff->GetEffectiveMatrix()->m[3][2], 2, 1e-9);
    // This 0.3 is the peak, 0.2 + 0.1, and not the swing, which happens to be 0.3 too: a swing
    // about z alone would leave this element at 1.
    EXPECT_NEAR(gaff->GetEffectiveMatrix()->m[2][2], std::cos(0.3), 1e-6);
}

TEST_F(SimSteeringTest, SlidingSparsKeepTheirFractionIn0To1AndSlideAlongTheirTravel) {
    CSimRail* rail = boat->CreateRail(GUID{});
    CSimGennakerPole* pole = boat->CreateGennakerPole(GUID{});
    // The casts give the list one element type, the common base, so that rail and pole share the
    // loop.
    for (CSimSlidingSpar* spar : {static_cast<CSimSlidingSpar*>(rail), static_cast<CSimSlidingSpar*>(pole)}) {
        spar->SetPosDelta({2, 0, -1});
        const float given[] = {-0.2f, 0.5f, 3, NAN};
        // What must remain of the given values: both ends are clamped and NaN becomes 0. With a
        // travel of 2 along x, the fraction 0.5 puts the spar at x = 1.
        const float kept[] = {0, 0.5f, 1, 0};
        for (int i = 0; i < 4; ++i) {
            spar->SetPosRel(given[i]);
            spar->SetPosRel0(given[i]);
            EXPECT_EQ(spar->posRel, kept[i]) << given[i];
            EXPECT_EQ(spar->posRel0, kept[i]) << given[i];
            EXPECT_FLOAT_EQ(float(spar->GetEffectiveMatrix()->m[3][0]), 2 * kept[i]) << given[i];
        }
    }
}

TEST_F(SimSteeringTest, TheVaneReducesItsAngleIntoMinusPiToPi) {
    CSimVane* vane = mast->CreateVane(GUID{});
    // 4 is beyond pi, so a full turn is taken off: 4 - 6.283 = -2.283. The -3 below already lies
    // inside and must come back exactly.
    vane->SetRz(4.0f);
    EXPECT_NEAR(vane->rz, 4.0f - 2 * float(M_PI), 1e-6);
    vane->SetRz(-3.0f);
    EXPECT_EQ(vane->rz, -3.0f);
}

TEST_F(SimSteeringTest, ATurnedRudderMarksItsTillerExtensionAndTheCrossbarDirty) {
    CSimJoystick* joystick = rudder->CreateJoystick(GUID{});
    CSimRudderCrossbar* crossbar = boat->CreateRudderCrossbar(GUID{});
    CSimJoystick* barStick = crossbar->CreateJoystick(GUID{});
    ASSERT_NE(joystick, nullptr);
    EXPECT_EQ(joystick->owner, rudder);
    EXPECT_EQ(barStick->owner, crossbar);
    rudder->SetRzMax(1);
    rudder->SetRzMin(-1);
    // Fetching the matrices clears the stale bits, so a bit found after SetRz was set by that
    // call.
    for (CSimFrame* f : {static_cast<CSimFrame*>(rudder), static_cast<CSimFrame*>(joystick),
                         static_cast<CSimFrame*>(crossbar), static_cast<CSimFrame*>(barStick)})
        f->GetEffectiveMatrix();
    // The mark has to travel two steps for the last frame: from the rudder to the crossbar and on
    // to the crossbar's own extension.
    rudder->SetRz(0.3f);
    for (CSimFrame* f : {static_cast<CSimFrame*>(rudder), static_cast<CSimFrame*>(joystick),
                         static_cast<CSimFrame*>(crossbar), static_cast<CSimFrame*>(barStick)}) {
        EXPECT_NE(f->flags & kFrameEffectiveStale, 0u);
        // Clears the bit again, which the check with the repeated angle below relies on.
        f->GetEffectiveMatrix();
    }
    rudder->SetRz(0.3f);
    EXPECT_EQ(crossbar->flags & kFrameEffectiveStale, 0u) << "the same angle marks nothing";
    // Without a crew the tiller extension keeps its set matrix.
    EXPECT_TRUE(MatrixIsIdentity_d4x4(*joystick->GetEffectiveMatrix()));
}

// The helmsman's grip on a hand bone, in global coordinates.
SDouble3 SteeringGrip(CSimFrame* hand) {
    SDouble3 g;
    // The offset is given in the bone's own coordinates, so the grip moves and turns with the
    // hand.
    VecTransform_f3_d4x4_d3({0.07f, 0, -0.03f}, *hand->GetGlobalMatrix(), g);
    return g;
}

// The tiller extension's x axis and the way from its origin to the point p, both normalised, in
// global coordinates.
std::pair<SDouble3, SDouble3> SteeringAim(CSimFrame* joystick, const SDouble3& p) {
    // Row 0 of the matrix is the frame's x axis and row 3 its origin, both in global coordinates.
    // Normalising leaves pure directions to compare; p must not coincide with the origin, as the
    // length would then be 0.
    const SDouble4x4& m = *joystick->GetGlobalMatrix();
    SDouble3 axis = {m.m[0][0], m.m[0][1], m.m[0][2]};
    SDouble3 way = {p.x - m.m[3][0], p.y - m.m[3][1], p.z - m.m[3][2]};
    for (SDouble3* v : {&axis, &way}) {
        const double l = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
        *v = {v->x / l, v->y / l, v->z / l};
    }
    return {axis, way};
}

TEST_F(SimSteeringTest, TheTillerExtensionPointsAtTheHelmsmansHandOnHisSide) {
    TempFolder folder;
    int32_t error = -1;
    CSimCrewMemberGroup* group = boat->crew->CreateGroup();
    CSimCrewMember* helmsman = group->CreateCrewMember(
        0, GUID{}, crewtest::WriteFigure(folder, "helmsman.mvobj", crewtest::SpineSkeleton()), &error);
    ASSERT_NE(helmsman, nullptr) << error;
    Place(helmsman, -2.2, 0, 0);
    helmsman->yTimeMin = -0.5f;
    helmsman->yTimeMax = 0.5f;
    rudder->SetRzMax(1);
    rudder->SetRzMin(-1);
    rudder->SetRz(0.2f);
    CSimJoystick* tiller = rudder->CreateJoystick(GUID{});
    Place(tiller, 0.4, 0, 0.3);
    CSimRudderCrossbar* crossbar = boat->CreateRudderCrossbar(GUID{});
    Place(crossbar, -3.2, 0, 0.2);
    CSimJoystick* barStick = crossbar->CreateJoystick(GUID{});
    Place(barStick, 0.1, 0.05, 0);
    // Between x = -0.05 and 0.05 the aim passes linearly from the right hand to the left: at 0.025
    // the left hand weighs (0.025 + 0.05) / 0.1 = 0.75. Beyond these ends one hand counts alone,
    // so the extension does not jump when the helmsman changes sides.
    struct Case {
        float x;
        double left; // weight of the left hand's grip; the right hand's is the rest
    } cases[] = {{0.2f, 1}, {-0.2f, 0}, {0, 0.5}, {0.025f, 0.75}, {0.05f, 1}, {-0.05f, 0}};
    for (const Case& c : cases) {
        helmsman->SetX(c.x); // marks the tiller extensions to turn after the hands
        // The grips are read after SetX, since the hands move with the helmsman.
        const SDouble3 l = SteeringGrip(helmsman->leftHand), r = SteeringGrip(helmsman->rightHand);
        const SDouble3 grip = {c.left * l.x + (1 - c.left) * r.x, c.left * l.y + (1 - c.left) * r.y,
                               c.left * l.z + (1 - c.left) * r.z};
        // The two extensions have different parents and stand at different places, yet both must
        // aim at the same grip point.
        for (CSimJoystick* stick : {tiller, barStick}) {
            const auto [axis, way] = SteeringAim(stick, grip);
            EXPECT_NEAR(axis.x, way.x, 1e-6) << c.x;
            EXPECT_NEAR(axis.y, way.y, 1e-6) << c.x;
            EXPECT_NEAR(axis.z, way.z, 1e-6) << c.x;
        }
        EXPECT_NEAR(tiller->GetEffectiveMatrix()->m[3][0], 0.4, 1e-12) << "it turns where it stands";
    }
}

TEST_F(SimSteeringTest, AHelmsmanWithoutBothHandsLeavesTheTillerExtensionAlone) {
    TempFolder folder;
    int32_t error = -1;
    std::vector<crewtest::Bone> oneHanded = crewtest::SpineSkeleton();
    // With these two bones renamed the figure still loads, but no left hand is found in it, as the
    // assertion on leftHand confirms.
    oneHanded[12].name = u"LeftPaw";
    oneHanded[13].name = u"LeftPawThumb";
    CSimJoystick* tiller = rudder->CreateJoystick(GUID{});
    Place(tiller, 0.4, 0, 0.3);
    CSimCrewMemberGroup* group = boat->crew->CreateGroup();
    const SDouble4x4 placed = Translation(0.4, 0, 0.3);
    // Compares exactly, without a tolerance: a matrix that is left alone must hold the very
    // numbers it was given.
    const auto keepsItsSetMatrix = [&](const char* what) {
        const SDouble4x4& m = *tiller->GetEffectiveMatrix();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m.m[r][c], placed.m[r][c]) << what << " row " << r << " column " << c;
    };
    // Has to run before the crew member is created, while the group is still empty.
    keepsItsSetMatrix("a group without members");
    CSimCrewMember* helmsman = group->CreateCrewMember(
        0, GUID{}, crewtest::WriteFigure(folder, "onehanded.mvobj", oneHanded), &error);
    ASSERT_NE(helmsman, nullptr) << error;
    ASSERT_EQ(helmsman->leftHand, nullptr);
    Place(helmsman, -2.2, 0, 0);
    // At x = 0 the aim would blend both grips, so the missing hand matters here. SetX also makes
    // the extension work out its matrix anew.
    helmsman->SetX(0);
    keepsItsSetMatrix("no left hand");
}

TEST_F(SimSteeringTest, TheCrossbarJoinsTheRuddersOfTwoHullsAndKeepsItsMatrixOnOne) {
    CSimRudderCrossbar* crossbar = boat->CreateRudderCrossbar(GUID{});
    const SDouble4x4 own = Translation(7, 0, 0);
    crossbar->SetMatrix(&own);
    // With a single rudder there is nothing to join, and the matrix that was set stays in force.
    EXPECT_EQ(crossbar->GetEffectiveMatrix()->m[3][0], 7.0);
    CSimHull* second = boat->CreateHull(GUID{});
    Place(second->CreateRudder(GUID{}), -1, 0, 0);
    crossbar->SetPosRudderAttach({0, 0, 0.5f});
    const SDouble4x4& m = *crossbar->GetEffectiveMatrix();
    // The set translation of 7 is gone: the joined position replaces it and is not added to it.
    // The bar's x axis now points along -y and its y axis along +x, and the 0.5 of the attachment
    // point comes back as the height.
    const double expected[4][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {-2, 0, 0.5}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-9) << "row " << r << " column " << c;
}

// Other issues (crew, trim, spar physics) rely on this sign.
TEST_F(SimSteeringTest, APositiveBoomBracketAngleSwingsTheBoomEndToPort) {
    bracket->SetRzMax(1);
    bracket->SetRzMin(-1);
    bracket->SetRz(0.5f);
    const SFloat3 end = BoomPoint(); // (-2, 0, 0) on the boom: its aft end
    // Port is negative y: for a point 2 behind the pivot, an angle of 0.5 gives -2 * sin(0.5) =
    // -0.959.
    EXPECT_LT(end.y, -0.9f);
    EXPECT_NEAR(end.y, -2 * std::sin(0.5f), 1e-5);
    // False as the second argument skips the limits of -1 and 1 set above, so code that reads the
    // current angle cannot count on it lying between them.
    bracket->SetRz(5, false);
    EXPECT_EQ(bracket->rz.current, 5.0f) << "unclamped when asked";
}

} // namespace
