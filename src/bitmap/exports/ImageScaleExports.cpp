// Exports: image scaling.
#include "korvanel/bitmap/ImageScaling.h"

#include "bitmap/ImageScale.h"
#include "foundation/core/NullArgs.h"

// Forwards image scaling to the internal functions. ImageScale has no error slot, so a null image
// or description makes it return silently with the destination unchanged; the palette may be null,
// and any nonzero odd flag counts as true. The 32-bit variant takes plain sizes instead of
// descriptions.
void ImageScale(void* destination, const SSurfaceDesc* destinationDesc, const void* source,
                const SSurfaceDesc* sourceDesc, const uint32_t* palette, int32_t factor, int32_t oddWidth,
                int32_t oddHeight) {
    if (AnyNull(destination, destinationDesc, source, sourceDesc))
        return;
    ImageScale(destination, *destinationDesc, source, *sourceDesc, palette, factor, oddWidth != 0, oddHeight != 0);
}

void ImageScale_A8R8G8B8(uint32_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                         const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight) {
    ImageScaleArea(destination, destinationWidth, destinationHeight, source, sourceWidth, sourceHeight);
}
