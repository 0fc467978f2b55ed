// Exports: VRML 97 files to and from frame trees.
#include "korvanel/ModelIO.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"
#include "modelio/VRMLFrames.h"

#include "Sim/Frame/SimFrame.h"

namespace {

// Null for null or a handle of another kind.
CSimFrame* ToFrame(KvSimFrame* handle) { return HandleObjectOf<CSimFrame>(handle); }

} // namespace

void SimFrameLoadVRML(KvSimFrame* frame, const StrW* fileName, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // AnyNull sees the converted frame, so a handle of the wrong kind is refused just like a null
    // one.
    if (AnyNull(ToFrame(frame), fileName)) {
        *error = kErrorInvalidParameter;
        return;
    }
    SimFrameLoadVRML(ToFrame(frame), *fileName, error);
}

void SimFrameSaveVRML(KvSimFrame* root, const StrW* fileName, const StrW* creator, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    // creator is left out of this test because it is optional.
    if (AnyNull(ToFrame(root), fileName)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // A null creator becomes an empty StrW, so the overload below can take the text without a
    // pointer test.
    SimFrameSaveVRML(ToFrame(root), *fileName, creator ? *creator : StrW(), error);
}
