// The sails', the spinnaker pole's and the mainsail tuner's C++ interfaces stand on the public
// headers alone and are reached from the simulated boat's interface.
#include "korvanel/SimObj.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

static_assert(std::is_abstract_v<ISimSail> && std::is_base_of_v<CObject, ISimSail>);
static_assert(std::is_abstract_v<ISimMainsailTuner> && std::is_base_of_v<CObject, ISimMainsailTuner>);
// Comparing the member pointer's exact type also catches a changed return type, an added const or
// a new parameter, which an ordinary call might accept through a conversion.
static_assert(std::is_same_v<decltype(&ISimBoat::GetMainsail), ISimSail* (ISimBoat::*)()>);
static_assert(std::is_same_v<decltype(&ISimBoat::GetJibSail), ISimSail* (ISimBoat::*)()>);
static_assert(std::is_same_v<decltype(&ISimBoat::GetMainsailTuner), ISimMainsailTuner* (ISimBoat::*)()>);
static_assert(std::is_abstract_v<ISimDownwindSail> && std::is_base_of_v<CObject, ISimDownwindSail>);
static_assert(std::is_abstract_v<ISimSpinnakerPole> && std::is_base_of_v<CObject, ISimSpinnakerPole>);
static_assert(std::is_same_v<decltype(&ISimBoat::GetGennakerSail), ISimDownwindSail* (ISimBoat::*)()>);
static_assert(std::is_same_v<decltype(&ISimBoat::GetSpinnakerPole), ISimSpinnakerPole* (ISimBoat::*)()>);
static_assert(std::is_same_v<decltype(&ISimSpinnakerPole::GetSpinnaker), ISimDownwindSail* (ISimSpinnakerPole::*)()>);
static_assert(std::is_same_v<decltype(&ISimSpinnakerPole::Gybe), void (ISimSpinnakerPole::*)(float, float)>);
// The two points must stay pointers to const, so an implementation can read the caller's points
// but not write to them.
static_assert(std::is_same_v<decltype(&ISimDownwindSail::SetSheetAttach),
                             void (ISimDownwindSail::*)(bool, const SFloat3*, const SFloat3*)>);
// Four points of three floats make 12, and the factor makes 13. Padding or an added field would
// change the size, but two swapped fields would not, so this check does not cover their order.
static_assert(sizeof(SailPlanPoints) == 13 * sizeof(float), "four points and the wind factor, as the boat reads them");

// A host may stand in for a tuner: the 13 getters, 14 setters and Apply are all it must answer.
class HostTuner final : public ISimMainsailTuner {
public:
    float GetF_Backstay_MastBending() override { return v[0]; }
    float GetF_BoomMy_BoomRy() override { return v[1]; }
    float GetF_BoomRy_MastBending() override { return v[2]; }
    float GetF_BoomRy_TwistAbs() override { return v[3]; }
    float GetF_Cunningham_CurvatureTop() override { return v[4]; }
    float GetF_Downhaul_BoomRy() override { return v[5]; }
    float GetF_MastBending_CurvatureTop() override { return v[6]; }
    float GetBackstay() override { return v[7]; }
    float GetBoomMy() override { return v[8]; }
    float GetCunningham() override { return v[9]; }
    float GetDownhaul() override { return v[10]; }
    float GetHoist() override { return v[11]; }
    float GetOuthaul() override { return v[12]; }
    void SetF_Backstay_MastBending(float x) override { v[0] = x; }
    void SetF_BoomMy_BoomRy(float x) override { v[1] = x; }
    void SetF_BoomRy_MastBending(float x) override { v[2] = x; }
    void SetF_BoomRy_TwistAbs(float x) override { v[3] = x; }
    void SetF_Cunningham_CurvatureTop(float x) override { v[4] = x; }
    void SetF_Downhaul_BoomRy(float x) override { v[5] = x; }
    void SetF_MastBending_CurvatureTop(float x) override { v[6] = x; }
    // This is the setter without a matching getter, hence 14 setters to 13 getters. The pointer is
    // kept but neither followed nor deleted, so null is accepted.
    void SetMast(CSimMast* m) override { mast = m; }
    void SetBackstay(float x) override { v[7] = x; }
    void SetBoomMy(float x) override { v[8] = x; }
    void SetCunningham(float x) override { v[9] = x; }
    void SetDownhaul(float x) override { v[10] = x; }
    void SetHoist(float x) override { v[11] = x; }
    void SetOuthaul(float x) override { v[12] = x; }
    // Writes through mask without a check, so callers must pass a valid address.
    void Apply(uint32_t* mask) override { *mask = 0; }
    // Slots 0 to 6 back the GetF_ and SetF_ pairs, and slots 7 to 12 the settings from backstay to
    // outhaul. A getter and its setter must keep the same index. A value that was not set reads 0.
    float v[13] = {};
    CSimMast* mast = nullptr;
};

TEST(HostSimSail, ATunerStandInStoresThroughTheInterface) {
    HostTuner tuner;
    ISimMainsailTuner* t = &tuner;
    t->SetOuthaul(0.25f);
    t->SetMast(nullptr);
    // Starts at a value other than 0, so that the 0 expected below can come from nothing but
    // Apply.
    uint32_t mask = 7;
    t->Apply(&mask);
    EXPECT_EQ(t->GetOuthaul(), 0.25f);
    EXPECT_EQ(mask, 0u);
}

// A host may stand in for a pole: its gybe mirrors the limits and toggles the side as the boat's does.
class HostPole final : public ISimSpinnakerPole {
public:
    ISimDownwindSail* GetSpinnaker() override { return nullptr; }
    int32_t GetSide() override { return side; }
    float GetRz() override { return rz; }
    void GetRzLimits(float* min, float* max) override { *min = lo, *max = hi; }
    // The second argument is ignored here, and the angle is taken in the terms of the new side.
    void Gybe(float angle, float) override {
        // Both new limits are worked out before either is stored. From -0.2 and 1.0 they become
        // -1.0 and 0.2; storing lo first would give hi = 1.0 from the changed lo.
        const float l = -hi, h = -lo;
        lo = l, hi = h;
        // Clamping comes after the swap: 0.5 lies inside the old limits but above the new upper
        // limit, so rz becomes 0.2.
        rz = angle < lo ? lo : (angle > hi ? hi : angle);
        // Flips between 0 and 1, so a second gybe brings back the first side and, with the
        // negation above, the first limits.
        side = 1 - side;
    }
    float lo = -0.2f, hi = 1.0f, rz = 0;
    int32_t side = 0;
};

TEST(HostSimSail, APoleStandInGybesThroughTheInterface) {
    HostPole stand;
    ISimSpinnakerPole* pole = &stand;
    pole->Gybe(0.5f, 0);
    float lo = 0, hi = 0;
    pole->GetRzLimits(&lo, &hi);
    // Exact comparison is right here, because negating and clamping floats does not round.
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, 0.2f);
    EXPECT_EQ(pole->GetRz(), 0.2f);
    EXPECT_EQ(pole->GetSide(), 1);
    EXPECT_EQ(pole->GetSpinnaker(), nullptr);
}

} // namespace
