// The adapter list: the library that this build links has no 3D layer root yet, so no adapter is
// listed.
#include "Q3DBinding.h"

namespace velquist {

std::vector<SAdapterFacts> Q3DListAdapters() { return {}; }

} // namespace velquist
