// CPtrList<T>: the library's list of pointers, optionally sorted and optionally owning its items.
#pragma once

#include "foundation/core/ErrorCodes.h"
#include "foundation/containers/Growth.h"
#include "foundation/containers/ListItem.h"
#include "foundation/core/MemMgr.h"

#include <cassert>
#include <cstdint>
#include <cstring>

// A plain value member of its owner: no virtual operations, fields reached directly. Items are read
// as items[0 .. count - 1]. An owner that wants a sorted, owning or duplicate-free list sets the
// flags before the first item goes in.
template <typename T>
class CPtrList {
public:
    // Item of the list first, key or other item second: negative, 0 or positive.
    using CompareFunc = int32_t (*)(const T* item, const T* key);

    int32_t capacity = 0;          // slots allocated
    CompareFunc compare = nullptr; // consulted only when sorted
    int32_t count = 0;             // slots in use
    bool sortDescending = false;
    bool ownsItems = false;      // dropped items are deleted
    bool allowDuplicates = true; // a sorted list accepts keys equal to existing ones
    bool sorted = false;
    T** items = nullptr;     // capacity slots; null while capacity is 0
    int32_t updateCount = 0; // depth of open update brackets
    // Items below this index were in order when the outermost bracket opened; later ones were appended.
    int32_t countAtUpdateStart = 0;

    CPtrList() = default;
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;
    ~CPtrList() { Clear(); }

    T* operator[](int32_t index) const {
        assert(index >= 0 && index < count && "index out of range");
        return items[index];
    }

    // Sorted list: inserted at its search position, -1 for a refused duplicate. Otherwise, and in a
    // sorted list while an update bracket is open, appended. Returns the item's index.
    int32_t Add(T* item) {
        if (!sorted || updateCount > 0)
            return Append(item);
        int32_t index;
        if (FindSorted(item, &index) && !allowDuplicates)
            return -1;
        ArrayOpenSlot(items, capacity, count, index);
        items[index] = item;
        ++count;
        return index;
    }

    int32_t Append(T* item) {
        if (count == capacity)
            Grow();
        items[count] = item;
        return count++;
    }

    // The other list is unchanged; when both own their items only one of them may keep owning them.
    void AddList(const CPtrList& other, int32_t* err) {
        if (err)
            *err = 0;
        int32_t added = other.count;
        if (added == 0)
            return;
        if (sorted)
            BeginUpdate();
        if (count + added > capacity)
            Reallocate(count + added);
        // other.items is read only now: when other is this list, its block may just have moved.
        std::memcpy(items + count, other.items, size_t(added) * sizeof(T*));
        count += added;
        if (sorted)
            EndUpdate(err);
    }

    // By identity, not by key. Returns the former index, or -1 when the pointer is not in the list.
    int32_t Remove(const T* item) {
        int32_t index = IndexOf(item);
        if (index >= 0)
            Delete(index);
        return index;
    }

    void Delete(int32_t index) {
        assert(index >= 0 && index < count && "index out of range");
        T* item = items[index];
        ArrayCloseSlot(items, count, index);
        --count;
        if (index < countAtUpdateStart)
            --countAtUpdateStart; // the ordered head lost one
        if (ownsItems)
            ListDeleteItem(item);
    }

    // Shrinking an owning list deletes from the last item down; growing adds null slots and sets the
    // capacity to exactly n when needed.
    void SetCount(int32_t n) {
        assert(n >= 0 && "negative count");
        if (n == count)
            return;
        if (n > count) {
            ArraySetCount(items, capacity, count, n);
            return;
        }
        while (count > n) {
            T* item = items[--count];
            if (ownsItems)
                ListDeleteItem(item);
        }
        if (countAtUpdateStart > n)
            countAtUpdateStart = n;
    }

    void SetCapacity(int32_t n) {
        assert(n >= 0 && "negative capacity");
        if (n == capacity)
            return;
        if (n < count)
            SetCount(n);
        Reallocate(n);
    }

    void Grow() { Reallocate(GrowCapacity(capacity)); }

    void Clear() {
        if (capacity == 0)
            return;
        if (count > 0)
            SetCount(0);
        Reallocate(0);
    }

    // Binary search: true and the index of an equal item (the first one a probe meets), or false and
    // the insert position.
    bool FindSorted(const T* key, int32_t* index) const {
        assert(compare && "sorted list without a compare function");
        auto orderAt = [&](int32_t i) { return Order(items[i], key); };
        return ListFindSorted(count, orderAt, index);
    }

    // Quicksort of items[first .. last] around the middle item, recursing into the smaller part so
    // that the stack stays O(log n). Not stable, and the order of equal items is part of what callers
    // store (chart palettes), so no other algorithm may take over: an organ-pipe input is quadratic.
    void Sort(int32_t first, int32_t last) {
        assert(compare && "sort without a compare function");
        QuickSort(first, last);
    }

    void BeginUpdate() {
        if (updateCount == 0)
            countAtUpdateStart = count;
        ++updateCount;
    }

    // Closing the outermost bracket of a sorted list sorts the appended items and merges them with the
    // ordered head. No item is dropped: an equal pair in a list without duplicates stays and sets
    // *err to kErrorListDuplicate. Out of memory leaves the bracket open and the items untouched.
    void EndUpdate(int32_t* err) {
        assert(updateCount > 0 && "EndUpdate without BeginUpdate");
        if (err)
            *err = 0;
        if (updateCount > 1 || !sorted) {
            if (--updateCount == 0)
                countAtUpdateStart = 0;
            return;
        }
        int32_t head = countAtUpdateStart < count ? countAtUpdateStart : count;
        T** headCopy = head > 0 && count > head ? MemMgrAllocArray<T*>(size_t(head)) : nullptr;
        updateCount = 0;
        countAtUpdateStart = 0;
        if (count > head && Merge(head, headCopy))
            if (err)
                *err = kErrorListDuplicate;
        MemMgrHeapFree(headCopy);
    }

private:
    int32_t Order(const T* item, const T* key) const {
        return ListOrdered(compare(item, key), sortDescending);
    }

    void Reallocate(int32_t n) { ArrayReallocate(items, capacity, n); }

    int32_t IndexOf(const T* item) const {
        // Inside a bracket a sorted list is not in order yet, so only a scan finds the pointer.
        if (!sorted || updateCount > 0) {
            for (int32_t i = 0; i < count; ++i)
                if (items[i] == item)
                    return i;
            return -1;
        }
        int32_t found;
        if (!FindSorted(item, &found))
            return -1;
        if (items[found] == item)
            return found;
        if (!allowDuplicates)
            return -1;
        for (int32_t i = found - 1; i >= 0 && Order(items[i], item) == 0; --i)
            if (items[i] == item)
                return i;
        for (int32_t i = found + 1; i < count && Order(items[i], item) == 0; ++i)
            if (items[i] == item)
                return i;
        return -1;
    }

    void QuickSort(int32_t first, int32_t last) {
        while (last > first) {
            const T* pivot = items[first + (last - first) / 2];
            int32_t i = first;
            int32_t j = last;
            // The bounds keep a compare function that is not a consistent order inside the range.
            while (i <= j) {
                while (i < last && Order(items[i], pivot) < 0)
                    ++i;
                while (j > first && Order(items[j], pivot) > 0)
                    --j;
                if (i <= j) {
                    T* swap = items[i];
                    items[i] = items[j];
                    items[j] = swap;
                    ++i;
                    --j;
                }
            }
            if (j - first < last - i) {
                QuickSort(first, j);
                first = i;
            } else {
                QuickSort(i, last);
                last = j;
            }
        }
    }

    // items[0 .. head - 1] are in order (copied to headCopy), items[head .. count - 1] were appended.
    // Writing never overtakes the unread tail: the write index is the tail index minus the head items
    // still unread. Each tail item is checked against the item written before it, so equal keys among
    // the appended items are caught too, wherever they land.
    bool Merge(int32_t head, T** headCopy) {
        if (count - head >= 2)
            Sort(head, count - 1);
        if (head > 0)
            std::memcpy(headCopy, items, size_t(head) * sizeof(T*));
        bool duplicate = false;
        int32_t h = 0;
        int32_t t = head;
        int32_t w = 0;
        // w = h + (t - head) < t + 1 throughout, so writing never overtakes the tail run being read.
        while (h < head && t < count) {
            int32_t r = Order(headCopy[h], items[t]);
            if (r < 0) {
                items[w++] = headCopy[h++];
                continue;
            }
            if (r == 0) {
                // Equal keys: the head item and then the tail item, both at once.
                duplicate = duplicate || !allowDuplicates;
                items[w++] = headCopy[h++];
                items[w++] = items[t++];
                continue;
            }
            // Beyond the plain merge: equal appended items that land before the old items are
            // reported too, where comparing only head with tail would miss them.
            if (!allowDuplicates && !duplicate && w > 0 && Order(items[w - 1], items[t]) == 0)
                duplicate = true;
            items[w++] = items[t++];
        }
        while (h < head)
            items[w++] = headCopy[h++];
        for (; t < count && !allowDuplicates && !duplicate; ++t)
            duplicate = t > 0 && Order(items[t - 1], items[t]) == 0;
        return duplicate;
    }
};
