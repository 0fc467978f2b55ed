// CMemoryStream: a growable block on the library heap.
#pragma once

#include "foundation/io/Stream.h"

#include <cstdint>

// Reports no errors for reads at or past the end (they return fewer bytes); the only errors are
// refusals of a position or size outside 0 to kMaxSize.
class CMemoryStream : public CStream {
public:
    // bytes; a damaged position or size from outside data must not ask the heap for more
    static constexpr int64_t kMaxSize = INT32_MAX;

    CMemoryStream() = default;
    // `initialSize` bytes of undefined content; a negative size is taken as 0.
    explicit CMemoryStream(int64_t initialSize);
    ~CMemoryStream() override;
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    int64_t GetPosition() override { return position; }
    int64_t GetSize() override { return size; }
    int32_t Read(void* buffer, int32_t count, int32_t* error) override;
    // A target outside 0 to kMaxSize keeps the position and reports 0x10009.
    int64_t Seek(const int64_t& offset, int32_t origin, int32_t* error) override;
    // Sizes the block exactly; a size outside 0 to kMaxSize is refused (0x1000f).
    bool SetSize(const int64_t& newSize, int32_t* error) override;
    // Writing beyond the end fills the gap with zeros; growing beyond kMaxSize writes nothing (0x10007).
    int32_t Write(const void* buffer, int32_t count, int32_t* error) override;

    // The content, GetSize() bytes, owned by the stream; null while the capacity is 0.
    uint8_t* GetData() const { return data; }
    int64_t GetCapacity() const { return capacity; }

private:
    void Reallocate(int64_t newCapacity);

    uint8_t* data = nullptr;
    int64_t position = 0;
    int64_t size = 0;
    int64_t capacity = 0; // at least size
};
