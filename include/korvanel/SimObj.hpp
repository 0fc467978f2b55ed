// The boat file header and the installed boats and sceneries as C++ hosts see them.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/SimObj.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

// The header block of a boat file. Versions are packed with the major number in the highest byte.
// Texts and lists stay the header's own.
class IBoatFileHeader : public CObject {
public:
    virtual CStrWList<void>* GetDescriptions() = 0;
    virtual void GetFileVersion(uint32_t* version) = 0;
    virtual const KvGUID* GetGUID() = 0;
    // Null outside 0 to GetNameCount() - 1.
    virtual const StrW* GetName(int32_t index) = 0;
    virtual int32_t GetNameCount() = 0;
    virtual uint32_t GetProductID() = 0;
    // 0 none, 1 to 15 the race classes.
    virtual int32_t GetRaceClass() = 0;
    // 1 or 2.
    virtual int32_t GetShipType() = 0;
    virtual void GetBoatVersion(uint32_t* version) = 0;
};

// One installed boat: its registry GUID, its file and the values of its header.
class IZor5InstalledBoat : public CObject {
public:
    virtual const KvGUID* GetGUID() = 0;
    virtual const StrW* GetFileName() = 0;
    // The first of the header's names; empty when it has none.
    virtual const StrW* GetName() = 0;
    virtual int32_t GetRaceClass() = 0;
    virtual const uint32_t* GetBoatVersion() = 0;
};

// One installed scenery and the boat start positions of its header.
class IZor5InstalledScenery : public CObject {
public:
    // The host's records receive a copy; an index outside 0 to count - 1 leaves them unchanged.
    virtual void GetStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) = 0;
    virtual int32_t GetStartPositionCount() = 0;
    virtual const StrW* GetFileName() = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual const StrW* GetName() = 0;
    // Latitude and longitude (radians) and height (metres).
    virtual const SDouble3* GetOrigin() = 0;
    virtual const uint32_t* GetVersion() = 0;
};

// The installed boats, unsorted; one GUID may stand more than once. Items stay the list's own.
class IZor5InstalledBoats : public CObject {
public:
    // Searches from the last item to the first; index -1 and false when absent.
    virtual bool Find(const KvGUID* guid, int32_t* index) = 0;
    // Null outside 0 to GetCount() - 1.
    virtual IZor5InstalledBoat* GetItem(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    // Registers the boat file under its header's GUID and appends an item. *error: 0, the header's
    // reading code (SimBoatLoadFileHeader) or the registry's.
    virtual void Install(const StrW* fileName, int32_t* error) = 0;
    // Removes the GUID's registry entry and every item with that GUID; a GUID not listed is no error.
    // deleteFiles also deletes the boat file, the files of the boat's folder that it links to and the
    // boat's folder when that ends up empty; a file that cannot be deleted gives its code (0x1000a
    // when the boat file's own files stay).
    virtual void Uninstall(const KvGUID* guid, bool deleteFiles, int32_t* error) = 0;
};

// The installed sceneries, as the boats; Uninstall never deletes files.
class IZor5InstalledSceneries : public CObject {
public:
    virtual bool Find(const KvGUID* guid, int32_t* index) = 0;
    virtual IZor5InstalledScenery* GetItem(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    virtual void Install(const StrW* fileName, int32_t* error) = 0;
    virtual void Uninstall(const KvGUID* guid, bool deleteFiles, int32_t* error) = 0;
};

class ISimFrame;
class ISimGlobalFrame;

// A simulated boat: its frame, its parts (null when the boat has none), the wind-shadow switch and
// the anchor that the host drops and weighs. The boat owns this interface and all it hands out.
class ISimBoat : public CObject {
public:
    virtual ISimGlobalFrame* GetFrame() = 0;
    virtual ISimFrame* GetAirPTSensor() = 0;
    virtual ISimFrame* GetAnchor() = 0;
    virtual ISimFrame* GetBackstay() = 0;
    virtual ISimFrame* GetCompass() = 0;
    virtual ISimFrame* GetDualBackstay() = 0;
    virtual ISimFrame* GetEchoSounder() = 0;
    virtual ISimFrame* GetForeSheetP() = 0;
    virtual ISimFrame* GetForeSheetS() = 0;
    virtual ISimFrame* GetGennaker() = 0;
    virtual ISimFrame* GetGennakerPole() = 0;
    virtual ISimFrame* GetGennakerSheetP() = 0;
    virtual ISimFrame* GetGennakerSheetS() = 0;
    virtual ISimFrame* GetGPS() = 0;
    virtual int32_t GetHullCount() = 0;
    // Null outside 0 to GetHullCount() - 1.
    virtual ISimFrame* GetHull(int32_t index) = 0;
    virtual ISimFrame* GetJib() = 0;
    virtual ISimFrame* GetJibStay() = 0;
    virtual ISimFrame* GetLog() = 0;
    virtual ISimFrame* GetMainSheet() = 0;
    virtual ISimFrame* GetRail() = 0;
    virtual ISimFrame* GetMast() = 0;
    virtual int32_t GetRopeCount() = 0;
    // Null outside 0 to GetRopeCount() - 1.
    virtual ISimFrame* GetRope(int32_t index) = 0;
    virtual ISimFrame* GetRudderCrossbar() = 0;
    virtual ISimFrame* GetSelfTackingJibCar() = 0;
    virtual ISimFrame* GetSelfTackingJibSheet() = 0;
    virtual ISimFrame* GetSimpleScrewUnit() = 0;
    virtual ISimFrame* GetSpinnakerSheetP() = 0;
    virtual ISimFrame* GetSpinnakerSheetS() = 0;
    virtual ISimFrame* GetTraveler() = 0;
    virtual ISimFrame* GetWaterBallast() = 0;
    virtual ISimFrame* GetWindsensor() = 0;
    // Off after construction; takes effect at the next start of the boat.
    virtual bool GetWindShadowEnabled() = 0;
    virtual void SetWindShadowEnabled(bool enabled) = 0;
    // 0 stowed, 3 on the bottom at the bottom position (global metres); -1 without an anchor, whose
    // setters then do nothing.
    virtual int32_t GetAnchorState() = 0;
    virtual void SetAnchorState(int32_t state) = 0;
    virtual void GetAnchorBottomPosition(SDouble3* position) = 0;
    virtual void SetAnchorBottomPosition(const SDouble3* position) = 0;
};
