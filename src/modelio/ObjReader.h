// The Wavefront OBJ model reader with its MTL material libraries: the whole model becomes one design
// mesh visual with one level of detail, converted from y up to z up.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CSimDsgnMeshVisual;
class CSimFrame;

// One face corner as read; indices count from 1, kObjNoIndex marks an absent texture or normal index.
struct SObjCorner {
    int32_t position;
    int32_t texture;
    int32_t normal;
};
inline constexpr int32_t kObjNoIndex = 0x7FFFFFFF;
inline constexpr int32_t kObjSyntaxError = 0x10026;

// Appends the material "ObjDefMaterial": white, no textures.
void ObjAddDefaultMaterial(CSimDsgnMeshVisual* visual);
// Parses OBJ text (zero-terminated) to its end and gives the visual its level of detail. Material
// libraries and textures are looked up in the folder of objFileName. On an error the visual keeps
// what was read so far; the caller deletes it.
void ObjParse(CSimDsgnMeshVisual* visual, const StrW& objFileName, const char16_t* cursor, bool useDefaultMaterial,
              int32_t* error);
// The same for 8-bit text (code page 1252, or ASCII), zero-terminated.
void ObjParseBytes(CSimDsgnMeshVisual* visual, const StrW& objFileName, const char* cursor, bool useDefaultMaterial,
                   int32_t* error);
// Parses one MTL text into the visual's materials.
void MtlParse(CSimDsgnMeshVisual* visual, const StrW& objFileName, const char16_t* cursor, int32_t* error);

// Reads the model into one new design mesh visual of the frame; on an error the frame is unchanged.
void SimFrameLoadOBJ(CSimFrame* frame, const StrW& fileName, bool useDefaultMaterial, int32_t* error);
