// The sheet trimmers, the running backstays' automatic side and the crew's balance.
#include "phys/Boat/PhysBoatTrim.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "Sim/Scene/SimStep.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

constexpr float kTrimMargin = 0.05f;            // rad
constexpr float kTrimLuffAngle = 0.2617994f;    // 15 degrees
constexpr float kTrimRamp = 0.25f;              // rate change per second
constexpr float kSpinnakerRamp = 0.2f;
constexpr float kSpinnakerMargin = 0.0872665f;  // 5 degrees
constexpr float kBackstayDeadBand = 0.008726646f; // 0.5 degrees
// How far by the lee (the wind past dead astern on the side the sail stands) a trimmer keeps the
// sail where it is; beyond it the sail's place is on the other side. rad; 10 degrees.
constexpr float kTrimByTheLee = 0.17453293f;

bool TrimSailUnset(const CPhysSailBase* sail) {
    for (const CPhysSailSegment* s : sail->Segments)
        if (!s)
            return true;
    return false;
}

float TrimFlowAngle(const CPhysSailBase* sail) {
    return VecAngle_f2({sail->ApparentWind.x, sail->ApparentWind.y});
}

float TrimWindFactor(const CPhysSailBase* sail) { return InvLerpClampF(4.0f, 10.0f, VecLength_f3(sail->ApparentWind)); }

float TrimTension(CPhysSheet* sheet) { return sheet->HandTension(); }

// Haul by rate x dt unless the rope is already pulling ten times what the sheet can; ease whatever
// it pulls: a sheet loaded beyond that by the wind (a boom thrown out in a gybe against a short
// sheet) would otherwise stay as short for good.
void TrimChangeLength(CPhysSheet* sheet, float rate, float dt) {
    if (rate > 0 || 10.0f * sheet->MaxPullForce > TrimTension(sheet))
        sheet->Haul(rate * dt, true);
}

} // namespace

float TrimWindAngle(float flowAngle, float r, float t, bool reduce) {
    float a = flowAngle + kPiF + r;
    if (reduce)
        a = ReduceAngleF(a);
    else if (a >= kPiF)
        a -= 2 * kPiF;
    // Well by the lee the sail belongs on the other side: the wind from behind it holds it out, and
    // only bringing it in lets the wind take it across.
    if (SignF(a) != SignF(t) && kPiF - std::fabs(a) > kTrimByTheLee)
        return a;
    const float d = Angle_f_f(a, t);
    if (d > 0 && a > kPiF / 2)
        a -= 2 * kPiF;
    else if (d <= 0 && a < -kPiF / 2)
        a += 2 * kPiF;
    return a;
}

int32_t TrimGybeDecision(float a, float t, float b) {
    if (SignF(a) != SignF(t) && std::fabs(a) > kPiF / 2 && std::fabs(t) > kTrimMargin)
        return -1;
    return TrimDecision(t, b);
}

int32_t TrimDecision(float t, float b) {
    if (std::fabs(t) > std::fabs(b) + kTrimMargin && SignF(b) == SignF(t))
        return -1;
    if (std::fabs(b) - kTrimMargin > std::fabs(t))
        return 1;
    return 0;
}

void TrimSheetStep(CPhysSheet* sheet, int32_t decision, float& rate, float rateMax, float dt) {
    if (decision == 0) {
        sheet->SetHaulMode(0);
        rate = 0;
        return;
    }
    sheet->SetHaulMode(1);
    // A turn from hauling to easing (or back) starts from rest, as the spinnaker's ropes do: a rate
    // still of the other sign would go on hauling a sheet the trimmer wants eased.
    rate = decision < 0 ? MaxF(MinF(rate, 0) - kTrimRamp * dt, -rateMax)
                        : MinF(MaxF(rate, 0) + kTrimRamp * dt, rateMax);
    TrimChangeLength(sheet, rate, dt);
}

void TrimSheetRelease(CPhysSheet* sheet, float& rate) {
    if (sheet)
        sheet->SetHaulMode(2);
    rate = 0;
}

void MainSheetTrimUpdate(SMainSheetTrim* trim, const SSimStep* step) {
    if (!trim->Active || trim->Manual)
        return;
    if (TrimSailUnset(trim->Mainsail)) {
        TrimSheetRelease(trim->Sheet, trim->HaulRate);
        return;
    }
    const CSimSail* simSail = trim->Mainsail->SimSail;
    const float r = trim->SimBracket->rz.current;
    const float hoist = simSail->hoisted;
    const float t = SignF(r) * 0.3f * simSail->twistAbs * hoist + r;
    int32_t decision;
    if (hoist <= 0.001f) {
        decision = std::fabs(t) > 0.025f ? -1 : 0;
    } else {
        const float a = TrimWindAngle(TrimFlowAngle(trim->Mainsail), r, t, true);
        if (std::fabs(a) < kTrimLuffAngle) {
            TrimSheetRelease(trim->Sheet, trim->HaulRate);
            return;
        }
        const float b = (0.45f + 0.3f * TrimWindFactor(trim->Mainsail)) * a;
        decision = TrimGybeDecision(a, t, b);
    }
    TrimSheetStep(trim->Sheet, decision, trim->HaulRate, trim->HaulRateMax, step->dt);
}

void ForeSheetTrimUpdate(SForeSheetTrim* trim, const SSimStep* step) {
    if (!trim->Active || trim->Manual)
        return;
    const CSimSail* sail = trim->Jib->SimSail;
    const float hoist = sail->hoisted;
    if (hoist <= 0)
        return;
    if (TrimSailUnset(trim->Jib)) {
        if (trim->SelfTackingSheet) {
            TrimSheetRelease(trim->SelfTackingSheet, trim->HaulRateS);
        } else {
            TrimSheetRelease(trim->SheetP, trim->HaulRateP);
            TrimSheetRelease(trim->SheetS, trim->HaulRateS);
        }
        trim->HaulRateP = trim->HaulRateS = 0;
        return;
    }
    const float r = *trim->Jib->SimAngle();
    const float t = SignF(r) * 0.3f * sail->twistAbs * hoist + r;
    float a = 0, b = 0;
    if (hoist > 0.001f) {
        a = TrimWindAngle(TrimFlowAngle(trim->Jib), r, t, false);
        b = ClampF((0.5f + 0.25f * TrimWindFactor(trim->Jib)) * a, -1.2217305f, 1.2217305f);
    }
    CPhysSheet* sheet;
    float* rate;
    float rateMax;
    if (trim->SelfTackingSheet) {
        sheet = trim->SelfTackingSheet;
        rate = &trim->HaulRateS;
        rateMax = trim->HaulRateMaxS;
    } else if (b > 0) {
        TrimSheetRelease(trim->SheetS, trim->HaulRateS);
        sheet = trim->SheetP;
        rate = &trim->HaulRateP;
        rateMax = trim->HaulRateMaxP;
    } else {
        TrimSheetRelease(trim->SheetP, trim->HaulRateP);
        sheet = trim->SheetS;
        rate = &trim->HaulRateS;
        rateMax = trim->HaulRateMaxS;
    }
    if (sheet)
        TrimSheetStep(sheet, TrimGybeDecision(a, t, b), *rate, rateMax, step->dt);
}

void GennakerSheetTrimUpdate(SGennakerSheetTrim* trim, const SSimStep* step) {
    if (!trim->Active || trim->Manual)
        return;
    const CSimPointedSail* sail = trim->Gennaker->SimPointed;
    const float hoist = sail->hoisted;
    if (hoist <= 0)
        return;
    if (TrimSailUnset(trim->Gennaker)) {
        TrimSheetRelease(trim->SheetP, trim->HaulRateP);
        TrimSheetRelease(trim->SheetS, trim->HaulRateS);
        return;
    }
    // The gennaker's swing is its rotation about the luff; its twist stays 0.
    const float r = sail->rotation;
    const float t = SignF(r) * 0.3f * sail->twistAbs * hoist + r;
    float a = 0, b = 0;
    if (hoist > 0.001f) {
        a = TrimWindAngle(TrimFlowAngle(trim->Gennaker), r, t, false);
        b = ClampF((0.55f + 0.25f * TrimWindFactor(trim->Gennaker)) * a, -1.7453293f, 1.7453293f);
    }
    const int32_t decision = TrimGybeDecision(a, t, b);
    if (b > 0) {
        TrimSheetStep(trim->SheetP, decision, trim->HaulRateP, trim->HaulRateMaxP, step->dt);
        TrimSheetRelease(trim->SheetS, trim->HaulRateS);
    } else {
        TrimSheetStep(trim->SheetS, decision, trim->HaulRateS, trim->HaulRateMaxS, step->dt);
        TrimSheetRelease(trim->SheetP, trim->HaulRateP);
    }
}

void SpinnakerSheetTrimInit(SSpinnakerSheetTrim* trim, CPhysMast* mast, CPhysSheet* port, CPhysSheet* starboard) {
    trim->Mast = mast;
    trim->Pole = mast->SpinnakerPole;
    trim->Spinnaker = trim->Pole->Spinnaker;
    trim->SimSpinnaker = trim->Pole->Spinnaker ? trim->Pole->Spinnaker->SimSpinnaker : nullptr;
    trim->SimPole = trim->Pole->SimPole;
    trim->SheetP = port;
    trim->SheetS = starboard;
}

namespace {

void SpinnakerRopeStep(CPhysSheet* rope, int32_t decision, float& rate, float rateMax, float dt) {
    if (decision == 0) {
        rate = 0;
        return;
    }
    rope->SetHaulMode(1);
    rate = decision < 0 ? ClampF(rate - kSpinnakerRamp * dt, -rateMax, 0) : ClampF(rate + kSpinnakerRamp * dt, 0, rateMax);
    TrimChangeLength(rope, rate, dt);
}

} // namespace

void SpinnakerSheetTrimUpdate(SSpinnakerSheetTrim* trim, const SSimStep* step) {
    if (!trim->Active || trim->Manual || !trim->Spinnaker)
        return;
    const CSimSpinnaker* sail = trim->SimSpinnaker;
    const float hoist = sail->hoisted;
    if (hoist <= 0)
        return;
    if (TrimSailUnset(trim->Spinnaker)) {
        TrimSheetRelease(trim->SheetP, trim->HaulRateP);
        TrimSheetRelease(trim->SheetS, trim->HaulRateS);
        return;
    }
    const bool side0 = trim->SimPole->side == 0;
    CPhysSheet* sheet = side0 ? trim->SheetS : trim->SheetP;
    CPhysSheet* guy = side0 ? trim->SheetP : trim->SheetS;
    float& sheetRate = side0 ? trim->HaulRateS : trim->HaulRateP;
    float& guyRate = side0 ? trim->HaulRateP : trim->HaulRateS;
    // The apparent wind at the head in the boat's axes, the frame of the pole's angle and of the
    // sheet's target (pole + sail), as the hoist aims the sail by it. Read in the sail's own frame,
    // which turns with the pole and the sail, it never showed the wind from the pole's side: the
    // pole did not gybe.
    const SFloat3& wind = trim->Spinnaker->HeadWind;
    const float a = Atan2F(wind.y, wind.x);
    const float g = 0.5f - 0.050000012f * InvLerpClampF(4.0f, 10.0f, VecLength_f3(wind));
    const float poleRz = trim->SimPole->rz.current;
    const bool down = hoist <= 0.001f;

    const float c = poleRz + sail->rotation;
    const float b = down ? 0.0f : g * a - kPiF / 2;
    int32_t sheetDecision;
    if (side0)
        sheetDecision = b - kSpinnakerMargin > c ? -1 : (c > b + kSpinnakerMargin ? 1 : 0);
    else
        sheetDecision = b + kSpinnakerMargin < c ? -1 : (c < b - kSpinnakerMargin ? 1 : 0);

    float b2 = 0;
    if (!down) {
        const float reach = trim->SimPole->Reach();
        // The clew as its sheet holds it, seen from the tack.
        const float clew = VecLength_f3(sail->sheetedClew);
        // A pole without reach leaves the guy where it is.
        float d = reach > 0 ? AsinF(MinF(1.0f, 0.5f * clew / reach)) : 0.0f;
        if (side0)
            d = -d;
        b2 = g * a + d;
    }
    int32_t guyDecision;
    if (side0)
        guyDecision = b2 + kSpinnakerMargin < poleRz ? -1 : (poleRz < b2 - kSpinnakerMargin ? 1 : 0);
    else
        guyDecision = b2 - kSpinnakerMargin > poleRz ? -1 : (poleRz > b2 + kSpinnakerMargin ? 1 : 0);

    if (sheet)
        SpinnakerRopeStep(sheet, sheetDecision, sheetRate, trim->HaulRateMax, step->dt);
    if (guy)
        SpinnakerRopeStep(guy, guyDecision, guyRate, trim->HaulRateMax, step->dt);

    if (!trim->Pole->Gybing && trim->Spinnaker->HoistState == 0 &&
        ((side0 && a < -kTrimLuffAngle) || (!side0 && a > kTrimLuffAngle)))
        trim->Pole->StartGybe();
}

void DualBackstayAutoSide(CPhysDualBackstay* backstay) {
    SBackstayBracketLink* link = backstay->BracketLink;
    if (!link || !link->flag || !link->bracket)
        return;
    const CSimBoomBracket* bracket = link->bracket->SimBracket;
    const float r = bracket->rz.current;
    const bool lowered = !bracket->mainsail || bracket->mainsail->hoisted == 0;
    if (lowered) {
        const float first = backstay->SideA->Side->angle, second = backstay->SideB->Side->angle;
        if (IsBetweenF(-0.95f * second, 0.95f * first, std::fabs(r))) {
            backstay->SetSideUp(backstay->SideA, true);
            backstay->SetSideUp(backstay->SideB, true);
        }
        return;
    }
    if (r > kBackstayDeadBand) {
        backstay->SetSideUp(backstay->SideA, false);
        backstay->SetSideUp(backstay->SideB, true);
    } else if (r < -kBackstayDeadBand) {
        backstay->SetSideUp(backstay->SideB, false);
        backstay->SetSideUp(backstay->SideA, true);
    }
}

SCrewTrim* CrewTrimInit(CPhysCrewMemberGroup* group, CPhysBoat* boat) {
    auto* trim = PhysNewRecord<SCrewTrim>();
    trim->Group = group;
    trim->Boat = boat;
    trim->Count = group->Members.count;
    if (trim->Count > 0) {
        for (float** a : {&trim->Position, &trim->Speed, &trim->SpeedOut}) {
            *a = MemMgrAllocArray<float>(size_t(trim->Count));
            for (int32_t i = 0; i < trim->Count; ++i)
                (*a)[i] = 0;
        }
    }
    return trim;
}

void CrewTrimFree(SCrewTrim* trim) {
    if (!trim)
        return;
    MemMgrHeapFree(trim->Position);
    MemMgrHeapFree(trim->Speed);
    MemMgrHeapFree(trim->SpeedOut);
    PhysFreeRecord(trim);
}

void CrewTrimRestart(SCrewTrim* trim) {
    trim->Countdown = 2;
    for (int32_t i = 0; i < trim->Count; ++i)
        trim->Speed[i] = trim->SpeedOut[i] = 0;
}

void CrewTrimSnapshot(SCrewTrim* trim) {
    for (int32_t i = 0; i < trim->Count; ++i) {
        trim->Position[i] = trim->Group->Members[i]->SimMember->X;
        trim->Speed[i] = trim->SpeedOut[i];
    }
}

void CrewTrimUpdate(SCrewTrim* trim, const SSimStep* step) {
    if (trim->Countdown > 0)
        --trim->Countdown;
    // No time passes: the speeds would divide by it.
    if (trim->Countdown != 0 || !trim->Active || trim->Manual || !(step->dt > 0))
        return;
    for (int32_t i = 0; i < trim->Count && i < trim->Group->Members.count; ++i)
        trim->SpeedOut[i] =
            CrewTrimMemberSpeed(trim, step, trim->Group->Members[i], i, trim->Position[i], trim->Speed[i]);
}

float CrewTrimMemberSpeed(SCrewTrim* trim, const SSimStep* step, CPhysCrewMember* member, int32_t index, float x,
                          float v) {
    CPhysBoat* boat = trim->Boat;
    CSimCrewMember* sim = member->SimMember;
    const float dt = step->dt;
    const float yMax = sim->yTimeMax, yMin = sim->yTimeMin;
    const float roll = boat->SimBoat->angles[0];
    // A one-sided range (limit 0) credits no heel rather than dividing by it.
    const float limit = x > 0 ? yMax : yMin;
    const float e = roll - (limit != 0 ? SignF(x) * (x / limit) * 0.1745329f : 0.0f);
    float u = boat->Rate.x + e + (boat->Rate.x - boat->RateStart.x) / dt;
    CSimBoomBracket* bracket = boat->SimBoat->mast ? boat->SimBoat->mast->boomBracket : nullptr;
    if (bracket) {
        const bool helmsman = trim->Group == boat->Crew->Groups[0] && index == 0;
        const float c = helmsman ? 1.0f : -1.0f;
        const float rz = bracket->rz.current, rzMax = bracket->rz.max, rzMin = bracket->rz.min;
        const float p = 0.25f * (c * rz < 0 ? yMin : yMax);
        const float k0 = MaxF(0, 1 - std::fabs(roll) / 0.3490658f);
        float q = 0;
        bool boomTerm = false;
        if (rz > 0.25f * rzMax && rzMax != 0) {
            q = (rz - 0.25f * rzMax) / (0.75f * rzMax);
            boomTerm = true;
        } else if (rz < 0.25f * rzMin && rzMin != 0) {
            q = (rz - 0.25f * rzMin) / (0.75f * rzMin);
            boomTerm = true;
        }
        if (boomTerm)
            u += ClampF((p - x) * 1.5f, -1, 1) * k0 * q * q;
    }
    if (std::fabs(roll) > 1.7453292f && sim->ExtAnimationType != 1 && yMax != 0)
        u = -x / yMax;
    if (SignF(u) == SignF(x))
        u *= 0.5f;
    u = v + MinF(dt, 0.9f) * (u - v);
    member->MoveTo(x + u * dt);
    return (sim->X - x) / dt;
}
