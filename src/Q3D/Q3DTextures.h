// Textures of a device and their manager: kinds (managed, dynamic, render target), the user's
// texture reduction, textures shared by file and parameters, copies to and from 32-bit bitmaps, and
// the release and re-creation of default-pool textures with the device's resources.
#pragma once

#include "korvanel/Q3DDevice.hpp"

#include "Q3D/Q3DSurface.h"

#include "dxwrap/D3DWrappers.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CBmp32;
class CQ3DDevice;
class CQ3DTextureManager;

enum : int32_t { kQ3DTextureStatic = 0, kQ3DTextureDynamic = 1, kQ3DTextureRenderTarget = 2 };
enum : uint32_t { kQ3DTextureMipChain = 1, kQ3DTextureReducible = 2 };

class CQ3DBaseTexture : public IQ3DBaseTexture {
public:
    // Throws "Unknown case" for a kind outside 0 to 2.
    CQ3DBaseTexture(CQ3DTextureManager* manager, const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind);
    // Frees the names only; Release comes first.
    ~CQ3DBaseTexture() override = default;
    void Create() override {}
    void Release() override;
    const StrW* GetFileName() const override { return &fileName; }
    D3DFORMAT GetFormat() const override { return format; }
    D3DFORMAT GetRequestedFormat() const override { return requestedFormat; }
    uint32_t GetFlags() const override { return flags; }

    // The Direct3D texture; null while not created.
    IDirect3DBaseTexture9* GetBaseTexture() const { return texture ? texture->GetBase() : nullptr; }
    // The divisor of the reduction for this texture (1 when it does not apply).
    uint32_t Divisor() const;

    CD3DBaseTexture* texture = nullptr; // owned while created
    StrW fileName;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DFORMAT requestedFormat;
    uint32_t levelCount = 0;
    CQ3DTextureManager* manager; // not owned
    uint32_t flags;
    D3DPOOL pool;
    uint32_t shareCount = 0;
    StrW name; // the sharing key of shared textures
    int32_t kind;
    uint32_t usage;
};

class CQ3DTexture : public CQ3DBaseTexture {
public:
    // Loaded textures read the image's size; an unreadable image throws.
    CQ3DTexture(CQ3DTextureManager* manager, const StrW& fileName, uint32_t width, uint32_t height, D3DFORMAT format,
                uint32_t flags, int32_t kind);
    ~CQ3DTexture() override;
    void Create() override;
    void Release() override;
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_TEXTURE;
    D3DRESOURCETYPE ResourceType() const override { return kType; }

    // x values over the requested width, y values over the requested height.
    virtual void PixelsToTexCoords(float coordinates[4], const int32_t pixels[4]) const;
    virtual void LoadFromBitmap(const CBmp32* bitmap, uint32_t level);
    virtual void CopyToBitmap(CBmp32* bitmap, uint32_t level);
    virtual uint32_t GetHeight() const { return createdHeight; }
    virtual uint32_t GetRequestedHeight() const { return requestedHeight; }
    virtual uint32_t GetWidth() const { return createdWidth; }
    virtual uint32_t GetRequestedWidth() const { return requestedWidth; }
    // The extension chooses the image format; error 0x1001E for an unknown one, 0x10007 when the
    // file cannot be written.
    virtual void SaveToFile(const StrW& fileName, int32_t* error);

    // Level 0 as a surface that does not own it, made on first use.
    CQ3DSurface* GetSurface();
    void GenerateMipmaps();
    // Level 0; a dynamic texture is locked with DISCARD.
    void* LockRect(const RECT* rect, int32_t* pitch);
    void UnlockRect();
    CD3DTexture* Texture() const { return static_cast<CD3DTexture*>(texture); }

    uint32_t createdHeight = 0;
    uint32_t requestedHeight;
    CQ3DSurface* surfaces[kD3DTextureSurfaceSlots] = {}; // owned
    float inverseWidth = 0, inverseHeight = 0;
    uint32_t createdWidth = 0;
    uint32_t requestedWidth;

private:
    CD3DSurface* LevelSurface(uint32_t level);
};

class CQ3DCubeTexture : public CQ3DBaseTexture {
public:
    CQ3DCubeTexture(CQ3DTextureManager* manager, const StrW& fileName, uint32_t edge, D3DFORMAT format, uint32_t flags,
                    int32_t kind);
    void Create() override;
    void Release() override;
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_CUBETEXTURE;
    D3DRESOURCETYPE ResourceType() const override { return kType; }

    uint32_t createdEdge = 0;
    uint32_t requestedEdge;
};

class CQ3DVolumeTexture : public CQ3DBaseTexture {
public:
    CQ3DVolumeTexture(CQ3DTextureManager* manager, const StrW& fileName, uint32_t width, uint32_t height,
                      uint32_t depth, D3DFORMAT format, uint32_t flags, int32_t kind);
    void Create() override;
    void Release() override;
    static constexpr D3DRESOURCETYPE kType = D3DRTYPE_VOLUMETEXTURE;
    D3DRESOURCETYPE ResourceType() const override { return kType; }

    uint32_t createdDepth = 0, requestedDepth;
    uint32_t createdHeight = 0, requestedHeight;
    uint32_t createdWidth = 0, requestedWidth;
};

class CQ3DTextureManager : public IQ3DTextureManager {
public:
    // Throws when the device has square textures only or no dynamic textures.
    CQ3DTextureManager(CD3DDevice* deviceWrapper, CQ3DDevice* device, int32_t textureReduction);
    // Releases what the textures still hold, then deletes the shared and the unshared ones.
    ~CQ3DTextureManager() override;

    // Null when the device cannot use the format for the kind.
    CQ3DCubeTexture* CreateCubeTexture(uint32_t edge, D3DFORMAT format, uint32_t flags, int32_t kind) override;
    CQ3DCubeTexture* LoadCubeTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind,
                                             bool shared) override;
    CQ3DTexture* CreateTexture(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t flags, int32_t kind) override;
    CQ3DTexture* LoadTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind, bool shared) override;
    CQ3DVolumeTexture* CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, D3DFORMAT format,
                                                   uint32_t flags, int32_t kind) override;
    CQ3DVolumeTexture* LoadVolumeTexture(const StrW& fileName, D3DFORMAT format, uint32_t flags,
                                                 int32_t kind, bool shared) override;
    // Null is ignored; a shared texture goes at its last release.
    void ReleaseTexture(IQ3DBaseTexture* texture) override;

    // The device's release and restore walks over the default-pool textures.
    void ReleaseResources();
    void RestoreResources();
    // Type, format, flags and kind in lower-case hexadecimal, then the file's stamp in upper case.
    static StrW SharingKey(D3DRESOURCETYPE type, D3DFORMAT format, uint32_t flags, int32_t kind, const StrW& fileName);

    CD3DDevice* deviceWrapper;    // not owned
    int32_t textureReduction;     // divisor, at least 1
    CQ3DDevice* device;           // not owned
    CPtrList<CQ3DBaseTexture> unshared; // owning
    CPtrList<CQ3DBaseTexture> shared;   // owning
    bool resourcesExist = false;

private:
    template <class T, class Make>
    T* AddLoaded(const StrW& fileName, D3DFORMAT format, uint32_t flags, int32_t kind, bool isShared, Make make);
    void AddNew(CQ3DBaseTexture* texture, CPtrList<CQ3DBaseTexture>& list);
    bool Supported(uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) const;
};
