// Compositing of 32-bit 0xAARRGGBB pixels: the row routines of the blend modes, the run and pixel
// routines of anti-aliased shapes, the coverage colour mix and the gamma table, filled at the
// library start.
//
// The arithmetic is unsigned and divides by 256 (>> 8) or 65536 (>> 16) rounding down, where an
// exact blend would divide by 255: an opaque source lands one short of its own value (255 x 255 >> 8
// = 254). Stored charts and textures were made with these values, so they are kept.
#pragma once

#include <cstdint>

// gamma[i] = RoundD(255 (i / 255)^0.7): raises partial coverage so that thin shapes stay visible.
extern int32_t BmpGammaTable[256];

using BlendRowFunc = void (*)(uint32_t* dst, const uint32_t* src, int32_t n);
// k: opacity 0-255 for the alpha-factor mode, a colour 0xAARRGGBB for the colourize modes.
using BlendRowParamFunc = void (*)(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t k);

// One entry per routine; filled by BmpBlendTablesInit, read by the drawing code.
struct BmpBlendRoutines {
    BlendRowFunc rowMask;           // where s.A != 0: d = s
    BlendRowFunc rowAlpha;          // d.C = (s.C a + d.C (255 - a)) >> 8, d.A kept
    BlendRowFunc rowMaxAlpha;       // as rowAlpha, d.A = max(s.A, d.A)
    BlendRowParamFunc rowAlphaFactor; // w = s.A k; d.C = (s.C w + d.C (65025 - w)) >> 16
    BlendRowFunc rowDisabled;       // grey of the source over d by a quarter of its alpha
    BlendRowParamFunc rowColorize;  // d.C = (s.C (255 - c.A) + c.C c.A) >> 8, every pixel
    BlendRowParamFunc rowColorizeMask; // as rowColorize where s.A != 0
    BlendRowFunc copyRow;           // d = s
    void (*fillRow)(uint32_t* dst, uint32_t colour, int32_t n);
    void (*fillColumn)(uint32_t* dst, uint32_t colour, int32_t n, int32_t stride);
    void (*pixel)(uint32_t* p, uint32_t colour);
    void (*pixelCoverage)(uint32_t* p, uint32_t colour, uint32_t coverage);
};
extern BmpBlendRoutines BmpBlend;

void BlendRowMask(uint32_t* dst, const uint32_t* src, int32_t n);
void BlendRowAlpha(uint32_t* dst, const uint32_t* src, int32_t n);
void BlendRowMaxAlpha(uint32_t* dst, const uint32_t* src, int32_t n);
void BlendRowAlphaFactor(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t k);
void BlendRowDisabled(uint32_t* dst, const uint32_t* src, int32_t n);
void BlendRowColorize(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t colour);
void BlendRowColorizeMask(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t colour);
void CopyRow(uint32_t* dst, const uint32_t* src, int32_t n);

// n pixels right of dst (or down, stride pixels apart): opaque colours are stored as they are,
// others blended keeping d.A.
void FillRowBlend(uint32_t* dst, uint32_t colour, int32_t n);
void FillColumnBlend(uint32_t* dst, uint32_t colour, int32_t n, int32_t stride);
// Blends keeping p.A, also for an opaque colour.
void BlendPixel(uint32_t* p, uint32_t colour);
// coverage 0-255: w = c.A k; p.C = (p.C (65025 - w) + c.C w) >> 16; p.A kept.
void BlendPixelCoverage(uint32_t* p, uint32_t colour, uint32_t coverage);
// Two colours sharing a pixel: `colour` covers the fraction b of it, c2 the fraction a. The result
// (in `colour`) has the gamma of the summed alphas and the colours weighted by the coverages;
// nothing covered gives 0. Fractions outside 0 to 1 are taken as the nearest bound.
void MixCoverageColors(double a, uint32_t& colour, uint32_t c2, double b);

void BmpBlendTablesInit();
