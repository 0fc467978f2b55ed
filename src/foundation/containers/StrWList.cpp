// Name records and the name order of the string-keyed lists.
#include "foundation/containers/StrWList.h"

#include "foundation/core/ErrorCodes.h"

#include <cstring>

namespace {

constexpr char16_t kCR = 0x000D;
constexpr char16_t kLF = 0x000A;

// Cuts at each CR and stores null objects. For "a", CR, LF, "b" the CR at index 1 adds "a", the LF
// at 2 is stepped over and lineStart becomes 3, so the rest adds "b". Two CRs in a row give an
// empty entry, and a lone LF stays inside its line.
void AddLines(CStrWList<void>& list, const char16_t* text, int32_t length) {
    int32_t lineStart = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] != kCR)
            continue;
        list.Add(text + lineStart, i - lineStart, nullptr);
        if (i + 1 < length && text[i + 1] == kLF)
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < length)
        list.Add(text + lineStart, length - lineStart, nullptr);
}

// Compares addresses, not text: an equal string held elsewhere outlives the clearing and needs no
// copy.
bool IsEntryOf(const CStrWList<void>& list, const StrW& text) {
    for (int32_t i = 0; i < list.count; ++i)
        if (&list.Name(i) == &text)
            return true;
    return false;
}

} // namespace

int32_t StrWListCompare(const StrW* a, const StrW* b) { return StrWCompareUnits(a->chars, b->chars); }

size_t StrWListNameMemSize(const StrW* name) {
    return sizeof(StrW) + (size_t(name->length) + 1) * sizeof(char16_t);
}

int32_t StrWListJoinLines(const CStrWList<void>& list, StrW& text) {
    // Summed in 64 bits so that the range check sees the true total, where an int32_t sum could
    // overflow first. Names of 2 and 0 units give 4 + 2 = 6.
    int64_t total = 0;
    for (int32_t i = 0; i < list.count; ++i)
        total += int64_t(list.Name(i).length) + 2;
    if (total > INT32_MAX) {
        text.Clear();
        return kErrorOverflow;
    }
    text.SetLength(int32_t(total), false);
    char16_t* out = text.chars;
    for (int32_t i = 0; i < list.count; ++i) {
        const StrW& name = list.Name(i);
        std::memcpy(out, name.chars, size_t(name.length) * sizeof(char16_t));
        out += name.length;
        *out++ = kCR;
        *out++ = kLF;
    }
    return 0;
}

void StrWListSplitLines(CStrWList<void>& list, const StrW& text) {
    // One of the list's own entries dies with the clearing, so its text is copied first.
    if (IsEntryOf(list, text)) {
        StrW own(text);
        list.SetCapacity(0);
        AddLines(list, own.chars, own.length);
        return;
    }
    // With entries present this runs SetCount(0), which frees the names and, in an owning list,
    // deletes the objects.
    list.SetCapacity(0);
    AddLines(list, text.chars, text.length);
}
