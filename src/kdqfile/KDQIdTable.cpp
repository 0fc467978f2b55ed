// Open-addressing hash tables of object ids and addresses.
#include "kdqfile/KDQIdTable.h"

#include "foundation/core/MemMgr.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// FNV-1a over the code units.
uint64_t HashUnits(const char16_t* units, int32_t length) {
    // Each 16-bit unit is folded in whole, so the result differs from the same hash run over the
    // text's bytes. An empty text keeps the start value.
    uint64_t h = 14695981039346656037ull;
    for (int32_t i = 0; i < length; ++i) {
        h ^= units[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Slots are picked by the low bits of the hash, which are much alike in aligned addresses. The
// shifts and the multiplication mix the higher bits into them.
uint64_t HashAddress(const void* object) {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(object));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}


} // namespace

CKDQIdTable::~CKDQIdTable() {
    // Only a table with addresses holds a record per id; the records go before the array that
    // points to them. A reader's ids all lie in `units`.
    if (trackAddresses)
        for (int32_t i = 0; i < capacity; ++i)
            if (ids[i].id)
                StrWFree(ids[i].id);
    MemMgrHeapFree(ids);
    MemMgrHeapFree(addresses);
    MemMgrHeapFree(units);
}

int64_t CKDQIdTable::FindId(const char16_t* id, int32_t length) const {
    if (capacity == 0)
        return -1;
    const uint64_t hash = HashUnits(id, length);
    const uint32_t mask = uint32_t(capacity - 1);
    // Linear probing: an entry sits at its hash's slot or after it with no empty slot between, so
    // the first empty one proves the id absent. Add and Take keep at least half the slots empty,
    // so the loop ends.
    for (uint32_t i = uint32_t(hash) & mask;; i = (i + 1) & mask) {
        const IdSlot& slot = ids[i];
        if (slot.at < 0)
            return -1;
        // Hash and length are compared first, so the units are read only for a near-certain match.
        if (slot.hash == hash && slot.length == length &&
            std::memcmp(UnitsOf(slot), id, size_t(length) * sizeof(char16_t)) == 0)
            return i;
    }
}

bool CKDQIdTable::Lookup(const char16_t* id, int32_t length, const void** object) const {
    int64_t slot = FindId(id, length);
    if (slot < 0)
        return false;
    *object = ids[slot].object;
    return true;
}

const StrW* CKDQIdTable::IdOf(const void* object) const {
    if (capacity == 0 || !object || !trackAddresses)
        return nullptr;
    const uint32_t mask = uint32_t(capacity - 1);
    for (uint32_t i = uint32_t(HashAddress(object)) & mask;; i = (i + 1) & mask) {
        if (!addresses[i].object)
            return nullptr;
        if (addresses[i].object == object)
            return addresses[i].id;
    }
}

// A null object gets no entry, since null marks an empty address slot. Nothing is allocated: the
// address table has as many slots as the id table and no more entries, so a free slot is certain.
void CKDQIdTable::PutAddress(const void* object, const StrW* id) {
    if (!object || !trackAddresses)
        return;
    const uint32_t mask = uint32_t(capacity - 1);
    for (uint32_t i = uint32_t(HashAddress(object)) & mask;; i = (i + 1) & mask) {
        AddressSlot& slot = addresses[i];
        if (!slot.object) {
            slot = {object, id};
            ++addressCount;
            return;
        }
        // An object may be entered under several ids: entered as "b" and then as "a", it ends up
        // with "a".
        if (slot.object == object) {
            if (id->Compare(*slot.id) < 0)
                slot.id = id;
            return;
        }
    }
}

// Both arrays are allocated before a member changes, so a failed allocation leaves the table as it
// was. The capacity goes 64, 128, 256 and so on, which keeps `capacity - 1` usable as a mask.
void CKDQIdTable::Grow() {
    const int32_t oldCapacity = capacity;
    IdSlot* oldIds = ids;
    const int32_t newCapacity = capacity ? capacity * 2 : 64;
    IdSlot* newIds = MemMgrAllocArray<IdSlot>(size_t(newCapacity));
    AddressSlot* newAddresses = nullptr;
    if (trackAddresses) {
        try {
            newAddresses = MemMgrAllocArray<AddressSlot>(size_t(newCapacity));
        } catch (...) {
            MemMgrHeapFree(newIds);
            throw;
        }
        std::memset(static_cast<void*>(newAddresses), 0, size_t(newCapacity) * sizeof(AddressSlot));
    }
    for (int32_t k = 0; k < newCapacity; ++k)
        newIds[k] = {nullptr, nullptr, 0, -1, 0};
    // The old address table is not copied: PutAddress builds it anew below, because an entry's
    // slot depends on the mask.
    MemMgrHeapFree(addresses);
    ids = newIds;
    addresses = newAddresses;
    capacity = newCapacity;
    addressCount = 0;
    const uint32_t mask = uint32_t(capacity - 1);
    for (int32_t k = 0; k < oldCapacity; ++k) {
        if (oldIds[k].at < 0)
            continue;
        // The stored hash gives the new slot without reading the id's units again.
        uint32_t i = uint32_t(oldIds[k].hash) & mask;
        while (ids[i].at >= 0)
            i = (i + 1) & mask;
        ids[i] = oldIds[k];
        PutAddress(ids[i].object, ids[i].id);
    }
    MemMgrHeapFree(oldIds);
}

bool CKDQIdTable::Add(const StrW& id, const void* object) {
    if (FindId(id.chars, id.length) >= 0)
        return false;
    // With 64 slots the 32nd id still fits (64 > 64 is false); the 33rd gives 66 > 64 and doubles
    // the table.
    if ((count + 1) * 2 > capacity)
        Grow();
    if (trackAddresses)
        Enter(StrWNew(id.chars, id.length), nullptr, 0, object);
    else
        Enter(nullptr, id.chars, id.length, object);
    return true;
}

bool CKDQIdTable::Take(StrW& id, const void* object) {
    if (FindId(id.chars, id.length) >= 0) {
        id.Clear();
        return false;
    }
    if ((count + 1) * 2 > capacity)
        Grow();
    if (trackAddresses) {
        // A new empty record trades texts with id: the id's buffer is kept without a copy.
        StrW* record = StrWNew(nullptr, 0);
        // The swap leaves id with the new record's empty text, so this path needs no Clear.
        KDQSwapTexts(*record, id);
        Enter(record, nullptr, 0, object);
    } else {
        Enter(nullptr, id.chars, id.length, object);
        id.Clear();
    }
    return true;
}

void CKDQIdTable::Enter(StrW* copy, const char16_t* text, int32_t length, const void* object) {
    int32_t at = 0;
    if (copy) {
        text = copy->chars;
        length = copy->length;
    } else {
        if (unitsUsed + length > unitsCapacity) {
            // Offsets are 32-bit: ids beyond that are more than any file that reads can hold.
            if (unitsUsed + length > std::numeric_limits<int32_t>::max())
                throw std::bad_alloc();
            // Doubles, but covers the need: with 256 units full, a text of 600 gives 856, not 512.
            const int64_t grown = std::max({unitsCapacity * 2, unitsUsed + length, int64_t(256)});
            units = static_cast<char16_t*>(MemMgrHeapReallocOrThrow(units, size_t(grown) * sizeof(char16_t)));
            unitsCapacity = grown;
        }
        if (length > 0)
            std::memcpy(units + unitsUsed, text, size_t(length) * sizeof(char16_t));
        // An offset and not a pointer, because the block may move when it grows.
        at = int32_t(unitsUsed);
        unitsUsed += length;
    }
    const uint64_t hash = HashUnits(text, length);
    const uint32_t mask = uint32_t(capacity - 1);
    uint32_t i = uint32_t(hash) & mask;
    while (ids[i].at >= 0)
        i = (i + 1) & mask;
    // With a record, `at` is 0 and only marks the slot as taken.
    ids[i] = {copy, object, hash, at, length};
    ++count;
    if (copy)
        PutAddress(object, copy);
}
