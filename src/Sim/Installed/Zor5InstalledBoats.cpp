// The installed boats: the register read into items, installing and uninstalling with the files.
#include "Sim/Installed/Zor5InstalledBoats.h"

#include "SimObj/BoatFile/BoatFileHeader.h"

#include "foundation/containers/StrWList.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/io/Directories.h"
#include "foundation/io/Files.h"
#include "foundation/text/TextHelpers.h"
#include "kdqfile/KDQConvert.h"
#include "platform/FileSystem.h"

namespace {

// Lists the registered boats and keeps register and list in step when one is installed or
// uninstalled. The constructor loads the header of each registered file into an item; Install and
// Uninstall change the register first and the list only when that worked. DeleteBoatFiles then
// clears the disk, if asked, from the boat file's links down to its folder.
constexpr int32_t kErrorBoatFilesStay = 0x1000a;

// True when the folder, searched with its subfolders, holds no file.
bool HoldsNoFile(const StrW& folder) {
    CStrWList<void> found;
    files::FindFiles(folder, StrW(u"*"), true, &found);
    return found.count == 0;
}

} // namespace

CZor5InstalledBoat::CZor5InstalledBoat(const GUID& guidValue, const StrW& fileNameValue, CBoatFileHeader& header)
    : guid(guidValue), fileName(fileNameValue), productID(header.ProductID), raceClass(header.RaceClass),
      boatVersion(header.BoatVersion) {
    // The values are copied because the header is a local of the caller and ends before the item
    // does.
    for (int32_t i = 0; i < header.crewMasses.count; ++i)
        crewMasses.Add(header.crewMasses[i]);
    if (header.GetNameCount() > 0)
        name = *header.GetName(0);
}

void InstalledBoatLoadHeader(const GUID& guid, const StrW& fileName, CBoatFileHeader* header, int32_t* error) {
    *error = 0;
    if (GUIDEquals(guid, kTestBoatGUID))
        header->FillTestBoat();
    else
        SimBoatLoadFileHeader(fileName, true, header, error);
}

void SimBoatGUIDToFileName(const GUID& guid, StrW* fileName, int32_t* error) {
    InstalledGUIDToFileName(kInstalledBoatsKey, guid, fileName, error);
}

CZor5InstalledBoats::CZor5InstalledBoats() {
    InstalledForEachEntry(kInstalledBoatsKey, [this](const GUID& guid, const StrW& fileName) {
        CBoatFileHeader header;
        int32_t error;
        InstalledBoatLoadHeader(guid, fileName, &header, &error);
        // An entry with an unreadable header is left out of the list, but its subkey stays.
        if (error == 0)
            items.Append(new CZor5InstalledBoat(guid, fileName, header));
    });
}

void CZor5InstalledBoats::Install(const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    CBoatFileHeader header;
    SimBoatLoadFileHeader(*fileName, true, &header, error);
    // The header comes first because it holds the GUID to register. Installing a GUID again
    // rewrites its subkey and appends a second item.
    if (*error == 0 && InstalledRegister(kInstalledBoatsKey, header.guid, *fileName, error))
        items.Append(new CZor5InstalledBoat(header.guid, *fileName, header));
}

void CZor5InstalledBoats::Uninstall(const KvGUID* guid, bool deleteFiles, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!guid) {
        *error = kErrorInvalidParameter;
        return;
    }
    int32_t index;
    // A GUID that is not listed ends here with the error still 0 and the register untouched.
    if (!Find(guid, &index) || !InstalledUnregister(kInstalledBoatsKey, *guid, error))
        return;
    // The key is gone for every item of the GUID, so none of them may stay listed.
    const StrW fileName = RemoveAll(*guid);
    if (deleteFiles && fileName.length > 0)
        DeleteBoatFiles(PathGetDir(fileName), fileName, error);
}

void CZor5InstalledBoats::DeleteBoatFiles(const StrW& folder, const StrW& file, int32_t* error) {
    *error = 0;
    CStrWList<void> dependencies;
    // The links must be listed before anything is deleted, since they are read from the boat file
    // itself.
    KDQFileGetDependenciesRecursive(&file, nullptr, 0, &dependencies, error);
    if (*error != 0) {
        *error = kErrorBoatFilesStay;
        return;
    }
    // Links come from the file's content: only what lies inside the boat's own folder is the boat's.
    for (int32_t i = 0; i < dependencies.count; ++i) {
        const StrW& path = *dependencies.items[i].name;
        // Each deletion has its own code, so a later success cannot wipe out an earlier failure.
        int32_t failed = 0;
        if (platform::PathLiesInside(path.chars, folder.chars) && !files::FileDelete(&path, &failed))
            *error = failed;
    }
    CStrWList<void> ownFiles;
    // The search stays in the folder itself: "Sloop.abc" looks for "Sloop.*", which finds the boat
    // file too.
    files::FindFiles(folder, PathChangeExt(PathGetFileName(file), StrW(u".*")), false, &ownFiles);
    for (int32_t i = 0; i < ownFiles.count; ++i) {
        int32_t failed = 0;
        // Replaces any code a linked file left above.
        if (!files::FileDelete(ownFiles.items[i].name, &failed))
            *error = kErrorBoatFilesStay;
    }
    const StrW objects = PathAddBackslash(folder) + u"3DObjects", self = PathRemoveBackslash(folder);
    // A folder that stays behind is not reported as an error.
    int32_t ignored;
    if (HoldsNoFile(objects))
        files::DirDelete(&objects, &ignored);
    // The text is empty when the file name had no folder; then there is none to remove.
    if (self.length > 0 && HoldsNoFile(self))
        files::DirDelete(&self, &ignored);
}
