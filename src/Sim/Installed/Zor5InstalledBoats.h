// CZor5InstalledBoats: the boats registered on the machine, each with the values of its file header.
#pragma once

#include "Sim/Installed/InstalledRegistry.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/SimObj.hpp"

#include <cstdint>

class CBoatFileHeader;

class CZor5InstalledBoat : public IZor5InstalledBoat {
public:
    CZor5InstalledBoat(const GUID& guid, const StrW& fileName, CBoatFileHeader& header);

    const KvGUID* GetGUID() override { return &guid; }
    const StrW* GetFileName() override { return &fileName; }
    const StrW* GetName() override { return &name; }
    int32_t GetRaceClass() override { return raceClass; }
    const uint32_t* GetBoatVersion() override { return &boatVersion; }

    GUID guid;
    StrW fileName;
    CItemArray<float> crewMasses; // kg, copied from the header
    StrW name;                    // the header's first name; empty when it has none
    uint32_t productID;
    int32_t raceClass;
    uint32_t boatVersion;
};

class CZor5InstalledBoats : public CZor5InstalledList<IZor5InstalledBoats, IZor5InstalledBoat, CZor5InstalledBoat> {
public:
    // Filled from the register; entries whose file or header does not read are left out.
    CZor5InstalledBoats();

    void Install(const StrW* fileName, int32_t* error) override;
    void Uninstall(const KvGUID* guid, bool deleteFiles, int32_t* error) override;

    // The boat file, the files of its folder that it links to (however deep), the files of the
    // folder named as the boat file with any extension, then its "3DObjects" folder and the folder
    // itself when they hold no file. 0x1000a when the links cannot be listed or a file of the boat's
    // own name stays; otherwise the code of the last file that could not be deleted.
    static void DeleteBoatFiles(const StrW& folder, const StrW& file, int32_t* error);
};

// The header of a registered boat: the test boat's GUID fills it without reading a file.
void InstalledBoatLoadHeader(const GUID& guid, const StrW& fileName, CBoatFileHeader* header, int32_t* error);
// The registered file of a boat's GUID.
void SimBoatGUIDToFileName(const GUID& guid, StrW* fileName, int32_t* error);
