/* Everything libKorvanel exports. */
#pragma once

#include "korvanel/Foundation.h"
#include "korvanel/KDQFile.h"
