// D3DX meshes: a vertex buffer of one declaration, an index buffer and one attribute per face.
#include "platform/d3d9/D3DX9.h"

#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/SoftObjects.h"

#include <algorithm>
#include <vector>

namespace d3d9 {
namespace {

uint32_t DeclTypeSize(uint8_t type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_SHORT4: return 8;
    default: return 4;
    }
}

class SoftMesh : public RefCounted<ID3DXMesh> {
public:
    SoftMesh(IDirect3DDevice9* device, uint32_t faces, uint32_t vertices, uint32_t options, uint32_t stride)
        : device(device), faces(faces), vertices(vertices), options(options), stride(stride), attributes(faces, 0) {
        device->AddRef();
    }
    ~SoftMesh() override {
        D3DRelease(vertexBuffer);
        D3DRelease(indexBuffer);
        D3DRelease(declaration);
        device->Release();
    }

    uint32_t GetNumFaces() override { return faces; }
    uint32_t GetNumVertices() override { return vertices; }
    uint32_t GetNumBytesPerVertex() override { return stride; }
    uint32_t GetOptions() override { return options; }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        uint32_t count = MAXD3DDECLLENGTH + 1;
        return declaration->GetDeclaration(out, &count);
    }
    HRESULT GetDevice(IDirect3DDevice9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        device->AddRef();
        *out = device;
        return D3D_OK;
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        vertexBuffer->AddRef();
        *out = vertexBuffer;
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        indexBuffer->AddRef();
        *out = indexBuffer;
        return D3D_OK;
    }
    HRESULT LockVertexBuffer(uint32_t flags, void** data) override { return vertexBuffer->Lock(0, 0, data, flags); }
    HRESULT UnlockVertexBuffer() override { return vertexBuffer->Unlock(); }
    HRESULT LockIndexBuffer(uint32_t flags, void** data) override { return indexBuffer->Lock(0, 0, data, flags); }
    HRESULT UnlockIndexBuffer() override { return indexBuffer->Unlock(); }
    HRESULT LockAttributeBuffer(uint32_t, uint32_t** data) override {
        if (!data || attributesLocked)
            return D3DERR_INVALIDCALL;
        attributesLocked = true;
        *data = attributes.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override {
        if (!attributesLocked)
            return D3DERR_INVALIDCALL;
        attributesLocked = false;
        return D3D_OK;
    }
    HRESULT DrawSubset(uint32_t attribute) override {
        HRESULT hr = device->SetVertexDeclaration(declaration);
        if (!D3DFailed(hr))
            hr = device->SetStreamSource(0, vertexBuffer, 0, stride);
        if (!D3DFailed(hr))
            hr = device->SetIndices(indexBuffer);
        // Runs of consecutive faces with the attribute, each drawn in one call.
        for (uint32_t face = 0; face < faces && !D3DFailed(hr);) {
            if (attributes[face] != attribute) {
                ++face;
                continue;
            }
            uint32_t end = face;
            while (end < faces && attributes[end] == attribute)
                ++end;
            hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, face * 3, end - face);
            face = end;
        }
        return hr;
    }

    IDirect3DDevice9* device;
    uint32_t faces, vertices, options, stride;
    std::vector<uint32_t> attributes;
    bool attributesLocked = false;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

D3DPOOL PoolOf(uint32_t options, uint32_t systemBit, uint32_t managedBit) {
    if (options & systemBit)
        return D3DPOOL_SYSTEMMEM;
    if (options & managedBit)
        return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

} // namespace
} // namespace d3d9

using namespace d3d9;

HRESULT D3DXCreateMesh(uint32_t faces, uint32_t vertices, uint32_t options, const D3DVERTEXELEMENT9* declaration,
                       IDirect3DDevice9* device, ID3DXMesh** mesh) {
    D3D9_HOOK("D3DXCreateMesh");
    if (!declaration || !device || !mesh || faces == 0 || vertices == 0)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    const bool wide = (options & D3DXMESH_32BIT) != 0;
    if (!wide && (vertices > 65535 || faces > 65535))
        return D3DERR_INVALIDCALL;
    uint32_t stride = 0;
    for (int32_t i = 0; declaration[i].Stream != 0xFF; ++i) {
        if (i >= MAXD3DDECLLENGTH || declaration[i].Stream != 0)
            return D3DERR_INVALIDCALL; // meshes hold one stream
        stride = std::max(stride, uint32_t(declaration[i].Offset) + DeclTypeSize(declaration[i].Type));
    }
    if (stride == 0)
        return D3DERR_INVALIDCALL;
    auto* made = new SoftMesh(device, faces, vertices, options, stride);
    uint32_t vbUsage = (options & D3DXMESH_VB_DYNAMIC) ? D3DUSAGE_DYNAMIC : 0;
    uint32_t ibUsage = (options & D3DXMESH_IB_DYNAMIC) ? D3DUSAGE_DYNAMIC : 0;
    HRESULT hr = device->CreateVertexDeclaration(declaration, &made->declaration);
    if (!D3DFailed(hr))
        hr = device->CreateVertexBuffer(vertices * stride, vbUsage, 0,
                                        PoolOf(options, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED),
                                        &made->vertexBuffer, nullptr);
    if (!D3DFailed(hr))
        hr = device->CreateIndexBuffer(faces * 3 * (wide ? 4 : 2), ibUsage, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                       PoolOf(options, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED),
                                       &made->indexBuffer, nullptr);
    if (D3DFailed(hr)) {
        made->Release();
        return hr;
    }
    *mesh = made;
    return D3D_OK;
}
