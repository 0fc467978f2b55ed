// SketchUp models through the reader module: one frame per component instance and group, nested as
// the model nests them, and one design mesh visual per level that holds faces.
#pragma once

#include "modelio/SkpInterfaces.h"

#include "foundation/core/Exception.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CSimFrame;

// A failed call into the reader module: CException "The SketchUp reader failed (0x%08X).".
[[noreturn]] void SkpThrow(SkpResult result);

// imageFormat: 0 BMP, 1 JPEG, 2 PNG for the texture images written into the library's per-user
// temporary folder. Without a reader module: 0x1001E before anything is built. No model from the
// reader: 0x10005. Failed calls into the module throw (SkpThrow) after every reference was released.
void SimFrameLoadSKP(CSimFrame* frame, const StrW& fileName, int32_t imageFormat, bool useDefaultMaterial,
                     int32_t* error);

// The reader's transform (16 doubles, rows of four, row vectors) with the y axis mirrored and the
// first row's scale divided out of the upper 3x3 part; *scale receives that scale.
void SkpConvertTransform(const double* source, double* out, double* scale);
