// Name records and the name order of the string-keyed lists.
#include "foundation/StrWList.h"

#include <new>

int32_t StrWListCompare(const StrW* a, const StrW* b) { return StrWCompareUnits(a->chars, b->chars); }

StrW* StrWListNameCreate(const char16_t* chars, int32_t length) {
    void* record = MemMgrHeapAllocOrThrow(sizeof(StrW));
    try {
        return length > 0 ? ::new (record) StrW(chars, length) : ::new (record) StrW();
    } catch (...) {
        MemMgrHeapFree(record);
        throw;
    }
}

void StrWListNameDelete(StrW* name) noexcept {
    if (!name)
        return;
    name->~StrW();
    MemMgrHeapFree(name);
}

size_t StrWListNameMemSize(const StrW* name) {
    return sizeof(StrW) + (size_t(name->length) + 1) * sizeof(char16_t);
}
