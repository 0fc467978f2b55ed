// Exports: lists of texts for host programs.
#include "korvanel/foundation/StringLists.h"

#include "foundation/core/NullArgs.h"
#include "foundation/text/StrW.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/exports/Handles.h"

#include <cstdint>
#include <new>

KvStrWList* StrWListCreate() { return ToStrWListHandle(ObjectCreate<CStrWList<void>>(false)); }

int32_t StrWListAdd(KvStrWList* list, const char16_t* text, int32_t count) {
    if (AnyNull(ToStrWList(list)) || count < 0 || (count > 0 && !text))
        return -1;
    try {
        return ToStrWList(list)->Add(text, count, nullptr);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void StrWListClear(KvStrWList* list) {
    if (AnyNull(ToStrWList(list)))
        return;
    ToStrWList(list)->SetCapacity(0);
}

int32_t StrWListGetCount(KvStrWList* list) {
    if (AnyNull(ToStrWList(list)))
        return 0;
    return ToStrWList(list)->count;
}

const StrW* StrWListGetStr(KvStrWList* list, int32_t index) {
    if (AnyNull(ToStrWList(list)))
        return nullptr;
    CStrWList<void>* strings = ToStrWList(list);
    if (index < 0 || index >= strings->count)
        return nullptr;
    return &strings->Name(index);
}

int32_t StrWListGetText(StrW* text, KvStrWList* list) {
    if (AnyNull(ToStrWList(list)) || !StrWIsLibraryRecord(text))
        return 0;
    try {
        return StrWListJoinLines(*ToStrWList(list), *text);
    } catch (const std::bad_alloc&) {
        return kErrorOutOfMemory;
    }
}

void StrWListSetText(const StrW* text, KvStrWList* list) {
    if (AnyNull(text, ToStrWList(list)))
        return;
    CStrWList<void>& strings = *ToStrWList(list);
    try {
        StrWListSplitLines(strings, *text);
    } catch (const std::bad_alloc&) {
        strings.SetCapacity(0);
    }
}
