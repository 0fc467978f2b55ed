// The 3D layer's adapter list as the measurement asks for it.
#pragma once

#include "Engine.h"

#include <vector>

namespace velquist {

// Builds the root with the check's requirements (800 by 600, Shader Model 3.0, separate alpha
// blending), lists every adapter and deletes the root, also when a step throws.
std::vector<SAdapterFacts> Q3DListAdapters();

} // namespace velquist
