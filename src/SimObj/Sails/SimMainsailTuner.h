// Turns the mainsail trim controls into the rig: boom angle, mast bending, reef, twist and camber.
#pragma once

#include "foundation/core/Object.h"

#include <cstdint>

class CSimMast;

// Bits of Apply's change mask.
enum SimMainsailTunerChange : uint32_t {
    kTunerBoomRy = 0x1,
    kTunerCurvatureTop = 0x2,
    kTunerCurvatureBottom = 0x4,
    kTunerHoist = 0x8,
    kTunerMastBending = 0x10,
    kTunerTwistAbs = 0x20,
};

class CSimMainsailTuner : public CObject {
public:
    explicit CSimMainsailTuner(CSimMast* mast) : mast(mast) {}
    ~CSimMainsailTuner() override = default;

    virtual float GetF_Backstay_MastBending() { return fBackstayMastBending; }
    virtual float GetF_BoomMy_BoomRy() { return fBoomMyBoomRy; }
    virtual float GetF_BoomRy_MastBending() { return fBoomRyMastBending; }
    virtual float GetF_BoomRy_TwistAbs() { return fBoomRyTwistAbs; }
    virtual float GetF_Cunningham_CurvatureTop() { return fCunninghamCurvatureTop; }
    virtual float GetF_Downhaul_BoomRy() { return fDownhaulBoomRy; }
    virtual float GetF_MastBending_CurvatureTop() { return fMastBendingCurvatureTop; }
    virtual float GetBackstay() { return backstay; }
    virtual float GetBoomMy() { return boomMy; }
    virtual float GetCunningham() { return cunningham; }
    virtual float GetDownhaul() { return downhaul; }
    virtual float GetHoist() { return hoist; }
    virtual float GetOuthaul() { return outhaul; }

    // Setters store unchecked; the rig follows at the next Apply.
    virtual void SetF_Backstay_MastBending(float v) { fBackstayMastBending = v; }
    virtual void SetF_BoomMy_BoomRy(float v) { fBoomMyBoomRy = v; }
    virtual void SetF_BoomRy_MastBending(float v) { fBoomRyMastBending = v; }
    virtual void SetF_BoomRy_TwistAbs(float v) { fBoomRyTwistAbs = v; }
    virtual void SetF_Cunningham_CurvatureTop(float v) { fCunninghamCurvatureTop = v; }
    virtual void SetF_Downhaul_BoomRy(float v) { fDownhaulBoomRy = v; }
    virtual void SetF_MastBending_CurvatureTop(float v) { fMastBendingCurvatureTop = v; }
    virtual void SetMast(CSimMast* value) { mast = value; }
    virtual void SetBackstay(float v) { backstay = v; }
    virtual void SetBoomMy(float v) { boomMy = v; }
    virtual void SetCunningham(float v) { cunningham = v; }
    virtual void SetDownhaul(float v) { downhaul = v; }
    virtual void SetHoist(float v) { hoist = v; }
    virtual void SetOuthaul(float v) { outhaul = v; }

    // Recomputes the rig from the inputs; mask receives SimMainsailTunerChange bits.
    virtual void Apply(uint32_t* mask);

    float fBackstayMastBending = 0;
    float fBoomMyBoomRy = 0;
    float fBoomRyMastBending = 0;
    float fBoomRyTwistAbs = 0;
    float fCunninghamCurvatureTop = 0;
    float fDownhaulBoomRy = 0;
    float fMastBendingCurvatureTop = 0;
    CSimMast* mast; // not owned
    float backstay = 0;
    float boomMy = 0; // the boom's moment; the boat physics sets it each step
    float cunningham = 0;
    float downhaul = 0;
    float hoist = 0;  // requested un-reefed fraction
    float outhaul = 0;
};
