// Thin owners of Direct3D 9 and D3DX interfaces and the messages of their failures.
#include "dxwrap/D3DWrappers.h"

#include "dxwrap/DXEnumText.h"
#include "foundation/core/Exception.h"
#include "foundation/text/MultiByteBuf.h"
#include "foundation/text/NumberText.h"
#include "platform/d3d9/D3D9Control.h"

#include <cassert>
#include <cstring>

namespace {

// The helpers from here to Multi turn argument values into text for D3DThrow. The texts list the
// arguments in the order of the native call, which often differs from the order of the wrapper's
// own parameters.
StrW Dec(uint32_t value) { return UIntToStr(value); }
StrW Ptr(const void* pointer) { return DollarHex(reinterpret_cast<uintptr_t>(pointer)); }
StrW Hex(uint32_t value) { return DollarHex(value); }
StrW Fmt(D3DFORMAT format) { return StrW(D3DFormatToStr(format)); }
StrW Pool(D3DPOOL pool) { return StrW(D3DPoolToStr(pool)); }
StrW Multi(D3DMULTISAMPLE_TYPE type) { return MultisampleTypeToStr(type, kLanguageEnglish); }

// Makes a wrapper on the library heap; when the heap gives nothing the interface is released and
// the caller gets null.
template <typename Wrapper, typename Interface, typename... Args>
Wrapper* Wrap(Interface* object, Args&&... args) {
    // The reference obtained from Direct3D passes to the wrapper without an AddRef, and the
    // wrapper's destructor gives it back. A call such as Wrap<CD3DTexture>(texture, this, texture)
    // therefore names the interface twice: first as the object to release on failure, then as a
    // constructor argument.
    Wrapper* wrapper = nullptr;
    try {
        wrapper = ObjectCreate<Wrapper>(std::forward<Args>(args)...);
    } catch (...) {
        // No wrapper is left to own the reference here, so it is dropped before the exception
        // travels on to the caller.
        object->Release();
        throw;
    }
    if (!wrapper)
        object->Release();
    return wrapper;
}

// A plain record on the library heap for an interface just made; the interface is released when
// the heap gives nothing or the out-of-memory reaction throws.
template <typename Record>
Record* NewRecord(IUnknownD3D* object) {
    // The interface is passed only so that it can be released on failure. The caller must store it
    // in the returned record itself, because the record's destructor knows nothing of it until
    // then.
    void* block = nullptr;
    try {
        block = MemMgrHeapAlloc(sizeof(Record));
    } catch (...) {
        object->Release();
        throw;
    }
    if (!block) {
        object->Release();
        return nullptr;
    }
    // The global placement form is required: D3DHeapRecord declares its own operator new, which
    // hides placement new for the records. A later delete goes through D3DHeapRecord to
    // MemMgrHeapFree.
    return ::new (block) Record;
}

} // namespace

// Each offset is the sum of the sizes before it: FLOAT3 takes 12 bytes, FLOAT2 8, UBYTE4 4 and
// FLOAT4 16, which gives 0, 12, 24, 32, 36, 52 and 64. The last FLOAT3 ends at 64 + 12 = 76, the
// value of kMeshVertexSize, so a changed element means changing the later offsets and that
// constant too. D3DDECL_END is the eighth entry and closes the list for Direct3D.
const D3DVERTEXELEMENT9 kMeshDeclaration[8] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 36, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 52, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 64, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    D3DDECL_END,
};

void D3DThrow(HRESULT result, const StrW& call) {
    throw CException(StrW(d3d9::ErrorDescription(result)) + call);
}

SD3DSwapChain::~SD3DSwapChain() {
    // The surface wrapper holds its own reference to the back buffer and gives it up before the
    // chain goes. The pointer stays null when no back buffer could be had, and delete then does
    // nothing.
    delete backBuffer;
    D3DRelease(chain);
}

SD3DVertexDeclaration::~SD3DVertexDeclaration() { D3DRelease(declaration); }

// --- Device ---

CD3DDevice::~CD3DDevice() {
    // The swap chain records hold interfaces of this device, so they go before the device
    // reference is dropped. Resources from the Create methods are not tracked here: their holders
    // delete them, and their owner pointer is not valid after this object is gone.
    ReleaseSwapChains();
    D3DRelease(device);
}

CD3DDevice* CD3DDevice::Create(uint32_t adapter, IDirect3D9* direct3D, D3DDEVTYPE deviceType, HWND focusWindow,
                               uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* presentParameters) {
    IDirect3DDevice9* made = nullptr;
    HRESULT hr = direct3D->CreateDevice(adapter, deviceType, focusWindow, behaviorFlags, presentParameters, &made);
    if (D3DFailed(hr)) {
        StrW parameters;
        // With this flag presentParameters points to an array with one entry per adapter of the
        // group, otherwise to a single structure. The distinction matters here only for printing
        // the right number of entries.
        if (behaviorFlags & D3DCREATE_ADAPTERGROUP_DEVICE) {
            D3DCAPS9 caps;
            // If the capabilities cannot be read, only the first entry is printed, since nothing
            // else tells how long the array is.
            int32_t count = 1;
            if (!D3DFailed(direct3D->GetDeviceCaps(adapter, deviceType, &caps)))
                count = int32_t(caps.NumberOfAdaptersInGroup);
            parameters = PresentParamsArrayToStr(presentParameters, count);
        } else {
            parameters = PresentParamsToStr(*presentParameters);
        }
        D3DThrow(hr, u": IDirect3D9->CreateDevice(" + Dec(adapter) + u", " + D3DDevTypeToStr(deviceType) + u", " +
                         Ptr(focusWindow) + u", " + Hex(behaviorFlags) + u", " + parameters + u", " + Ptr(&made) +
                         u")");
    }
    CD3DDevice* wrapper = Wrap<CD3DDevice>(made);
    // The constructor takes no interface, so ownership passes with this assignment. When the
    // wrapper is null, Wrap has already released the device.
    if (wrapper)
        wrapper->device = made;
    return wrapper;
}

void CD3DDevice::InitSwapChains() {
    // Makes a repeated call rebuild the array instead of appending to it. Direct3D refuses to
    // reset a device while references to its implicit back buffers are held, so ReleaseSwapChains
    // has to come before a reset and this method after it.
    ReleaseSwapChains();
    uint32_t count = device->GetNumberOfSwapChains();
    assert(count <= uint32_t(kD3DMaxSwapChains) && "more implicit swap chains than records");
    // The second condition keeps the writes inside the array in builds where the assert is
    // compiled out. Swap chains beyond the sixteenth then get no record.
    for (uint32_t i = 0; i < count && i < uint32_t(kD3DMaxSwapChains); ++i) {
        auto* record = new SD3DSwapChain;
        record->device = this;
        // Entered in the array before anything is fetched, so if wrapping the back buffer throws,
        // the record still belongs to the device and ReleaseSwapChains deletes it.
        swapChains[swapChainCount++] = record;
        // A chain that cannot be had keeps its empty record, so that array index and swap chain
        // number stay equal. If chain 0 of two fails, swapChains[0] has a null chain and
        // swapChains[1] still describes chain 1. Users of the array must therefore expect null in
        // chain and backBuffer.
        if (D3DFailed(device->GetSwapChain(i, &record->chain)))
            continue;
        IDirect3DSurface9* back = nullptr;
        // A failure here is not thrown: the record simply keeps a null backBuffer. On success
        // GetBackBuffer has added a reference, which the wrapper takes over.
        if (!D3DFailed(record->chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)))
            record->backBuffer = Wrap<CD3DSurface>(back, this, back);
    }
}

void CD3DDevice::ReleaseSwapChains() {
    while (swapChainCount > 0) {
        // The count drops before the delete, so it never includes a record that is being
        // destroyed. With three records the order is 2, 1, 0, and a call on an empty array does
        // nothing.
        --swapChainCount;
        delete swapChains[swapChainCount];
        swapChains[swapChainCount] = nullptr;
    }
}

void CD3DDevice::ColorFill(CD3DSurface* surface, D3DCOLOR color) {
    // The null rectangle fills the whole surface.
    HRESULT hr = device->ColorFill(surface->Get(), nullptr, color);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::ColorFill(" + Ptr(surface) + u", NULL, $" + IntToHexStr(color, 8) + u")");
}

SD3DSwapChain* CD3DDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentParameters) {
    IDirect3DSwapChain9* chain = nullptr;
    HRESULT hr = device->CreateAdditionalSwapChain(presentParameters, &chain);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::CreateAdditionalSwapChain(" + PresentParamsToStr(*presentParameters) +
                         u", " + Ptr(&chain) + u")");
    // NewRecord releases the chain itself when it throws or returns null, so nothing is left to
    // clean up on the null path.
    auto* record = NewRecord<SD3DSwapChain>(chain);
    if (!record)
        return nullptr;
    record->device = this;
    // Stored before the back buffer is fetched: from here on, deleting the record also releases
    // the chain, which the catch block below relies on.
    record->chain = chain;
    IDirect3DSurface9* back = nullptr;
    try {
        if (!D3DFailed(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)))
            record->backBuffer = Wrap<CD3DSurface>(back, this, back);
    } catch (...) {
        // Wrap has already released the back buffer when it throws, and backBuffer is still null,
        // so this delete releases just the chain.
        delete record;
        throw;
    }
    return record;
}

CD3DIndexBuffer* CD3DDevice::CreateIndexBuffer(uint32_t indexCount, uint32_t usage, D3DFORMAT format, D3DPOOL pool) {
    // Direct3D wants bytes, while callers count indices: 36 indices take 72 bytes as INDEX16 and
    // 144 as INDEX32.
    uint32_t length = format == D3DFMT_INDEX16 ? indexCount * 2 : format == D3DFMT_INDEX32 ? indexCount * 4 : 0;
    IDirect3DIndexBuffer9* buffer = nullptr;
    HRESULT hr = device->CreateIndexBuffer(length, usage, format, pool, &buffer, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::CreateIndexBuffer(" + Dec(length) + u", " + Hex(usage) + u", " + Fmt(format) +
                         u", " + Pool(pool) + u", " + Ptr(&buffer) + u", NULL)");
    return Wrap<CD3DIndexBuffer>(buffer, this, buffer);
}

CD3DVertexBuffer* CD3DDevice::CreateVertexBuffer(uint32_t vertexCount, uint32_t vertexSize, uint32_t usage,
                                                 D3DPOOL pool) {
    // For example, 100 mesh vertices of 76 bytes ask for 7600 bytes. The 0 passed as FVF below
    // means that the buffer carries no fixed vertex format, so the layout has to come from
    // elsewhere, such as a vertex declaration.
    uint32_t length = vertexCount * vertexSize;
    IDirect3DVertexBuffer9* buffer = nullptr;
    HRESULT hr = device->CreateVertexBuffer(length, usage, 0, pool, &buffer, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::CreateVertexBuffer(" + Dec(length) + u", " + Hex(usage) + u", 0, " +
                         Pool(pool) + u", " + Ptr(&buffer) + u", NULL)");
    return Wrap<CD3DVertexBuffer>(buffer, this, buffer);
}

CD3DTexture* CD3DDevice::CreateTexture(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t levels,
                                       uint32_t usage, D3DPOOL pool) {
    IDirect3DTexture9* texture = nullptr;
    // Direct3D takes levels and usage before the format, this method takes them after it. Levels
    // and usage are both plain uint32_t, so swapping them would compile without complaint. A level
    // count of 0 asks for the full mipmap chain.
    HRESULT hr = device->CreateTexture(width, height, levels, usage, format, pool, &texture, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u"IDirect3DDevice9::CreateTexture(" + Dec(width) + u", " + Dec(height) + u", " + Dec(levels) +
                         u", " + Hex(usage) + u", " + Fmt(format) + u", " + Pool(pool) + u", " + Ptr(&texture) +
                         u", NULL)");
    return Wrap<CD3DTexture>(texture, this, texture);
}

CD3DCubeTexture* CD3DDevice::CreateCubeTexture(uint32_t edgeLength, D3DFORMAT format, uint32_t levels, uint32_t usage,
                                               D3DPOOL pool) {
    IDirect3DCubeTexture9* texture = nullptr;
    // A cube face is square, so one edge length stands for both width and height.
    HRESULT hr = device->CreateCubeTexture(edgeLength, levels, usage, format, pool, &texture, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u"IDirect3DDevice9::CreateCubeTexture(" + Dec(edgeLength) + u", " + Dec(levels) + u", " +
                         Hex(usage) + u", " + Fmt(format) + u", " + Pool(pool) + u", " + Ptr(&texture) + u", NULL)");
    return Wrap<CD3DCubeTexture>(texture, this, texture);
}

CD3DVolumeTexture* CD3DDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, D3DFORMAT format,
                                                   uint32_t levels, uint32_t usage, D3DPOOL pool) {
    IDirect3DVolumeTexture9* texture = nullptr;
    // The depth counts slices and sits with the sizes. As in CreateTexture, levels and usage move
    // ahead of the format for the native call.
    HRESULT hr = device->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, &texture, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u"IDirect3DDevice9::CreateVolumeTexture(" + Dec(width) + u", " + Dec(height) + u", " + Dec(depth) +
                         u", " + Dec(levels) + u", " + Hex(usage) + u", " + Fmt(format) + u", " + Pool(pool) + u", " +
                         Ptr(&texture) + u", NULL)");
    return Wrap<CD3DVolumeTexture>(texture, this, texture);
}

CD3DTexture* CD3DDevice::CreateTextureFromFile(const StrW& fileName, uint32_t width, uint32_t height,
                                               D3DFORMAT format, uint32_t mipLevels, uint32_t usage, D3DPOOL pool) {
    IDirect3DTexture9* texture = nullptr;
    // Both the image filter and the mipmap filter are left to the D3DX defaults. The 0 after them
    // is the colour key and turns colour keying off, and the two nulls ask for neither image
    // information nor a palette.
    HRESULT hr = D3DXCreateTextureFromFileExW(device, fileName.chars, width, height, mipLevels, usage, format, pool,
                                              D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    if (D3DFailed(hr))
        D3DThrow(hr, u": D3DXCreateTextureFromFileExW(" + Ptr(device) + u", '" + fileName + u"', " + Dec(width) + u", " +
                         Dec(height) + u", " + Dec(mipLevels) + u", " + Hex(usage) + u", " + Fmt(format) + u", " +
                         Pool(pool) + u", D3DX_DEFAULT, D3DX_DEFAULT, 0, $0, " + Ptr(&texture) + u")");
    return Wrap<CD3DTexture>(texture, this, texture);
}

CD3DCubeTexture* CD3DDevice::CreateCubeTextureFromFile(const StrW& fileName, uint32_t size, D3DFORMAT format,
                                                       uint32_t mipLevels, uint32_t usage, D3DPOOL pool) {
    IDirect3DCubeTexture9* texture = nullptr;
    // One size serves for all faces. Filters, colour key and the unused outputs are the same as in
    // CreateTextureFromFile.
    HRESULT hr = D3DXCreateCubeTextureFromFileExW(device, fileName.chars, size, mipLevels, usage, format, pool,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    if (D3DFailed(hr))
        D3DThrow(hr, u": D3DXCreateCubeTextureFromFileExW(" + Ptr(device) + u", '" + fileName + u"', " + Dec(size) +
                         u", " + Dec(mipLevels) + u", " + Hex(usage) + u", " + Fmt(format) + u", " + Pool(pool) +
                         u", D3DX_DEFAULT, D3DX_DEFAULT, 0, $0, " + Ptr(&texture) + u")");
    return Wrap<CD3DCubeTexture>(texture, this, texture);
}

CD3DVolumeTexture* CD3DDevice::CreateVolumeTextureFromFile(const StrW& fileName, uint32_t width, uint32_t height,
                                                           uint32_t depth, D3DFORMAT format, uint32_t mipLevels,
                                                           uint32_t usage, D3DPOOL pool) {
    IDirect3DVolumeTexture9* texture = nullptr;
    // Differs from the plain texture call only in the added depth; a failure is thrown with the
    // file name in its text, before anything has been wrapped.
    HRESULT hr = D3DXCreateVolumeTextureFromFileExW(device, fileName.chars, width, height, depth, mipLevels, usage,
                                                    format, pool, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                    &texture);
    if (D3DFailed(hr))
        D3DThrow(hr, u": D3DXCreateVolumeTextureFromFileExW(" + Ptr(device) + u", '" + fileName + u"', " + Dec(width) +
                         u", " + Dec(height) + u", " + Dec(depth) + u", " + Dec(mipLevels) + u", " + Hex(usage) +
                         u", " + Fmt(format) + u", " + Pool(pool) + u", D3DX_DEFAULT, D3DX_DEFAULT, 0, $0, " +
                         Ptr(&texture) + u")");
    return Wrap<CD3DVolumeTexture>(texture, this, texture);
}

CD3DSurface* CD3DDevice::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality) {
    IDirect3DSurface9* surface = nullptr;
    // The 0 after the quality is the Lockable argument, so such a target cannot be read through
    // CD3DSurface::LockRect. The message spells it as false and has to follow if the argument
    // changes.
    HRESULT hr = device->CreateRenderTarget(width, height, format, multiSample, multiSampleQuality, 0, &surface, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::CreateRenderTarget(" + Dec(width) + u", " + Dec(height) + u", " +
                         Fmt(format) + u", " + Multi(multiSample) + u", " + Dec(multiSampleQuality) + u", false, " +
                         Ptr(&surface) + u", NULL)");
    return Wrap<CD3DSurface>(surface, this, surface);
}

CD3DSurface* CD3DDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality) {
    IDirect3DSurface9* surface = nullptr;
    // The 1 is the Discard argument: the depth contents may be lost once another depth surface is
    // set, so a user must not count on them afterwards.
    HRESULT hr = device->CreateDepthStencilSurface(width, height, format, multiSample, multiSampleQuality, 1, &surface,
                                                   nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::CreateDepthStencilSurface(" + Dec(width) + u", " + Dec(height) + u", " +
                         Fmt(format) + u", " + Multi(multiSample) + u", " + Dec(multiSampleQuality) + u", true, " +
                         Ptr(&surface) + u", NULL)");
    return Wrap<CD3DSurface>(surface, this, surface);
}

CD3DSurface* CD3DDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height) {
    IDirect3DSurface9* surface = nullptr;
    // A scratch surface lives in system memory and can be locked, but the device cannot render
    // with it. Being outside the default pool, it does not have to be released before a device
    // reset.
    HRESULT hr = device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &surface, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::CreateOffscreenPlainSurface(" + Dec(width) + u", " + Dec(height) +
                         u", A8R8G8B8, SCRATCH, " + Ptr(&surface) + u", NULL)");
    return Wrap<CD3DSurface>(surface, this, surface);
}

ID3DXMesh* CD3DDevice::CreateMesh(uint32_t vertexCount, uint32_t faceCount, uint32_t options) {
    ID3DXMesh* mesh = nullptr;
    // D3DXCreateMesh takes the face count first, this method the vertex count. Both are uint32_t,
    // so a swap would go unnoticed by the compiler. The result is returned bare, and the caller
    // must call Release on it.
    HRESULT hr = D3DXCreateMesh(faceCount, vertexCount, options, kMeshDeclaration, device, &mesh);
    if (D3DFailed(hr))
        D3DThrow(hr, u": D3DXCreateMesh(" + Dec(faceCount) + u", " + Dec(vertexCount) + u", " + Hex(options) + u", " +
                         Ptr(kMeshDeclaration) + u", " + Ptr(device) + u", " + Ptr(&mesh) + u")");
    return mesh;
}

CD3DEffect* CD3DDevice::CreateEffect(const void* sourceData, uint32_t sourceLength) {
    ID3DXEffect* effect = nullptr;
    // The effect is made without macros, include handler or parameter pool, so the source has to
    // be complete in itself. The flag gives up cloning, so CloneEffect cannot be used on the
    // result. Compile messages are not collected, and a failure reports just the result code and
    // the arguments.
    HRESULT hr = D3DXCreateEffect(device, sourceData, sourceLength, nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr,
                                  &effect, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u": D3DXCreateEffect(" + Ptr(device) + u", " + Ptr(sourceData) + u", " + Dec(sourceLength) +
                         u", NULL, NULL, D3DXFX_NOT_CLONEABLE, NULL, " + Ptr(&effect) + u", NULL)");
    return Wrap<CD3DEffect>(effect, effect);
}

CD3DQueryEvent* CD3DDevice::CreateQueryEvent(bool& supported) {
    IDirect3DQuery9* query = nullptr;
    HRESULT hr = device->CreateQuery(D3DQUERYTYPE_EVENT, &query);
    // Tested before the general failure check, because a missing query type is an expected answer
    // and must not become an exception.
    if (hr == D3DERR_NOTAVAILABLE) {
        supported = false;
        // Wrap is not used here: with no interface to release, its failure path would call Release
        // on null. Callers have to look at `supported` before they use the query.
        return ObjectCreate<CD3DQueryEvent>(nullptr);
    }
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::CreateQuery(8, " + Ptr(&query) + u")");
    supported = true;
    return Wrap<CD3DQueryEvent>(query, query);
}

SD3DVertexDeclaration* CD3DDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements) {
    IDirect3DVertexDeclaration9* declaration = nullptr;
    HRESULT hr = device->CreateVertexDeclaration(elements, &declaration);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DDevice9::CreateVertexDeclaration(" + Ptr(elements) + u", " + Ptr(&declaration) + u")");
    auto* record = NewRecord<SD3DVertexDeclaration>(declaration);
    if (!record)
        return nullptr;
    // Until this assignment the record does not own the declaration; afterwards its destructor
    // releases it.
    record->declaration = declaration;
    return record;
}

// --- Resources ---

CD3DResource::~CD3DResource() { D3DRelease(resource); }

void* CD3DIndexBuffer::Lock(uint32_t offset, uint32_t size, uint32_t flags) {
    void* data = nullptr;
    // Offset and size are in bytes, not in indices, and 0 for both locks the whole buffer. The
    // returned pointer is valid only until Unlock, so each successful Lock needs its Unlock.
    HRESULT hr = Get()->Lock(offset, size, &data, flags);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DIndexBuffer9::Lock(" + Dec(offset) + u", " + Dec(size) + u", " + Ptr(&data) + u", " +
                         Hex(flags) + u")");
    return data;
}

void CD3DIndexBuffer::Unlock() {
    HRESULT hr = Get()->Unlock();
    if (D3DFailed(hr))
        D3DThrow(hr, StrW(u": IDirect3DIndexBuffer9::Unlock()"));
}

void* CD3DVertexBuffer::Lock(uint32_t offset, uint32_t size, uint32_t flags) {
    void* data = nullptr;
    // The same rules as for the index buffer: byte units, 0 and 0 for everything, and a pointer
    // that ends with Unlock. Vertex 10 of a mesh buffer starts at byte 760.
    HRESULT hr = Get()->Lock(offset, size, &data, flags);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DVertexBuffer9::Lock(" + Dec(offset) + u", " + Dec(size) + u", " + Ptr(&data) + u", " +
                         Hex(flags) + u")");
    return data;
}

void CD3DVertexBuffer::Unlock() {
    HRESULT hr = Get()->Unlock();
    if (D3DFailed(hr))
        D3DThrow(hr, StrW(u": IDirect3DVertexBuffer9::Unlock()"));
}

void* CD3DSurface::LockRect(int32_t& pitch) {
    D3DLOCKED_RECT locked{};
    // The null rectangle takes the whole surface, and because of the read-only flag nothing may be
    // written through the pointer. The $10 in the message is the value of D3DLOCK_READONLY.
    HRESULT hr = Get()->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DSurface9::LockRect(" + Ptr(&locked) + u", NULL, $10)");
    // Rows may be padded, so a reader must step from row to row by the pitch and not by width
    // times pixel size.
    pitch = locked.Pitch;
    return locked.pBits;
}

void CD3DSurface::UnlockRect() {
    HRESULT hr = Get()->UnlockRect();
    if (D3DFailed(hr))
        D3DThrow(hr, StrW(u": IDirect3DSurface9::UnlockRect()"));
}

void CD3DSurface::LoadFromMemory(const void* sourceMemory, uint32_t sourcePitch, const RECT& sourceRect) {
    // The two nulls after the target stand for its palette and rectangle, the latter meaning the
    // whole surface. Without filtering nothing is scaled, so the source rectangle should have the
    // size of the surface. The pitch is the byte distance between source rows: 1024 for a tightly
    // packed image 256 pixels wide.
    HRESULT hr = D3DXLoadSurfaceFromMemory(Get(), nullptr, nullptr, sourceMemory, D3DFMT_A8R8G8B8, sourcePitch, nullptr,
                                           &sourceRect, D3DX_FILTER_NONE, 0);
    if (D3DFailed(hr))
        D3DThrow(hr, u": D3DXLoadSurfaceFromMemory(" + Ptr(Get()) + u", NULL, NULL, " + Ptr(sourceMemory) +
                         u", A8R8G8B8, " + Dec(sourcePitch) + u", NULL, " + RectToStr(&sourceRect) + u", 1, 0)");
}

void CD3DSurface::LoadFromSurface(CD3DSurface* sourceSurface, uint32_t filter) {
    // Both rectangles are null, so the whole source goes onto the whole target. When the sizes
    // differ, `filter` decides how the image is scaled.
    HRESULT hr = D3DXLoadSurfaceFromSurface(Get(), nullptr, nullptr, sourceSurface->Get(), nullptr, nullptr, filter, 0);
    if (D3DFailed(hr))
        D3DThrow(hr, u": D3DXLoadSurfaceFromSurface(" + Ptr(Get()) + u", NULL, NULL, " + Ptr(sourceSurface->Get()) +
                         u", NULL, NULL, " + Dec(filter) + u", 0)");
}

CD3DBaseTexture::CD3DBaseTexture(CD3DDevice* device, IDirect3DBaseTexture9* texture)
    : CD3DResource(device, texture), levelCount(int32_t(texture->GetLevelCount())) {}

// The base class stores a plain IUnknownD3D pointer. The downcast holds because the constructor
// accepts nothing but a texture interface.
IDirect3DBaseTexture9* CD3DBaseTexture::GetBase() const { return static_cast<IDirect3DBaseTexture9*>(resource); }

CD3DTexture::~CD3DTexture() {
    // This body runs before the CD3DResource destructor, so the level surfaces are released before
    // the texture itself. Slots of levels that were never asked for are null and are skipped by
    // delete.
    for (int32_t i = kD3DTextureSurfaceSlots - 1; i >= 0; --i)
        delete surfaces[i];
}

CD3DSurface* CD3DTexture::GetSurfaceLevel(uint32_t level) {
    // Levels 0 to 15 fit, enough for the full chain of a texture with a 32768 texel edge. The
    // assert is the only check, so callers must keep the level in range.
    assert(level < uint32_t(kD3DTextureSurfaceSlots) && "texture level beyond the surface slots");
    if (!surfaces[level]) {
        IDirect3DSurface9* surface = nullptr;
        HRESULT hr = Get()->GetSurfaceLevel(level, &surface);
        if (D3DFailed(hr))
            D3DThrow(hr, u": IDirect3DTexture9::GetSurfaceLevel(" + Dec(level) + u", " + Ptr(&surface) + u")");
        // The texture keeps the wrapper, so repeated calls return the same pointer and the caller
        // must not delete it. If Wrap returns null the slot stays empty, and the next call tries
        // again.
        surfaces[level] = Wrap<CD3DSurface>(surface, owner, surface);
    }
    return surfaces[level];
}

void* CD3DTexture::LockRect(const RECT* rect, uint32_t flags, int32_t& pitch) {
    D3DLOCKED_RECT locked{};
    // The first argument fixes mipmap level 0, which UnlockRect below has to match. With a
    // rectangle, the returned pointer addresses that rectangle's top left corner, while the pitch
    // still spans a full row of the level.
    HRESULT hr = Get()->LockRect(0, &locked, rect, flags);
    if (D3DFailed(hr))
        D3DThrow(hr, u": IDirect3DTexture9::LockRect(0, " + Ptr(&locked) + u", " + RectToStr(rect) + u", " + Hex(flags) +
                         u")");
    pitch = locked.Pitch;
    return locked.pBits;
}

void CD3DTexture::UnlockRect() {
    HRESULT hr = Get()->UnlockRect(0);
    if (D3DFailed(hr))
        D3DThrow(hr, StrW(u": IDirect3DTexture9::UnlockRect(0)"));
}

CD3DCubeTexture::~CD3DCubeTexture() {
    for (int32_t i = kD3DTextureSurfaceSlots - 1; i >= 0; --i)
        delete surfaces[i];
}

// --- Effects and queries ---

CD3DBaseEffect::~CD3DBaseEffect() { D3DRelease(effect); }

D3DXHANDLE CD3DBaseEffect::GetParameterByName(const StrW& name) {
    // 65001 is the UTF-8 code page. The buffer is a named local so that its bytes stay valid for
    // the whole lookup.
    MultiByteBuf utf8(name, 65001);
    // The null parent makes the search start at the top-level parameters. An unknown name comes
    // back as a null handle and not as an exception, so the caller has to check.
    return effect->GetParameterByName(nullptr, utf8.bytes);
}

D3DXHANDLE CD3DBaseEffect::GetTechniqueByName(const StrW& name) {
    MultiByteBuf utf8(name, 65001);
    return effect->GetTechniqueByName(utf8.bytes);
}

// Static because it runs while the base class is still waiting for its interface. If it throws, no
// base object exists yet and there is nothing to release.
ID3DXEffectCompiler* CD3DEffectCompiler::Create(const char* sourceData, uint32_t sourceLength,
                                                const D3DXMACRO* defines) {
    ID3DXEffectCompiler* compiler = nullptr;
    HRESULT hr = D3DXCreateEffectCompiler(sourceData, sourceLength, defines, nullptr, 0, &compiler, nullptr);
    if (D3DFailed(hr))
        D3DThrow(hr, u": D3DXCreateEffectCompiler(" + Ptr(sourceData) + u", " + Dec(sourceLength) + u", " +
                         Ptr(defines) + u", NULL, 0, " + Ptr(&compiler) + u", NULL)");
    return compiler;
}

CD3DEffectCompiler::CD3DEffectCompiler(const char* sourceData, uint32_t sourceLength, const D3DXMACRO* defines)
    : CD3DBaseEffect(Create(sourceData, sourceLength, defines)) {}

void CD3DEffectCompiler::CompileEffect(uint32_t flags, CHeapBuffer<uint8_t>& output) {
    ID3DXBuffer* compiled = nullptr;
    // The null drops the compiler's error text, so a failure carries just the result code and the
    // call.
    HRESULT hr = Get()->CompileEffect(flags, &compiled, nullptr);
    // Not told by the wrappers' contract: a failed compilation is reported like every other call.
    if (D3DFailed(hr))
        D3DThrow(hr, u": ID3DXEffectCompiler::CompileEffect(" + Hex(flags) + u", " + Ptr(&compiled) + u", NULL)");
    // The result is copied into the caller's buffer, so that the D3DX buffer can be released here
    // and `output` does not depend on it.
    output.SetSize(int32_t(compiled->GetBufferSize()));
    if (output.count > 0)
        std::memcpy(output.data, compiled->GetBufferPointer(), size_t(output.count));
    compiled->Release();
}

// Also runs for the wrapper that CreateQueryEvent makes without a query, so the release has to
// cope with a null pointer.
CD3DQuery::~CD3DQuery() { D3DRelease(query); }
