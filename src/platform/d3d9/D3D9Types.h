// The enumerations, records and result codes of the engine's Direct3D 9 layer, with the values the
// engine's callers and stored settings use.
#pragma once

#include "korvanel/bitmap/GdiRecords.h"

#include <cstdint>

using HRESULT = int32_t;
using D3DCOLOR = uint32_t; // 0xAARRGGBB

// A window of the host; the layer only carries it.
struct D3DWindowTag;
using HWND = D3DWindowTag*;

// The first character lands in the lowest byte, so the code reads in order in little-endian
// memory: 'D', 'X', 'T', '1' gives 0x31545844. The inner uint8_t cast keeps a negative char from
// sign-extending over the other bytes.
constexpr uint32_t D3DMakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Pixel, depth, index and buffer formats; block, packed-YUV and multi-element formats are FourCC codes.
enum D3DFORMAT : int32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // Channel names run from the highest bits to the lowest, so on a little-endian machine this
    // format lies in memory as B, G, R, A.
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_A2W10V10U10 = 67,
    D3DFMT_UYVY = int32_t(D3DMakeFourCC('U', 'Y', 'V', 'Y')),
    D3DFMT_R8G8_B8G8 = int32_t(D3DMakeFourCC('R', 'G', 'B', 'G')),
    D3DFMT_YUY2 = int32_t(D3DMakeFourCC('Y', 'U', 'Y', '2')),
    D3DFMT_G8R8_G8B8 = int32_t(D3DMakeFourCC('G', 'R', 'G', 'B')),
    // Block formats store 4x4 pixels together, 8 bytes a block for DXT1 and 16 for DXT2 to DXT5. A
    // 256x256 level is 64x64 blocks: 32768 bytes in DXT1, 65536 in DXT5.
    D3DFMT_DXT1 = int32_t(D3DMakeFourCC('D', 'X', 'T', '1')),
    D3DFMT_DXT2 = int32_t(D3DMakeFourCC('D', 'X', 'T', '2')),
    D3DFMT_DXT3 = int32_t(D3DMakeFourCC('D', 'X', 'T', '3')),
    D3DFMT_DXT4 = int32_t(D3DMakeFourCC('D', 'X', 'T', '4')),
    D3DFMT_DXT5 = int32_t(D3DMakeFourCC('D', 'X', 'T', '5')),
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_L16 = 81,
    D3DFMT_D32F_LOCKABLE = 82,
    D3DFMT_D24FS8 = 83,
    D3DFMT_D32_LOCKABLE = 84,
    D3DFMT_S8_LOCKABLE = 85,
    D3DFMT_VERTEXDATA = 100,
    // Two bytes per index, so vertex numbers end at 65535; larger meshes need the four-byte
    // INDEX32.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_Q16W16V16U16 = 110,
    // The code's letters differ from the enumerator's name, so a search for one does not find the
    // other.
    D3DFMT_MULTI2_ARGB8 = int32_t(D3DMakeFourCC('M', 'E', 'T', '1')),
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    D3DFMT_CxV8U8 = 117,
    D3DFMT_A1 = 118,
    D3DFMT_A2B10G10R10_XR_BIAS = 119,
    D3DFMT_BINARYBUFFER = 199,
};

enum D3DMULTISAMPLE_TYPE : int32_t {
    D3DMULTISAMPLE_NONE = 0,
    // Here 1 is a kind, not a sample count; in the other non-zero values the number is the count.
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DPOOL : int32_t {
    // In Direct3D, resources of this pool must be released before a device reset, while managed
    // ones survive it.
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DDEVTYPE : int32_t {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_NULLREF = 4,
};

enum D3DSWAPEFFECT : int32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DRESOURCETYPE : int32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// What a device was created with (IDirect3DDevice9::GetCreationParameters).
struct D3DDEVICE_CREATION_PARAMETERS {
    uint32_t AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    uint32_t BehaviorFlags;
};

// The fourteen fields in their declared order; Windowed and EnableAutoDepthStencil are 32-bit Booleans.
struct D3DPRESENT_PARAMETERS {
    // In windowed mode a width or height of 0 takes the size of the window's client area.
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    // A 32-bit integer keeps the record's layout; test it for non-zero, since a Boolean of this
    // kind need not be exactly 1.
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    // Has meaning only when EnableAutoDepthStencil is non-zero.
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

// Result codes.
inline constexpr HRESULT D3D_OK = 0;
// A success code that is not D3D_OK: D3DFailed(1) is false, yet a comparison with D3D_OK fails
// too. Callers that must tell the two apart have to compare explicitly.
inline constexpr HRESULT S_FALSE_RESULT = 1;
// The literal is unsigned because 0x80004001 does not fit an int32_t; the cast turns it into
// -2147467263, and that sign is what marks a failure.
inline constexpr HRESULT E_NOTIMPL_RESULT = int32_t(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE_RESULT = int32_t(0x80004002u);
inline constexpr HRESULT E_FAIL_RESULT = int32_t(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY_RESULT = int32_t(0x8007000Eu);
// Direct3D's own codes share the upper half 0x8876 and differ in the lower: 0x0818 is 2072 in
// decimal.
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = int32_t(0x88760819u);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = int32_t(0x88760827u);
inline constexpr HRESULT D3DERR_NOTFOUND = int32_t(0x88760866u);
inline constexpr HRESULT D3DERR_MOREDATA = int32_t(0x88760867u);
// A lost device cannot be reset yet; D3DERR_DEVICENOTRESET says that the reset may now be tried.
// Code that recovers a device must keep the two apart.
inline constexpr HRESULT D3DERR_DEVICELOST = int32_t(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = int32_t(0x8876086Bu);
inline constexpr HRESULT D3DERR_INVALIDCALL = int32_t(0x8876086Cu);
// Negative, so D3DFailed reports it as a failure, although it only asks the caller to try again
// later, as after a lock with D3DLOCK_DONOTWAIT.
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = int32_t(0x8876021Cu);
inline constexpr HRESULT D3DXERR_INVALIDDATA = int32_t(0x88760B59u);
// Tests the sign bit alone: 0 and 1 pass as successes, while codes from 0x80000000 up are negative
// and fail.
inline constexpr bool D3DFailed(HRESULT hr) { return hr < 0; }

// Usage bits.
inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
inline constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x400;
// A question put to a format check, whether the format can be blended into, rather than a property
// to create a resource with.
inline constexpr uint32_t D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x80000;

// Lock bits.
inline constexpr uint32_t D3DLOCK_READONLY = 0x10;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// The caller promises not to touch data that earlier draws may still read, so the lock need not
// wait. It suits appending to a dynamic buffer.
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
// The old contents are given up and may be replaced by fresh memory, so everything drawn
// afterwards must be written again. The usual partner of D3DLOCK_NOOVERWRITE: append until the
// buffer is full, then discard and start at 0.
inline constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t D3DLOCK_DONOTWAIT = 0x4000;

// Stream frequency settings (SetStreamSourceFreq): the kind bit ORed with a count.
inline constexpr uint32_t D3DSTREAMSOURCE_INDEXEDDATA = 1u << 30;
// The u suffix matters: 2 << 30 would overflow a signed int, while 2u << 30 is 0x80000000. ORed
// with 1 it gives 0x80000001, a stream that advances once per instance.
inline constexpr uint32_t D3DSTREAMSOURCE_INSTANCEDATA = 2u << 30;

// Behaviour bits of device creation.
inline constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
inline constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
inline constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
// Device creation takes exactly one of the software, hardware and mixed vertex processing bits.
inline constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
inline constexpr uint32_t D3DCREATE_ADAPTERGROUP_DEVICE = 0x200;

// The bits combine: 0x7 clears colour, depth and stencil in one call.
inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// Capability bits the engine reads.
inline constexpr uint32_t D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
inline constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;
inline constexpr uint32_t D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
// A restriction, not an ability: when set, texture sizes must be powers of two.
// D3DPTEXTURECAPS_SQUAREONLY is read the same way, unlike the MIPMAP, CUBEMAP and VOLUMEMAP bits
// beside it.
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x4000;
inline constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x800;
inline constexpr uint32_t D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
inline constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
inline constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// Draw calls count primitives, not vertices: 10 triangles take 30 vertices as a list but 12 as a
// strip or fan.
enum D3DPRIMITIVETYPE : int32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DBACKBUFFER_TYPE : int32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
// Just the two ends are named; the six faces run from 0 to 5, so a loop over them goes from
// POSITIVE_X to NEGATIVE_Z inclusive.
enum D3DCUBEMAP_FACES : int32_t { D3DCUBEMAP_FACE_POSITIVE_X = 0, D3DCUBEMAP_FACE_NEGATIVE_Z = 5 };
enum D3DQUERYTYPE : int32_t { D3DQUERYTYPE_EVENT = 8, D3DQUERYTYPE_OCCLUSION = 9 };
// END is the lower bit, against the order of use. An occlusion query is issued with BEGIN and then
// END, an event query with END alone.
inline constexpr uint32_t D3DISSUE_END = 1;
inline constexpr uint32_t D3DISSUE_BEGIN = 2;
// Sends queued commands on while asking for the result; a loop that polls without it may wait for
// work not yet submitted.
inline constexpr uint32_t D3DGETDATA_FLUSH = 1;

// Render states (the values index the device's state table).
enum D3DRENDERSTATETYPE : int32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // A float state passed through a uint32_t by its bits, not its value: 1.0f travels as
    // 0x3F800000. Fog end and density, the point sizes and scales, and both depth biases work the
    // same way.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    // Applied to the reference and the stored value before they are compared: with mask 0x0F, a
    // reference of 0x13 compares as 3. Writes are masked separately by D3DRS_STENCILWRITEMASK.
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    // Coordinate sets 0 to 7 are D3DRS_WRAP0 + n, up to 135; 136 is already D3DRS_CLIPPING, so
    // sets from 8 on continue at D3DRS_WRAP8.
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_POSITIONDEGREE = 172,
    D3DRS_NORMALDEGREE = 173,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_MINTESSELLATIONLEVEL = 178,
    D3DRS_MAXTESSELLATIONLEVEL = 179,
    D3DRS_ADAPTIVETESS_X = 180,
    D3DRS_ADAPTIVETESS_Y = 181,
    D3DRS_ADAPTIVETESS_Z = 182,
    D3DRS_ADAPTIVETESS_W = 183,
    D3DRS_ENABLEADAPTIVETESSELLATION = 184,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    // Targets 1 to 3 are consecutive, but target 0 sits apart at 168, so the state for a target
    // cannot be computed from one base.
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // Set n from 8 to 15 is D3DRS_WRAP8 + n - 8: set 10 is 200, and the last is 205.
    D3DRS_WRAP8 = 198,
    // While this is off, alpha is blended with the colour factors and operation, and the three
    // states after it have no effect.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
// One more than the highest state, 209, so that state values index a table directly. The gaps in
// the numbering leave slots without a named state, and a higher state would need a larger count.
inline constexpr int32_t kD3DRenderStateCount = 210;

enum D3DSAMPLERSTATETYPE : int32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    // A float passed by its bits, like the float render states.
    D3DSAMP_MIPMAPLODBIAS = 8,
    // The index of the most detailed level that may be used, so 0 allows the full size and larger
    // numbers force smaller images.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};
// Types start at 1, so a table indexed by type needs 13 + 1 entries and leaves entry 0 unused.
inline constexpr int32_t kD3DSamplerStateCount = 14;
inline constexpr int32_t kD3DSamplerCount = 16;

// Unscoped with a uint32_t base, so these values go into the state setters without a cast.
// Numbering starts at 1, which leaves 0 as no valid factor.
enum : uint32_t {
    D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7, D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9, D3DBLEND_INVDESTCOLOR = 10, D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BLENDFACTOR = 14, D3DBLEND_INVBLENDFACTOR = 15,
};
// MIN and MAX compare the source and destination directly and ignore the blend factors.
enum : uint32_t { D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3, D3DBLENDOP_MIN = 4, D3DBLENDOP_MAX = 5 };
// The new value stands on the left: LESS passes when the incoming depth is smaller than the stored
// one. In a stencil test the masked reference takes the left side.
enum : uint32_t {
    D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8,
};
// The name gives the winding that is thrown away, not the one that is kept.
enum : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
// NONE is meant for the mip filter, where it turns mipmapping off.
enum : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2, D3DTEXF_ANISOTROPIC = 3 };
enum : uint32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4 };
enum : uint32_t { D3DSTENCILOP_KEEP = 1 };

// Vertex declarations.
enum : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0, D3DDECLTYPE_FLOAT2 = 1, D3DDECLTYPE_FLOAT3 = 2, D3DDECLTYPE_FLOAT4 = 3,
    // UBYTE4 reaches the shader as whole numbers, UBYTE4N divided by 255: a byte of 255 arrives as
    // 255.0 or as 1.0. D3DCOLOR is also scaled to 0 to 1, with its channels put into red, green,
    // blue, alpha order.
    D3DDECLTYPE_D3DCOLOR = 4, D3DDECLTYPE_UBYTE4 = 5, D3DDECLTYPE_SHORT2 = 6, D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8, D3DDECLTYPE_UNUSED = 17,
};
enum : uint8_t {
    D3DDECLUSAGE_POSITION = 0, D3DDECLUSAGE_BLENDWEIGHT = 1, D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3, D3DDECLUSAGE_PSIZE = 4, D3DDECLUSAGE_TEXCOORD = 5, D3DDECLUSAGE_TANGENT = 6,
    // POSITIONT marks positions already in screen space, which bypass vertex processing.
    D3DDECLUSAGE_BINORMAL = 7, D3DDECLUSAGE_POSITIONT = 9, D3DDECLUSAGE_COLOR = 10,
};
inline constexpr uint8_t D3DDECLMETHOD_DEFAULT = 0;

// Eight bytes without padding. Offset counts bytes from the start of a vertex within its own
// stream, and UsageIndex tells elements of equal usage apart, such as two sets of texture
// coordinates.
struct D3DVERTEXELEMENT9 {
    uint16_t Stream; // 0xFF ends the list
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
// Does not count the end marker, so an array for the longest list needs 65 entries, or 520 bytes.
inline constexpr int32_t MAXD3DDECLLENGTH = 64;

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    D3DFORMAT Format;
};

// Step from row to row by Pitch, not by width times pixel size, as rows may be padded. In block
// formats a step covers one row of blocks, four pixel rows.
struct D3DLOCKED_RECT {
    int32_t Pitch;
    void* pBits;
};

// Row y of slice z starts at pBits + z * SlicePitch + y * RowPitch, in bytes.
struct D3DLOCKED_BOX {
    int32_t RowPitch;
    int32_t SlicePitch;
    void* pBits;
};

// Right, Bottom and Back are exclusive, and the depth pair comes last: a whole 64x32x4 volume is
// {0, 0, 64, 32, 0, 4}.
struct D3DBOX {
    uint32_t Left, Top, Right, Bottom, Front, Back;
};

// Depth from 0 to 1 is mapped onto MinZ to MaxZ: with 0.5 and 1, a depth of 0.5 becomes 0.75.
struct D3DVIEWPORT9 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    // In bytes; the vertex stride is not recorded here, so a vertex count needs it from elsewhere.
    uint32_t Size;
    uint32_t FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    // In bytes, so the count depends on Format: 600 bytes hold 300 indices of 16 bits or 150 of
    // 32.
    uint32_t Size;
};

struct D3DVOLUME_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Width, Height, Depth;
};

// Indexed by row, then column. Vectors are rows multiplied from the left, so a translation stands
// in m[3][0] to m[3][2].
struct D3DMATRIX {
    float m[4][4];
};

// A 16-byte identifier (interface ids, adapter identities).
struct D3DGUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    int64_t DriverVersion;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    D3DGUID DeviceIdentifier;
    uint32_t WHQLLevel;
};

struct D3DVSHADERCAPS2_0 {
    uint32_t Caps;
    int32_t DynamicFlowControlDepth;
    int32_t NumTemps;
    int32_t StaticFlowControlDepth;
};

struct D3DPSHADERCAPS2_0 {
    uint32_t Caps;
    int32_t DynamicFlowControlDepth;
    int32_t NumTemps;
    int32_t StaticFlowControlDepth;
    int32_t NumInstructionSlots;
};

// The device capabilities, fields in their documented order.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps, PrimitiveMiscCaps, RasterCaps;
    uint32_t ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps, ShadeCaps, TextureCaps, TextureFilterCaps;
    uint32_t CubeTextureFilterCaps, VolumeTextureFilterCaps, TextureAddressCaps, VolumeTextureAddressCaps;
    uint32_t LineCaps, MaxTextureWidth, MaxTextureHeight, MaxVolumeExtent, MaxTextureRepeat;
    uint32_t MaxTextureAspectRatio, MaxAnisotropy;
    float MaxVertexW, GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom, ExtentsAdjust;
    uint32_t StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages, MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps, MaxActiveLights, MaxUserClipPlanes, MaxVertexBlendMatrices;
    uint32_t MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    // Shader versions carry a marker in their upper half: vertex shader 3.0 is 0xFFFE0300, pixel
    // shader 3.0 0xFFFF0300. Compare with the full value, since a bare 0x0300 lies below both
    // markers.
    uint32_t MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride, VertexShaderVersion;
    uint32_t MaxVertexShaderConst, PixelShaderVersion;
    float PixelShader1xMaxValue;
    uint32_t DevCaps2;
    float MaxNpatchTessellationLevel;
    uint32_t Reserved5, MasterAdapterOrdinal, AdapterOrdinalInGroup, NumberOfAdaptersInGroup, DeclTypes;
    uint32_t NumSimultaneousRTs, StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    uint32_t VertexTextureFilterCaps, MaxVShaderInstructionsExecuted, MaxPShaderInstructionsExecuted;
    uint32_t MaxVertexShader30InstructionSlots, MaxPixelShader30InstructionSlots;
};

// A monitor of the host system (the layer only carries it).
struct D3DMonitorTag;
using HMONITOR = D3DMonitorTag*;
