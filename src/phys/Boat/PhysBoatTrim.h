// The boat's automatic helpers, run once per frame while the host has them on: the sheet trimmers of
// the four sails, the automatic side of the running backstays and the crew's balance.
#pragma once

#include "foundation/core/MemMgr.h"

#include <cstdint>
#include <new>

class CPhysBoat;
class CPhysCrewMember;
class CPhysCrewMemberGroup;
class CPhysDualBackstay;
class CPhysGennaker;
class CPhysJib;
class CPhysMainsail;
class CPhysMast;
class CPhysSheet;
class CPhysSpinnaker;
class CPhysSpinnakerPole;
class CSimBoomBracket;
class CSimGennaker;
class CSimJib;
class CSimMainsail;
class CSimSpinnaker;
class CSimSpinnakerPole;
struct SSimStep;

// Rates are sheet length per second: negative hauls in, positive eases out.
struct SMainSheetTrim {
    bool Active = false;
    CSimBoomBracket* SimBracket = nullptr;
    CPhysSheet* Sheet = nullptr;
    CPhysBoat* Boat = nullptr;
    CPhysMainsail* Mainsail = nullptr;
    CSimMainsail* SimMainsail = nullptr;
    bool Manual = false;
    float HaulRate = 0;
    float HaulRateMax = 0.75f;
};

struct SForeSheetTrim {
    bool Active = false;
    CPhysBoat* Boat = nullptr;
    CPhysSheet* SheetP = nullptr;
    CPhysSheet* SheetS = nullptr;
    CPhysSheet* SelfTackingSheet = nullptr; // works with the S rates
    CPhysJib* Jib = nullptr;
    CSimJib* SimJib = nullptr;
    bool Manual = false;
    float HaulRateP = 0;
    float HaulRateMaxP = 0.75f;
    float HaulRateS = 0;
    float HaulRateMaxS = 0.75f;
};

struct SGennakerSheetTrim {
    bool Active = false;
    CPhysBoat* Boat = nullptr;
    CPhysGennaker* Gennaker = nullptr;
    CSimGennaker* SimGennaker = nullptr;
    CPhysSheet* SheetP = nullptr;
    CPhysSheet* SheetS = nullptr;
    bool Manual = false;
    float HaulRateP = 0;
    float HaulRateMaxP = 0.75f;
    float HaulRateS = 0;
    float HaulRateMaxS = 0.75f;
};

struct SSpinnakerSheetTrim {
    bool Active = false;
    CPhysBoat* Boat = nullptr;
    CPhysMast* Mast = nullptr;
    CPhysSpinnaker* Spinnaker = nullptr;
    CPhysSpinnakerPole* Pole = nullptr;
    CSimSpinnaker* SimSpinnaker = nullptr;
    CSimSpinnakerPole* SimPole = nullptr;
    CPhysSheet* SheetP = nullptr;
    CPhysSheet* SheetS = nullptr;
    bool Manual = false;
    float HaulRateMax = 0.75f;
    float HaulRateP = 0;
    float HaulRateS = 0;
};

// One per crew group, owned by the group. The arrays hold one value per member of the group.
struct SCrewTrim {
    bool Active = false;
    CPhysCrewMemberGroup* Group = nullptr;
    CPhysBoat* Boat = nullptr;
    bool Manual = false;
    int32_t Countdown = 0;
    float* Position = nullptr; // lateral position at the start of the frame
    float* Speed = nullptr;    // lateral speed at the start of the frame
    float* SpeedOut = nullptr; // newly chosen lateral speed
    int32_t Count = 0;
};

// The boat's records live on the library heap.
template <typename T>
T* PhysNewRecord() {
    return new (MemMgrHeapAllocOrThrow(sizeof(T))) T();
}
template <typename T>
void PhysFreeRecord(T* record) {
    if (record) {
        record->~T();
        MemMgrHeapFree(record);
    }
}

void MainSheetTrimUpdate(SMainSheetTrim* trim, const SSimStep* step);
void ForeSheetTrimUpdate(SForeSheetTrim* trim, const SSimStep* step);
void GennakerSheetTrimUpdate(SGennakerSheetTrim* trim, const SSimStep* step);
void SpinnakerSheetTrimUpdate(SSpinnakerSheetTrim* trim, const SSimStep* step);
void SpinnakerSheetTrimInit(SSpinnakerSheetTrim* trim, CPhysMast* mast, CPhysSheet* port, CPhysSheet* starboard);

// The wanted angle from the flow over a sail: the flow direction plus pi plus the sail's angle r,
// unwrapped towards the present angle t while the wind is from the sail's side at most 10 degrees by
// the lee. Mainsail: reduced into -pi..pi first; the others only brought below pi.
float TrimWindAngle(float flowAngle, float r, float t, bool reduce);
// -1 haul, +1 ease, 0 hold: haul when |t| > |b| + 0.05 on the same side, ease when |b| - 0.05 > |t|.
int32_t TrimDecision(float t, float b);
// As TrimDecision, but a sail standing on the side the wind comes from, abaft the beam (wind angle a
// of the other sign than t), is hauled in, so that the wind can take it across: a gybe.
int32_t TrimGybeDecision(float a, float t, float b);
// The common sheet step: rate r ramps by 0.25 dt towards -m (haul) or m (ease), from 0 when it had the
// other sign; a haul shortens the sheet only while the tension at the hauling point is below 10 x the
// sheet's maximum pull force, an ease lets it out whatever the tension.
void TrimSheetStep(CPhysSheet* sheet, int32_t decision, float& rate, float rateMax, float dt);
void TrimSheetRelease(CPhysSheet* sheet, float& rate);

// The running backstays' automatic side: the side the boom is on is released, the other set up.
void DualBackstayAutoSide(CPhysDualBackstay* backstay);

// Made with the group; nothing is allocated for a group without members.
SCrewTrim* CrewTrimInit(CPhysCrewMemberGroup* group, CPhysBoat* boat);
void CrewTrimFree(SCrewTrim* trim);
void CrewTrimSnapshot(SCrewTrim* trim);
void CrewTrimUpdate(SCrewTrim* trim, const SSimStep* step);
// The member's lateral speed out of its position x and speed v at the start of the frame; moves it.
float CrewTrimMemberSpeed(SCrewTrim* trim, const SSimStep* step, CPhysCrewMember* member, int32_t index, float x,
                          float v);
// After a start: balancing begins on the second frame.
void CrewTrimRestart(SCrewTrim* trim);
