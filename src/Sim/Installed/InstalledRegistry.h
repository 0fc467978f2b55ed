// The machine-wide register of installed boat and scenery files: one subkey per GUID holding the
// file's path, and the list mechanics the boats and the sceneries share.
#pragma once

#include "foundation/containers/PtrList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"

#include <cstdint>

inline constexpr char16_t kInstalledBoatsKey[] = u"SOFTWARE\\Mervale\\Zor5\\Boats";
inline constexpr char16_t kInstalledSceneriesKey[] = u"SOFTWARE\\Mervale\\Zor5\\Sceneries";

// The "FileName" of the GUID's subkey; on failure *error holds the registry's code and fileName
// stays as it was.
void InstalledGUIDToFileName(const char16_t* listKey, const GUID& guid, StrW* fileName, int32_t* error);

// Calls visit(guid, fileName) for each subkey in registry order whose name is a GUID and whose file
// name reads. A missing key visits nothing. A subkey that is not a GUID is passed over: one stray key
// must not hide every installed item.
template <typename Visit>
void InstalledForEachEntry(const char16_t* listKey, Visit&& visit);

// Creates or opens the GUID's subkey and sets "FileName".
bool InstalledRegister(const char16_t* listKey, const GUID& guid, const StrW& fileName, int32_t* error);
// Deletes the GUID's subkey with everything below it.
bool InstalledUnregister(const char16_t* listKey, const GUID& guid, int32_t* error);

// The items of an installed list: owned, unsorted, duplicates allowed. Item is the engine class
// behind ItemInterface; it keeps its GUID in `guid`.
template <typename Interface, typename ItemInterface, typename Item>
class CZor5InstalledList : public Interface {
public:
    CZor5InstalledList() { items.ownsItems = true; }

    bool Find(const KvGUID* guid, int32_t* index) override {
        int32_t found = -1;
        for (int32_t i = items.count - 1; i >= 0 && guid && found < 0; --i)
            if (GUIDEquals(items.items[i]->guid, *guid))
                found = i;
        if (index)
            *index = found;
        return found >= 0;
    }
    ItemInterface* GetItem(int32_t index) override {
        return index >= 0 && index < items.count ? items.items[index] : nullptr;
    }
    int32_t GetCount() override { return items.count; }

    CPtrList<Item> items;

protected:
    // Deletes every item with the GUID and answers the file name of the last one found.
    StrW RemoveAll(const GUID& guid) {
        StrW fileName;
        for (int32_t i = items.count - 1; i >= 0; --i)
            if (GUIDEquals(items.items[i]->guid, guid)) {
                if (fileName.length == 0)
                    fileName = items.items[i]->fileName;
                items.Delete(i);
            }
        return fileName;
    }
};

#include "Sim/Installed/InstalledRegistry.inl"
