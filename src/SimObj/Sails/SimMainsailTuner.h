// Turns the mainsail trim controls into the rig: boom angle, mast bending, reef, twist and camber.
#pragma once

#include "korvanel/SimObj.hpp"

#include <cmath>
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

class CSimMainsailTuner : public ISimMainsailTuner {
public:
    explicit CSimMainsailTuner(CSimMast* mast) : mast(mast) {}
    ~CSimMainsailTuner() override = default;

    float GetF_Backstay_MastBending() override { return fBackstayMastBending; }
    float GetF_BoomMy_BoomRy() override { return fBoomMyBoomRy; }
    float GetF_BoomRy_MastBending() override { return fBoomRyMastBending; }
    float GetF_BoomRy_TwistAbs() override { return fBoomRyTwistAbs; }
    float GetF_Cunningham_CurvatureTop() override { return fCunninghamCurvatureTop; }
    float GetF_Downhaul_BoomRy() override { return fDownhaulBoomRy; }
    float GetF_MastBending_CurvatureTop() override { return fMastBendingCurvatureTop; }
    float GetBackstay() override { return backstay; }
    float GetBoomMy() override { return boomMy; }
    float GetCunningham() override { return cunningham; }
    float GetDownhaul() override { return downhaul; }
    float GetHoist() override { return hoist; }
    float GetOuthaul() override { return outhaul; }

    // Setters keep what they hold for a NaN or infinite value, which would reach the rig and the
    // boat's state; the rig follows at the next Apply.
    void SetF_Backstay_MastBending(float v) override { Keep(fBackstayMastBending, v); }
    void SetF_BoomMy_BoomRy(float v) override { Keep(fBoomMyBoomRy, v); }
    void SetF_BoomRy_MastBending(float v) override { Keep(fBoomRyMastBending, v); }
    void SetF_BoomRy_TwistAbs(float v) override { Keep(fBoomRyTwistAbs, v); }
    void SetF_Cunningham_CurvatureTop(float v) override { Keep(fCunninghamCurvatureTop, v); }
    void SetF_Downhaul_BoomRy(float v) override { Keep(fDownhaulBoomRy, v); }
    void SetF_MastBending_CurvatureTop(float v) override { Keep(fMastBendingCurvatureTop, v); }
    // Another kind of object than a mast keeps the mast held.
    void SetMast(CSimMast* value) override;
    void SetBackstay(float v) override { Keep(backstay, v); }
    void SetBoomMy(float v) override { Keep(boomMy, v); }
    void SetCunningham(float v) override { Keep(cunningham, v); }
    void SetDownhaul(float v) override { Keep(downhaul, v); }
    void SetHoist(float v) override { Keep(hoist, v); }
    void SetOuthaul(float v) override { Keep(outhaul, v); }

    // Recomputes the rig from the inputs; mask receives SimMainsailTunerChange bits.
    void Apply(uint32_t* mask) override;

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

private:
    static void Keep(float& field, float value) {
        if (std::isfinite(value))
            field = value;
    }
};
