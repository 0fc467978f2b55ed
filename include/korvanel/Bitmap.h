/* Bitmaps and image files: pixel formats, conversion and scaling. */
#pragma once

#include "korvanel/bitmap/ImageScaling.h"
#include "korvanel/bitmap/PixelFormats.h"
