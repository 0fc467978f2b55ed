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

} // namespace velquist
