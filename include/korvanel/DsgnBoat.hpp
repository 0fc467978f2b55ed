// The boat design file's header as C++ hosts see it (DsgnBoatFileHeaderCreate, DsgnBoatLoadFileHeader).
#pragma once

#include "korvanel/DsgnBoat.h"
#include "korvanel/Object.hpp"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/StringLists.hpp"

#include <stdint.h>

// Identity, versions, names and product of a boat design. Versions are packed with the major number
// in the highest byte. The lists stay the header's own; the setters copy the given lists.
class IDsgnBoatFileHeader : public CObject {
public:
    virtual CStrWList<void>* GetDescriptions() = 0;
    virtual void GetFileVersion(uint32_t* version) = 0;
    virtual const KvGUID* GetGUID() = 0;
    virtual CStrWList<void>* GetNames() = 0;
    virtual uint32_t GetProductID() = 0;
    // 1 or 2.
    virtual int32_t GetShipType() = 0;
    virtual void GetBoatVersion(uint32_t* version) = 0;
    virtual void SetDescriptions(const CStrWList<void>* list) = 0;
    virtual void SetFileVersion(uint32_t version) = 0;
    virtual void SetGUID(const KvGUID* guid) = 0;
    virtual void SetNames(const CStrWList<void>* list) = 0;
    virtual void SetProductID(uint32_t value) = 0;
    virtual void SetShipType(int32_t value) = 0;
    virtual void SetBoatVersion(uint32_t version) = 0;
};
