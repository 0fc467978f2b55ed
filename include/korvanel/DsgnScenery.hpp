// The scenery design's terrain and vegetation as C++ hosts reach them: the terrain mesh with its base
// and detail materials, the trees and their groups, and the records through which the terrain is
// filled and read back.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/foundation/Vectors.h"

#include <stdint.h>

// A terrain vertex as the design file stores it. Material: index into the accompanying names, -1 for
// none.
struct IOVertexStruct {
    SDouble3 Pos;
    SFloat3 Normal;
    SFloat2 BaseTex;
    int32_t Material;
};
static_assert(sizeof(IOVertexStruct) == 48);

// A terrain face: three indices into the accompanying vertices.
struct IOFaceStruct {
    int32_t I0, I1, I2;
};
static_assert(sizeof(IOFaceStruct) == 12);
