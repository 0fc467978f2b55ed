/* Software bitmaps. */
#pragma once

#include "korvanel/Export.h"

/* A 32-bit bitmap (0xAARRGGBB pixels, rows top-down) owned by the caller: free with
 * ObjectDelete((KvObject*) bitmap). */
typedef struct KvBmp32 KvBmp32;
/* A 16-bit bitmap (A1R5G5B5 words, rows top-down, padded to 4 bytes), freed the same way. */
typedef struct KvBmp16 KvBmp16;

KORVANEL_BEGIN_DECLS

/* A bitmap of width x height pixels (0 x 0 when either is 0 or less); null when the memory cannot
 * be had. keepsDC: the bitmap holds a memory device context for as long as it has pixels. */
KORVANEL_API KvBmp32* Bmp32Create(int32_t width, int32_t height, bool keepsDC);
/* As Bmp32Create; a positive width with a height of 0 or less cannot be made (null). */
KORVANEL_API KvBmp16* Bmp16Create(int32_t width, int32_t height, bool keepsDC);

KORVANEL_END_DECLS
