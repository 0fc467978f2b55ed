// Open-addressing hash tables of object ids and addresses.
#include "kdqfile/KDQIdTable.h"

#include "foundation/core/MemMgr.h"

#include <cstring>

namespace {

// FNV-1a over the code units.
uint64_t HashUnits(const char16_t* units, int32_t length) {
    uint64_t h = 14695981039346656037ull;
    for (int32_t i = 0; i < length; ++i) {
        h ^= units[i];
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t HashAddress(const void* object) {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(object));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

bool SameUnits(const StrW& a, const char16_t* b, int32_t length) {
    return a.length == length && std::memcmp(a.chars, b, size_t(length) * sizeof(char16_t)) == 0;
}

} // namespace

CKDQIdTable::~CKDQIdTable() {
    for (int32_t i = 0; i < capacity; ++i)
        if (ids[i].id)
            StrWFree(ids[i].id);
    MemMgrHeapFree(ids);
    MemMgrHeapFree(addresses);
}

int64_t CKDQIdTable::FindId(const char16_t* id, int32_t length) const {
    if (capacity == 0)
        return -1;
    const uint64_t hash = HashUnits(id, length);
    const uint32_t mask = uint32_t(capacity - 1);
    for (uint32_t i = uint32_t(hash) & mask;; i = (i + 1) & mask) {
        const IdSlot& slot = ids[i];
        if (!slot.id)
            return -1;
        if (slot.hash == hash && SameUnits(*slot.id, id, length))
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
        if (slot.object == object) {
            if (id->Compare(*slot.id) < 0)
                slot.id = id;
            return;
        }
    }
}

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
    std::memset(static_cast<void*>(newIds), 0, size_t(newCapacity) * sizeof(IdSlot));
    MemMgrHeapFree(addresses);
    ids = newIds;
    addresses = newAddresses;
    capacity = newCapacity;
    addressCount = 0;
    const uint32_t mask = uint32_t(capacity - 1);
    for (int32_t k = 0; k < oldCapacity; ++k) {
        if (!oldIds[k].id)
            continue;
        uint32_t i = uint32_t(oldIds[k].hash) & mask;
        while (ids[i].id)
            i = (i + 1) & mask;
        ids[i] = oldIds[k];
        PutAddress(ids[i].object, ids[i].id);
    }
    MemMgrHeapFree(oldIds);
}

bool CKDQIdTable::Add(const StrW& id, const void* object) {
    if (FindId(id.chars, id.length) >= 0)
        return false;
    if ((count + 1) * 2 > capacity)
        Grow();
    Enter(StrWNew(id.chars, id.length), object);
    return true;
}

bool CKDQIdTable::Take(StrW& id, const void* object) {
    if (FindId(id.chars, id.length) >= 0) {
        id.Clear();
        return false;
    }
    if ((count + 1) * 2 > capacity)
        Grow();
    // A new empty record trades texts with id: the id's buffer is kept without a copy.
    StrW* record = StrWNew(nullptr, 0);
    KDQSwapTexts(*record, id);
    Enter(record, object);
    return true;
}

void CKDQIdTable::Enter(StrW* copy, const void* object) {
    const uint64_t hash = HashUnits(copy->chars, copy->length);
    const uint32_t mask = uint32_t(capacity - 1);
    uint32_t i = uint32_t(hash) & mask;
    while (ids[i].id)
        i = (i + 1) & mask;
    ids[i] = {copy, object, hash};
    ++count;
    PutAddress(object, copy);
}
