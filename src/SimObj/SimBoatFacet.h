// The boat as hosts see it (ISimBoat): a member of the boat that answers for it, since the boat's
// frame already is the one CObject its tree of interfaces allows.
#pragma once

#include "korvanel/SimObj.hpp"

// Declares the object through which hosts reach a boat and its parts. It lives inside the boat and
// keeps a plain pointer back to it, so it is valid exactly as long as the boat is. Hosts get
// pointers to parts that the boat's tree owns, and null for a part that was not made. Only the
// tuner made for hosts belongs to the facet itself.
class CSimBoat;
class CSimMainsailTuner;

class CSimBoatFacet final : public ISimBoat {
public:
    // Runs while the boat is still being constructed, so it may store the pointer but must not
    // read through it.
    explicit CSimBoatFacet(CSimBoat* boat) : boat(boat) {}
    // Defined in the source file because deleting the tuner needs its full type, which is only
    // forward-declared here.
    ~CSimBoatFacet() override;

    ISimGlobalFrame* GetFrame() override;
    ISimFrame* GetAirPTSensor() override;
    ISimFrame* GetAnchor() override;
    ISimFrame* GetBackstay() override;
    ISimFrame* GetCompass() override;
    ISimFrame* GetDualBackstay() override;
    ISimFrame* GetEchoSounder() override;
    ISimFrame* GetForeSheetP() override;
    ISimFrame* GetForeSheetS() override;
    ISimFrame* GetGennaker() override;
    ISimFrame* GetGennakerPole() override;
    ISimFrame* GetGennakerSheetP() override;
    ISimFrame* GetGennakerSheetS() override;
    ISimFrame* GetGPS() override;
    int32_t GetHullCount() override;
    ISimFrame* GetHull(int32_t index) override;
    ISimFrame* GetJib() override;
    ISimFrame* GetJibStay() override;
    ISimFrame* GetLog() override;
    ISimFrame* GetMainSheet() override;
    // DeleteRail destroys the rail, so a pointer taken before that call must not be used after it.
    ISimFrame* GetRail() override;
    ISimFrame* GetMast() override;
    int32_t GetRopeCount() override;
    ISimFrame* GetRope(int32_t index) override;
    ISimFrame* GetRudderCrossbar() override;
    ISimFrame* GetSelfTackingJibCar() override;
    ISimFrame* GetSelfTackingJibSheet() override;
    ISimFrame* GetSimpleScrewUnit() override;
    ISimFrame* GetSpinnakerSheetP() override;
    ISimFrame* GetSpinnakerSheetS() override;
    ISimFrame* GetTraveler() override;
    ISimFrame* GetWaterBallast() override;
    ISimFrame* GetWindsensor() override;
    bool GetWindShadowEnabled() override;
    void SetWindShadowEnabled(bool enabled) override;
    int32_t GetAnchorState() override;
    void SetAnchorState(int32_t state) override;
    void GetAnchorBottomPosition(SDouble3* position) override;
    void SetAnchorBottomPosition(const SDouble3* position) override;
    ISimSail* GetMainsail() override;
    ISimSail* GetJibSail() override;
    // The answer can change between calls, as the physics sets and clears its own tuner, so hosts
    // should ask again instead of keeping the pointer.
    ISimMainsailTuner* GetMainsailTuner() override;
    ISimDownwindSail* GetGennakerSail() override;
    ISimSpinnakerPole* GetSpinnakerPole() override;
    float GetBoomAngle() override;
    float GetMastBending() override;

private:
    // Not owned, and used without a null test throughout.
    CSimBoat* boat;
    CSimMainsailTuner* tuner = nullptr; // owned; made for the host's first call
};
