/* The GUID record shared by the registry and simulation exports. */
#pragma once

#include "korvanel/Export.h"

/* 16 bytes, in the layout of the system's GUID record. */
typedef struct KvGUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} KvGUID;
