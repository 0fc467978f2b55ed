/* The records and handles of the engine's small GDI layer that bitmaps pass: colours, integer
 * rectangles and sizes, text metrics, and device context and font handles. */
#pragma once

#include "korvanel/Export.h"

typedef uint32_t COLORREF; /* 0x00BBGGRR */

/* The integer rectangle of the Windows interfaces; right and bottom are exclusive. */
typedef struct RECT {
    int32_t left, top, right, bottom;
} RECT;

typedef struct SIZE {
    int32_t cx, cy;
} SIZE;

/* Handles the layer makes and frees; hosts only pass them on. */
typedef struct GdiDeviceContext* HDC;
typedef struct GdiFontObject* HFONT;

typedef struct TEXTMETRICW {
    int32_t tmHeight;
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
    int32_t tmOverhang;
    int32_t tmDigitizedAspectX;
    int32_t tmDigitizedAspectY;
    char16_t tmFirstChar;
    char16_t tmLastChar;
    char16_t tmDefaultChar;
    char16_t tmBreakChar;
    uint8_t tmItalic;
    uint8_t tmUnderlined;
    uint8_t tmStruckOut;
    uint8_t tmPitchAndFamily;
    uint8_t tmCharSet;
} TEXTMETRICW;
