// The objects of the software Direct3D 9 device: every resource is real memory of its format.
#pragma once

#include <memory>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Raw.h"
#include "platform/d3d9/RefCounted.h"

#include <array>
#include <map>
#include <vector>

namespace d3d9 {

// SoftDevice, RasterPool and BuiltinProgram are named here only so that pointers to them can be
// declared. SoftRoot is declared the same way further down, because the device points to its root
// and the root's class comes last.
class SoftDevice;
class RasterPool;
struct BuiltinProgram;

// One of this device's objects behind an interface, or null for an object of another device, which is
// refused rather than misread.
template <class Soft, class Interface>
Soft* SoftOf(Interface* object) {
    // A null argument gives null as well, so the result alone does not tell a missing object from
    // one of another device; a caller that treats them differently has to test the argument first.
    return dynamic_cast<Soft*>(object);
}

// A resource's tie to its device: the device counts live default-pool resources (a reset needs none)
// and cuts the tie of those that outlive it.
class ResourceLink {
public:
    ResourceLink(SoftDevice* device, D3DPOOL pool, bool registered);
    // The base part is destroyed after the derived part, so device, pool and registered can still
    // be read while a derived destructor runs.
    virtual ~ResourceLink();
    // The device's live list stores the addresses of links, so a copied link would carry the same
    // device and registered values under an address the list does not hold.
    ResourceLink(const ResourceLink&) = delete;
    ResourceLink& operator=(const ResourceLink&) = delete;
    // The device goes away first: forget it here and in every sub-object.
    virtual void Orphan() { device = nullptr; }

    // A plain pointer without a reference. It turns null once the device has orphaned the
    // resource, and the resource may live on after that for as long as its own references last.
    SoftDevice* device;
    D3DPOOL pool;
    bool registered;
};

// Lock bookkeeping shared by every lockable object: one lock at a time; a read-only lock hands out a
// copy so that writes through it never land; DISCARD fills the memory with a pattern first.
struct LockState {
    bool locked = false;
    bool readOnly = false;
    // A read-only lock hands out a pointer into this vector, so it has to keep its size and
    // storage until the unlock; resizing it earlier would leave the caller with a dangling
    // pointer.
    std::vector<uint8_t> readCopy;
};
// The fill works byte by byte, so the element size does not matter: a discarded 32-bit texel reads
// 0xCDCDCDCD and a 16-bit index reads 0xCDCD.
inline constexpr uint8_t kDiscardPattern = 0xCD;

// One rectangle of pixels with its own memory and lock state. The same class serves as a
// standalone surface, as a level of a 2D texture, as a level of a cube face, and as a back buffer
// or automatic depth buffer. The owner and deviceOwned fields tell these roles apart, and the
// rules for references depend on them.
class SoftSurface : public RefCounted<IDirect3DSurface9>, public ResourceLink, public ID3D9Raw {
public:
    PixelStore* RawPixels(uint32_t level) override;
    SoftSurface(SoftDevice* device, const D3DSURFACE_DESC& description, bool lockable, bool registered);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(const D3DGUID& iid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* description) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;

    // Lock without the hook, for the containers' own LockRect.
    HRESULT LockInner(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags);
    // Has to be paired with LockInner. The surface has a single lock field, so a level locked
    // through its texture and the same level locked through its own interface share one lock
    // state.
    HRESULT UnlockInner();

    D3DSURFACE_DESC desc;
    bool lockable;
    bool deviceOwned = false; // back buffers and the automatic depth buffer of implicit swap chains
    // The container owns its surfaces, so a counted reference held here would form a cycle that
    // keeps both alive.
    IUnknownD3D* owner = nullptr; // the texture or swap chain for GetContainer; null when standalone
    PixelStore store;
    LockState lock;
};

// A 2D texture built from one SoftSurface per mip level. The surfaces hold the pixels and the lock
// state, so levels are locked independently of one another, and the size of the levels vector is
// itself the level count.
class SoftTexture : public RefCounted<IDirect3DTexture9>, public ResourceLink {
public:
    SoftTexture(SoftDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                D3DFORMAT format, D3DPOOL pool);
    // The vector holds raw pointers and frees no surface by itself, so the owned levels have to be
    // let go explicitly.
    ~SoftTexture() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override { return uint32_t(levels.size()); }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* description) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    // The levels are ResourceLinks with device pointers of their own; clearing only the texture's
    // pointer would leave theirs dangling once the device is gone.
    void Orphan() override;

    uint32_t usage;
    std::vector<SoftSurface*> levels; // owned
};

// Six square faces, each with its own mip chain, kept as SoftSurface objects in one flat vector.
// Face holds the index rule, and whatever fills the vector must follow the same order.
class SoftCubeTexture : public RefCounted<IDirect3DCubeTexture9>, public ResourceLink {
public:
    SoftCubeTexture(SoftDevice* device, uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                    D3DPOOL pool);
    ~SoftCubeTexture() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    uint32_t GetLevelCount() override { return levelCount; }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* description) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) override;

    // Has to reach the surfaces of all six faces as well as the texture, since each of them keeps
    // its own device pointer.
    void Orphan() override;
    // Levels of one face lie next to each other: with levelCount 4, face 2 level 1 is entry 2 * 4
    // + 1 = 9 of 24. Nothing is checked here, so callers must pass face below 6 and level below
    // levelCount; face 0 level 4 would otherwise name entry 4, which is face 1 level 0.
    SoftSurface* Face(uint32_t face, uint32_t level) { return faces[face * levelCount + level]; }

    uint32_t usage;
    // Kept apart from the vector because faces.size() is six times this number.
    uint32_t levelCount;
    std::vector<SoftSurface*> faces; // six faces of levelCount levels each; owned
};

// Unlike the 2D and cube textures, this one has no surface objects: its levels are PixelStore
// values held directly. They carry no device pointer and free themselves, so the inherited Orphan
// is enough and no destructor is declared.
class SoftVolumeTexture : public RefCounted<IDirect3DVolumeTexture9>, public ResourceLink, public ID3D9Raw {
public:
    // With three levels, 0 to 2 give a store and 3 gives null. The pointer aims into the vector,
    // so it holds only while levels is not resized.
    PixelStore* RawPixels(uint32_t level) override { return level < levels.size() ? &levels[level] : nullptr; }
    SoftVolumeTexture(SoftDevice* device, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                      uint32_t usage, D3DFORMAT format, D3DPOOL pool);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    uint32_t GetLevelCount() override { return uint32_t(levels.size()); }
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(uint32_t level, D3DVOLUME_DESC* description) override;
    HRESULT LockBox(uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box, uint32_t flags) override;
    HRESULT UnlockBox(uint32_t level) override;

    uint32_t usage;
    D3DFORMAT format;
    std::vector<PixelStore> levels;
    // Runs parallel to levels: locks[i] belongs to levels[i], so the two vectors must keep the
    // same length.
    std::vector<LockState> locks;
};

// Vertex and index buffers share their memory and lock rules.
struct BufferStore {
    BufferBytes bytes;
    uint32_t usage = 0;
    LockState lock;
    // Unlock takes no arguments, so whatever it needs to know about the locked range has to be
    // remembered here between the two calls.
    uint32_t lockOffset = 0;

    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT Unlock();
};

// A thin interface over BufferStore, which holds the bytes, the usage and the lock state. The
// class itself adds only the vertex format code and the tie to the device.
class SoftVertexBuffer : public RefCounted<IDirect3DVertexBuffer9>, public ResourceLink, public ID3D9Raw {
public:
    // Gives the buffer's own memory, not a copy, and does not touch the lock state.
    BufferBytes* RawBytes() override { return &store.bytes; }
    SoftVertexBuffer(SoftDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool);
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* description) override;

    uint32_t fvf;
    BufferStore store;
};

class SoftIndexBuffer : public RefCounted<IDirect3DIndexBuffer9>, public ResourceLink, public ID3D9Raw {
public:
    BufferBytes* RawBytes() override { return &store.bytes; }
    SoftIndexBuffer(SoftDevice* device, uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* description) override;

    // Sets the width of an index: 2 bytes for D3DFMT_INDEX16 and 4 for D3DFMT_INDEX32, so the same
    // byte offset means a different index in each.
    D3DFORMAT format;
    BufferStore store;
};

// Owns the back buffers and, for some implicit chains, a depth buffer, and keeps the last
// presented picture as plain 32-bit pixels so that RawFrame can show it without a window.
class SoftSwapChain : public RefCounted<IDirect3DSwapChain9>, public ResourceLink, public ID3D9Raw {
public:
    const std::vector<uint32_t>* RawFrame(uint32_t chain, uint32_t* width, uint32_t* height,
                                          uint32_t* presents) override {
        // A chain knows only itself, so it answers to number 0 alone and leaves other numbers to
        // the base class.
        if (chain != 0)
            return ID3D9Raw::RawFrame(chain, width, height, presents);
        *width = frameWidth;
        *height = frameHeight;
        *presents = presentCount;
        // The three outputs are written without a null test, so the caller must supply them.
        // Before the first present the result is an empty vector with zero size and zero count,
        // not null. It is the live vector, so a caller who wants to keep the picture has to copy
        // it.
        return &lastFrame;
    }
    // Implicit chains belong to the device (container = device); additional ones stand alone.
    SoftSwapChain(SoftDevice* device, const D3DPRESENT_PARAMETERS& parameters, bool implicit);
    ~SoftSwapChain() override;

    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion,
                    uint32_t flags) override;
    HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;

    bool HasBorrowedSurfaces() const;
    // Has to cut the tie of the back buffers and of autoDepth too; autoDepth may be null.
    void Orphan() override;

    D3DPRESENT_PARAMETERS params;
    bool implicit;
    std::vector<SoftSurface*> backBuffers; // owned
    SoftSurface* autoDepth = nullptr;      // owned; implicit chains with EnableAutoDepthStencil
    // Opaque red, for example, is 0xFFFF0000.
    std::vector<uint32_t> lastFrame;       // 0xAARRGGBB of the last presented back buffer
    // The size of lastFrame, stored beside it rather than read from params, which describe the
    // chain and not the stored picture.
    uint32_t frameWidth = 0, frameHeight = 0;
    uint32_t presentCount = 0;
};


// Holds no device pointer and is not a ResourceLink, so it never enters the device's live list and
// has no part in a reset.
class SoftDeclaration : public RefCounted<IDirect3DVertexDeclaration9> {
public:
    // The elements are copied, so the caller's vector may go away afterwards. In the initialiser
    // the name outside the brackets is the member and the one inside is the parameter.
    explicit SoftDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements) : elements(elements) {}
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, uint32_t* count) override;

    // Because the end marker is stored too, the size is one more than the number of real elements:
    // a position and a texture coordinate make three entries.
    std::vector<D3DVERTEXELEMENT9> elements; // with the end marker
};

class SoftVertexShader : public RefCounted<IDirect3DVertexShader9> {
public:
    explicit SoftVertexShader(const BuiltinProgram* program) : program(program) {}
    // Borrowed and never deleted here, so the program must outlive the shader object.
    const BuiltinProgram* program;
};

class SoftPixelShader : public RefCounted<IDirect3DPixelShader9> {
public:
    explicit SoftPixelShader(const BuiltinProgram* program) : program(program) {}
    const BuiltinProgram* program;
};

// An event query: its end is reached once the draws before it are drawn. Tied to its device like a
// resource outside the default pool, so that it holds no reset back.
class SoftQuery : public RefCounted<IDirect3DQuery9>, public ResourceLink {
public:
    SoftQuery(SoftDevice* device, D3DQUERYTYPE type) : ResourceLink(device, D3DPOOL_SYSTEMMEM, true), type(type) {}
    D3DQUERYTYPE GetType() override { return type; }
    HRESULT Issue(uint32_t flags) override;
    HRESULT GetData(void* data, uint32_t size, uint32_t flags) override;

    D3DQUERYTYPE type;
    bool issued = false;
};

struct StreamBinding {
    SoftVertexBuffer* buffer = nullptr; // holds a reference
    uint32_t offset = 0;
    uint32_t stride = 0;
    // 1 is the Direct3D default and means plain, non-instanced reading of the stream.
    uint32_t frequency = 1;
};

// Everything a draw reads: the pipeline state of the device.
struct PipelineState {
    // The braces only zero the values, and several Direct3D defaults are not zero: D3DRS_ZFUNC,
    // for one, starts as D3DCMP_LESSEQUAL. A fresh PipelineState is therefore not yet the default
    // state of a device.
    std::array<uint32_t, kD3DRenderStateCount> renderStates{};
    std::array<std::array<uint32_t, kD3DSamplerStateCount>, kD3DSamplerCount> samplerStates{};
    // Indexed by sampler like samplerStates. The base interface is stored because a slot can hold
    // a 2D, cube or volume texture. Copying a PipelineState copies these pointers without adding
    // references, so a copy must not release them.
    std::array<IDirect3DBaseTexture9*, kD3DSamplerCount> textures{}; // hold references
    std::array<StreamBinding, 16> streams{};
    SoftIndexBuffer* indices = nullptr;   // holds a reference
    SoftDeclaration* declaration = nullptr; // holds a reference
    uint32_t fvf = 0;
    SoftVertexShader* vertexShader = nullptr; // hold references
    SoftPixelShader* pixelShader = nullptr;
    // 256 zeroed registers of four floats, 4096 bytes on the heap. The setters count in registers,
    // not floats, so start + count4 may be 256 at most: start 250 with count4 6 ends at register
    // 255.
    std::vector<std::array<float, 4>> vsConstF = std::vector<std::array<float, 4>>(256);
    // The pixel stage has fewer registers than the vertex stage: 224, so the last one is 223.
    std::vector<std::array<float, 4>> psConstF = std::vector<std::array<float, 4>>(224);
    std::array<std::array<int32_t, 4>, 16> vsConstI{}, psConstI{};
    std::array<int32_t, 16> vsConstB{}, psConstB{};
    // A map because the state numbers are sparse: view is 2, projection is 3 and the first world
    // matrix is 256. A missing key means nothing was stored, and reading with [] would add an
    // entry, so lookups should use find.
    std::map<int32_t, D3DMATRIX> transforms;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    std::array<std::array<float, 4>, 6> clipPlanes{};
};

class SoftRoot;

// The hub of the software device. The setters record into state and the two bound surfaces, the
// draw calls read from there, and the implicit chains supply the back buffers. Resources enter
// themselves in the live list through ResourceLink, which is how the device finds the ones that
// block a reset or outlive it.
class SoftDevice : public RefCounted<IDirect3DDevice9>, public ID3D9Raw {
public:
    // Only the flag changes, no resource is touched: true gives NotReset, where a reset may be
    // tried, and false gives Lost, where it may not yet.
    void RawLose(bool canReset) override { lost = canReset ? LostState::NotReset : LostState::Lost; }
    const std::vector<uint32_t>* RawFrame(uint32_t chain, uint32_t* width, uint32_t* height,
                                          uint32_t* presents) override;
    bool RawFormatAllowed(uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) override {
        return FormatAllowed(usage, type, format);
    }
    // A constructor cannot return an error, so the chains are built by a separate Initialize,
    // which must succeed before the device is used. Its result is an HRESULT to be tested with
    // FAILED or SUCCEEDED; success is 0 and would read as false in a plain condition. The caps and
    // the adapter description are kept as copies.
    SoftDevice(SoftRoot* root, uint32_t adapter, uint32_t behaviorFlags, const D3DCAPS9& caps,
               const AdapterDesc& adapterDesc);
    ~SoftDevice() override;
    // Builds the implicit swap chains; false when the parameters are refused.
    HRESULT Initialize(const D3DPRESENT_PARAMETERS* parameters, uint32_t count);

    HRESULT TestCooperativeLevel() override;
    uint32_t GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** direct3D) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** chain) override;
    HRESULT GetSwapChain(uint32_t index, IDirect3DSwapChain9** chain) override;
    // Counts implicit chains only; additional ones are not in this list.
    uint32_t GetNumberOfSwapChains() override { return uint32_t(implicitChains.size()); }
    // The call carries no count, so for a device with several heads the parameters are an array
    // whose length must come from headCount. On a two-head device whose last reset failed,
    // implicitChains.size() is 0 while headCount is still 2, which lets the next attempt build
    // both.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) override;
    HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                void** sharedHandle) override;
    HRESULT CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, void** sharedHandle) override;
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void** sharedHandle) override;
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void** sharedHandle) override;
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               uint32_t quality, int32_t lockable, IDirect3DSurface9** surface,
                               void** sharedHandle) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t discard,
                                      IDirect3DSurface9** surface, void** sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void** sharedHandle) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, uint32_t filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z,
                  uint32_t stencil) override;
    HRESULT SetTransform(int32_t state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(int32_t state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetClipPlane(uint32_t index, const float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;
    // The private Draw has no parameter for minIndex or vertexCount, so the range they describe
    // does not reach it.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count4) override;
    HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) override;
    HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                            uint32_t stride) override;
    HRESULT SetStreamSourceFreq(uint32_t stream, uint32_t setting) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count4) override;
    HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) override;
    HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;
    // The shader is chosen by the name of a built-in program instead of being handed over as
    // bytecode; the resulting object only points to that program.
    HRESULT CreateVertexShaderByName(const char* program, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShaderByName(const char* program, IDirect3DPixelShader9** shader) override;

    // Resource bookkeeping (ResourceLink).
    void Register(ResourceLink* link) { live.push_back(link); }
    // Must run before a registered link dies, or the list keeps a dangling pointer that a later
    // walk would follow. Register appends without looking for duplicates, so a link should be
    // entered once.
    void Unregister(ResourceLink* link);
    // Validation shared by the creators: the format is one the adapter offers for that use.
    bool FormatAllowed(uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) const;

    enum class LostState { Operational, Lost, NotReset };

    SoftRoot* root; // holds a reference
    uint32_t adapter;
    uint32_t behaviorFlags;
    HWND focusWindow = nullptr; // as CreateDevice was given it
    D3DCAPS9 caps;
    AdapterDesc adapterDesc;
    std::vector<SoftSwapChain*> implicitChains; // owned
    uint32_t headCount = 0; // implicit chains asked at creation: a failed reset leaves none, not fewer
    PipelineState state;
    // Dropping the old surface has to apply the same deviceOwned test as binding it did; otherwise
    // a reference is leaked or released once too often.
    SoftSurface* renderTarget = nullptr; // a reference unless device-owned
    SoftSurface* depthStencil = nullptr;
    // Null until that draw. A shared_ptr takes its deleter when it is created, so RasterPool can
    // stay an incomplete type in this header.
    std::shared_ptr<RasterPool> rasterPool; // started at the first draw
    bool inScene = false;
    LostState lost = LostState::Operational;
    // Not owned. The entries are plain addresses, valid only while the links unregister themselves
    // in time.
    std::vector<ResourceLink*> live;

private:
    void SetDefaultStates();
    void BindSurface(SoftSurface*& slot, SoftSurface* surface);
    void ReleaseBindings();
    HRESULT BuildImplicitChains(const D3DPRESENT_PARAMETERS* parameters, uint32_t count);
    // renderTarget and depthStencil may point to surfaces of these chains without holding a
    // reference, so they must not be used after this until they are cleared or bound anew.
    void DestroyImplicitChains();
    // Has room for the three public draw forms: startVertex serves plain draws, upVertices and
    // upStride serve vertices passed by pointer, and startIndex and baseVertex serve indexed ones.
    // baseVertex is added to each index and is signed: index 3 with base 100 reads vertex 103,
    // with base -2 vertex 1.
    HRESULT Draw(D3DPRIMITIVETYPE type, uint32_t primitiveCount, int32_t baseVertex, uint32_t startVertex,
                 const uint8_t* upVertices, uint32_t upStride, uint32_t startIndex, bool indexed);
};

// The entry point, which answers questions about adapters from a SystemDesc and creates devices.
// Adapter numbers in its interface are ordinals, one per head and not one per card; AdapterOf and
// HeadOf are the step from an ordinal to the description.
class SoftRoot : public RefCounted<IDirect3D9> {
public:
    explicit SoftRoot(SystemDesc description);

    uint32_t GetAdapterCount() override { return uint32_t(ordinals.size()); }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            int32_t windowed) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, int32_t windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(uint32_t adapter) override;
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

    // For a card with two heads followed by a card with one, the ordinals are {0, 0, 0}, {0, 1, 0}
    // and {1, 0, 2}: the last card is adapter 1, but its first head is ordinal 2. Using
    // adapterIndex where an ordinal is expected would pick the wrong head.
    struct Ordinal {
        uint32_t adapterIndex;
        uint32_t headIndex;
        uint32_t master; // ordinal of the adapter's first head
    };
    const AdapterDesc* AdapterOf(uint32_t ordinal) const;
    const HeadDesc* HeadOf(uint32_t ordinal) const;
    D3DCAPS9 CapsOf(uint32_t ordinal) const;
    // Multisample quality levels of the adapter for a type; 0 when not offered.
    static uint32_t QualityLevels(const AdapterDesc& adapter, D3DMULTISAMPLE_TYPE type);
    static bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format);

    SystemDesc description;
    std::vector<Ordinal> ordinals;
};

} // namespace d3d9
