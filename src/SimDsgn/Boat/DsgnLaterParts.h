// The design parts whose values and file blocks come with later design work. Each is declared once,
// here, so that the boat can create, find and delete every kind now; each moves to a file of its own
// when it is filled. Until then the boat design file stores none of them.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "korvanel/DsgnBoat.hpp"

#define DSGN_THIN_PART(Class)                                                                       \
    class CDsgn##Class : public TDsgnFrameFace<IDsgn##Class> {                                     \
    public:                                                                                         \
        using TDsgnFrameFace::TDsgnFrameFace;                                                       \
    };

DSGN_THIN_PART(Gennaker)
DSGN_THIN_PART(Jib)
#undef DSGN_THIN_PART
