// What the boat file's writer reads of a boat design: the design model's getters, narrowed to an
// interface so that the writer can be driven before the design model exists.
#pragma once

#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CBoatFileHeader;
class CDsgnFrame;
class CSimFrame;

// Every getter is read without side effects; a part the design lacks comes back as null.
class IBoatDesignSource {
public:
    virtual ~IBoatDesignSource() = default;

    // The header values: GUID, versions, names, descriptions, race class, product, crew masses.
    virtual void FillHeader(CBoatFileHeader& header) = 0;
    virtual const StrW* GetHornFileName() = 0;
    // The design boat's frame record and its simulated frame (meshes and collision spheres).
    virtual const StrW* GetName() = 0;
    virtual const GUID* GetGUID() = 0;
    virtual const SDouble4x4* GetMatrix0() = 0;
    virtual CSimFrame* GetSimFrame() = 0;

    virtual CDsgnFrame* GetAnchor() = 0;
    virtual CDsgnFrame* GetSimpleScrewUnit() = 0;
    virtual int32_t GetHullCount() = 0;
    virtual CDsgnFrame* GetRudderCrossbar() = 0;
    virtual CDsgnFrame* GetMast() = 0;
    virtual CDsgnFrame* GetWaterBallast() = 0;
    virtual CDsgnFrame* GetJib() = 0;
    virtual CDsgnFrame* GetGennakerPole() = 0;
    virtual CDsgnFrame* GetGennaker() = 0;
    virtual CDsgnFrame* GetAirPTSensor() = 0;
    virtual CDsgnFrame* GetCompass() = 0;
    virtual CDsgnFrame* GetEchoSounder() = 0;
    virtual CDsgnFrame* GetGPS() = 0;
    virtual CDsgnFrame* GetLog() = 0;
    virtual CDsgnFrame* GetWindsensor() = 0;
    virtual CDsgnFrame* GetTraveler() = 0;
    virtual CDsgnFrame* GetRail() = 0;
    virtual CDsgnFrame* GetSelfTackingJibCar() = 0;
    virtual int32_t GetCrewGroupCount() = 0;
    // The cylinders of the whole design tree, gathered as the writer orders them.
    virtual int32_t GetCylinderCount() = 0;
    virtual CDsgnFrame* GetDualBackstay() = 0;
    virtual CDsgnFrame* GetForesheetP() = 0;
    virtual CDsgnFrame* GetForesheetS() = 0;
    virtual CDsgnFrame* GetSelfTackingJibSheet() = 0;
    virtual CDsgnFrame* GetGennakerSheetP() = 0;
    virtual CDsgnFrame* GetGennakerSheetS() = 0;
    virtual CDsgnFrame* GetMainsheet() = 0;
    virtual CDsgnFrame* GetSpinnakerSheetP() = 0;
    virtual CDsgnFrame* GetSpinnakerSheetS() = 0;
    virtual CDsgnFrame* GetJibStay() = 0;
    virtual CDsgnFrame* GetBackstay() = 0;
    virtual int32_t GetRopeCount() = 0;
    // The hull at index 0 .. GetHullCount() - 1.
    virtual CDsgnFrame* GetHull(int32_t index) = 0;
    // The crew group at 0 .. GetCrewGroupCount() - 1, the gathered cylinder at 0 ..
    // GetCylinderCount() - 1 and the free rope at 0 .. GetRopeCount() - 1; null by default, for
    // sources that hold none.
    virtual CDsgnFrame* GetCrewGroup(int32_t index) {
        (void)index;
        return nullptr;
    }
    virtual CDsgnFrame* GetCylinder(int32_t index) {
        (void)index;
        return nullptr;
    }
    virtual CDsgnFrame* GetRope(int32_t index) {
        (void)index;
        return nullptr;
    }
};
