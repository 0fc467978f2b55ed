// Progress reporting: the exported record and its functions, defined once with C linkage in
// Progress.cpp; the engine calls them by the same names.
#pragma once

#include "korvanel/foundation/Progress.h"

// The error code that ProgressCall yields when the callback cancels.
inline constexpr int32_t kProgressCancelled = 2;
