// CDsgnBoatFileHeader: identity, versions, names and product of a boat design file.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/text/Guid.h"
#include "korvanel/DsgnBoat.hpp"

#include <cstdint>

// Keeps the header values of a boat design file in one record behind the IDsgnBoatFileHeader
// interface. The two text lists are copied in through CopyList, so the record has lists of its
// own. Numbers are stored as given, so keeping shipType in its range is up to the caller.
inline constexpr uint32_t kDsgnBoatFileVersion = 0x01000000; // 1.0.0.0, the version written
extern const char16_t kDsgnBoatFileKind[];                   // "Mervale KDQ SDsg"

class CDsgnBoatFileHeader : public IDsgnBoatFileHeader {
public:
    // Gives the record's own list, so edits through the pointer change the header directly.
    CStrWList<void>* GetDescriptions() override { return &descriptions; }
    void GetFileVersion(uint32_t* version) override {
        if (version)
            *version = fileVersion;
    }
    const KvGUID* GetGUID() override { return &guid; }
    CStrWList<void>* GetNames() override { return &names; }
    uint32_t GetProductID() override { return productID; }
    int32_t GetShipType() override { return shipType; }
    void GetBoatVersion(uint32_t* version) override {
        if (version)
            *version = boatVersion;
    }
    void SetDescriptions(const CStrWList<void>* list) override { CopyList(descriptions, list); }
    void SetFileVersion(uint32_t version) override { fileVersion = version; }
    // Null keeps the present GUID, whereas a null list given to SetNames or SetDescriptions
    // empties that list.
    void SetGUID(const KvGUID* value) override {
        if (value)
            guid = *value;
    }
    void SetNames(const CStrWList<void>* list) override { CopyList(names, list); }
    void SetProductID(uint32_t value) override { productID = value; }
    void SetShipType(int32_t value) override { shipType = value; }
    void SetBoatVersion(uint32_t version) override { boatVersion = version; }

    CStrWList<void> descriptions;
    // Starts at 0, not at kDsgnBoatFileVersion, until something sets it.
    uint32_t fileVersion = 0;
    GUID guid = kGUIDNull;
    CStrWList<void> names;
    uint32_t productID = 0;
    int32_t shipType = 1; // 1 or 2
    uint32_t boatVersion = 0;

private:
    static void CopyList(CStrWList<void>& own, const CStrWList<void>* list);
};
