// Channel copies of 32-bit bitmaps and the diffuse and normal packing of terrain textures.
#include "SimDsgn/Scenery/TerrainTexturePacking.h"

#include "Q3D/Q3DTextures.h"
#include "bitmap/Bmp32.h"

namespace {

// Bit position of a single channel in a pixel: blue lowest, then green, red, alpha.
int ChannelShift(int32_t channel) {
    switch (channel) {
    case kBitmapChannelRed: return 16;
    case kBitmapChannelGreen: return 8;
    case kBitmapChannelBlue: return 0;
    default: return 24;
    }
}

// The average is an integer division that ignores alpha: 0x80204060 gives (32 + 64 + 96) / 3 = 64.
// The other channels are shifted down and masked, so the result lies in 0 to 255 either way.
uint32_t ChannelOf(uint32_t pixel, int32_t channel) {
    if (channel == kBitmapChannelColour)
        return (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
    return (pixel >> ChannelShift(channel)) & 0xFF;
}

// The value has to fit in 8 bits. It is not masked here, so 256 or more would spill into the next
// higher channel.
uint32_t WithChannel(uint32_t pixel, int32_t channel, uint32_t value) {
    if (channel == kBitmapChannelColour)
        return (pixel & 0xFF000000u) | (value << 16) | (value << 8) | value;
    const int shift = ChannelShift(channel);
    return (pixel & ~(0xFFu << shift)) | (value << shift);
}

// Releases a texture of the manager on every path.
class PackedTexture {
public:
    PackedTexture(CQ3DTextureManager* manager, CQ3DTexture* made) : textures(manager), texture(made) {}
    // This also runs with a null texture, when SaveCompressed returns after a failed creation.
    ~PackedTexture() { textures->ReleaseTexture(texture); }
    // A copy would release the same texture a second time.
    PackedTexture(const PackedTexture&) = delete;
    PackedTexture& operator=(const PackedTexture&) = delete;
    CQ3DTextureManager* textures;
    CQ3DTexture* texture;
};

// The top level of an image file as loaded by the device, in a bitmap of its size.
void LoadIntoBitmap(CQ3DTextureManager* textures, const StrW& file, CBmp32* bitmap) {
    PackedTexture loaded(textures, textures->LoadTexture(file, D3DFMT_UNKNOWN, 0, kQ3DTextureStatic, false));
    loaded.texture->CopyToBitmap(bitmap, 0);
}

// Stops at the first pixel whose alpha is below 255. A bitmap without pixels counts as opaque.
bool AlphaAllOpaque(const CBmp32& bitmap) {
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint32_t* row = bitmap.GetScanLine(y);
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            if ((row[x] >> 24) != 0xFF)
                return false;
    }
    return true;
}

void SaveCompressed(CQ3DTextureManager* textures, const CBmp32& bitmap, D3DFORMAT format, const StrW& destination,
                    int32_t* error) {
    PackedTexture packed(textures, textures->CreateTexture(uint32_t(bitmap.GetWidth()), uint32_t(bitmap.GetHeight()),
                                                           format, 0, kQ3DTextureStatic));
    // Returning before the save means that no file is written when the device cannot make the
    // texture.
    if (!packed.texture) {
        *error = D3DERR_NOTAVAILABLE;
        return;
    }
    // Going through a texture of the wanted format is what compresses the pixels; the file is then
    // saved from that texture.
    packed.texture->LoadFromBitmap(&bitmap, 0);
    packed.texture->SaveToFile(destination, error);
}

} // namespace

void FillBitmapChannel(CBmp32* bitmap, uint8_t value, int32_t channel) {
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
        uint32_t* row = bitmap->GetScanLine(y);
        for (int32_t x = 0; x < bitmap->GetWidth(); ++x)
            row[x] = WithChannel(row[x], channel, value);
    }
}

void CopyBitmapChannel(const CBmp32* source, CBmp32* destination, int32_t sourceChannel, int32_t destinationChannel) {
    for (int32_t y = 0; y < source->GetHeight(); ++y) {
        const uint32_t* from = source->GetScanLine(y);
        uint32_t* to = destination->GetScanLine(y);
        for (int32_t x = 0; x < source->GetWidth(); ++x) {
            // Colour to colour needs its own case, because ChannelOf would reduce the three
            // channels to their average: 0x00204060 would arrive as the grey 0x00404040.
            if (sourceChannel == kBitmapChannelColour && destinationChannel == kBitmapChannelColour)
                to[x] = (to[x] & 0xFF000000u) | (from[x] & 0x00FFFFFFu);
            else
                to[x] = WithChannel(to[x], destinationChannel, ChannelOf(from[x], sourceChannel));
        }
    }
}

void PackDiffuseTexture(CQ3DTextureManager* textures, const StrW& source, const StrW& destination, int32_t* error) {
    *error = 0;
    CBmp32 loaded(0, 0, false);
    LoadIntoBitmap(textures, source, &loaded);
    CBmp32 result(loaded.GetWidth(), loaded.GetHeight(), false);
    // The colour copy leaves the destination's alpha alone, so the 255 set here stays and the
    // source's own alpha is dropped.
    FillBitmapChannel(&result, 255, kBitmapChannelAlpha);
    CopyBitmapChannel(&loaded, &result, kBitmapChannelColour, kBitmapChannelColour);
    SaveCompressed(textures, result, D3DFMT_DXT1, destination, error);
}

void PackNormalTexture(CQ3DTextureManager* textures, const StrW& bump, const StrW& specular, const StrW& destination,
                       int32_t* error) {
    *error = 0;
    // The size comes from the bump when there is one, else from the specular texture.
    CBmp32 result(0, 0, false);
    if (bump.length > 0) {
        CBmp32 loaded(0, 0, false);
        LoadIntoBitmap(textures, bump, &loaded);
        result.SetSize(loaded.GetWidth(), loaded.GetHeight());
        FillBitmapChannel(&result, 255, kBitmapChannelAlpha);
        CopyBitmapChannel(&loaded, &result, kBitmapChannelColour, kBitmapChannelColour);
    }
    if (specular.length > 0) {
        CBmp32 loaded(0, 0, false);
        LoadIntoBitmap(textures, specular, &loaded);
        if (bump.length == 0) {
            result.SetSize(loaded.GetWidth(), loaded.GetHeight());
            // Fills whole pixels: the flat normal in the colours and 255 in alpha, which the
            // specular copy then overwrites.
            result.Fill(0xFF000000u | kFlatNormalColour);
        }
        // CopyBitmapChannel runs over the source's size without a check of the destination. A
        // larger specular texture would be written past the result's end, and a smaller one would
        // leave the remaining alpha at 255. A 512 x 512 specular texture for a 1024 x 1024 bump is
        // therefore scaled up first.
        if (loaded.GetWidth() == result.GetWidth() && loaded.GetHeight() == result.GetHeight()) {
            CopyBitmapChannel(&loaded, &result, kBitmapChannelColour, kBitmapChannelAlpha);
        } else {
            CBmp32 scaled(result.GetWidth(), result.GetHeight(), false);
            scaled.DrawScaled(&loaded);
            CopyBitmapChannel(&scaled, &result, kBitmapChannelColour, kBitmapChannelAlpha);
        }
    }
    // The choice follows the finished pixels, not the file names: a purely white specular texture
    // also ends as DXT1.
    SaveCompressed(textures, result, AlphaAllOpaque(result) ? D3DFMT_DXT1 : D3DFMT_DXT5, destination, error);
}
