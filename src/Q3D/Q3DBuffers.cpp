// Vertex and index buffers and their manager.
#include "Q3D/Q3DBuffers.h"

namespace {

// Keeps vertex and index buffer objects alive while the Direct3D buffers inside them come and go.
// The manager's list owns the objects; each object owns its Direct3D buffer between Create and
// Release. Static buffers are created as soon as they are added, dynamic ones only while
// resourcesExist is set, and the release and restore walks toggle both. Contents are not kept, so
// a restored dynamic buffer must be filled again.
constexpr uint32_t kUsageSoftwareProcessing = 0x10;

uint32_t IndexSize(D3DFORMAT format) {
    return format == D3DFMT_INDEX16 ? 2 : format == D3DFMT_INDEX32 ? 4 : 0;
}

uint32_t Usage(const CQ3DBuffer& buffer) {
    return (buffer.dynamic ? D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC : D3DUSAGE_WRITEONLY) | buffer.manager->extraUsage;
}

D3DPOOL Pool(const CQ3DBuffer& buffer) { return buffer.dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED; }

} // namespace

void CQ3DVertexBuffer::Create() {
    // Makes a repeated Create harmless; without the test a second call would leak the first
    // buffer.
    if (!buffer)
        buffer = manager->device->CreateVertexBuffer(count, elementSize, Usage(*this), Pool(*this));
}

void CQ3DVertexBuffer::Release() {
    delete buffer;
    buffer = nullptr;
}

CQ3DIndexBuffer::CQ3DIndexBuffer(CQ3DBufferManager* manager, uint32_t count, D3DFORMAT format, bool dynamic)
    : CQ3DBuffer(manager, count, IndexSize(format), dynamic), format(format) {}

void CQ3DIndexBuffer::Create() {
    if (!buffer)
        buffer = manager->device->CreateIndexBuffer(count, Usage(*this), format, Pool(*this));
}

void CQ3DIndexBuffer::Release() {
    delete buffer;
    buffer = nullptr;
}

CQ3DBufferManager::CQ3DBufferManager(CD3DDevice* device, bool softwareVertexProcessing)
    : device(device), extraUsage(softwareVertexProcessing ? kUsageSoftwareProcessing : 0) {
    buffers.ownsItems = true;
}

CQ3DBufferManager::~CQ3DBufferManager() {
    for (int32_t i = buffers.count - 1; i >= 0; --i)
        buffers.items[i]->Release();
    buffers.SetCount(0);
}

void CQ3DBufferManager::Add(CQ3DBuffer* buffer) {
    try {
        buffers.Append(buffer);
    } catch (...) {
        // The list did not take the buffer, so it is freed here. If Create throws later, the list
        // already owns it.
        delete buffer;
        throw;
    }
    // A dynamic buffer added before RestoreResources stays empty until that call.
    if (!buffer->dynamic || resourcesExist)
        buffer->Create();
}

CQ3DVertexBuffer* CQ3DBufferManager::CreateVertexBuffer(uint32_t vertexCount, uint32_t stride, bool dynamic) {
    auto* buffer = new CQ3DVertexBuffer(this, vertexCount, stride, dynamic);
    Add(buffer);
    return buffer;
}

CQ3DIndexBuffer* CQ3DBufferManager::CreateIndexBuffer(uint32_t indexCount, D3DFORMAT format, bool dynamic) {
    auto* buffer = new CQ3DIndexBuffer(this, indexCount, format, dynamic);
    Add(buffer);
    return buffer;
}

void CQ3DBufferManager::ReleaseBuffer(CQ3DBuffer* buffer) {
    if (!buffer)
        return;
    // Must precede Remove, which deletes the object, whose destructor leaves the Direct3D buffer
    // alone.
    buffer->Release();
    buffers.Remove(buffer);
}

void CQ3DBufferManager::ReleaseResources() {
    resourcesExist = false;
    for (int32_t i = buffers.count - 1; i >= 0; --i)
        if (buffers.items[i]->dynamic)
            buffers.items[i]->Release();
}

void CQ3DBufferManager::RestoreResources() {
    resourcesExist = true;
    for (int32_t i = buffers.count - 1; i >= 0; --i)
        if (buffers.items[i]->dynamic)
            buffers.items[i]->Create();
}
