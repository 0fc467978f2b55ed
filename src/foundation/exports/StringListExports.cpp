// Exports: lists of texts for host programs.
#include "korvanel/foundation/StringLists.h"

#include "foundation/text/StrW.h"
#include "foundation/containers/StrWList.h"
#include "foundation/exports/Handles.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr char16_t kCR = 0x000D;
constexpr char16_t kLF = 0x000A;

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

bool IsEntryOf(const CStrWList<void>& list, const StrW* text) {
    for (int32_t i = 0; i < list.count; ++i)
        if (&list.Name(i) == text)
            return true;
    return false;
}

} // namespace

KvStrWList* StrWListCreate() { return ToStrWListHandle(ObjectCreate<CStrWList<void>>(false)); }

int32_t StrWListAdd(KvStrWList* list, const char16_t* text, int32_t count) {
    if (count < 0 || (count > 0 && !text))
        return -1;
    try {
        return ToStrWList(list)->Add(text, count, nullptr);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void StrWListClear(KvStrWList* list) { ToStrWList(list)->SetCapacity(0); }

int32_t StrWListGetCount(KvStrWList* list) { return ToStrWList(list)->count; }

const StrW* StrWListGetStr(KvStrWList* list, int32_t index) {
    CStrWList<void>* strings = ToStrWList(list);
    if (index < 0 || index >= strings->count)
        return nullptr;
    return &strings->Name(index);
}

void StrWListGetText(StrW* text, KvStrWList* list) {
    const CStrWList<void>& strings = *ToStrWList(list);
    int64_t total = 0;
    for (int32_t i = 0; i < strings.count; ++i)
        total += int64_t(strings.Name(i).length) + 2;
    if (total > INT32_MAX)
        return;
    try {
        text->SetLength(int32_t(total), false);
    } catch (const std::bad_alloc&) {
        return;
    }
    char16_t* out = text->chars;
    for (int32_t i = 0; i < strings.count; ++i) {
        const StrW& name = strings.Name(i);
        std::memcpy(out, name.chars, size_t(name.length) * sizeof(char16_t));
        out += name.length;
        *out++ = kCR;
        *out++ = kLF;
    }
}

void StrWListSetText(const StrW* text, KvStrWList* list) {
    CStrWList<void>& strings = *ToStrWList(list);
    try {
        // One of the list's own entries dies with the clearing, so its text is copied first.
        if (IsEntryOf(strings, text)) {
            StrW own(*text);
            strings.SetCapacity(0);
            AddLines(strings, own.chars, own.length);
            return;
        }
        strings.SetCapacity(0);
        AddLines(strings, text->chars, text->length);
    } catch (const std::bad_alloc&) {
        strings.SetCapacity(0);
    }
}
