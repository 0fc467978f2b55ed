// The installed sceneries: the register read into items, installing and uninstalling.
#include "Sim/Installed/Zor5InstalledSceneries.h"

#include "Sim/Scenery/SceneryFileHeader.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

// Lists the registered sceneries with copies of their header values and keeps register and list in
// step. The constructor of the list loads one header per registered file, Install adds a scenery
// and Uninstall drops it. In both changes the register goes first, so a registry failure leaves
// the list as it was.
CZor5InstalledScenery::CZor5InstalledScenery(const GUID& guidValue, const StrW& fileNameValue,
                                             CSceneryFileHeader& header)
    : fileName(fileNameValue), guid(guidValue), name(header.Name), origin(header.Origin),
      productID(header.ProductID), version(header.Version) {
    startPositions.ownsItems = true;
    for (int32_t i = 0; i < header.startPositions.count; ++i) {
        const SBoatStartPosition* source = header.startPositions.items[i];
        // A deep copy: this list owns its records, and the header's own end with the header.
        auto* copy = new SBoatStartPosition;
        copy->Position = source->Position;
        copy->Rz = source->Rz;
        copy->Name = source->Name;
        startPositions.Append(copy);
    }
}

void CZor5InstalledScenery::GetStartPosition(int32_t index, StrW* nameOut, SDouble2* position, float* rz) {
    // An index out of range leaves the three outputs untouched, so callers set them beforehand or
    // check the count.
    if (index < 0 || index >= startPositions.count)
        return;
    const SBoatStartPosition* record = startPositions.items[index];
    // Each output is optional; null skips it.
    if (nameOut)
        *nameOut = record->Name;
    if (position)
        *position = record->Position;
    if (rz)
        *rz = record->Rz;
}

void SimSceneryGUIDToFileName(const GUID& guid, StrW* fileName, int32_t* error) {
    InstalledGUIDToFileName(kInstalledSceneriesKey, guid, fileName, error);
}

CZor5InstalledSceneries::CZor5InstalledSceneries() {
    InstalledForEachEntry(kInstalledSceneriesKey, [this](const GUID& guid, const StrW& fileName) {
        CSceneryFileHeader header;
        int32_t error;
        SimSceneryLoadFileHeader(fileName, true, &header, &error);
        // An entry with an unreadable header is not listed, but its subkey stays.
        if (error == 0)
            items.Append(new CZor5InstalledScenery(guid, fileName, header));
    });
}

void CZor5InstalledSceneries::Install(const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    CSceneryFileHeader header;
    SimSceneryLoadFileHeader(*fileName, true, &header, error);
    // The GUID to register comes from the header, so nothing is registered or listed unless the
    // header loads.
    if (*error == 0 && InstalledRegister(kInstalledSceneriesKey, header.guid, *fileName, error))
        items.Append(new CZor5InstalledScenery(header.guid, *fileName, header));
}

void CZor5InstalledSceneries::Uninstall(const KvGUID* guid, bool, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!guid) {
        *error = kErrorInvalidParameter;
        return;
    }
    int32_t index;
    // An unlisted GUID changes nothing and leaves the error at 0. RemoveAll takes every item of
    // the GUID, as they shared the one subkey; the file name it answers is not needed.
    if (Find(guid, &index) && InstalledUnregister(kInstalledSceneriesKey, *guid, error))
        RemoveAll(*guid);
}
