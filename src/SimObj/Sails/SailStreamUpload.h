// A sail visual's static stream: the template's values copied beside the moved position, and runs of
// stream data copied into the vertex buffer.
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

// Everything of the template vertex but its position and telltale offset.
template <typename V, typename T>
void SailStreamCopyShape(const T& t, V& v) {
    v.Normal = t.Normal;
    v.TexCoord = t.TexCoord;
    v.TexLabel = t.TexLabel;
    v.LuffX = t.LuffX, v.Chord = t.Chord, v.ChordPos = t.ChordPos;
    v.DraftPos = t.DraftPos, v.DraftDepth = t.DraftDepth;
    v.Item = t.Item;
}
