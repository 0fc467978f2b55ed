// The whole rig run for ten minutes of wind shifts, hoists, douses, gybes and sheet moves from a
// fixed seed: nothing turns NaN, rates stay within pi, and two runs drive every frame alike; and a
// rig whose sheets are missing or whose wind turns non-finite carries on.
#include "support/SailRig.h"
#include "support/StartedLibrary.h"

#include "korvanel/foundation/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using sailrig::RigBoat;

// Seconds of simulated time: ten minutes take two seconds in an optimized build; under the
// sanitizers, twenty times slower, the same run is cut to one minute.
#if defined(__SANITIZE_ADDRESS__)
constexpr float kRigRunSeconds = 60.0f;
#else
constexpr float kRigRunSeconds = 600.0f;
#endif

// Exercises a complete rig over many frames and checks that it stays finite, bounded and
// repeatable. RunSeededEvents builds a fresh boat, draws about one event per simulated second from
// a seeded generator, and passes the boat to HashRig after every frame. HashRig folds the sail,
// pole and sheet values into a running hash and reports whether they are finite and the rates
// within limits. Two such runs must end in the same hash. The other tests take away the sheets or
// feed in a non-finite wind, and check that the rig keeps working.
class PhysRigRunTest : public StartedLibrary {};

struct RigRunHash {
    uint64_t value = 1469598103934665603ull;
    void Add(float v) {
        uint32_t bits;
        // The bits are hashed rather than the value, so two runs must agree to the last bit; even
        // 0 and -0 count as different.
        std::memcpy(&bits, &v, 4);
        // Bytes are taken by shifting, lowest first, so the result does not depend on the
        // machine's byte order. Each is mixed in by xor and then multiply, which makes the order
        // of the values matter too.
        for (int k = 0; k < 4; ++k)
            value = (value ^ ((bits >> (8 * k)) & 0xff)) * 1099511628211ull;
    }
};

// The seeded run picks a sheet by its index here, so reordering the list changes which sheets its
// events act on. The list has eight entries, matching pick(8).
std::vector<CPhysSheet*> RigSheets(RigBoat& boat) {
    CPhysBoat* p = boat.phys.get();
    return {p->ForesheetP, p->ForesheetS, boat.stSheet, p->Mainsheet,
            p->GennakerSheetP, p->GennakerSheetS, p->SpinnakerSheetP, p->SpinnakerSheetS};
}

// Everything the physics writes into the driven frames, and whether all of it is finite with the
// rates within pi.
bool HashRig(RigBoat& boat, RigRunHash& hash) {
    bool ok = true;
    const auto add = [&](float v) {
        hash.Add(v);
        ok = ok && std::isfinite(v);
    };
    // All four sails and the pole are dereferenced unchecked, so this works only on a boat with
    // the full rig.
    const CPhysSailBase* sails[4] = {boat.jib, boat.mainsail, boat.gennaker, boat.pole->Spinnaker};
    for (const CPhysSailBase* sail : sails) {
        add(sail->SimSail->windAngle);
        add(sail->SimSail->windSpeed);
        add(sail->SimSail->hoisted);
        add(sail->Rate);
        // A NaN rate fails this comparison as well.
        ok = ok && std::fabs(sail->Rate) <= 3.1415927f;
        for (const CPhysSailSegment* s : sail->Segments) {
            add(s->SimSegment->twistSide);
            add(s->SimSegment->sideTarget);
            add(s->SimSegment->luff);
            add(s->SimSegment->flutterTarget);
        }
    }
    add(boat.jibSim->rotation);
    add(boat.gennakerSim->rotation);
    add(boat.spinnakerSim->rotation);
    add(boat.poleSim->rz.current);
    add(boat.poleSim->gybeProgress);
    add(boat.pole->Rate);
    ok = ok && std::fabs(boat.pole->Rate) <= 3.1415927f;
    for (CPhysSheet* sheet : RigSheets(boat))
        for (int32_t k = 0; k < sheet->Sheet->points.count; ++k)
            add(sheet->Sheet->points[k].len);
    return ok;
}

uint64_t RunSeededEvents(bool& allFinite) {
    RigBoat boat;
    boat.MakeFullRig();
    boat.SetDt(0.05f);
    boat.PlaceHeld({-7, 2, 0});
    // The standard fixes the sequence of mt19937 but not that of its distributions, so numbers are
    // reduced with a plain remainder: pick(n) gives 0 to n - 1.
    std::mt19937 random(20261216u);
    const auto pick = [&](uint32_t n) { return int(random() % n); };
    RigRunHash hash;
    allFinite = true;
    const int frames = int(kRigRunSeconds / boat.step.dt);
    for (int i = 0; i < frames; ++i) {
        // Twenty steps of 0.05 s make one second, so ten minutes draw about 600 events.
        if (i % 20 == 0) {
            switch (pick(8)) {
            case 0: {
                // Any direction from 0 to 6.27 radians, at 2 to 11.9 m/s.
                const float a = float(pick(628)) / 100.0f, speed = 2.0f + float(pick(100)) / 10.0f;
                boat.SetWind({speed * std::cos(a), speed * std::sin(a), 0});
                break;
            }
            case 1: boat.jib->OnHoistControl(float(pick(200)) / 100.0f - 1.0f); break;
            case 2: boat.gennaker->OnHoistControl(pick(2) ? 1.0f : -1.0f); break;
            case 3: boat.pole->Spinnaker->OnHoistControl(pick(2) ? 1.0f : -1.0f); break;
            case 4: boat.pole->StartGybe(); break;
            case 5: {
                CPhysSheet* sheet = RigSheets(boat)[pick(8)];
                sheet->SetHaulMode(pick(3));
                sheet->Haul(float(pick(100)) / 100.0f - 0.5f, pick(2) != 0);
                break;
            }
            case 6: boat.mainsail->OnHoistControl(0.1f); break;
            default: break;
            }
        }
        boat.RigFrame();
        // HashRig stands on the left so that it still runs after a failed frame; the other way
        // round, the hash would stop covering frames.
        allFinite = HashRig(boat, hash) && allFinite;
    }
    return hash.value;
}

TEST_F(PhysRigRunTest, TenMinutesOfSeededEventsStayFiniteAndRepeat) {
    bool finiteA = false, finiteB = false;
    const uint64_t a = RunSeededEvents(finiteA);
    const uint64_t b = RunSeededEvents(finiteB);
    EXPECT_TRUE(finiteA);
    EXPECT_TRUE(finiteB);
    EXPECT_EQ(a, b);
}

TEST_F(PhysRigRunTest, MissingSheetsPullNothingAndEaseNothing) {
    RigBoat boat;
    boat.MakeJib(4.0f);
    boat.MakeGennaker();
    boat.MakePole();
    boat.spinnakerSim->sheetAttached = true; // wants a guy, but the boat has no spinnaker sheets
    // With no sheet to pull, this 5 must not show up in InertiaExtra, which has to read 0.001 at
    // each check inside the frame.
    boat.jib->InertiaAddZ = boat.gennaker->InertiaAddZ = boat.pole->Spinnaker->InertiaAddZ = 5.0f;
    boat.PlaceHeld({-6, 3, 0});
    boat.gennaker->OnHoistControl(1.0f);
    boat.pole->Spinnaker->OnHoistControl(1.0f);
    for (int i = 0; i < 120; ++i) {
        boat.RigFrame([&] {
            EXPECT_EQ(boat.jib->InertiaExtra, 0.001f);
            EXPECT_EQ(boat.gennaker->InertiaExtra, 0.001f);
            EXPECT_EQ(boat.pole->Spinnaker->InertiaExtra, 0.001f);
        });
    }
    boat.pole->StartGybe();
    for (int i = 0; i < 120; ++i)
        boat.RigFrame();
    EXPECT_EQ(boat.gennaker->HoistState, 0);
    EXPECT_EQ(boat.pole->Spinnaker->HoistState, 0);
    EXPECT_FALSE(boat.spinnakerSim->guyOn[0] || boat.spinnakerSim->guyOn[1]);
}

TEST_F(PhysRigRunTest, ANonFiniteWindIsDroppedAndNothingTurnsNaN) {
    RigBoat boat;
    boat.MakeFullRig();
    boat.PlaceHeld({-6, 3, 0});
    boat.jib->OnHoistControl(-0.1f);
    boat.jib->OnHoistControl(0.1f);
    boat.gennaker->OnHoistControl(1.0f);
    for (int i = 0; i < 120; ++i)
        boat.RigFrame();
    RigRunHash hash;
    // The same boat takes both bad winds in turn, so anything the NaN left behind would also spoil
    // the infinite case.
    for (float bad : {NAN, INFINITY}) {
        boat.SetWind({bad, 1, 0});
        for (int i = 0; i < 5; ++i)
            boat.RigFrame();
        EXPECT_TRUE(HashRig(boat, hash)) << bad;
        for (CPhysSailSegment* s : boat.jib->Segments)
            for (float v : s->forceRecord.values)
                EXPECT_TRUE(std::isfinite(v));
    }
    boat.SetWind({-6, 3, 0});
    for (int i = 0; i < 20; ++i)
        boat.RigFrame();
    EXPECT_TRUE(HashRig(boat, hash));
    // Shows that the good wind is taken up again, not merely that the values stayed finite.
    EXPECT_GT(boat.jibSim->windSpeed, 1.0f);
}

} // namespace
