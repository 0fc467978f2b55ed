// The boat physics as hosts see it (IPhysBoat), a member that answers for it: the physics is a drive
// frame, not an engine object of its own.
#pragma once

#include "korvanel/Physics.hpp"

// Declares an adapter that offers the IPhysBoat interface on behalf of one CPhysBoat, whose
// pointer it takes at construction and keeps for its whole life. Callers pick sheets, crew groups,
// backstay sides and controls by int32_t index, and several getters hand results back through
// pointer arguments, so the caller supplies that storage. The forward declaration is enough here
// because no inline body looks inside the boat.
class CPhysBoat;

class CPhysBoatFacet final : public IPhysBoat {
public:
    // Stores the pointer and does nothing else, so a facet can be built while the boat's own
    // constructor is still running. Being explicit, it keeps a CPhysBoat pointer from turning into
    // a facet by accident.
    explicit CPhysBoatFacet(CPhysBoat* boat) : boat(boat) {}

    ISimBoat* GetSimBoat() override;
    void GetVelocity(SFloat3* velocity) override;
    void GetRates(SFloat3* rates) override;
    void GetAngles(SFloat3* angles) override;
    void GetGlobalPosition(SDouble3* position) override;
    void GetBlendWeights(float* rollPitchHeave, float* headingSurgeSway) override;
    float GetTotalMass() override;
    void StartRighting(float strength) override;
    int32_t GetRightingState() override;
    float GetBackstay() override;
    void SetBackstay(float value) override;
    int32_t GetBackstaySideState(int32_t side) override;
    float GetBackstaySideValue(int32_t side) override;
    void SetBackstaySideUp(int32_t side, bool up) override;
    void TrimBackstaySide(int32_t side, float change) override;
    int32_t GetCrewGroupCount() override;
    float GetCrewGroupPosition(int32_t group) override;
    void MoveCrewGroup(int32_t group, float sideChange, float fwdAftChange) override;
    SBoatCompass* GetCompass() override;
    SBoatEchoSounder* GetEchoSounder() override;
    SBoatGPS* GetGPS() override;
    SBoatLog* GetLog() override;
    SBoatWindSensor* GetWindSensor() override;
    SBoatAirSensor* GetAirSensor() override;
    SBoatClock* GetClock() override;
    bool GetSheetTrimFlags(int32_t sheet, bool* active, bool* manual) override;
    void SetSheetTrimFlags(int32_t sheet, bool active, bool manual) override;
    bool GetCrewTrimFlags(int32_t group, bool* active, bool* manual) override;
    void SetCrewTrimFlags(int32_t group, bool active, bool manual) override;
    float GetRudder() override;
    void SetRudder(float value) override;
    IController* GetControl(int32_t control, int32_t index) override;
    int32_t GetSheetHaulMode(int32_t sheet) override;
    void SetSheetHaulMode(int32_t sheet, int32_t mode) override;
    float GetSheetTension(int32_t sheet) override;
    void ReleaseBoom() override;
    IPhysEngine* GetEngine() override;
    float GetFoilPosition(int32_t control, int32_t index) override;

private:
    // Not owned: this class declares no destructor that would free it, so the boat must outlive
    // every call made through the facet.
    CPhysBoat* boat;
};
