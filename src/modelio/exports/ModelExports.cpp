// Exports: model import and the frame-tree and geo-object files.
#include "korvanel/ModelIO.h"

#include "foundation/core/NullArgs.h"
#include "modelio/FrameTreeFile.h"
#include "modelio/ObjReader.h"
#include "modelio/SkpImport.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/Object.h"

namespace {

// Null for null or a handle of another kind.
CSimFrame* ToFrame(KvSimFrame* handle) { return HandleObjectOf<CSimFrame>(handle); }

// A null frame goes through the dynamic_cast as null, so one test of the result covers a null
// handle, a handle of another kind and a frame that is not a global one.
CSimGlobalFrame* ToGlobalFrame(KvSimFrame* handle) { return dynamic_cast<CSimGlobalFrame*>(ToFrame(handle)); }

} // namespace

// Checks the host's handle and string, then calls the overload of the same name that takes a
// CSimFrame* and a StrW by value or reference. The converted arguments select that overload;
// passing the raw handle and pointer on would call this function again.
void SimFrameLoadOBJ(KvSimFrame* frame, const StrW* fileName, bool useDefaultMaterial, int32_t* error) {
    // Comes before the checks because they write through error without testing it themselves.
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(ToFrame(frame), fileName)) {
        *error = kErrorInvalidParameter;
        return;
    }
    SimFrameLoadOBJ(ToFrame(frame), *fileName, useDefaultMaterial, error);
}

// Bits of applyFlags outside kFrameTreeApplyAll are dropped silently: a host that sets one gets no
// error, and the load runs as if the bit were clear.
void SimFrameLoadMVOBJ(KvSimFrame* frame, const StrW* fileName, bool binaryOnly, bool editableVisuals,
                       uint32_t applyFlags, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(ToFrame(frame), fileName)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // The library's own ways to read a tree are not the host's.
    SimFrameLoadMVOBJ(ToFrame(frame), *fileName, binaryOnly, editableVisuals, applyFlags & kFrameTreeApplyAll, error);
}

void SimFrameSaveMVOBJ(KvSimFrame* frame, const StrW* fileName, bool asText, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(ToFrame(frame), fileName)) {
        *error = kErrorInvalidParameter;
        return;
    }
    SimFrameSaveMVOBJ(ToFrame(frame), *fileName, asText, error);
}

void SimFrameLoadMVGEOOBJ(KvSimFrame* frame, const StrW* fileName, bool binaryOnly, bool editableVisuals,
                          int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(ToFrame(frame), fileName)) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    CSimGlobalFrame* global = ToGlobalFrame(frame);
    // A valid frame that is not a CSimGlobalFrame gets the same code as a null argument, so a host
    // cannot tell the two apart by the error.
    if (!global) {
        *error = kErrorInvalidParameter;
        return;
    }
    SimFrameLoadMVGEOOBJ(global, *fileName, binaryOnly, editableVisuals, error);
}

void SimFrameSaveMVGEOOBJ(KvSimFrame* frame, const StrW* fileName, bool asText, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(ToFrame(frame), fileName)) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    CSimGlobalFrame* global = ToGlobalFrame(frame);
    // Saving has the same limit as loading: the frame must be the global one, and nothing is
    // written for another frame.
    if (!global) {
        *error = kErrorInvalidParameter;
        return;
    }
    SimFrameSaveMVGEOOBJ(global, *fileName, asText, error);
}

void SimFrameLoadSKP(KvSimFrame* frame, const StrW* fileName, int32_t imageFormat, bool useDefaultMaterial,
                     int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(ToFrame(frame), fileName)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // imageFormat and useDefaultMaterial go on as given; only the frame and the file name are
    // checked here.
    SimFrameLoadSKP(ToFrame(frame), *fileName, imageFormat, useDefaultMaterial, error);
}
