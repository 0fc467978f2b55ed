// Arbitrary bytes as an executable file whose version note is looked up and read.
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"
#include "foundation/system/VersionResource.h"

#include <cstring>

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
};

bool ReadMemory(void* context, uint64_t offset, uint32_t size, uint8_t* dest) {
    const Memory& memory = *static_cast<const Memory*>(context);
    if (offset > memory.size || size > memory.size - offset)
        return false;
    std::memcpy(dest, memory.data + offset, size);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Memory memory{data, size};
    uint64_t offset = 0;
    uint32_t length = 0;
    if (!VersionNoteLocate(ReadMemory, &memory, size, &offset, &length))
        return 0;
    // The block in a buffer of its own size, so that an overread is seen.
    auto* block = static_cast<uint8_t*>(MemMgrHeapAlloc(length ? length : 1));
    if (block && ReadMemory(&memory, offset, length, block)) {
        SFixedFileInfo fixed;
        VersionBlockGetFixed(block, length, &fixed);
        StrW name;
        VersionBlockQuery(block, length, u"StringFileInfo\\041304b0\\ProductName", name);
    }
    MemMgrHeapFree(block);
    return 0;
}
