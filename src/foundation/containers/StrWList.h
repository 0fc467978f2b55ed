// CStrWList<T> and CSortedStrWList<T>: lists of named objects, the names owned by the list.
#pragma once

#include "foundation/containers/Growth.h"
#include "foundation/containers/ListItem.h"
#include "foundation/core/MemMgr.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

// Ordinal by unsigned code unit up to the first zero unit: -1, 0 or 1 (capital Z before small a).
int32_t StrWListCompare(const StrW* a, const StrW* b);

// Names are StrW records of their own on the library heap (StrWNew / StrWFree).
// Bytes a name record holds on the heap: the record, the text and its terminator.
size_t StrWListNameMemSize(const StrW* name);

template <typename T>
struct CStrWListItem {
    StrW* name; // owned by the list, never null
    T* object;  // null when none
};

template <typename T>
class CStrWList : public CObject {
public:
    using CompareFunc = int32_t (*)(const StrW* a, const StrW* b);
    using Item = CStrWListItem<T>;

    int32_t capacity = 0;
    int32_t count = 0;
    bool ownsObjects;      // dropped items' objects are deleted
    Item* items = nullptr; // capacity slots; null while capacity is 0
    CompareFunc compare = StrWListCompare;

    explicit CStrWList(bool ownsObjectsFlag = false) : ownsObjects(ownsObjectsFlag) {}
    // Not owning, with a slot array of exactly initialCapacity slots.
    explicit CStrWList(int32_t initialCapacity) : ownsObjects(false) {
        assert(initialCapacity >= 0 && "negative capacity");
        if (initialCapacity > 0)
            Reallocate(initialCapacity);
    }
    CStrWList(const CStrWList&) = delete;
    CStrWList& operator=(const CStrWList&) = delete;

    // Virtual operations, in slot order.
    ~CStrWList() override {
        SetCount(0);
        MemMgrHeapFree(items);
    }

    virtual int32_t Add(const char16_t* chars, int32_t length, T* object) {
        if (count == capacity)
            Grow();
        items[count] = Item{StrWNew(chars, length), object};
        return count++;
    }

    virtual int32_t Add(const StrW& name, T* object) {
        return CStrWList::Add(name.chars, name.length, object);
    }

    // Slot array (every slot) and name records; objects are not counted.
    virtual size_t GetMemSize(bool includeSelf) const {
        return NamesAndSlotsSize() + (includeSelf ? sizeof(CStrWList) : 0);
    }

    // Growing adds empty names and null objects; shrinking drops items from index n upward.
    virtual void SetCount(int32_t n) {
        assert(n >= 0 && "negative count");
        if (n == count)
            return;
        if (n > capacity)
            SetCapacity(n);
        while (count < n) {
            items[count] = Item{StrWNew(nullptr, 0), nullptr};
            ++count;
        }
        if (n >= count)
            return;
        for (int32_t i = n; i < count; ++i)
            DropItem(items[i]);
        count = n;
    }

    // Non-virtual operations.
    const StrW& Name(int32_t index) const {
        assert(index >= 0 && index < count && "index out of range");
        return *items[index].name;
    }
    T* Object(int32_t index) const {
        assert(index >= 0 && index < count && "index out of range");
        return items[index].object;
    }

    // Fresh copies of the names, the same object pointers: at most one of the lists may own them.
    void AddList(const CStrWList& other) {
        int32_t added = other.count;
        if (count + added > capacity)
            Reallocate(count + added);
        for (int32_t i = 0; i < added; ++i) {
            const Item& source = other.items[i]; // read after any move: other may be this list
            items[count] = Item{StrWNew(source.name->chars, source.name->length), source.object};
            ++count;
        }
    }

    void RemoveAt(int32_t index) {
        assert(index >= 0 && index < count && "index out of range");
        Item dropped = items[index];
        ArrayCloseSlot(items, count, index);
        --count;
        DropItem(dropped);
    }

    void Grow() { Reallocate(GrowCapacity(capacity)); }

    void SetCapacity(int32_t n) {
        assert(n >= 0 && "negative capacity");
        if (n == capacity)
            return;
        if (n < count)
            SetCount(n);
        Reallocate(n);
    }

protected:
    size_t NamesAndSlotsSize() const {
        size_t size = size_t(capacity) * sizeof(Item);
        for (int32_t i = 0; i < count; ++i)
            size += StrWListNameMemSize(items[i].name);
        return size;
    }

private:
    void DropItem(const Item& item) {
        StrWFree(item.name);
        if (ownsObjects)
            ListDeleteItem(item.object);
    }

    void Reallocate(int32_t n) { ArrayReallocate(items, capacity, n); }
};

template <typename T>
class CSortedStrWList : public CStrWList<T> {
    using Base = CStrWList<T>;

public:
    int32_t orderSign = 1;       // 1 ascending, -1 descending
    bool allowDuplicates = true; // an owner that wants unique names turns this off before adding

    CSortedStrWList() : Base(false) {}

    // Virtual operations, in slot order. Add by characters stays the base's: it appends unordered.
    ~CSortedStrWList() override = default;

    using Base::Add;

    // Inserted at its search position (in front of the equal name the search met); -1 for a refused
    // duplicate.
    int32_t Add(const StrW& name, T* object) override {
        int32_t index;
        if (Find(name, &index) && !allowDuplicates)
            return -1;
        StrW* copy = StrWNew(name.chars, name.length);
        try {
            ArrayOpenSlot(this->items, this->capacity, this->count, index);
        } catch (...) {
            StrWFree(copy);
            throw;
        }
        this->items[index] = typename Base::Item{copy, object};
        ++this->count;
        return index;
    }

    size_t GetMemSize(bool includeSelf) const override {
        return this->NamesAndSlotsSize() + (includeSelf ? sizeof(CSortedStrWList) : 0);
    }

    void SetCount(int32_t n) override { Base::SetCount(n); }

    // Binary search by name: true and the index of an equal name, or false and the insert position.
    bool Find(const StrW& key, int32_t* index) const {
        auto orderAt = [&](int32_t i) {
            return ListOrdered(this->compare(this->items[i].name, &key), orderSign < 0);
        };
        return ListFindSorted(this->count, orderAt, index);
    }
};

// The list as one text: every entry followed by CR LF; an empty list gives an empty text. A total
// beyond the int32 range empties the text and answers kErrorOverflow; else 0.
int32_t StrWListJoinLines(const CStrWList<void>& list, StrW& text);
// Replaces the entries by the lines of `text`: only CR ends a line, an LF right after it is skipped,
// a final line break adds no empty entry. `text` may be one of the list's own entries.
void StrWListSplitLines(CStrWList<void>& list, const StrW& text);
