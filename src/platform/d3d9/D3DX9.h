// The engine's D3DX layer: buffers, texture and surface loading and saving, meshes and effects.
//
// Effects are written in the layer's own small description language (see D3DXEffect.cpp):
// parameters, techniques and passes whose programs name the built-in programs of the software
// device. "Compiling" turns the text into a deterministic byte form that D3DXCreateEffect accepts as
// well as the text.
#pragma once

#include "platform/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

using D3DXHANDLE = const char*;

struct D3DXMACRO {
    const char* Name;       // null ends the list
    const char* Definition;
};

enum D3DXIMAGE_FILEFORMAT : int32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_HDR = 7,
    D3DXIFF_PFM = 8,
};

struct D3DXIMAGE_INFO {
    uint32_t Width, Height, Depth, MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

inline constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFF;
inline constexpr uint32_t D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFE;
inline constexpr uint32_t D3DX_FROM_FILE = 0xFFFFFFFD;
inline constexpr D3DFORMAT D3DFMT_FROM_FILE = D3DFORMAT(int32_t(0xFFFFFFFD));
inline constexpr uint32_t D3DX_FILTER_NONE = 1;
inline constexpr uint32_t D3DX_FILTER_POINT = 2;
inline constexpr uint32_t D3DX_FILTER_LINEAR = 3;
inline constexpr uint32_t D3DX_FILTER_TRIANGLE = 4;
inline constexpr uint32_t D3DX_FILTER_BOX = 5;
inline constexpr uint32_t D3DXFX_DONOTSAVESTATE = 1;
inline constexpr uint32_t D3DXFX_NOT_CLONEABLE = 1u << 11;
inline constexpr uint32_t D3DXSHADER_PREFER_FLOW_CONTROL = 1u << 10;

inline constexpr uint32_t D3DXMESH_32BIT = 0x001;
inline constexpr uint32_t D3DXMESH_VB_SYSTEMMEM = 0x010;
inline constexpr uint32_t D3DXMESH_VB_MANAGED = 0x020;
inline constexpr uint32_t D3DXMESH_VB_DYNAMIC = 0x080;
inline constexpr uint32_t D3DXMESH_IB_SYSTEMMEM = 0x100;
inline constexpr uint32_t D3DXMESH_IB_MANAGED = 0x200;
inline constexpr uint32_t D3DXMESH_IB_DYNAMIC = 0x800;
inline constexpr uint32_t D3DXMESH_SYSTEMMEM = 0x110;
inline constexpr uint32_t D3DXMESH_MANAGED = 0x220;
inline constexpr uint32_t D3DXMESH_DYNAMIC = 0x880;
inline constexpr uint32_t D3DXMESH_SOFTWAREPROCESSING = 0x18000;
inline constexpr uint32_t D3DXMESHOPT_COMPACT = 0x01000000;
inline constexpr uint32_t D3DXMESHOPT_ATTRSORT = 0x02000000;
inline constexpr uint32_t D3DXMESHOPT_VERTEXCACHE = 0x04000000;
inline constexpr uint32_t D3DXMESHOPT_DONOTSPLIT = 0x20000000;
inline constexpr uint32_t D3DXTANGENT_DONT_NORMALIZE_PARTIALS = 0x100;
inline constexpr uint32_t D3DXTANGENT_GENERATE_IN_PLACE = 0x400;

struct ID3DXBuffer : IUnknownD3D {
    virtual void* GetBufferPointer() = 0;
    virtual uint32_t GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

struct ID3DXMesh : IUnknownD3D {
    virtual uint32_t GetNumFaces() = 0;
    virtual uint32_t GetNumVertices() = 0;
    virtual uint32_t GetNumBytesPerVertex() = 0;
    virtual uint32_t GetOptions() = 0;
    // `elements` holds at least MAXD3DDECLLENGTH + 1 entries.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) = 0;
    virtual HRESULT LockVertexBuffer(uint32_t flags, void** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(uint32_t flags, void** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT LockAttributeBuffer(uint32_t flags, uint32_t** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // Draws the faces whose attribute equals `attribute` (the device's current states and programs).
    virtual HRESULT DrawSubset(uint32_t attribute) = 0;
    // Three entries per face: the face across each edge (vertices within `epsilon`), 0xFFFFFFFF for none.
    virtual HRESULT GenerateAdjacency(float epsilon, uint32_t* adjacency) = 0;
    // A new mesh with the faces sorted by attribute (D3DXMESHOPT_ATTRSORT; the sort is stable), within
    // each attribute run ordered for a vertex cache (D3DXMESHOPT_VERTEXCACHE), and the vertices in the
    // order the faces first use them; `vertexRemap` gets the old index of each new vertex. Vertices are
    // never split.
    virtual HRESULT Optimize(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut, uint32_t* faceRemap,
                             ID3DXBuffer** vertexRemap, ID3DXMesh** optimized) = 0;

protected:
    ~ID3DXMesh() = default;
};

// The callbacks through which an effect sets device state; implemented by the caller.
struct ID3DXEffectStateManager : IUnknownD3D {
    virtual HRESULT SetTransform(int32_t state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMaterial(const void* material) = 0;
    virtual HRESULT SetLight(uint32_t index, const void* light) = 0;
    virtual HRESULT LightEnable(uint32_t index, int32_t enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, int32_t type, uint32_t value) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) = 0;
    virtual HRESULT SetNPatchMode(float segments) = 0;
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count4) = 0;
    virtual HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) = 0;
    virtual HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count4) = 0;
    virtual HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count4) = 0;
    virtual HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) = 0;

protected:
    ~ID3DXEffectStateManager() = default;
};

inline constexpr D3DGUID IID_ID3DXEffectStateManager = {
    0x79AAB587, 0x6DBC, 0x4FA7, {0x82, 0xDE, 0x37, 0xFA, 0x17, 0x81, 0xC5, 0xCE}};

struct ID3DXBaseEffect : IUnknownD3D {
    // Handles are valid while the effect lives; null when nothing has the name.
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual D3DXHANDLE GetParameterElement(D3DXHANDLE parameter, uint32_t index) = 0;
    virtual HRESULT SetValue(D3DXHANDLE parameter, const void* data, uint32_t bytes) = 0;
    virtual HRESULT SetBool(D3DXHANDLE parameter, int32_t value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE parameter, int32_t value) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const float* vector4) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DMATRIX* matrices, uint32_t count) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetValue(D3DXHANDLE parameter, void* data, uint32_t bytes) = 0;

protected:
    ~ID3DXBaseEffect() = default;
};

struct ID3DXEffect : ID3DXBaseEffect {
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual HRESULT Begin(uint32_t* passes, uint32_t flags) = 0;
    virtual HRESULT BeginPass(uint32_t pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
    virtual HRESULT SetStateManager(ID3DXEffectStateManager* manager) = 0;
    virtual HRESULT GetStateManager(ID3DXEffectStateManager** manager) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~ID3DXEffect() = default;
};

struct ID3DXEffectCompiler : ID3DXBaseEffect {
    // A literal parameter's value is fixed into the compiled form.
    virtual HRESULT SetLiteral(D3DXHANDLE parameter, int32_t literal) = 0;
    virtual HRESULT GetLiteral(D3DXHANDLE parameter, int32_t* literal) = 0;
    virtual HRESULT CompileEffect(uint32_t flags, ID3DXBuffer** effect, ID3DXBuffer** errors) = 0;

protected:
    ~ID3DXEffectCompiler() = default;
};

HRESULT D3DXCreateBuffer(uint32_t size, ID3DXBuffer** buffer);

// Decodes an image file with the readers the texture loads use (stb_image, DDS) into 0xAARRGGBB
// pixels, row by row from the top; for callers without a device.
HRESULT LoadImageFileArgb8(const char16_t* file, uint32_t* width, uint32_t* height, std::vector<uint32_t>& pixels);
HRESULT D3DXGetImageInfoFromFileW(const char16_t* file, D3DXIMAGE_INFO* info);
// Sizes D3DX_DEFAULT round up to powers of two, D3DX_DEFAULT_NONPOW2 and 0 keep the file's; mip
// levels 0 or D3DX_DEFAULT make a full chain, D3DX_FROM_FILE those of a DDS file; D3DFMT_UNKNOWN and
// D3DFMT_FROM_FILE keep the file's format.
HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9* device, const char16_t* file, uint32_t width, uint32_t height,
                                     uint32_t mipLevels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                     uint32_t filter, uint32_t mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     void* palette, IDirect3DTexture9** texture);
// The same from a file held in memory.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, uint32_t size, D3DXIMAGE_INFO* info);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, uint32_t size, uint32_t width,
                                            uint32_t height, uint32_t mipLevels, uint32_t usage, D3DFORMAT format,
                                            D3DPOOL pool, uint32_t filter, uint32_t mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, void* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileExW(IDirect3DDevice9* device, const char16_t* file, uint32_t size,
                                         uint32_t mipLevels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                         uint32_t filter, uint32_t mipFilter, D3DCOLOR colorKey,
                                         D3DXIMAGE_INFO* info, void* palette, IDirect3DCubeTexture9** texture);
HRESULT D3DXCreateVolumeTextureFromFileExW(IDirect3DDevice9* device, const char16_t* file, uint32_t width,
                                           uint32_t height, uint32_t depth, uint32_t mipLevels, uint32_t usage,
                                           D3DFORMAT format, D3DPOOL pool, uint32_t filter, uint32_t mipFilter,
                                           D3DCOLOR colorKey, D3DXIMAGE_INFO* info, void* palette,
                                           IDirect3DVolumeTexture9** texture);
HRESULT D3DXSaveTextureToFileW(const char16_t* file, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const void* palette);
HRESULT D3DXSaveSurfaceToFileW(const char16_t* file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const void* palette, const RECT* sourceRect);
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* dest, const void* destPalette, const RECT* destRect,
                                  const void* source, D3DFORMAT sourceFormat, uint32_t sourcePitch,
                                  const void* sourcePalette, const RECT* sourceRect, uint32_t filter,
                                  D3DCOLOR colorKey);
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const void* destPalette, const RECT* destRect,
                                   IDirect3DSurface9* source, const void* sourcePalette, const RECT* sourceRect,
                                   uint32_t filter, D3DCOLOR colorKey);

HRESULT D3DXCreateMesh(uint32_t faces, uint32_t vertices, uint32_t options, const D3DVERTEXELEMENT9* declaration,
                       IDirect3DDevice9* device, ID3DXMesh** mesh);

// Per vertex, the partial derivatives of the position along the texture coordinates u and v, summed
// over the faces that use the vertex and normalized (unless D3DXTANGENT_DONT_NORMALIZE_PARTIALS), into
// the named elements; a normal output semantic of D3DX_DEFAULT writes no normal. Only the in-place
// form (D3DXTANGENT_GENERATE_IN_PLACE, no output mesh) is provided; thresholds and weights are not used.
HRESULT D3DXComputeTangentFrameEx(ID3DXMesh* mesh, uint32_t textureInSemantic, uint32_t textureInIndex,
                                  uint32_t uPartialOutSemantic, uint32_t uPartialOutIndex,
                                  uint32_t vPartialOutSemantic, uint32_t vPartialOutIndex, uint32_t normalOutSemantic,
                                  uint32_t normalOutIndex, uint32_t options, const uint32_t* adjacency,
                                  float partialEdgeThreshold, float singularPointThreshold, float normalEdgeThreshold,
                                  ID3DXMesh** meshOut, ID3DXBuffer** vertexMapping);

// Maths helpers: matrices are row-vector matrices (D3DMATRIX).
struct D3DXPLANE {
    float a, b, c, d;
};
D3DMATRIX* D3DXMatrixTranspose(D3DMATRIX* out, const D3DMATRIX* matrix);
// (a, b, c, d) times the matrix as a row vector; pass the inverse transpose to move a plane.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* plane, const D3DMATRIX* matrix);
// Half-precision floats, rounded to nearest.
uint16_t* D3DXFloat32To16Array(uint16_t* out, const float* in, uint32_t count);

// `include` is not supported and must be null; `pool` likewise.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, uint32_t length, const D3DXMACRO* defines,
                         void* include, uint32_t flags, void* pool, ID3DXEffect** effect, ID3DXBuffer** errors);
HRESULT D3DXCreateEffectCompiler(const char* source, uint32_t length, const D3DXMACRO* defines, void* include,
                                 uint32_t flags, ID3DXEffectCompiler** compiler, ID3DXBuffer** errors);
