// The frame-tree file (.mvobj): one frame tree with names, GUIDs, matrices, collision spheres,
// animations and mesh visuals that link mesh files beside it; and the geo-object file, which places
// such a tree on the earth.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CSimFrame;
class CSimGlobalFrame;

// Which values of the root record the reader applies to the caller's frame.
inline constexpr uint32_t kFrameTreeApplyGUID = 0x1;
inline constexpr uint32_t kFrameTreeApplyMatrix = 0x2;
inline constexpr uint32_t kFrameTreeApplyName = 0x4;
inline constexpr uint32_t kFrameTreeApplyAll = 0x7;
// Not values of the root record but ways to read the whole tree. Ordered keys: an animation whose
// position or rotation keys do not follow each other in time refuses the file with
// kFrameTreeErrorKeys (without it such keys are left out, as CSimAnimation::AddPosKey leaves them).
// No visuals: the visuals' records are read and none is made.
inline constexpr uint32_t kFrameTreeOrderedKeys = 0x10;
inline constexpr uint32_t kFrameTreeNoVisuals = 0x20;
// Invalid data.
inline constexpr int32_t kFrameTreeErrorKeys = 0xd;

inline constexpr uint32_t kFrameTreeVersion = 0x01000000;

// Reads the file into the frame; on an error what was attached before it stays attached. For a frame
// whose manager has a mesh manager, a file read whole is kept parsed in that mesh manager's store
// (frameTrees), by path and stamp (name, size, last write), and a later load of the same unchanged
// file into a frame of that manager builds its own frames from it without opening the file; a file
// written within the last two seconds is read each time, since its stamp may not yet show a further
// write. Frames without a mesh manager read the file each time.
void SimFrameLoadMVOBJ(CSimFrame* frame, const StrW& fileName, bool binaryOnly, bool editableVisuals,
                       uint32_t applyFlags, int32_t* error);
// Writes the tree and the mesh files of its design mesh visuals that need it, and copies their
// textures beside the file.
void SimFrameSaveMVOBJ(CSimFrame* frame, const StrW& fileName, bool asText, int32_t* error);

void SimFrameLoadMVGEOOBJ(CSimGlobalFrame* frame, const StrW& fileName, bool binaryOnly, bool editableVisuals,
                          int32_t* error);
// Writes the tree as fileName with the extension ".mvobj", then the geo-object file; a geo-object
// file named ".mvobj" is refused (20) since its own tree would replace it.
void SimFrameSaveMVGEOOBJ(CSimGlobalFrame* frame, const StrW& fileName, bool asText, int32_t* error);
