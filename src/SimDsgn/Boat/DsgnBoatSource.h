// What the simulated-boat file's writer reads of a boat design: the boat's own values and its parts.
#pragma once

#include "SimObj/BoatFile/BoatDesignSource.h"

// The class keeps a pointer to the boat and calls nothing on it in this header, so a declaration
// is enough here.
class CDsgnBoat;

// An adapter that answers the writer's questions by asking the boat at the moment of the call. It
// stores no values of its own, so a change to the design shows up in the next answer, and a write
// in progress needs the design to hold still.
class CDsgnBoatSource : public IBoatDesignSource {
public:
    // The pointer is stored untested and the methods dereference it, so it must not be null.
    explicit CDsgnBoatSource(CDsgnBoat* boat) : boat(boat) {}

    void FillHeader(CBoatFileHeader& header) override;
    const StrW* GetHornFileName() override;
    const StrW* GetName() override;
    const GUID* GetGUID() override;
    const SDouble4x4* GetMatrix0() override;
    CSimFrame* GetSimFrame() override;
    CDsgnFrame* GetAnchor() override;
    CDsgnFrame* GetSimpleScrewUnit() override;
    // Goes with GetHull: valid indexes run from 0 to this count less one. Crew groups, cylinders
    // and ropes are paired in the same way.
    int32_t GetHullCount() override;
    CDsgnFrame* GetRudderCrossbar() override;
    CDsgnFrame* GetMast() override;
    CDsgnFrame* GetWaterBallast() override;
    CDsgnFrame* GetJib() override;
    CDsgnFrame* GetGennakerPole() override;
    CDsgnFrame* GetGennaker() override;
    CDsgnFrame* GetAirPTSensor() override;
    CDsgnFrame* GetCompass() override;
    CDsgnFrame* GetEchoSounder() override;
    CDsgnFrame* GetGPS() override;
    CDsgnFrame* GetLog() override;
    CDsgnFrame* GetWindsensor() override;
    CDsgnFrame* GetTraveler() override;
    CDsgnFrame* GetRail() override;
    CDsgnFrame* GetSelfTackingJibCar() override;
    int32_t GetCrewGroupCount() override;
    int32_t GetCylinderCount() override;
    CDsgnFrame* GetDualBackstay() override;
    CDsgnFrame* GetForesheetP() override;
    CDsgnFrame* GetForesheetS() override;
    CDsgnFrame* GetSelfTackingJibSheet() override;
    CDsgnFrame* GetGennakerSheetP() override;
    CDsgnFrame* GetGennakerSheetS() override;
    CDsgnFrame* GetMainsheet() override;
    CDsgnFrame* GetSpinnakerSheetP() override;
    CDsgnFrame* GetSpinnakerSheetS() override;
    CDsgnFrame* GetJibStay() override;
    CDsgnFrame* GetBackstay() override;
    int32_t GetRopeCount() override;
    CDsgnFrame* GetHull(int32_t index) override;
    // Null when the boat has no crew.
    CDsgnFrame* GetCrewGroup(int32_t index) override;
    // Gathered anew on each call: the design may change between two saves.
    CDsgnFrame* GetCylinder(int32_t index) override;
    CDsgnFrame* GetRope(int32_t index) override;

private:
    // Not owned: nothing here deletes it, so the boat must outlive this object.
    CDsgnBoat* boat;
};
