// The engine's program-information object as a C++ host calls it: its virtual operations in slot
// order after the destructor.
#pragma once

#include "korvanel/foundation/ProgramInfo.h"
#include "korvanel/foundation/Strings.h"

#include <cstdint>

namespace velquist {

class ProgInfoView {
protected:
    virtual ~ProgInfoView() = default; // the destructor's two slots come first, as in the engine

public:
    static ProgInfoView* From(KvProgInfo* info) { return reinterpret_cast<ProgInfoView*>(info); }

    virtual const StrW* GetRootDir() = 0;
    virtual double GetReleaseDate() = 0; // days since 30 December 1899
    virtual const void* GetGUID() = 0;
    virtual const StrW* GetProgName() = 0;
    virtual const uint32_t* GetVersion() = 0; // major in the high byte, then minor, build, revision
};

// The object's class lives in the engine: the calls go by its table of virtual operations, which the
// sanitizer's type check cannot see through.
__attribute__((no_sanitize("vptr"))) inline const StrW* ProgInfoName(KvProgInfo* info) {
    return info ? ProgInfoView::From(info)->GetProgName() : nullptr;
}

// Days since 30 December 1899; false without the object.
__attribute__((no_sanitize("vptr"))) inline bool ProgInfoReleaseDate(KvProgInfo* info, double& days) {
    if (info == nullptr)
        return false;
    days = ProgInfoView::From(info)->GetReleaseDate();
    return true;
}

} // namespace velquist
