// Exports: wide strings.
#include "korvanel/foundation/Strings.h"

#include "foundation/MemMgr.h"
#include "foundation/StrW.h"

#include <new>

StrW* StrWCreate(const char16_t* text, int32_t count) {
    if (count < 0 || (count > 0 && !text))
        return nullptr;
    void* record = MemMgrHeapAlloc(sizeof(StrW));
    if (!record)
        return nullptr;
    try {
        return count == 0 ? ::new (record) StrW() : ::new (record) StrW(text, count);
    } catch (const std::bad_alloc&) {
        MemMgrHeapFree(record);
        return nullptr;
    } catch (...) {
        MemMgrHeapFree(record);
        throw;
    }
}

void StrWDelete(StrW* string) {
    if (!string)
        return;
    string->~StrW();
    MemMgrHeapFree(string);
}
