// A clip mesh that cuts the water out of a hull: the first level of a mesh file as positions in a
// vertex buffer and 16-bit indices.
#pragma once

#include "foundation/core/MemMgr.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CQ3DDevice;
class CQ3DIndexBuffer;
class CQ3DVertexBuffer;
class CSimFrame;

// More vertices than 16-bit indices reach.
inline constexpr int32_t kErrorClipMeshTooLarge = 0x1001F;

struct SMeshBuffers {
    // The loader's error code through `error` (0 on success); a failed load, a file without levels or
    // a level of more than 65536 vertices leaves no buffers, as does a null device.
    SMeshBuffers(const StrW& fileName, CQ3DDevice* device, CSimFrame* frame, int32_t* error);
    ~SMeshBuffers();
    SMeshBuffers(const SMeshBuffers&) = delete;
    SMeshBuffers& operator=(const SMeshBuffers&) = delete;

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    CSimFrame* frame; // not owned
    CQ3DIndexBuffer* indexBuffer = nullptr;
    int32_t indexCount = 0;
    StrW fileName;
    CQ3DDevice* device; // not owned
    CQ3DVertexBuffer* vertexBuffer = nullptr;
    int32_t vertexCount = 0;
    bool drawn = false;
};
