// Operations on whole design frame trees: counting, face flipping, flattening and merging,
// optimising, scaling and transforming. Children and visuals are walked last to first.
#pragma once

#include "Sim/Frame/SimFrame.h"

#include "korvanel/Sim.h"

// Frames below the frame (itself not counted).
int32_t SimFrameGetFrameCount(CSimFrame* frame);
int32_t SimFrameGetVisualCount(CSimFrame* frame);
// Every visual of the tree must be a design mesh visual for the face and material counts.
int32_t SimFrameGetFaceCount(CSimFrame* frame, int32_t level);
int32_t SimFrameGetVerticesCount(CSimFrame* frame, int32_t level);
int32_t SimFrameGetMaterialCount(CSimFrame* frame);
void SimFrameInvertFaceOrientation(CSimFrame* frame);
// The source must have a parent and only design mesh visuals; it is deleted.
void SimFrameMerge1(CSimFrame* target, CSimFrame* source, bool recursive);
void SimFrameMerge(CSimFrame* frame);
void SimFrameOptimize(CSimFrame* frame, int32_t flags, bool recursive, SMeshOptimizeStats* stats);
void SimFrameScale(CSimFrame* root, const SDouble3* factors);
void SimFrameTransform(CSimFrame* frame, const SDouble4x4* m);
