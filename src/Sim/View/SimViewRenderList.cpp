/*
 * Gathers the draw records of a set of root frames into one list, orders them by depth and deals
 * them out by render flag and opacity. The split stores pointers to records, so the sort must be
 * over before it starts. It walks the sorted list once, which leaves the three output lists in
 * near-to-far order too.
 */
#include "Sim/View/SimViewRenderList.h"

#include "Sim/Frame/SimFrame.h"

#include <algorithm>
#include <limits>

namespace {

// NaN is unequal to itself and would break the strict weak ordering std::sort needs; as infinity
// it ties with infinite depths.
float DepthKey(float depth) { return depth == depth ? depth : std::numeric_limits<float>::infinity(); }

} // namespace

void SortRenderList(CDrawList& list) {
    if (list.count < 2)
        return;
    std::sort(list.data, list.data + list.count,
              [](const SDrawRecord& a, const SDrawRecord& b) { return DepthKey(a.depth) < DepthKey(b.depth); });
}

void SplitRenderList(const CDrawList& list, CPtrList<SDrawRecord>& opaqueFirst, CPtrList<SDrawRecord>& opaqueLate,
                     CPtrList<SDrawRecord>& blended) {
    opaqueFirst.SetCount(0);
    opaqueLate.SetCount(0);
    blended.SetCount(0);
    for (int32_t i = 0; i < list.count; ++i) {
        SDrawRecord* record = &list.data[i];
        const float o = record->opacity;
        const uint32_t flags = record->visual->renderFlags;
        if (flags & 0x1) {
            if (o > kDrawOpaqueMin)
                opaqueFirst.Append(record);
            else if (o > kDrawVisibleMin)
                blended.Append(record);
        }
        if (flags & 0x2) {
            if (o > kDrawOpaqueMin)
                opaqueLate.Append(record);
            else if (o > kDrawVisibleMin)
                blended.Append(record);
        }
        // Flag 0x4 has no opaque branch: a record with opacity 1 still goes to blended.
        if ((flags & 0x4) && o > kDrawVisibleMin)
            blended.Append(record);
    }
}

void CollectRenderList(const SViewDrawContext* context, CSimFrame* const* roots, int32_t rootCount, CDrawList& list,
                       CPtrList<SDrawRecord>& opaqueFirst, CPtrList<SDrawRecord>& opaqueLate,
                       CPtrList<SDrawRecord>& blended) {
    list.SetCount(0);
    for (int32_t i = rootCount - 1; i >= 0; --i)
        roots[i]->AddToRenderList(context, &list);
    SortRenderList(list);
    SplitRenderList(list, opaqueFirst, opaqueLate, blended);
}
