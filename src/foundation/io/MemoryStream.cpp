// CMemoryStream.
#include "foundation/io/MemoryStream.h"

#include "foundation/io/Files.h"
#include "foundation/core/MemMgr.h"

#include <cstring>

// Keeps the bytes in one heap block, which Write grows with room to spare. The position may lie
// past the size, up to kMaxSize; Read then returns 0 and Write closes the gap. Reallocation can
// move the block, so a pointer from GetData must be fetched again after a Write or SetSize.
CMemoryStream::CMemoryStream(int64_t initialSize) {
    if (initialSize > kMaxSize)
        initialSize = kMaxSize;
    if (initialSize > 0) {
        Reallocate(initialSize);
        size = initialSize;
    }
}

CMemoryStream::~CMemoryStream() { MemMgrHeapFree(data); }

void CMemoryStream::Reallocate(int64_t newCapacity) {
    data = static_cast<uint8_t*>(MemMgrHeapReallocOrThrow(data, size_t(newCapacity)));
    capacity = newCapacity;
}

int32_t CMemoryStream::Read(void* buffer, int32_t count, int32_t* error) {
    *error = 0;
    if (count <= 0 || position >= size)
        return 0;
    int64_t left = size - position;
    int32_t piece = left < count ? int32_t(left) : count;
    memcpy(buffer, data + position, size_t(piece));
    position += piece;
    return piece;
}

int32_t CMemoryStream::Write(const void* buffer, int32_t count, int32_t* error) {
    *error = 0;
    if (count <= 0)
        return 0;
    // Neither operand exceeds INT32_MAX, so the 64-bit sum cannot overflow before it is checked.
    int64_t end = position + count;
    if (end > kMaxSize) {
        *error = files::kErrWrite;
        return 0;
    }
    if (end > size) {
        if (end > capacity) {
            // Amortised appends: + 1024 up to 4096 bytes, then + a quarter.
            int64_t grown = capacity <= 4096 ? capacity + 1024 : capacity + capacity / 4;
            if (grown > kMaxSize)
                grown = kMaxSize;
            // A full block of 8192 bytes grows to 10240 for a one-byte write; a write that needs
            // more gets exactly its end.
            Reallocate(grown < end ? end : grown);
        }
        if (position > size)
            memset(data + size, 0, size_t(position - size));
        size = end;
    }
    memcpy(data + position, buffer, size_t(count));
    position = end;
    return count;
}

int64_t CMemoryStream::Seek(const int64_t& offset, int32_t origin, int32_t* error) {
    *error = 0;
    int64_t base = origin == 0 ? 0 : origin == 1 ? position : origin == 2 ? size : -1;
    if (base < 0)
        return position;
    int64_t target;
    // The addition is checked because an offset near the 64-bit limits would otherwise overflow.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > kMaxSize) {
        *error = files::kErrSeek;
        return position;
    }
    position = target;
    return position;
}

bool CMemoryStream::SetSize(const int64_t& newSize, int32_t* error) {
    *error = 0;
    if (newSize < 0 || newSize > kMaxSize) {
        *error = files::kErrSetSize;
        return false;
    }
    if (newSize == size)
        return true;
    if (newSize != capacity) {
        // Freed by hand so that data is null whenever the capacity is 0, as GetData promises.
        if (newSize == 0) {
            MemMgrHeapFree(data);
            data = nullptr;
            capacity = 0;
        } else {
            Reallocate(newSize);
        }
    }
    size = newSize;
    if (position > size)
        position = size;
    return true;
}
