// Thin owners of Direct3D 9 and D3DX interfaces: each creates its interface with the engine's fixed
// conventions, releases it in its destructor, and turns every failed call into a CException that
// names the call with all its argument values, so that a crash report shows what was refused.
#pragma once

#include "foundation/containers/HeapBuffer.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3DX9.h"

#include <cstdint>

class CD3DDevice;
class CD3DSurface;
class CD3DIndexBuffer;
class CD3DVertexBuffer;
class CD3DTexture;
class CD3DCubeTexture;
class CD3DVolumeTexture;
class CD3DEffect;
class CD3DQueryEvent;

// Every failed call ends here: the result's description followed by `call`.
[[noreturn]] void D3DThrow(HRESULT result, const StrW& call);

// Plain records on the library heap.
struct D3DHeapRecord {
    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }
};

// Back buffer 0 of a swap chain, wrapped, with the chain. Destroying it deletes the surface wrapper,
// then releases the chain.
struct SD3DSwapChain : D3DHeapRecord {
    CD3DSurface* backBuffer = nullptr; // owned
    CD3DDevice* device = nullptr;
    IDirect3DSwapChain9* chain = nullptr; // owned
    ~SD3DSwapChain();
};

struct SD3DVertexDeclaration : D3DHeapRecord {
    IDirect3DVertexDeclaration9* declaration = nullptr; // owned
    ~SD3DVertexDeclaration();
};

inline constexpr int32_t kD3DMaxSwapChains = 16;
inline constexpr int32_t kD3DTextureSurfaceSlots = 16;

class CD3DDevice : public CObject {
public:
    CD3DDevice() = default;
    ~CD3DDevice() override;

    // IDirect3D9::CreateDevice; null only when the wrapper cannot be allocated (the device is then released).
    static CD3DDevice* Create(uint32_t adapter, IDirect3D9* direct3D, D3DDEVTYPE deviceType, HWND focusWindow,
                              uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* presentParameters);

    // One record per implicit swap chain (at most 16); ReleaseSwapChains destroys them last to first.
    void InitSwapChains();
    void ReleaseSwapChains();
    void ColorFill(CD3DSurface* surface, D3DCOLOR color);
    // Owned by the caller, not entered in the device's array.
    SD3DSwapChain* CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentParameters);
    // Byte length indexCount × 2 for INDEX16, × 4 for INDEX32, otherwise 0.
    CD3DIndexBuffer* CreateIndexBuffer(uint32_t indexCount, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
    CD3DVertexBuffer* CreateVertexBuffer(uint32_t vertexCount, uint32_t vertexSize, uint32_t usage, D3DPOOL pool);
    CD3DTexture* CreateTexture(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t levels, uint32_t usage,
                               D3DPOOL pool);
    CD3DCubeTexture* CreateCubeTexture(uint32_t edgeLength, D3DFORMAT format, uint32_t levels, uint32_t usage,
                                       D3DPOOL pool);
    CD3DVolumeTexture* CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, D3DFORMAT format,
                                           uint32_t levels, uint32_t usage, D3DPOOL pool);
    CD3DTexture* CreateTextureFromFile(const StrW& fileName, uint32_t width, uint32_t height, D3DFORMAT format,
                                       uint32_t mipLevels, uint32_t usage, D3DPOOL pool);
    CD3DCubeTexture* CreateCubeTextureFromFile(const StrW& fileName, uint32_t size, D3DFORMAT format,
                                               uint32_t mipLevels, uint32_t usage, D3DPOOL pool);
    CD3DVolumeTexture* CreateVolumeTextureFromFile(const StrW& fileName, uint32_t width, uint32_t height,
                                                   uint32_t depth, D3DFORMAT format, uint32_t mipLevels,
                                                   uint32_t usage, D3DPOOL pool);
    CD3DSurface* CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality);
    CD3DSurface* CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                           D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality);
    // A8R8G8B8 in the scratch pool.
    CD3DSurface* CreateOffscreenPlainSurface(uint32_t width, uint32_t height);
    // The mesh itself, owned by the caller; the fixed 76-byte vertex of kMeshDeclaration.
    ID3DXMesh* CreateMesh(uint32_t vertexCount, uint32_t faceCount, uint32_t options);
    CD3DEffect* CreateEffect(const void* sourceData, uint32_t sourceLength);
    // `supported` false (and a wrapper without a query) when the device has no event queries.
    CD3DQueryEvent* CreateQueryEvent(bool& supported);
    SD3DVertexDeclaration* CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements);

    IDirect3DDevice9* device = nullptr; // owned
    int32_t swapChainCount = 0;
    SD3DSwapChain* swapChains[kD3DMaxSwapChains] = {};
};

// The mesh vertex: position, normal, texture coordinate, blend indices and weights, tangent, binormal.
extern const D3DVERTEXELEMENT9 kMeshDeclaration[8];
inline constexpr uint32_t kMeshVertexSize = 76;

// The root of the resource wrappers: the owning device (not owned) and the interface (owned).
class CD3DResource : public CObject {
public:
    CD3DResource(CD3DDevice* device, IUnknownD3D* resource) : owner(device), resource(resource) {}
    ~CD3DResource() override;

    CD3DDevice* owner;
    IUnknownD3D* resource;
};

class CD3DIndexBuffer : public CD3DResource {
public:
    using CD3DResource::CD3DResource;
    IDirect3DIndexBuffer9* Get() const { return static_cast<IDirect3DIndexBuffer9*>(resource); }
    void* Lock(uint32_t offset, uint32_t size, uint32_t flags);
    void Unlock();
};

class CD3DVertexBuffer : public CD3DResource {
public:
    using CD3DResource::CD3DResource;
    IDirect3DVertexBuffer9* Get() const { return static_cast<IDirect3DVertexBuffer9*>(resource); }
    void* Lock(uint32_t offset, uint32_t size, uint32_t flags);
    void Unlock();
};

class CD3DSurface : public CD3DResource {
public:
    using CD3DResource::CD3DResource;
    IDirect3DSurface9* Get() const { return static_cast<IDirect3DSurface9*>(resource); }
    // The whole surface, read-only.
    void* LockRect(int32_t& pitch);
    void UnlockRect();
    // From A8R8G8B8 memory into the whole surface, no filtering.
    void LoadFromMemory(const void* sourceMemory, uint32_t sourcePitch, const RECT& sourceRect);
    void LoadFromSurface(CD3DSurface* sourceSurface, uint32_t filter);
};

class CD3DBaseTexture : public CD3DResource {
public:
    CD3DBaseTexture(CD3DDevice* device, IDirect3DBaseTexture9* texture);
    IDirect3DBaseTexture9* GetBase() const;

    int32_t levelCount;
};

class CD3DTexture : public CD3DBaseTexture {
public:
    CD3DTexture(CD3DDevice* device, IDirect3DTexture9* texture) : CD3DBaseTexture(device, texture) {}
    ~CD3DTexture() override;
    IDirect3DTexture9* Get() const { return static_cast<IDirect3DTexture9*>(GetBase()); }
    // Made on first use and kept by the texture.
    CD3DSurface* GetSurfaceLevel(uint32_t level);
    // Level 0; a null rectangle locks it whole.
    void* LockRect(const RECT* rect, uint32_t flags, int32_t& pitch);
    void UnlockRect();

    CD3DSurface* surfaces[kD3DTextureSurfaceSlots] = {};
};

class CD3DCubeTexture : public CD3DBaseTexture {
public:
    CD3DCubeTexture(CD3DDevice* device, IDirect3DCubeTexture9* texture) : CD3DBaseTexture(device, texture) {}
    ~CD3DCubeTexture() override;
    IDirect3DCubeTexture9* Get() const { return static_cast<IDirect3DCubeTexture9*>(GetBase()); }

    CD3DSurface* surfaces[kD3DTextureSurfaceSlots] = {};
};

class CD3DVolumeTexture : public CD3DBaseTexture {
public:
    CD3DVolumeTexture(CD3DDevice* device, IDirect3DVolumeTexture9* texture) : CD3DBaseTexture(device, texture) {}
    IDirect3DVolumeTexture9* Get() const { return static_cast<IDirect3DVolumeTexture9*>(GetBase()); }
};

class CD3DBaseEffect : public CObject {
public:
    explicit CD3DBaseEffect(ID3DXBaseEffect* effect) : effect(effect) {}
    ~CD3DBaseEffect() override;
    // The name in UTF-8; null when the effect has none of that name. Never throws.
    D3DXHANDLE GetParameterByName(const StrW& name);
    D3DXHANDLE GetTechniqueByName(const StrW& name);

    ID3DXBaseEffect* effect; // owned
};

class CD3DEffect : public CD3DBaseEffect {
public:
    explicit CD3DEffect(ID3DXEffect* effect) : CD3DBaseEffect(effect) {}
    ID3DXEffect* Get() const { return static_cast<ID3DXEffect*>(effect); }
};

class CD3DEffectCompiler : public CD3DBaseEffect {
public:
    // D3DXCreateEffectCompiler; throws when the source is refused.
    CD3DEffectCompiler(const char* sourceData, uint32_t sourceLength, const D3DXMACRO* defines);
    ID3DXEffectCompiler* Get() const { return static_cast<ID3DXEffectCompiler*>(effect); }
    // The compiled effect into `output` (resized to its size).
    void CompileEffect(uint32_t flags, CHeapBuffer<uint8_t>& output);

private:
    static ID3DXEffectCompiler* Create(const char* sourceData, uint32_t sourceLength, const D3DXMACRO* defines);
};

class CD3DQuery : public CObject {
public:
    CD3DQuery(IDirect3DQuery9* query, int32_t type) : query(query), type(type) {}
    ~CD3DQuery() override;

    IDirect3DQuery9* query; // owned; null when the device has none of this type
    int32_t type;
};

class CD3DQueryEvent : public CD3DQuery {
public:
    explicit CD3DQueryEvent(IDirect3DQuery9* query) : CD3DQuery(query, D3DQUERYTYPE_EVENT) {}
};
