// Name order for a sorted list whose entries were appended unordered, as the INI load appends them.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/core/MemMgr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

// Name order of a list whose entries were appended unordered. Stable, so that equal names keep the
// order they were appended in; a bottom-up merge through a heap block of the list's size, or, when
// the heap has no such block, an insertion in place (slow, but it needs nothing).
template <typename T>
void IniSortByName(CSortedStrWList<T>& list) noexcept {
    using Item = typename CSortedStrWList<T>::Item;
    auto before = [&](const Item& a, const Item& b) {
        return ListOrdered(list.compare(a.name, b.name), list.orderSign < 0) < 0;
    };
    const int32_t count = list.count;
    // Runs in strictly falling order are turned round first: they hold no equal names, so the order
    // stays stable, and a list in reverse name order costs one pass instead of a sort.
    bool sorted = true;
    for (int32_t i = 0; i < count;) {
        int32_t end = i + 1;
        while (end < count && before(list.items[end], list.items[end - 1]))
            ++end;
        if (end - i > 1)
            std::reverse(list.items + i, list.items + end);
        if (sorted && i > 0 && before(list.items[i], list.items[i - 1]))
            sorted = false;
        i = end;
    }
    if (sorted)
        return;
    Item* spare = static_cast<Item*>(MemMgrHeapTryAlloc(size_t(count) * sizeof(Item)));
    if (!spare) {
        for (int32_t i = 1; i < count; ++i) {
            Item item = list.items[i];
            int32_t j = i;
            for (; j > 0 && before(item, list.items[j - 1]); --j)
                list.items[j] = list.items[j - 1];
            list.items[j] = item;
        }
        return;
    }
    Item* from = list.items;
    Item* to = spare;
    const int64_t n = count; // 64-bit, so that 2 * width cannot overflow
    for (int64_t width = 1; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            int64_t mid = std::min(lo + width, n);
            int64_t hi = std::min(lo + 2 * width, n);
            int64_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                to[out++] = before(from[b], from[a]) ? from[b++] : from[a++];
            while (a < mid)
                to[out++] = from[a++];
            while (b < hi)
                to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    if (from != list.items)
        std::memcpy(static_cast<void*>(list.items), from, size_t(count) * sizeof(Item));
    MemMgrHeapFree(spare);
}
