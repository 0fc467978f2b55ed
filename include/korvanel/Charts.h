/* Charts: the tile palette codec, chart calibration, the records of the tiled chart format, and the
 * conversion of a chart level to a BMP file. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Geodesy.h"
#include "korvanel/foundation/Progress.h"
#include "korvanel/foundation/Strings.h"

/* A loaded chart file; freed with ObjectDelete. C++ hosts reach its operations through IRVK2Chart
 * (korvanel/Charts.hpp). */
typedef struct KvRVK2Chart KvRVK2Chart;
/* A chart tag and a chart bounds record of the host's own, to read and build and to hand to
 * IRVK2Chart::SetTag and SetBounds; from C++ they are IRVK2Tag and IRVK2BoundsTag. Freed with
 * ObjectDelete. */
typedef struct KvRVK2Tag KvRVK2Tag;
typedef struct KvRVK2BoundsTag KvRVK2BoundsTag;
/* Told after the chart's file changed and the chart was reloaded: code 9 after an update, 2 after
 * new bounds, 4 after a new tag. */
typedef void (*RVK2ChartCallback)(void* context, int32_t code, int32_t* error);

KORVANEL_BEGIN_DECLS

/* Loads a chart file of any version. *warnings gets the load warnings (0x02 to 0x40: empty texts,
 * 0x80: repeated bounds points, 0x100: the identity derived from the data), *error 0 or the first
 * failure. Null only when the heap cannot hold the chart; a chart whose load failed is returned
 * too, with the error set. */
KORVANEL_API KvRVK2Chart* RVK2ChartCreate(const StrW* fileName, uint32_t* warnings, int32_t* error);

/* An empty tag (Number1 4096, Byte1 1, everything else zero or empty) and an empty bounds record;
 * null when the library heap is exhausted. */
KORVANEL_API KvRVK2Tag* RVK2TagCreate(void);
KORVANEL_API KvRVK2BoundsTag* RVK2BoundsTagCreate(void);

/* Encodes a width x height tile of A8R8G8B8 pixels (rows packed; 1 to 256 each) into output, which
 * holds 2 + 256 * 832 + 131072 bytes: the colour part, then the alpha part, with their sizes (both 0
 * when the library heap is exhausted). */
KORVANEL_API void RVK2TileEncode(const uint32_t* source, int32_t width, int32_t height, uint8_t* output,
                                 uint32_t* colourBytes, uint32_t* alphaBytes);
/* Only the alpha part (at most 131072 bytes) of a 256 x 256 tile. */
KORVANEL_API void RVK2TileEncodeAlpha(const uint32_t* source, uint8_t* output, uint32_t* alphaBytes);
/* Decodes the sourceBytes bytes of an encoded tile into width x height pixels, pitch bytes apart.
 * Returns 0, 0x1001f for damaged data (then the destination may be partly written, but nothing
 * outside it or outside the source is touched), 6 when the library heap is exhausted, or 0xc for a
 * null pointer. */
KORVANEL_API int32_t RVK2TileDecode(uint32_t* destination, int32_t width, int32_t height, int32_t pitch,
                                    bool* fullyTransparent, bool* fullyOpaque, uint32_t* colourBytes,
                                    const uint8_t* source, uint32_t sourceBytes, bool hasAlpha);

/* Writes level `level` of a chart file as a 24-bit BMP file, from the tiles' current versions or
 * (current false) their source versions. The BMP file appears only when complete. *error: 0,
 * 0x1001f for a level the chart lacks, 0x8000b for a picture whose file the BMP sizes cannot
 * describe, 2 when the progress callback cancels, or the reader's and the file system's codes.
 * progress may be null. */
KORVANEL_API void RVK2FileConvertToBmp24(const StrW* chartFile, const StrW* bmpFile, int32_t level, bool current,
                                         const SProgress* progress, int32_t* error);

KORVANEL_END_DECLS
