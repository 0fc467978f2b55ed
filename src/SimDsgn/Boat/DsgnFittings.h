// The boat's small design parts that only place themselves: the six instruments, the wind vane and
// the water ballast. Their position, limits, point masses and meshes are those of every frame.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "korvanel/DsgnBoat.hpp"

#define DSGN_PLACED_PART(Class)                                                                     \
    class CDsgn##Class : public TDsgnFrameFace<IDsgn##Class> {                                     \
    public:                                                                                         \
        using TDsgnFrameFace::TDsgnFrameFace;                                                       \
    };

DSGN_PLACED_PART(AirPTSensor)
DSGN_PLACED_PART(Compass)
DSGN_PLACED_PART(EchoSounder)
DSGN_PLACED_PART(GPS)
DSGN_PLACED_PART(Log)
DSGN_PLACED_PART(Windsensor)
DSGN_PLACED_PART(Vane)
DSGN_PLACED_PART(WaterBallast)
#undef DSGN_PLACED_PART
