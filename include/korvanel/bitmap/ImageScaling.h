/* Image scaling: box reduction by an integer factor, and area resampling of 32-bit images. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/bitmap/PixelFormats.h"

KORVANEL_BEGIN_DECLS

/* Reduces `source` by `factor` into destinationDesc's height rows of its width pixels, each the
 * mean of a factor x factor block (channel sums over factor², rounded down; palette sources through
 * `palette`), keeping the picture upright whatever the two row orders. oddWidth / oddHeight (only
 * with factor 2 between 32-bit formats) make the last column or row from one source column or row.
 * Throws "ImageScale: not supported" for those flags elsewhere and "Conversion not supported" for a
 * palette destination. */
KORVANEL_API void ImageScale(void* destination, const SSurfaceDesc* destinationDesc, const void* source,
                             const SSurfaceDesc* sourceDesc, const uint32_t* palette, int32_t factor,
                             int32_t oddWidth, int32_t oddHeight);
/* Resamples tightly packed A8R8G8B8 rows to any size by area coverage, the colours weighted by
 * alpha. The destination holds destinationWidth x destinationHeight pixels. */
KORVANEL_API void ImageScale_A8R8G8B8(uint32_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                                      const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight);

KORVANEL_END_DECLS
