/* 3D model import and export: VRML 97 files to and from frame trees. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Strings.h"

#include <stdint.h>

KORVANEL_BEGIN_DECLS

/* Loads the VRML 97 file into the frame: one root grouping node or shape fills the frame itself,
   several become child frames. Error 0 or the code; on a reading error the frame is unchanged. */
KORVANEL_API void SimFrameLoadVRML(KvSimFrame* frame, const StrW* fileName, int32_t* error);
/* Writes the frame tree as a VRML 97 file (replacing the file only once it is complete); error 0 or
   the code of the failed creation, write or close. */
KORVANEL_API void SimFrameSaveVRML(KvSimFrame* root, const StrW* fileName, const StrW* creator, int32_t* error);

KORVANEL_END_DECLS
