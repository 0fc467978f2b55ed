// The boat's small design parts that only place themselves: the six instruments, the wind vane and
// the water ballast. Their position, limits, point masses and meshes are those of every frame.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"
#include "korvanel/DsgnBoat.hpp"

#include <utility>

// Final, and with the frame's own setters: a file's frame record is applied to them directly.
#define DSGN_PLACED_PART(Class)                                                                     \
    class CDsgn##Class final : public TDsgnFrameFace<IDsgn##Class> {                               \
    public:                                                                                         \
        template <typename... Args>                                                                 \
        explicit CDsgn##Class(Args&&... args) : TDsgnFrameFace(std::forward<Args>(args)...) {       \
            plainSetters = true;                                                                    \
        }                                                                                           \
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
