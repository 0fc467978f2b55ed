// MultiByteBuf storage.
#include "foundation/text/MultiByteBuf.h"

#include "foundation/core/MemMgr.h"
#include "foundation/text/StrW.h"
#include "foundation/text/TextHelpers.h"

#include <cassert>

// Owns a heap block one byte longer than its text, so the terminator has room even at length 0;
// the converting constructor starts from such an empty text and replaces it once the conversion is
// done.
MultiByteBuf::MultiByteBuf(int32_t byteCount)
    : codePage(1252), byteLength(byteCount), bytes(nullptr), usedDefaultChar(false) {
    assert(byteCount >= 0 && "negative byte count");
    bytes = MemMgrAllocArray<char>(size_t(byteCount) + 1);
    bytes[byteCount] = 0;
}

MultiByteBuf::~MultiByteBuf() { MemMgrHeapFree(bytes); }

// The delegated constructor has finished before this body runs, so the destructor still frees
// bytes if the body throws.
MultiByteBuf::MultiByteBuf(const StrW& text, uint32_t targetCodePage) : MultiByteBuf(0) {
    codePage = targetCodePage;
    // The first call only measures; the second fills a block of that size.
    int32_t needed = UnicodeToCodePage(nullptr, 0, nullptr, text.chars, text.length, targetCodePage);
    if (needed <= 0)
        return;
    char* converted = MemMgrAllocArray<char>(size_t(needed) + 1);
    int32_t written = UnicodeToCodePage(converted, needed, &usedDefaultChar, text.chars, text.length, targetCodePage);
    converted[written > 0 ? written : 0] = 0;
    MemMgrHeapFree(bytes);
    bytes = converted;
    byteLength = written > 0 ? written : 0;
}
