// The boat's small design parts that only place themselves: the six instruments, the wind vane and
// the water ballast. Their position, limits, point masses and meshes are those of every frame.
#pragma once

#include "SimDsgn/Frame/DsgnFrame.h"

#define DSGN_PLACED_PART(Class)                                                                     \
    class Class : public CDsgnFrame {                                                               \
    public:                                                                                         \
        using CDsgnFrame::CDsgnFrame;                                                               \
    };

DSGN_PLACED_PART(CDsgnAirPTSensor)
DSGN_PLACED_PART(CDsgnCompass)
DSGN_PLACED_PART(CDsgnEchoSounder)
DSGN_PLACED_PART(CDsgnGPS)
DSGN_PLACED_PART(CDsgnLog)
DSGN_PLACED_PART(CDsgnWindsensor)
DSGN_PLACED_PART(CDsgnVane)
DSGN_PLACED_PART(CDsgnWaterBallast)
#undef DSGN_PLACED_PART
