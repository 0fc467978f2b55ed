// Packing of a terrain material's source textures into the two DDS files the terrain effect reads:
// a diffuse texture, and a normal texture with the specular level in its alpha.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CBmp32;
class CQ3DTextureManager;

// Channel numbers of the channel operations; 0 as a source is the integer average of red, green, blue.
enum : int32_t {
    kBitmapChannelColour = 0,
    kBitmapChannelRed = 1,
    kBitmapChannelGreen = 2,
    kBitmapChannelBlue = 3,
    kBitmapChannelAlpha = 4,
};

// What a normal texture made without a bump file holds in red, green and blue: the flat normal that
// the terrain effect binds for a missing normal map (127, 127, 255), so that the surface stays level.
inline constexpr uint32_t kFlatNormalColour = 0x007F7FFFu;

// Sets the channel of every pixel; channel 0 sets red, green and blue.
void FillBitmapChannel(CBmp32* bitmap, uint8_t value, int32_t channel);
// Per pixel of the source (the destination is at least as large): (0, 0) copies the colours, (s, 0)
// channel s into red, green and blue, (0, d) the average into channel d, (s, d) channel s into d.
// The destination's other channels keep their values.
void CopyBitmapChannel(const CBmp32* source, CBmp32* destination, int32_t sourceChannel, int32_t destinationChannel);

// The source's colours with alpha 255, saved as DXT1. error: 0, the save's error, or the device's
// error when it has no DXT1 textures (nothing saved). An unreadable source throws the texture
// layer's exception.
void PackDiffuseTexture(CQ3DTextureManager* textures, const StrW& source, const StrW& destination, int32_t* error);
// The bump's colours (else the flat normal) with the specular texture's average colour as alpha
// (else 255). A specular texture of another size is resampled to the bump's. Saved as DXT5 when the
// alpha is not 255 everywhere, since DXT1's one alpha bit would black out every texel below 128;
// else as DXT1. Errors as PackDiffuseTexture.
void PackNormalTexture(CQ3DTextureManager* textures, const StrW& bump, const StrW& specular, const StrW& destination,
                       int32_t* error);
