// Copies a run of a sail visual's stream data into its vertex buffer, discarding when dynamic.
#pragma once

#include "Q3D/Q3DBuffers.h"
#include "foundation/containers/ItemArray.h"

#include <cstring>

template <typename T>
void SailStreamUpload(CQ3DVertexBuffer* buffer, const CItemArray<T>& data, int32_t first, int32_t count) {
    if (!buffer || !buffer->buffer || count <= 0)
        return;
    void* out = buffer->buffer->Lock(uint32_t(first) * sizeof(T), uint32_t(count) * sizeof(T),
                                     buffer->dynamic ? D3DLOCK_DISCARD : 0);
    std::memcpy(out, data.data + first, size_t(count) * sizeof(T));
    buffer->buffer->Unlock();
}
