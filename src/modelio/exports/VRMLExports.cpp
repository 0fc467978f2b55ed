// Exports: VRML 97 files to and from frame trees.
#include "korvanel/ModelIO.h"

#include "modelio/VRMLFrames.h"

#include "Sim/Frame/SimFrame.h"

namespace {

CSimFrame* ToFrame(KvSimFrame* handle) { return SimFrameOf(KvInterfaceOf<ISimFrame>(handle)); }

} // namespace

void SimFrameLoadVRML(KvSimFrame* frame, const StrW* fileName, int32_t* error) {
    SimFrameLoadVRML(ToFrame(frame), *fileName, error);
}

void SimFrameSaveVRML(KvSimFrame* root, const StrW* fileName, const StrW* creator, int32_t* error) {
    SimFrameSaveVRML(ToFrame(root), *fileName, *creator, error);
}
