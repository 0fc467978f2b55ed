// The values Direct3D 9's render and sampler states start with on a new or reset device, for the
// device itself and for the state caches kept above it.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace d3d9 {

// Every render state's starting value, into rs[0] to rs[kD3DRenderStateCount - 1]. Depth testing is
// off: a device made with an automatic depth buffer turns it on.
void DefaultRenderStates(uint32_t* rs);
// A sampler state's starting value; 0 for a type that is not one.
uint32_t DefaultSamplerState(uint32_t type);

} // namespace d3d9
