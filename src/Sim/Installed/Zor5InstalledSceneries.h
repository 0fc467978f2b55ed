// CZor5InstalledSceneries: the sceneries registered on the machine with the values of their headers.
#pragma once

#include "Sim/Installed/InstalledRegistry.h"
#include "Sim/Scenery/SimScenery.h"

#include "foundation/containers/PtrList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/SimObj.hpp"

#include <cstdint>

class CSceneryFileHeader;

class CZor5InstalledScenery : public IZor5InstalledScenery {
public:
    CZor5InstalledScenery(const GUID& guid, const StrW& fileName, CSceneryFileHeader& header);

    void GetStartPosition(int32_t index, StrW* name, SDouble2* position, float* rz) override;
    int32_t GetStartPositionCount() override { return startPositions.count; }
    const StrW* GetFileName() override { return &fileName; }
    const KvGUID* GetGUID() override { return &guid; }
    const StrW* GetName() override { return &name; }
    const SDouble3* GetOrigin() override { return &origin; }
    const uint32_t* GetVersion() override { return &version; }

    CPtrList<SBoatStartPosition> startPositions; // owning, copies of the header's
    StrW fileName;
    GUID guid;
    StrW name;
    SDouble3 origin; // latitude, longitude (radians), height (metres)
    uint32_t productID;
    uint32_t version;
};

class CZor5InstalledSceneries
    : public CZor5InstalledList<IZor5InstalledSceneries, IZor5InstalledScenery, CZor5InstalledScenery> {
public:
    CZor5InstalledSceneries();

    void Install(const StrW* fileName, int32_t* error) override;
    // deleteFiles is accepted and ignored: a scenery's files stay.
    void Uninstall(const KvGUID* guid, bool deleteFiles, int32_t* error) override;
};

void SimSceneryGUIDToFileName(const GUID& guid, StrW* fileName, int32_t* error);
