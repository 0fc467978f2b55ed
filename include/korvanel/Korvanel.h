/* Everything libKorvanel exports. */
#pragma once

#include "korvanel/Foundation.h"
#include "korvanel/Geodesy.h"
#include "korvanel/Sim.h"
#include "korvanel/DXWrap.h"
#include "korvanel/Q3D.h"
