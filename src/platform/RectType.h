// The integer rectangle of the Windows interfaces, shared by the GDI and Direct3D layers; right and
// bottom are exclusive.
#pragma once

#include <cstdint>

struct RECT {
    int32_t left, top, right, bottom;
};
