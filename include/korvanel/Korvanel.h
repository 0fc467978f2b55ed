/* Everything libKorvanel exports. */
#pragma once

#include "korvanel/Foundation.h"
#include "korvanel/Geodesy.h"
#include "korvanel/Charts.h"
