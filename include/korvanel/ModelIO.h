/* 3D model import and export: Wavefront OBJ import, frame-tree files (.mvobj), geo-object files,
   SketchUp import, and VRML 97 files to and from frame trees. */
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
   the code of the failed creation, write or close. A null creator names none. */
KORVANEL_API void SimFrameSaveVRML(KvSimFrame* root, const StrW* fileName, const StrW* creator, int32_t* error);

/* Reads a Wavefront OBJ model with its MTL libraries into one new design mesh visual of the frame (y up
 * becomes z up). useDefaultMaterial adds the material "ObjDefMaterial" first and lets "usemtl" fall
 * back to it. *error is 0 or the file's code (0x10026 for a syntax error); on an error the frame is
 * unchanged. */
KORVANEL_API void SimFrameLoadOBJ(KvSimFrame* frame, const StrW* fileName, bool useDefaultMaterial, int32_t* error);

/* Flags of SimFrameLoadMVOBJ: which values of the file's root record the given frame takes. */
#define KV_FRAME_TREE_APPLY_GUID 0x1u
#define KV_FRAME_TREE_APPLY_MATRIX 0x2u
#define KV_FRAME_TREE_APPLY_NAME 0x4u

/* Reads a frame-tree file (.mvobj, text or binary; binaryOnly refuses text with 0x1001F) into the frame:
 * child frames, collision spheres, animation and mesh visuals (design mesh visuals when
 * editableVisuals, else run-time ones, which need a manager with a mesh cache). Header and version
 * codes: 0x10020, 0x10021 (older), 0x10022 (newer). What was attached before an error stays. */
KORVANEL_API void SimFrameLoadMVOBJ(KvSimFrame* frame, const StrW* fileName, bool binaryOnly, bool editableVisuals,
                                    uint32_t applyFlags, int32_t* error);
/* Writes the frame's tree, the mesh files (.mvmesh) of its design mesh visuals that are new, edited or
 * not yet where the file's links point, and copies their texture files beside the file. A visual
 * without a file name gets one after the file's name and the frame's ("boat.mvmesh",
 * "boat_Mast0.mvmesh", "boat_Boom.mvmesh", with "_2", "_3" for repeats). A failed save leaves no
 * frame-tree file. */
KORVANEL_API void SimFrameSaveMVOBJ(KvSimFrame* frame, const StrW* fileName, bool asText, int32_t* error);
/* Geo-object files: a global frame's geographic position and a link to its frame-tree file, which the
 * save writes beside it under its name with ".mvobj" (a geo-object name ending in ".mvobj" is refused
 * with 20). The frame must be a global frame (else 0xC). binaryOnly applies to the geo-object file
 * only. */
KORVANEL_API void SimFrameLoadMVGEOOBJ(KvSimFrame* frame, const StrW* fileName, bool binaryOnly,
                                       bool editableVisuals, int32_t* error);
KORVANEL_API void SimFrameSaveMVGEOOBJ(KvSimFrame* frame, const StrW* fileName, bool asText, int32_t* error);

/* Reads a SketchUp model through the optional reader module (libSketchUpReader.so): one child frame per
 * component instance and group, one design mesh visual per level with faces, in metres with the y axis
 * mirrored. imageFormat 0 BMP, 1 JPEG, 2 PNG for texture images written into the library's per-user
 * temporary folder ("tex.png", "tex (1).png", ...). useDefaultMaterial imports face sides without a
 * material with "SketchUpDefMaterial", else leaves them out. Errors: 0x1001E when there is no reader
 * module (nothing is built), 0x10005 when the reader gives no model, 0x10007 when it writes no texture.
 * A failing call into the module raises an engine exception that only C++ hosts can catch. */
KORVANEL_API void SimFrameLoadSKP(KvSimFrame* frame, const StrW* fileName, int32_t imageFormat,
                                  bool useDefaultMaterial, int32_t* error);

KORVANEL_END_DECLS
