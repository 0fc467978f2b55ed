// The interfaces of the engine's Direct3D 9 layer. They are abstract so that the software device of
// this folder and a later hardware (OpenGL) backend can stand behind the same calls; every object is
// reference counted: AddRef and Release answer the new count, and the last Release frees the object.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// Declares the abstract calls through which the engine reaches Direct3D 9, mirroring the shape of
// the original COM interfaces. Control starts at Direct3DCreate9, whose root object describes the
// adapters and creates a device; the device then creates the textures, buffers, surfaces, shaders
// and queries that its Set and Draw calls work with. Results come back as HRESULT codes and new
// objects through pointer-to-pointer parameters. The interfaces name each other in their
// parameters, so they are declared ahead of their definitions. Their destructors are protected and
// not virtual, which leaves Release as the way to give an object up.
struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;
struct IDirect3DCubeTexture9;
struct IDirect3DVolumeTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DSwapChain9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DQuery9;

// Compares field by field and stops at the first difference. QueryInterface and GetContainer take
// such an id, so an implementation can use this to tell which interface is wanted.
inline bool operator==(const D3DGUID& a, const D3DGUID& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    // The last eight bytes are an array, which has no built-in comparison by value in C++;
    // comparing the arrays directly would compare addresses.
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

// The standard COM identity of IUnknown, which QueryInterface is expected to recognise on any
// object. An inline constant can be defined in a header that many sources include.
inline constexpr D3DGUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The root of all the interfaces below. As in COM, a pointer obtained through QueryInterface
// carries a reference of its own, which the receiver has to release.
struct IUnknownD3D {
    virtual HRESULT QueryInterface(const D3DGUID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so `delete` on an interface pointer does not compile; it would bypass the count
    // and, without a virtual destructor, the implementing class.
    ~IUnknownD3D() = default;
};

struct IDirect3D9 : IUnknownD3D {
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Counts the modes of one format only; EnumAdapterModes takes an index from 0 to this count
    // minus 1, with the same format.
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) = 0;
    // The Check calls answer with a result code and not a truth value: D3D_OK is zero, so testing
    // the answer as a boolean would turn its meaning round.
    virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int32_t windowed) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                               int32_t windowed, D3DMULTISAMPLE_TYPE multiSample,
                                               uint32_t* qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    // The handle is meant for MonitorRectOf and VideoMemoryOf, which look it up in the adapter
    // description.
    virtual HMONITOR GetAdapterMonitor(uint32_t adapter) = 0;
    // For an adapter-group device `parameters` holds one record per head of the group.
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3D9() = default;
};

// What textures, surfaces and buffers share. GetType lets code that holds only this base pointer
// find out which interface it may cast to.
struct IDirect3DResource9 : IUnknownD3D {
    // Follows the Direct3D rule for getters: the device comes back with a reference added, so a
    // caller that forgets to release it keeps the device alive.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    // The texture or swap chain that holds the surface (AddRef'ed); E_NOINTERFACE_RESULT for a standalone one.
    virtual HRESULT GetContainer(const D3DGUID& iid, void** container) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* description) = 0;
    // A null rectangle locks the whole surface. Step from row to row by the returned pitch and not
    // by width times pixel size, since rows may be padded. The pointer is good only until
    // UnlockRect.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};

// The common type that SetTexture accepts, so plain, cube and volume textures go through one call.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual uint32_t GetLevelCount() = 0;
    virtual void GenerateMipSubLevels() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* description) = 0;
    // The surface is a view of the level's own pixels and comes back with a reference that the
    // caller releases.
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

// Six square faces, each with its own chain of levels, so a face has to be named along with the
// level.
struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* description) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) = 0;

protected:
    ~IDirect3DCubeTexture9() = default;
};

struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(uint32_t level, D3DVOLUME_DESC* description) = 0;
    // A box has two strides: the row pitch leads to the next row, the slice pitch to the next
    // depth slice.
    virtual HRESULT LockBox(uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box, uint32_t flags) = 0;
    virtual HRESULT UnlockBox(uint32_t level) = 0;

protected:
    ~IDirect3DVolumeTexture9() = default;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // offset and size 0 lock the whole buffer.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* description) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    // Offset and size are in bytes: to lock 30 indices of 16 bits from index 10 on, pass offset 20
    // and size 60.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* description) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

// Not a resource in Direct3D's sense, which is why it derives from the root interface and declares
// GetDevice itself.
struct IDirect3DSwapChain9 : IUnknownD3D {
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion,
                            uint32_t flags) = 0;
    virtual HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DSwapChain9() = default;
};

struct IDirect3DVertexDeclaration9 : IUnknownD3D {
    // count in: capacity of `elements` (may be null to ask); out: elements including the end marker.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) = 0;

protected:
    ~IDirect3DVertexDeclaration9() = default;
};

// The stand-ins for shader programs: one of the built-in programs of the software device.
struct IDirect3DVertexShader9 : IUnknownD3D {
protected:
    ~IDirect3DVertexShader9() = default;
};
// Adds no calls; the separate type is there so that the compiler rejects a pixel shader handed to
// SetVertexShader, and the reverse.
struct IDirect3DPixelShader9 : IUnknownD3D {
protected:
    ~IDirect3DPixelShader9() = default;
};

struct IDirect3DQuery9 : IUnknownD3D {
    virtual D3DQUERYTYPE GetType() = 0;
    // An occlusion query is issued twice, with D3DISSUE_BEGIN before the draws and D3DISSUE_END
    // after them; an event query takes the end alone. GetData is polled afterwards.
    virtual HRESULT Issue(uint32_t flags) = 0;
    // S_OK when the result is there, S_FALSE_RESULT while it is not.
    virtual HRESULT GetData(void* data, uint32_t size, uint32_t flags) = 0;

protected:
    ~IDirect3DQuery9() = default;
};

struct IDirect3DDevice9 : IUnknownD3D {
    // To be polled after a loss: while it answers D3DERR_DEVICELOST the caller waits, and at
    // D3DERR_DEVICENOTRESET it may call Reset.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** direct3D) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** chain) = 0;
    virtual HRESULT GetSwapChain(uint32_t index, IDirect3DSwapChain9** chain) = 0;
    virtual uint32_t GetNumberOfSwapChains() = 0;
    // Direct3D requires the resources of D3DPOOL_DEFAULT to be released first and created again
    // afterwards, while managed ones survive. Render states return to their defaults, so they must
    // be set again.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
    // In Direct3D, `levels` 0 asks for the full chain down to 1x1: 256x64 gives nine levels, as
    // the larger side halves from 256 to 1 and the smaller stays at 1 once it gets there.
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) = 0;
    virtual HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                        uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DVolumeTexture9** texture, void** sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DCubeTexture9** texture, void** sharedHandle) = 0;
    // The length is in bytes; `fvf` may be 0 when the layout comes from a vertex declaration.
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void** sharedHandle) = 0;
    // The format chooses 16-bit or 32-bit indices while the length stays in bytes, so 300 indices
    // take 600 or 1200.
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, void** sharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t lockable,
                                       IDirect3DSurface9** surface, void** sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t discard,
                                              IDirect3DSurface9** surface, void** sharedHandle) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, void** sharedHandle) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, uint32_t filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
    // Under Direct3D's rules, target 0 cannot be null and setting it resets the viewport to the
    // full target, so a custom viewport has to be set after this call.
    virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // With count 0 and null rects the whole viewport is cleared. The flags select colour, depth
    // and stencil, and the values of parts not selected are ignored.
    virtual HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) = 0;
    virtual HRESULT SetTransform(int32_t state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(int32_t state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    // Reads four floats a, b, c, d; points with ax + by + cz + dw of at least 0 are kept. The
    // plane acts only once its bit in D3DRS_CLIPPLANEENABLE is set.
    virtual HRESULT SetClipPlane(uint32_t index, const float* plane) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) = 0;
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) = 0;
    virtual HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    // Counts primitives, not vertices: two triangles read six vertices as a list but four as a
    // strip.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // `baseVertex` is added to every index read, so index 5 with base 100 fetches vertex 105.
    // `minIndex` and `vertexCount` give the range of vertices used, before the base is added;
    // `startIndex` counts indices, not bytes.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Draws from the caller's memory instead of a buffer. Direct3D leaves stream 0 unbound
    // afterwards, so SetStreamSource is needed before the next buffered draw.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    // An alternative to SetVertexDeclaration: both set the vertex layout, and the later call wins.
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    // `count4` counts registers of four values: start 4 with count 2 reads eight floats into
    // registers 4 and 5.
    virtual HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count4) = 0;
    virtual HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) = 0;
    virtual HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
    // Offset and stride are in bytes: with offset 64 and stride 32, vertex 3 starts at byte 160.
    virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                    uint32_t stride) = 0;
    virtual HRESULT SetStreamSourceFreq(uint32_t stream, uint32_t setting) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count4) = 0;
    virtual HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) = 0;
    virtual HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
    // The stand-ins for shader creation: the program is named, not compiled.
    virtual HRESULT CreateVertexShaderByName(const char* program, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT CreatePixelShaderByName(const char* program, IDirect3DPixelShader9** shader) = 0;

protected:
    ~IDirect3DDevice9() = default;
};

// The value to hand to Direct3DCreate9, which refuses a different one.
inline constexpr uint32_t D3D_SDK_VERSION = 32;

// The root object over the adapter description in force (see D3D9Adapters.h); null for another SDK version.
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion);

// Releases an interface and clears the pointer.
template <typename T>
void D3DRelease(T*& object) {
    // Accepts null, and because the pointer is taken by reference, a second call on the same
    // variable does nothing. Only one reference is given up, so the object lives on while others
    // hold it.
    if (object) {
        object->Release();
        object = nullptr;
    }
}
