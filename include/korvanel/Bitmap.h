/* Bitmaps and image files: pixel formats, conversion and scaling. */
#pragma once

#include "korvanel/bitmap/Bitmaps.h"
#include "korvanel/bitmap/ImageFiles.h"
#include "korvanel/bitmap/ImageScaling.h"
#include "korvanel/bitmap/PixelFormats.h"
