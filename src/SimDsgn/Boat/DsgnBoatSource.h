// What the simulated-boat file's writer reads of a boat design: the boat's own values and the parts
// whose design is built; kinds still without their design read as absent.
#pragma once

#include "SimObj/BoatFile/BoatDesignSource.h"

class CDsgnBoat;

class CDsgnBoatSource : public IBoatDesignSource {
public:
    explicit CDsgnBoatSource(CDsgnBoat* boat) : boat(boat) {}

    void FillHeader(CBoatFileHeader& header) override;
    const StrW* GetHornFileName() override;
    const StrW* GetName() override;
    const GUID* GetGUID() override;
    const SDouble4x4* GetMatrix0() override;
    CSimFrame* GetSimFrame() override;
    CDsgnFrame* GetAnchor() override;
    CDsgnFrame* GetSimpleScrewUnit() override;
    int32_t GetHullCount() override;
    CDsgnFrame* GetRudderCrossbar() override;
    CDsgnFrame* GetMast() override { return nullptr; }
    CDsgnFrame* GetWaterBallast() override;
    CDsgnFrame* GetJib() override { return nullptr; }
    CDsgnFrame* GetGennakerPole() override { return nullptr; }
    CDsgnFrame* GetGennaker() override { return nullptr; }
    CDsgnFrame* GetAirPTSensor() override;
    CDsgnFrame* GetCompass() override;
    CDsgnFrame* GetEchoSounder() override;
    CDsgnFrame* GetGPS() override;
    CDsgnFrame* GetLog() override;
    CDsgnFrame* GetWindsensor() override;
    CDsgnFrame* GetTraveler() override { return nullptr; }
    CDsgnFrame* GetRail() override { return nullptr; }
    CDsgnFrame* GetSelfTackingJibCar() override;
    int32_t GetCrewGroupCount() override { return 0; }
    int32_t GetCylinderCount() override { return 0; }
    CDsgnFrame* GetDualBackstay() override { return nullptr; }
    CDsgnFrame* GetForesheetP() override { return nullptr; }
    CDsgnFrame* GetForesheetS() override { return nullptr; }
    CDsgnFrame* GetSelfTackingJibSheet() override { return nullptr; }
    CDsgnFrame* GetGennakerSheetP() override { return nullptr; }
    CDsgnFrame* GetGennakerSheetS() override { return nullptr; }
    CDsgnFrame* GetMainsheet() override { return nullptr; }
    CDsgnFrame* GetSpinnakerSheetP() override { return nullptr; }
    CDsgnFrame* GetSpinnakerSheetS() override { return nullptr; }
    CDsgnFrame* GetJibStay() override { return nullptr; }
    CDsgnFrame* GetBackstay() override { return nullptr; }
    int32_t GetRopeCount() override { return 0; }
    CDsgnFrame* GetHull(int32_t index) override;

private:
    CDsgnBoat* boat;
};
