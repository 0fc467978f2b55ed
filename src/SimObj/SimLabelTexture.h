// The sail-label texture: the boat's two label texts and its emblem stacked into one texture that the
// sails' cloth visuals cut their labels from.
#pragma once

#include "korvanel/bitmap/GdiRecords.h"
#include "korvanel/foundation/Vectors.h"

#include "foundation/text/StrW.h"

#include <cstdint>

class CBmp32;

// Image slots: label type 1 draws the first text, 2 the picture, 0 the second text.
enum : int32_t { kLabelFirstText = 0, kLabelPicture = 1, kLabelSecondText = 2 };

struct SSimLabelLayout {
    int32_t width = 0, height = 0; // pixels, powers of two; 0 when there is nothing to draw
    int32_t y2 = 0, y3 = 0;        // rows of the second text and of the picture
    SFloat4 rects[3] = {};         // left, top, right, bottom in texture coordinates
    float ratios[3] = {};          // width / height; 0 for an image without height
};

// Stacks the first text, the second text and the picture, left-aligned, 4 pixels apart where
// something follows.
SSimLabelLayout SimLabelLayout(const SIZE& first, const SIZE& second, const SIZE& picture);

// The font's height for the texture manager's size divisor: Arial (Liberation Sans here) 62 / divisor.
int32_t SimLabelFontHeight(int32_t divisor);
// The labels' font: that cell height, regular weight, antialiased. The caller deletes it.
HFONT SimLabelFontCreate(int32_t divisor);

// The label bitmap: white with the texts' coverage as alpha, the picture's rectangle drawn over it
// with its own colours. False, with the bitmap untouched, when there is nothing to draw.
bool SimLabelBitmapBuild(CBmp32& bitmap, const StrW& first, const StrW& second, const CBmp32* picture,
                         const RECT& pictureRect, int32_t divisor, SSimLabelLayout& layout);
