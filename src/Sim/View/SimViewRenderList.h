// A view's render list and its three draw lists: the records of every visible visual sorted near to
// far and split by the visuals' render flags and opacities.
#pragma once

#include "Sim/Frame/SimVisual.h"

#include "foundation/containers/PtrList.h"

#include <cstdint>

class CSimFrame;

// Opacity bounds of the split: above the first a record is opaque, at or below the second it is not
// drawn at all.
inline constexpr float kDrawOpaqueMin = 511.0f / 512;
inline constexpr float kDrawVisibleMin = 1.0f / 512;

struct SViewDrawLists {
    CPtrList<SDrawRecord> opaqueFirst; // render flag 0x1, opaque
    CPtrList<SDrawRecord> opaqueLate;  // render flag 0x2, opaque
    CPtrList<SDrawRecord> blended;     // what is translucent of all three flags; drawn far to near
};

// Near to far by depth; equal depths keep no particular order, and a NaN depth sorts last.
void SortRenderList(CDrawList& list);
// The lists point into the render list: they are valid until it changes. A record whose flags have
// several bits is appended once per bit.
void SplitRenderList(const CDrawList& list, CPtrList<SDrawRecord>& opaqueFirst, CPtrList<SDrawRecord>& opaqueLate,
                     CPtrList<SDrawRecord>& blended);
// Every root frame, from the last to the first, appends its visible visuals; then sort and split.
void CollectRenderList(const SViewDrawContext* context, CSimFrame* const* roots, int32_t rootCount, CDrawList& list,
                       CPtrList<SDrawRecord>& opaqueFirst, CPtrList<SDrawRecord>& opaqueLate,
                       CPtrList<SDrawRecord>& blended);
