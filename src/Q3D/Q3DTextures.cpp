// Textures and the texture manager.
#include "Q3D/Q3DTextures.h"

#include "Q3D/Q3DDevice.h"

#include "bitmap/Bmp32.h"
#include "foundation/core/Exception.h"
#include "foundation/io/Files.h"
#include "foundation/text/TextHelpers.h"
#include "platform/d3d9/D3D9Control.h"

#include <cstring>
#include <vector>

namespace {

// Creates, loads, shares and frees 2D, cube and volume textures for one device. A texture object
// keeps what was requested (size, format, flags, file name) apart from the Direct3D texture made
// from it, so Release can drop the latter and Create can build it again. The manager owns the
// objects in two lists, shared ones being found by a key and counted. Around a device reset,
// ReleaseResources has to run first and RestoreResources afterwards; they touch only default-pool
// textures, since Direct3D restores managed ones itself.
constexpr int32_t kErrorWriteFile = 0x10007;
constexpr int32_t kErrorUnknownFileType = 0x1001E;

// Writes the digits from the end of the buffer backwards. The width is a minimum, padded with
// zeros, and may be at most 8, the size of the buffer: 21 with width 8 gives "00000015", and 0
// with width 1 gives "0".
StrW LowerHex(uint32_t value, int32_t width) {
    static const char16_t digits[] = u"0123456789abcdef";
    char16_t text[8];
    int32_t n = 0;
    do {
        text[7 - n++] = digits[value & 15];
        value >>= 4;
    } while (value != 0 || n < width);
    return StrW(text + 8 - n, n);
}

// Static textures go to the managed pool, which survives a device reset. Dynamic ones and render
// targets need the default pool and have to be released before the reset.
D3DPOOL PoolOf(int32_t kind) { return kind == kQ3DTextureStatic ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT; }

// Throws for an unknown kind, which PoolOf would quietly place in the default pool. Callers also
// rely on this as their check of the kind.
uint32_t UsageOf(int32_t kind) {
    switch (kind) {
    case kQ3DTextureStatic: return 0;
    case kQ3DTextureDynamic: return D3DUSAGE_DYNAMIC;
    case kQ3DTextureRenderTarget: return D3DUSAGE_RENDERTARGET;
    default: throw CException(u"Unknown case");
    }
}

// Reads only the image's description, without creating a texture. A missing or unreadable file
// raises an exception that names it.
D3DXIMAGE_INFO ReadImageInfo(const StrW& fileName) {
    D3DXIMAGE_INFO info{};
    const HRESULT result = D3DXGetImageInfoFromFileW(fileName.chars, &info);
    if (D3DFailed(result))
        throw CException(StrW(u"D3DXGetImageInfoFromFileW with filename '") + fileName + u"': " +
                         StrW(d3d9::ErrorDescription(result)));
    return info;
}

// Integer division that never returns 0, as a texture needs at least one pixel per side: 1024 by 4
// gives 256, 3 by 4 gives 1. The divisor must not be 0, which Divisor ensures.
uint32_t Reduce(uint32_t size, uint32_t divisor) {
    const uint32_t reduced = size / divisor;
    return reduced == 0 ? 1 : reduced;
}

} // namespace

// --- Base ---

CQ3DBaseTexture::CQ3DBaseTexture(CQ3DTextureManager* manager, const StrW& fileName, D3DFORMAT format,
                                 uint32_t flags, int32_t kind)
    : fileName(fileName), requestedFormat(format), manager(manager), flags(flags), pool(PoolOf(kind)), kind(kind),
      usage(UsageOf(kind)) {}

// Drops the Direct3D texture and what was learned from it, but keeps the requested values, so a
// later Create can rebuild it. Calling it twice does no harm.
void CQ3DBaseTexture::Release() {
    delete texture;
    texture = nullptr;
    format = D3DFMT_UNKNOWN;
    levelCount = 0;
}

// Only textures flagged as reducible follow the manager's reduction; the others keep their full
// size. The lower bound of 1 keeps Reduce from dividing by zero.
uint32_t CQ3DBaseTexture::Divisor() const {
    if (!(flags & kQ3DTextureReducible))
        return 1;
    return uint32_t(manager->textureReduction < 1 ? 1 : manager->textureReduction);
}

// --- 2D ---

CQ3DTexture::CQ3DTexture(CQ3DTextureManager* manager, const StrW& fileName, uint32_t width, uint32_t height,
                         D3DFORMAT format, uint32_t flags, int32_t kind)
    : CQ3DBaseTexture(manager, fileName, format, flags, kind), requestedHeight(height), requestedWidth(width) {
    // With a file, the image's own size replaces the arguments, so LoadTexture can pass 0 for
    // both. The file has to be readable now, even if the Direct3D texture is only made later.
    if (fileName.length > 0) {
        const D3DXIMAGE_INFO info = ReadImageInfo(fileName);
        requestedWidth = info.Width;
        requestedHeight = info.Height;
    }
    // Taken from the requested size, not the created one, so pixel coordinates keep referring to
    // the full image. If a 512 pixel wide image is created at 256, pixel 256 still maps to 0.5.
    inverseWidth = requestedWidth ? 1.0f / float(requestedWidth) : 0.0f;
    inverseHeight = requestedHeight ? 1.0f / float(requestedHeight) : 0.0f;
}

CQ3DTexture::~CQ3DTexture() {
    for (int32_t i = kD3DTextureSurfaceSlots - 1; i >= 0; --i)
        delete surfaces[i];
}

// Does nothing when the texture already exists, so RestoreResources can call it on each
// default-pool texture.
void CQ3DTexture::Create() {
    if (texture)
        return;
    const uint32_t divisor = Divisor();
    const uint32_t width = Reduce(requestedWidth, divisor), height = Reduce(requestedHeight, divisor);
    // 0 levels asks Direct3D for the full chain down to 1 by 1; 1 makes the top level only.
    const uint32_t levels = (flags & kQ3DTextureMipChain) ? 0 : 1;
    CD3DDevice* device = manager->deviceWrapper;
    CD3DTexture* made = fileName.length > 0
                            ? device->CreateTextureFromFile(fileName, width, height, requestedFormat, levels, usage, pool)
                            : device->CreateTexture(width, height, requestedFormat, levels, usage, pool);
    // Stored before the query below, so that Release can still free it if the query throws.
    texture = made;
    D3DSURFACE_DESC description{};
    const HRESULT result = made->Get()->GetLevelDesc(0, &description);
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DTexture9::GetLevelDesc(0)"));
    // What was really created is read back, since format and size may differ from the request, for
    // instance after a reduction.
    format = description.Format;
    createdWidth = description.Width;
    createdHeight = description.Height;
    levelCount = uint32_t(made->levelCount);
}

// The surface objects go before the texture whose level they wrap. Pointers obtained from
// GetSurface are invalid from here on.
void CQ3DTexture::Release() {
    for (int32_t i = kD3DTextureSurfaceSlots - 1; i >= 0; --i) {
        delete surfaces[i];
        surfaces[i] = nullptr;
    }
    CQ3DBaseTexture::Release();
    createdWidth = createdHeight = 0;
}

// Indices 0 and 2 are horizontal, 1 and 3 vertical. In a 256 by 128 texture, pixels 64, 32, 128,
// 64 become 0.25, 0.25, 0.5, 0.5.
void CQ3DTexture::PixelsToTexCoords(float coordinates[4], const int32_t pixels[4]) const {
    coordinates[0] = float(pixels[0]) * inverseWidth;
    coordinates[1] = float(pixels[1]) * inverseHeight;
    coordinates[2] = float(pixels[2]) * inverseWidth;
    coordinates[3] = float(pixels[3]) * inverseHeight;
}

CD3DSurface* CQ3DTexture::LevelSurface(uint32_t level) {
    if (!texture)
        throw CException(u"CQ3DTexture: the texture is not created");
    return Texture()->GetSurfaceLevel(level);
}

// An empty bitmap is ignored, even when the texture is not created; otherwise LevelSurface throws
// in that case.
void CQ3DTexture::LoadFromBitmap(const CBmp32* bitmap, uint32_t level) {
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    if (width <= 0 || height <= 0)
        return;
    // Rows are gathered one by one into a tightly packed block, so the bitmap's own row layout
    // doesn't matter and the pitch passed on is exactly width times 4.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(width)], bitmap->GetScanLine(y), size_t(width) * 4);
    LevelSurface(level)->LoadFromMemory(pixels.data(), uint32_t(width) * 4, RECT{0, 0, width, height});
}

// Goes through a temporary plain surface, because default-pool textures such as render targets
// can't in general be locked for reading. The bitmap takes the size of the level, losing its
// former size.
void CQ3DTexture::CopyToBitmap(CBmp32* bitmap, uint32_t level) {
    CD3DSurface* source = LevelSurface(level);
    D3DSURFACE_DESC description{};
    const HRESULT result = source->Get()->GetDesc(&description);
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DSurface9::GetDesc()"));
    bitmap->SetSize(int32_t(description.Width), int32_t(description.Height));
    CD3DSurface* plain = manager->deviceWrapper->CreateOffscreenPlainSurface(description.Width, description.Height);
    // The temporary surface is owned here, so a throw from the copy or the lock has to delete it
    // before passing on.
    try {
        plain->LoadFromSurface(source, D3DX_FILTER_NONE);
        int32_t pitch = 0;
        const auto* bytes = static_cast<const uint8_t*>(plain->LockRect(pitch));
        // Copied row by row because the pitch of a locked surface may be larger than width times
        // 4.
        for (uint32_t y = 0; y < description.Height; ++y)
            std::memcpy(bitmap->GetScanLine(int32_t(y)), bytes + int64_t(y) * pitch, size_t(description.Width) * 4);
        plain->UnlockRect();
    } catch (...) {
        delete plain;
        throw;
    }
    delete plain;
}

// Reports failure through the error argument, 0 meaning success. The extension alone chooses the
// file format, in any letter case, so "a.Jpeg" is written as JPG.
void CQ3DTexture::SaveToFile(const StrW& target, int32_t* error) {
    *error = 0;
    const StrW extension = PathGetExt(target).ToUpper();
    D3DXIMAGE_FILEFORMAT fileFormat;
    if (extension == u".BMP")
        fileFormat = D3DXIFF_BMP;
    else if (extension == u".JPG" || extension == u".JPEG")
        fileFormat = D3DXIFF_JPG;
    else if (extension == u".PNG")
        fileFormat = D3DXIFF_PNG;
    else if (extension == u".DDS")
        fileFormat = D3DXIFF_DDS;
    else if (extension == u".DIB")
        fileFormat = D3DXIFF_DIB;
    else if (extension == u".HDR")
        fileFormat = D3DXIFF_HDR;
    else if (extension == u".PFM")
        fileFormat = D3DXIFF_PFM;
    else {
        *error = kErrorUnknownFileType;
        return;
    }
    // A texture that is not created counts as a write error and doesn't reach the D3DX call.
    if (!texture || D3DFailed(D3DXSaveTextureToFileW(target.chars, fileFormat, GetBaseTexture(), nullptr)))
        *error = kErrorWriteFile;
}

// Made on first use and kept in slot 0, so repeated calls return the same object until Release.
// The texture owns it; callers must not delete it.
CQ3DSurface* CQ3DTexture::GetSurface() {
    if (!surfaces[0])
        surfaces[0] = new CQ3DSurface(LevelSurface(0), false);
    return surfaces[0];
}

// Each level is filtered from the one above it, so the order has to run from large to small. Only
// level 0 needs to be filled beforehand; with a single level the loop does nothing.
void CQ3DTexture::GenerateMipmaps() {
    for (uint32_t level = 1; level < levelCount; ++level)
        LevelSurface(level)->LoadFromSurface(LevelSurface(level - 1), D3DX_FILTER_BOX);
}

// Dynamic textures are locked with discard, which spares waiting for the GPU but leaves the old
// pixels undefined: the caller has to write what it needs and not read. Other kinds keep their
// contents.
void* CQ3DTexture::LockRect(const RECT* rect, int32_t* pitch) {
    if (!texture)
        throw CException(u"CQ3DTexture: the texture is not created");
    return Texture()->LockRect(rect, kind == kQ3DTextureDynamic ? D3DLOCK_DISCARD : 0, *pitch);
}

void CQ3DTexture::UnlockRect() {
    if (texture)
        Texture()->UnlockRect();
}

// --- Cube and volume ---

CQ3DCubeTexture::CQ3DCubeTexture(CQ3DTextureManager* manager, const StrW& fileName, uint32_t edge, D3DFORMAT format,
                                 uint32_t flags, int32_t kind)
    : CQ3DBaseTexture(manager, fileName, format, flags, kind), requestedEdge(edge) {
    // Cube faces are square, so the width alone gives the edge.
    if (fileName.length > 0)
        requestedEdge = ReadImageInfo(fileName).Width;
}

// Follows the same steps as the 2D version, with one edge in place of width and height.
void CQ3DCubeTexture::Create() {
    if (texture)
        return;
    const uint32_t edge = Reduce(requestedEdge, Divisor());
    const uint32_t levels = (flags & kQ3DTextureMipChain) ? 0 : 1;
    CD3DDevice* device = manager->deviceWrapper;
    CD3DCubeTexture* made = fileName.length > 0
                                ? device->CreateCubeTextureFromFile(fileName, edge, requestedFormat, levels, usage, pool)
                                : device->CreateCubeTexture(edge, requestedFormat, levels, usage, pool);
    texture = made;
    D3DSURFACE_DESC description{};
    const HRESULT result = made->Get()->GetLevelDesc(0, &description);
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DCubeTexture9::GetLevelDesc(0)"));
    format = description.Format;
    createdEdge = description.Width;
    levelCount = uint32_t(made->levelCount);
}

void CQ3DCubeTexture::Release() {
    CQ3DBaseTexture::Release();
    createdEdge = 0;
}

CQ3DVolumeTexture::CQ3DVolumeTexture(CQ3DTextureManager* manager, const StrW& fileName, uint32_t width,
                                     uint32_t height, uint32_t depth, D3DFORMAT format, uint32_t flags, int32_t kind)
    : CQ3DBaseTexture(manager, fileName, format, flags, kind), requestedDepth(depth), requestedHeight(height),
      requestedWidth(width) {
    if (fileName.length > 0) {
        const D3DXIMAGE_INFO info = ReadImageInfo(fileName);
        requestedWidth = info.Width;
        requestedHeight = info.Height;
        requestedDepth = info.Depth;
    }
}

// The reduction applies to depth as well, each side being held at 1 or more: 256 by 256 by 16 with
// divisor 32 becomes 8 by 8 by 1.
void CQ3DVolumeTexture::Create() {
    if (texture)
        return;
    const uint32_t divisor = Divisor();
    const uint32_t width = Reduce(requestedWidth, divisor), height = Reduce(requestedHeight, divisor);
    const uint32_t depth = Reduce(requestedDepth, divisor);
    const uint32_t levels = (flags & kQ3DTextureMipChain) ? 0 : 1;
    CD3DDevice* device = manager->deviceWrapper;
    CD3DVolumeTexture* made =
        fileName.length > 0
            ? device->CreateVolumeTextureFromFile(fileName, width, height, depth, requestedFormat, levels, usage, pool)
            : device->CreateVolumeTexture(width, height, depth, requestedFormat, levels, usage, pool);
    texture = made;
    D3DVOLUME_DESC description{};
    const HRESULT result = made->Get()->GetLevelDesc(0, &description);
    if (D3DFailed(result))
        D3DThrow(result, StrW(u": IDirect3DVolumeTexture9::GetLevelDesc(0)"));
    format = description.Format;
    createdWidth = description.Width;
    createdHeight = description.Height;
    createdDepth = description.Depth;
    levelCount = uint32_t(made->levelCount);
}

void CQ3DVolumeTexture::Release() {
    CQ3DBaseTexture::Release();
    createdWidth = createdHeight = createdDepth = 0;
}

// --- Manager ---

CQ3DTextureManager::CQ3DTextureManager(CD3DDevice* deviceWrapper, CQ3DDevice* device, int32_t textureReduction)
    : deviceWrapper(deviceWrapper), textureReduction(textureReduction < 1 ? 1 : textureReduction), device(device) {
    // The lists own their textures, which is why the code below removes entries without deleting
    // them itself.
    unshared.ownsItems = true;
    shared.ownsItems = true;
    const D3DCAPS9& caps = device->caps;
    // Both capabilities are checked once here, so an unfit device fails at start and not at some
    // later texture creation.
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        throw CException(u"CQ3DTextureManager::CQ3DTextureManager: Device supports square textures only");
    if (!(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES))
        throw CException(u"CQ3DTextureManager::CQ3DTextureManager: Device does not support dynamic textures");
}

// Releases the Direct3D textures of both lists first, newest to oldest, and only then drops the
// objects.
CQ3DTextureManager::~CQ3DTextureManager() {
    for (CPtrList<CQ3DBaseTexture>* list : {&shared, &unshared}) {
        for (int32_t i = list->count - 1; i >= 0; --i)
            list->items[i]->Release();
    }
    shared.SetCount(0);
    unshared.SetCount(0);
}

bool CQ3DTextureManager::Supported(uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
    return device->IsFormatSupported(usage, type, format);
}

// Takes ownership: if the list can't grow, the texture is deleted here. Once appended it belongs
// to the list, so Create runs outside the try block.
void CQ3DTextureManager::AddNew(CQ3DBaseTexture* texture, CPtrList<CQ3DBaseTexture>& list) {
    try {
        list.Append(texture);
    } catch (...) {
        delete texture;
        throw;
    }
    // Managed textures are made at once. Default-pool ones wait for RestoreResources while the
    // device's resources are released.
    if (texture->pool == D3DPOOL_MANAGED || resourcesExist)
        texture->Create();
}

// Two loads share a texture only if type, format, flags, kind and file all match. A 2D texture of
// format 21 with flags 0 and kind 0 has a key starting "00000001500", followed by the file's
// stamp.
StrW CQ3DTextureManager::SharingKey(D3DRESOURCETYPE type, D3DFORMAT format, uint32_t flags, int32_t kind,
                                    const StrW& fileName) {
    const uint32_t typeIndex = type == D3DRTYPE_CUBETEXTURE ? 1 : type == D3DRTYPE_VOLUMETEXTURE ? 2 : 0;
    int32_t error = 0;
    StrW stamp = files::FileGetStampStr(fileName, &error);
    // Without a stamp the file name takes its place; upper-casing it below makes the letter case
    // of a path irrelevant.
    if (error != 0 || stamp.length == 0)
        stamp = fileName;
    return LowerHex(typeIndex, 1) + LowerHex(uint32_t(format), 8) + LowerHex(flags, 1) + LowerHex(uint32_t(kind), 1) +
           stamp.ToUpper();
}

// Common path of the three Load methods. Unshared loads make a new object each time; shared ones
// search for the key first and call make only when nothing matches.
template <class T, class Make>
T* CQ3DTextureManager::AddLoaded(const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind,
                                 bool isShared, Make make) {
    if (!isShared) {
        T* texture = make();
        AddNew(texture, unshared);
        return texture;
    }
    // Called only for its exception, so an unknown kind is refused before a key is built from it.
    UsageOf(kind);
    const StrW key = SharingKey(T::kType, format, flags, kind, fileName);
    for (int32_t i = shared.count - 1; i >= 0; --i)
        if (shared.items[i]->name == key) {
            ++shared.items[i]->shareCount;
            // The cast is sound because the key begins with the type digit, so a match is of type
            // T.
            return static_cast<T*>(shared.items[i]);
        }
    T* texture = make();
    texture->name = key;
    AddNew(texture, shared);
    // The first holder brings the count from 0 to 1, and a second load of the same key makes it 2.
    // Each needs its own ReleaseTexture.
    ++texture->shareCount;
    return texture;
}

// Returns null when the device doesn't support the format for this use, so callers have to check;
// an unknown kind throws instead.
CQ3DCubeTexture* CQ3DTextureManager::CreateCubeTexture(uint32_t edge, D3DFORMAT format, uint32_t flags, int32_t kind) {
    if (!Supported(UsageOf(kind), D3DRTYPE_CUBETEXTURE, format))
        return nullptr;
    auto* texture = new CQ3DCubeTexture(this, StrW(), edge, format, flags, kind);
    AddNew(texture, unshared);
    return texture;
}

// The edge of 0 is a placeholder that the constructor replaces with the file's size.
CQ3DCubeTexture* CQ3DTextureManager::LoadCubeTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags,
                                                     int32_t kind, bool isShared) {
    return AddLoaded<CQ3DCubeTexture>(fileName, format, flags, kind, isShared, [&] {
        return new CQ3DCubeTexture(this, fileName, 0, format, flags, kind);
    });
}

CQ3DTexture* CQ3DTextureManager::CreateTexture(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t flags,
                                               int32_t kind) {
    if (!Supported(UsageOf(kind), D3DRTYPE_TEXTURE, format))
        return nullptr;
    auto* texture = new CQ3DTexture(this, StrW(), width, height, format, flags, kind);
    AddNew(texture, unshared);
    return texture;
}

CQ3DTexture* CQ3DTextureManager::LoadTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind,
                                             bool isShared) {
    return AddLoaded<CQ3DTexture>(fileName, format, flags, kind, isShared, [&] {
        return new CQ3DTexture(this, fileName, 0, 0, format, flags, kind);
    });
}

CQ3DVolumeTexture* CQ3DTextureManager::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                                           D3DFORMAT format, uint32_t flags, int32_t kind) {
    if (!Supported(UsageOf(kind), D3DRTYPE_VOLUMETEXTURE, format))
        return nullptr;
    auto* texture = new CQ3DVolumeTexture(this, StrW(), width, height, depth, format, flags, kind);
    AddNew(texture, unshared);
    return texture;
}

CQ3DVolumeTexture* CQ3DTextureManager::LoadVolumeTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags,
                                                         int32_t kind, bool isShared) {
    return AddLoaded<CQ3DVolumeTexture>(fileName, format, flags, kind, isShared, [&] {
        return new CQ3DVolumeTexture(this, fileName, 0, 0, 0, format, flags, kind);
    });
}

// Accepts null. A count above 0 marks a shared texture: going from 2 to 1 keeps it for the other
// holder, from 1 to 0 frees it. Unshared textures stay at 0 and go at once. The pointer must not
// be used after the last release.
void CQ3DTextureManager::ReleaseTexture(IQ3DBaseTexture* released) {
    auto* texture = static_cast<CQ3DBaseTexture*>(released);
    if (!texture)
        return;
    if (texture->shareCount > 0) {
        if (--texture->shareCount > 0)
            return;
        texture->Release();
        shared.Remove(texture);
        return;
    }
    texture->Release();
    unshared.Remove(texture);
}

// The flag is cleared first, so default-pool textures added before the restore are only listed and
// not created. The objects stay in their lists, and pointers to them remain valid.
void CQ3DTextureManager::ReleaseResources() {
    resourcesExist = false;
    for (CPtrList<CQ3DBaseTexture>* list : {&unshared, &shared})
        for (int32_t i = list->count - 1; i >= 0; --i)
            if (list->items[i]->pool == D3DPOOL_DEFAULT)
                list->items[i]->Release();
}

// Textures loaded from a file are read from it again here, while those made by size come back
// without their former pixels, which their users have to draw anew.
void CQ3DTextureManager::RestoreResources() {
    resourcesExist = true;
    for (CPtrList<CQ3DBaseTexture>* list : {&unshared, &shared})
        for (int32_t i = list->count - 1; i >= 0; --i)
            if (list->items[i]->pool == D3DPOOL_DEFAULT)
                list->items[i]->Create();
}
