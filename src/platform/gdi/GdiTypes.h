// The records, handles and flag values of the engine's small GDI layer: memory device contexts over
// DIB sections, fonts, text output and measuring, and block transfers between device contexts.
#pragma once

#include "korvanel/bitmap/GdiRecords.h"

#include <cstdint>

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct GdiBitmapObject;
using HBITMAP = GdiBitmapObject*;

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // negative: rows top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t DIB_RGB_COLORS = 0;

constexpr int32_t LF_FACESIZE = 32;

struct LOGFONTW {
    int32_t lfHeight; // < 0: character height (em) in pixels; > 0: cell height; 0: the default size
    int32_t lfWidth;  // average character width in pixels; 0: as the height makes it
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight; // 100-900; 0: 400
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char16_t lfFaceName[LF_FACESIZE]; // zero-terminated
};

// Font quality.
constexpr uint8_t DEFAULT_QUALITY = 0;
constexpr uint8_t NONANTIALIASED_QUALITY = 3;
constexpr uint8_t ANTIALIASED_QUALITY = 4;
constexpr uint8_t CLEARTYPE_QUALITY = 5;

// Pitch and family.
constexpr uint8_t FIXED_PITCH = 1;
constexpr uint8_t FF_ROMAN = 0x10;
constexpr uint8_t FF_SWISS = 0x20;
constexpr uint8_t FF_MODERN = 0x30;
constexpr uint8_t TMPF_FIXED_PITCH = 1; // set for variable-pitch fonts, as GDI has it
constexpr uint8_t TMPF_VECTOR = 2;
constexpr uint8_t TMPF_TRUETYPE = 4;

// Text alignment (SetTextAlign).
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;
constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;

// Background modes.
constexpr int32_t TRANSPARENT = 1;
constexpr int32_t OPAQUE = 2;

// ExtTextOutW options.
constexpr uint32_t ETO_OPAQUE = 2;
constexpr uint32_t ETO_CLIPPED = 4;

// DrawTextW flags.
constexpr uint32_t DT_LEFT = 0;
constexpr uint32_t DT_TOP = 0;
constexpr uint32_t DT_CENTER = 1;
constexpr uint32_t DT_RIGHT = 2;
constexpr uint32_t DT_VCENTER = 4;
constexpr uint32_t DT_BOTTOM = 8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;

// Stretch modes and the one raster operation of the block transfers.
constexpr int32_t BLACKONWHITE = 1;
constexpr int32_t WHITEONBLACK = 2;
constexpr int32_t COLORONCOLOR = 3;
constexpr int32_t HALFTONE = 4;
constexpr uint32_t SRCCOPY = 0x00CC0020u;
