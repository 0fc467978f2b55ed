// The design parts whose values and file blocks come with later design work. Each is declared once,
// here, so that the boat can create, find and delete every kind now; each moves to a file of its own
// when it is filled. Until then the boat design file stores none of them.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "korvanel/DsgnBoat.hpp"

class CSimCrew;

#define DSGN_THIN_PART(Class)                                                                       \
    class CDsgn##Class : public TDsgnFrameFace<IDsgn##Class> {                                     \
    public:                                                                                         \
        using TDsgnFrameFace::TDsgnFrameFace;                                                       \
    };

DSGN_THIN_PART(Gennaker)
DSGN_THIN_PART(Jib)
DSGN_THIN_PART(Rope)
DSGN_THIN_PART(Traveler)
DSGN_THIN_PART(ForesheetP)
DSGN_THIN_PART(ForesheetS)
DSGN_THIN_PART(GennakerSheetP)
DSGN_THIN_PART(GennakerSheetS)
DSGN_THIN_PART(Mainsheet)
DSGN_THIN_PART(SelfTackingJibSheet)
DSGN_THIN_PART(SpinnakerSheetP)
DSGN_THIN_PART(SpinnakerSheetS)
#undef DSGN_THIN_PART

// The crew container every boat has: groups of crew members. It has no frame of its own in the
// simulated boat; it stands for the simulated boat's crew object.
class CDsgnCrew : public TDsgnFrameFace<IDsgnCrew> {
public:
    CDsgnCrew(CDsgnFrame* parent, CSimCrew* simCrew) : TDsgnFrameFace(parent, nullptr, kGUIDNull), simCrew(simCrew) {}
    int32_t GetGroupCount() { return 0; }

    CSimCrew* simCrew; // the simulated boat's; not owned
};
