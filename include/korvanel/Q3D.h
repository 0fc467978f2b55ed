/* The 3D layer: format descriptions, display-mode texts and shader models. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* Bits of SFormatDesc.classFlags. */
#define Q3D_FORMAT_DISPLAY 1u       /* usable as display or back-buffer format */
#define Q3D_FORMAT_COLOR 2u
#define Q3D_FORMAT_DEPTHSTENCIL 4u
#define Q3D_FORMAT_INDEX 8u
#define Q3D_FORMAT_FLOAT 16u

/* How many bits each component of a Direct3D format carries (not where they lie). U, V, W and Q are
 * the bump-map and signed components, Y is luma. 20 bytes. */
typedef struct SFormatDesc {
    uint8_t x; /* unused bits */
    uint8_t a;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t p; /* palette index */
    uint8_t l; /* luminance */
    uint8_t u;
    uint8_t v;
    uint8_t w;
    uint8_t q;
    uint8_t y;
    uint8_t d;
    uint8_t s;
    uint8_t totalBits;    /* per pixel; per index for index formats; the average for block formats */
    uint8_t elementCount; /* 2 for the multi-element format, else 1 */
    uint32_t classFlags;  /* Q3D_FORMAT_* bits; 0 for vertex data and binary buffers */
} SFormatDesc;

/* A display mode; the refresh rate is not kept. */
typedef struct SDisplayMode {
    uint32_t width;
    uint32_t height;
    int32_t format; /* Direct3D format value */
} SDisplayMode;

/* Shader-model ids: 0 none, 1 to 4 Shader Model 1.1 to 1.4, 5 Shader Model 2.0, 6 Shader Model 3.0;
 * a higher id is a more capable model. */

KORVANEL_BEGIN_DECLS

/* Fills every field. Formats without a description (0 and 119 among them) throw
 * "Q3DGetFormatDesc: unknown case <value>" before anything is written. */
KORVANEL_API void Q3DGetFormatDesc(SFormatDesc* description, int32_t format);
/* "1024x768, 24 bits" in the current language (the count is the sum of the R, G and B bits); throws
 * as Q3DGetFormatDesc for the mode's format. `text` is a string made by StrWCreate. */
KORVANEL_API void _Q3DDispModeToStr(StrW* text, const SDisplayMode* mode);
/* The id of a vertex and pixel shader version pair as Direct3D encodes them (0xFFFE0200, 0xFFFF0104). */
KORVANEL_API int32_t Q3DShaderModelFromVersions(uint32_t vertexShaderVersion, uint32_t pixelShaderVersion);
/* The version pair of ids 1 to 6; other ids throw "Q3DShaderModelToVersions: unknown case <id>" and
 * write nothing. */
KORVANEL_API void Q3DShaderModelToVersions(uint32_t* vertexShaderVersion, uint32_t* pixelShaderVersion, int32_t id);
/* "Shader Model 2.0"; the no-model text of the current language for ids outside 1 to 6. */
KORVANEL_API void Q3DShaderModelToStr(int32_t id, StrW* text);

KORVANEL_END_DECLS
