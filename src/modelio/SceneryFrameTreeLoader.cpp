// The frame-tree loader of static scenery objects, in the simulated scenery and the design alike.
#include "modelio/SceneryFrameTreeLoader.h"

#include "modelio/FrameTreeFile.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scenery/SimSceneryObject.h"
#include "foundation/core/LibInit.h"

namespace {

// The binary form only, run-time visuals, every value of the file applied.
int32_t LoadSceneryFrameTree(CSimGlobalFrame* frame, const StrW& fileName) {
    int32_t error = 0;
    SimFrameLoadMVOBJ(frame, fileName, true, false, kFrameTreeApplyAll, &error);
    return error;
}

void FrameTreeSceneryLoaderRemove() { SceneryObjectLoaders().frameTree = nullptr; }

} // namespace

void FrameTreeSceneryLoaderInstall() {
    SceneryObjectLoaders().frameTree = LoadSceneryFrameTree;
    LibFinalizerAdd(FrameTreeSceneryLoaderRemove);
}
