// Measuring the computer: processor, memory, free disk space, system and DirectX versions and the
// graphics adapters.
#pragma once

#include "Engine.h"
#include "Requirements.h"

namespace velquist {

// Exceptions of the 3D layer leave this call.
TSystemSettings MeasureComputer(IEngine& engine, IHostSystem& host);

// The adapter's record: the largest head memory (an unknown head makes it unknown), rounded.
TGraphicsAdapter AdapterFromFacts(const SAdapterFacts& facts);

} // namespace velquist
