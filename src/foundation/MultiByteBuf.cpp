// MultiByteBuf storage.
#include "foundation/MultiByteBuf.h"

#include "foundation/MemMgr.h"

#include <cassert>

MultiByteBuf::MultiByteBuf(int32_t byteCount)
    : codePage(1252), byteLength(byteCount), bytes(nullptr), usedDefaultChar(false) {
    assert(byteCount >= 0 && "negative byte count");
    bytes = MemMgrAllocArray<char>(size_t(byteCount) + 1);
    bytes[byteCount] = 0;
}

MultiByteBuf::~MultiByteBuf() { MemMgrHeapFree(bytes); }
