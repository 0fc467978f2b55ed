// A memory stream that records the count of every write it receives, to see how a caller chunks.
#pragma once

#include "foundation/io/MemoryStream.h"

#include <cstdint>
#include <vector>

class WriteCountingStream : public CMemoryStream {
public:
    std::vector<int32_t> writes;
    int32_t Write(const void* buffer, int32_t count, int32_t* error) override {
        writes.push_back(count);
        return CMemoryStream::Write(buffer, count, error);
    }
};
