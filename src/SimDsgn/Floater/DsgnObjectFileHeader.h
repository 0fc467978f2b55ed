// The header records of the floater and wind-turbine design files: identity, versions and the
// name and description texts.
#pragma once

#include "foundation/core/HandleKind.h"

#include "foundation/containers/StrWList.h"
#include "foundation/text/Guid.h"
#include "korvanel/DsgnFloater.hpp"

#include <cstdint>

// Holds the header of a design file in memory and serves as the implementation of whichever header
// interface is passed as I. Getters for lists and the GUID return the address of the record's own
// data, so a caller can edit it in place, while the setters copy what they are given.
template <class I>
class TDsgnObjectFileHeader : public I {
public:
    CStrWList<void>* GetDescriptions() override { return &descriptions; }
    void GetFileVersion(uint32_t* value) override {
        // A null out pointer is ignored.
        if (value)
            *value = fileVersion;
    }
    const KvGUID* GetGUID() override { return &guid; }
    CStrWList<void>* GetNames() override { return &names; }
    void GetVersion(uint32_t* value) override {
        if (value)
            *value = version;
    }
    void SetDescriptions(const CStrWList<void>* list) override { CopyList(descriptions, list); }
    void SetFileVersion(uint32_t value) override { fileVersion = value; }
    void SetGUID(const KvGUID* value) override {
        if (value)
            guid = *value;
    }
    void SetNames(const CStrWList<void>* list) override { CopyList(names, list); }
    void SetVersion(uint32_t value) override { version = value; }

    CStrWList<void> descriptions;
    uint32_t fileVersion = 0;
    GUID guid = kGUIDNull;
    CStrWList<void> names;
    uint32_t version = 0;

private:
    static void CopyList(CStrWList<void>& own, const CStrWList<void>* list) {
        // Getters hand out the own list, so it can come back as the argument; clearing it first
        // would then lose its texts. A list of another kind leaves the old texts standing.
        if (list == &own || IsOtherKind<CStrWList<void>>(list))
            return;
        own.SetCount(0);
        // With no list given, the record ends up empty.
        if (list)
            own.AddList(*list);
    }
};

class CDsgnFloaterFileHeader final : public TDsgnObjectFileHeader<IDsgnFloaterFileHeader> {};
class CDsgnWindTurbineFileHeader final : public TDsgnObjectFileHeader<IDsgnWindTurbineFileHeader> {};
