/* Everything libKorvanel exports. */
#pragma once

#include "korvanel/Bitmap.h"
#include "korvanel/Foundation.h"
