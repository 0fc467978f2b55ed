// Name records and the name order of the string-keyed lists.
#include "foundation/containers/StrWList.h"

int32_t StrWListCompare(const StrW* a, const StrW* b) { return StrWCompareUnits(a->chars, b->chars); }

size_t StrWListNameMemSize(const StrW* name) {
    return sizeof(StrW) + (size_t(name->length) + 1) * sizeof(char16_t);
}
