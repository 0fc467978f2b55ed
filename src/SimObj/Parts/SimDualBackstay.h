// The dual (running) backstay: one side per board, each with a leg rope from its boat point to every
// mast position. A side is set up, released or moving between the two as the backstay physics asks;
// the side towards which the boom swings lends its geometry to the mainsail as shrouds.
#pragma once

#include "SimObj/Parts/SimHull.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/text/StrW.h"

class CSimBoat;
class CSimDualBackstay;
class CSimDualBackstaySide;
class CSimMainsail;
class CSimRope;

// The side's states.
inline constexpr int32_t kBackstayReleased = 0, kBackstayReleasing = 1, kBackstaySettingUp = 2, kBackstaySetUp = 3;

struct SDualBackstayLeg {
    float restLength; // m: the slack length
    CSimRope* rope;   // child of the backstay
};

using SimBackstaySideCallback = void (*)(void* user, CSimDualBackstaySide* side);

class CSimDualBackstaySide {
public:
    explicit CSimDualBackstaySide(CSimDualBackstay* owner) : backstay(owner) {}
    CSimDualBackstaySide(const CSimDualBackstaySide&) = delete;
    CSimDualBackstaySide& operator=(const CSimDualBackstaySide&) = delete;

    // The leg's current length (its rope's point 1 Len) and straight distance (point 1 DistSum).
    float LegLength(int32_t i) const;
    float LegDistance(int32_t i) const;
    void SetLegLength(int32_t i, float length);
    void SetLegsSelected(bool on);

    float angle = 0;                  // radians 0..pi between the boat point's (x, y) and (-1, 0)
    SFloat3 boatPoint = {0, 0, 0};    // boat frame: lower end of every leg
    CSimDualBackstay* backstay;
    SimBackstaySideCallback changeCallback = nullptr;
    void* changeUser = nullptr;
    CItemArray<SDualBackstayLeg> legs; // one per mast position, same order
    int32_t state = kBackstayReleased;
    bool applied = false;             // the geometry went to the mainsail
};

class CSimDualBackstay : public CSimPartFrame {
public:
    CSimDualBackstay(CSimManager* manager, CSimBoat* boat, const GUID& guid);
    ~CSimDualBackstay() override;

    void StepUpdate(const SSimStep* step) override;

    void AddMastPosition(const SFloat3& value);
    void RemoveMastPosition(int32_t index);
    void SetMastPosition(int32_t index, const SFloat3& value);
    // side 0 port (P), 1 starboard (S).
    void SetSideBoatPos(int32_t side, const SFloat3& value);
    void SetRopeFaceCount(int32_t value);
    void SetRopeRadius(float value);
    void SetRopeSegmentCount(int32_t value);
    void SetRopeTexture(const StrW& value);
    void SetRopeTextureRepeat(float value);
    // Both sides set up at once: every leg straight and in use.
    void ResetRopes();
    void SetSideState(CSimDualBackstaySide* side, int32_t state);
    CSimDualBackstaySide* Side(int32_t side) { return side ? &sideS : &sideP; }
    // The mainsail whose shrouds the sides replace; null without mast, bracket or mainsail.
    CSimMainsail* Mainsail() const;
    // Hands the side's geometry to the mainsail (or gives back its own shrouds when released).
    void ApplySide(CSimDualBackstaySide* side);

    CSimBoat* boat;
    CItemArray<SFloat3> mastPositions; // mast frame, ascending z
    int32_t ropeFaceCount = 5;
    CSimDualBackstaySide sideP{this};
    float ropeRadius = 0.006f;         // m
    CSimDualBackstaySide sideS{this};
    int32_t ropeSegmentCount = 10;
    StrW ropeTexture;
    float ropeTextureRepeat = 1.0f;
    CItemArray<SFloat3> savedShrouds;  // the mainsail's own shroud points: 0, 2 or 3

private:
    void AddLeg(CSimDualBackstaySide& side, const SFloat3& mastPosition);
    void UpdateSideRopes(CSimDualBackstaySide& side);
    void StepSide(CSimDualBackstaySide& side, float dt);
    void SortMastPositions();
    CSimFrame* MastFrame();
};
