// Hash tables of object ids for the reader and writer of structured data files.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

// Object ids map to objects (first entry of an id wins), and object addresses map back to the
// smallest id (ordinal) under which they were entered: exactly what a sorted id list gives a
// front-to-back scan, without the quadratic cost of inserting a million ids into a sorted array.
// Storage is on the library heap; ids are owned by the table.
// Exchanges two library records' buffers, without copying or allocating: a text read from a file
// becomes a table's, a value's or a pending id without a copy.
inline void KDQSwapTexts(StrW& a, StrW& b) noexcept {
    const int32_t length = a.length;
    char16_t* chars = a.chars;
    a.length = b.length;
    a.chars = b.chars;
    b.length = length;
    b.chars = chars;
}

class CKDQIdTable {
public:
    // Readers look objects up by id only and need no address table.
    explicit CKDQIdTable(bool withAddresses) : trackAddresses(withAddresses) {}
    CKDQIdTable(const CKDQIdTable&) = delete;
    CKDQIdTable& operator=(const CKDQIdTable&) = delete;
    ~CKDQIdTable();

    // False when the id is already there (nothing changes). Throws std::bad_alloc when no memory.
    bool Add(const StrW& id, const void* object);
    // Add, taking the id's text over and leaving id empty either way.
    bool Take(StrW& id, const void* object);
    bool Contains(const StrW& id) const { return FindId(id.chars, id.length) >= 0; }
    // The object of the id; false when the id is absent.
    bool Lookup(const char16_t* id, int32_t length, const void** object) const;
    // The smallest id entered for the address; null when none.
    const StrW* IdOf(const void* object) const;
    int32_t Count() const { return count; }

private:
    struct IdSlot {
        StrW* id;           // the writer's record (null in a reader's table, whose ids are in `units`)
        const void* object;
        uint64_t hash;
        int32_t at;         // a reader's id: its first unit in `units`; -1 when the slot is empty
        int32_t length;
    };
    struct AddressSlot {
        const void* object; // null when empty
        const StrW* id;     // the id slot's record
    };

    int64_t FindId(const char16_t* id, int32_t length) const;
    const char16_t* UnitsOf(const IdSlot& slot) const { return slot.id ? slot.id->chars : units + slot.at; }
    void Grow();
    // Enters an id known to be absent, with room made: a writer's record, which is the table's from
    // here on, or a reader's text, copied to the end of `units`.
    void Enter(StrW* copy, const char16_t* text, int32_t length, const void* object);
    void PutAddress(const void* object, const StrW* id);

    IdSlot* ids = nullptr;
    AddressSlot* addresses = nullptr;
    // A reader's ids one after another in one block: entering one is a copy, and the table goes
    // with two frees instead of two per id, which a large load would meet long gone from the cache.
    char16_t* units = nullptr;
    int64_t unitsUsed = 0;
    int64_t unitsCapacity = 0;
    int32_t capacity = 0; // slots of each table, a power of two; at most half are used
    int32_t count = 0;
    int32_t addressCount = 0;
    bool trackAddresses;
};
