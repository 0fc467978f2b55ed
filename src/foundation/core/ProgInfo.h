// CProgInfo: the running program's identity as the application start established it.
#pragma once

#include "foundation/core/Object.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CProgInfo : public CObject {
public:
    // Throws CException "aProgGUID should not be equal to GUID_NULL" for an all-zero GUID.
    CProgInfo(const GUID& guid, const StrW& name, uint32_t packedVersion, const StrW& folder, DateTime release);
    ~CProgInfo() override = default;

    // Virtual operations in slot order; the pointers stay valid while the object lives.
    virtual const StrW* GetRootDir() { return &rootDir; }
    virtual double GetReleaseDate() { return releaseDate; }
    virtual const GUID* GetGUID() { return &progGUID; }
    virtual const StrW* GetProgName() { return &progName; }
    virtual const uint32_t* GetVersion() { return &version; }

    StrW rootDir;        // the program folder; ends in "\" when it came from the registry
    DateTime releaseDate;
    GUID progGUID;       // never the null GUID
    StrW progName;       // the product name of the version resource
    uint32_t version;    // major in the high byte, then minor, build and revision
};

// Made by the application start, which registers the finalizer through this call; null before and
// after the library's started state.
CProgInfo* ProgInfoCreate(const GUID& guid, const StrW& name, uint32_t packedVersion, const StrW& folder,
                          DateTime release);
CProgInfo* ProgInfoInstance();
