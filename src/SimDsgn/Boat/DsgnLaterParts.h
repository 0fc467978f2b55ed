// The design parts whose values and file blocks come with later design work. Each is declared once,
// here, so that the boat can create, find and delete every kind now; each moves to a file of its own
// when it is filled. Until then the boat design file stores none of them.
#pragma once

#include "SimDsgn/Frame/DsgnFrame.h"

class CSimCrew;

#define DSGN_THIN_PART(Class)                                                                       \
    class Class : public CDsgnFrame {                                                               \
    public:                                                                                         \
        using CDsgnFrame::CDsgnFrame;                                                               \
    };

DSGN_THIN_PART(CDsgnAnchor)
DSGN_THIN_PART(CDsgnDualBackstay)
DSGN_THIN_PART(CDsgnGennaker)
DSGN_THIN_PART(CDsgnGennakerPole)
DSGN_THIN_PART(CDsgnHull)
DSGN_THIN_PART(CDsgnJib)
DSGN_THIN_PART(CDsgnMast)
DSGN_THIN_PART(CDsgnRail)
DSGN_THIN_PART(CDsgnRope)
DSGN_THIN_PART(CDsgnRudderCrossbar)
DSGN_THIN_PART(CDsgnSimpleScrewUnit)
DSGN_THIN_PART(CDsgnTraveler)
DSGN_THIN_PART(CDsgnSheet)
#undef DSGN_THIN_PART

#define DSGN_THIN_SHEET(Class)                                                                      \
    class Class : public CDsgnSheet {                                                               \
    public:                                                                                         \
        using CDsgnSheet::CDsgnSheet;                                                               \
    };
DSGN_THIN_SHEET(CDsgnForesheetP)
DSGN_THIN_SHEET(CDsgnForesheetS)
DSGN_THIN_SHEET(CDsgnGennakerSheetP)
DSGN_THIN_SHEET(CDsgnGennakerSheetS)
DSGN_THIN_SHEET(CDsgnMainsheet)
DSGN_THIN_SHEET(CDsgnSelfTackingJibSheet)
DSGN_THIN_SHEET(CDsgnSpinnakerSheetP)
DSGN_THIN_SHEET(CDsgnSpinnakerSheetS)
#undef DSGN_THIN_SHEET

// The crew container every boat has: groups of crew members. It has no frame of its own in the
// simulated boat; it stands for the simulated boat's crew object.
class CDsgnCrew : public CDsgnFrame {
public:
    CDsgnCrew(CDsgnFrame* parent, CSimCrew* simCrew) : CDsgnFrame(parent, nullptr, kGUIDNull), simCrew(simCrew) {}
    int32_t GetGroupCount() { return 0; }

    CSimCrew* simCrew; // the simulated boat's; not owned
};
