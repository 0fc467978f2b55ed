// CQ3DSurface: one Direct3D surface of the device (render targets, depth-stencil surfaces, back
// buffers) or of a texture level, with its format.
#pragma once

#include "dxwrap/D3DWrappers.h"
#include "foundation/core/MemMgr.h"

class CQ3DSurface {
public:
    // Reads the format once; a failed read throws as the wrappers do.
    CQ3DSurface(CD3DSurface* surface, bool ownsSurface);
    // Deletes the wrapper when the surface owns it.
    virtual ~CQ3DSurface();
    CQ3DSurface(const CQ3DSurface&) = delete;
    CQ3DSurface& operator=(const CQ3DSurface&) = delete;

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    CD3DSurface* surface;
    D3DFORMAT format;
    bool ownsSurface;
};
