// Vertex and index buffers of a device and their manager: dynamic buffers live in the default pool
// and go and come back with the device's resources, static ones are managed and survive a reset.
#pragma once

#include "dxwrap/D3DWrappers.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"

#include <cstdint>

class CQ3DBufferManager;

class CQ3DBuffer : public CObject {
public:
    CQ3DBuffer(CQ3DBufferManager* manager, uint32_t count, uint32_t elementSize, bool dynamic)
        : count(count), dynamic(dynamic), elementSize(elementSize), manager(manager) {}
    // Frees the object only: Release comes first.
    ~CQ3DBuffer() override = default;
    virtual void Create() {}
    virtual void Release() {}
    virtual bool IsCreated() const = 0;

    uint32_t count;       // vertices or indices
    bool dynamic;         // default pool, released with the device
    uint32_t elementSize; // vertex stride, or 2 / 4 bytes per index (0 for another format)
    CQ3DBufferManager* manager; // not owned
};

class CQ3DVertexBuffer : public CQ3DBuffer {
public:
    using CQ3DBuffer::CQ3DBuffer;
    void Create() override;
    void Release() override;
    bool IsCreated() const override { return buffer != nullptr; }

    CD3DVertexBuffer* buffer = nullptr; // owned while created
};

class CQ3DIndexBuffer : public CQ3DBuffer {
public:
    CQ3DIndexBuffer(CQ3DBufferManager* manager, uint32_t count, D3DFORMAT format, bool dynamic);
    void Create() override;
    void Release() override;
    bool IsCreated() const override { return buffer != nullptr; }

    D3DFORMAT format;
    CD3DIndexBuffer* buffer = nullptr; // owned while created
};

class CQ3DBufferManager : public CObject {
public:
    CQ3DBufferManager(CD3DDevice* device, bool softwareVertexProcessing);
    // Releases what the buffers still hold, then deletes them.
    ~CQ3DBufferManager() override;

    CQ3DVertexBuffer* CreateVertexBuffer(uint32_t vertexCount, uint32_t stride, bool dynamic);
    CQ3DIndexBuffer* CreateIndexBuffer(uint32_t indexCount, D3DFORMAT format, bool dynamic);
    // Unlocks nothing: the owner unlocked it. Releases the Direct3D buffer and deletes the buffer; null
    // is ignored.
    void ReleaseBuffer(CQ3DBuffer* buffer);
    // The device's release and restore walks: dynamic buffers, last to first.
    void ReleaseResources();
    void RestoreResources();

    CPtrList<CQ3DBuffer> buffers; // owning
    CD3DDevice* device;           // not owned
    uint32_t extraUsage;          // D3DUSAGE_SOFTWAREPROCESSING with software vertex processing
    bool resourcesExist = false;

private:
    void Add(CQ3DBuffer* buffer);
};
