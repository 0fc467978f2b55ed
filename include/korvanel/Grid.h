/* Raster grids: typed grids with per-cell masks, grid colour tables and the grid file opener. The
 * objects these exports hand out are used from C++ through korvanel/Grid.hpp. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

/* Sample types of a grid; a code outside 1 to 8 names no type. */
enum {
    kGridSampleNone = 0,
    kGridSampleInt8 = 1,
    kGridSampleUInt8 = 2,
    kGridSampleInt16 = 3,
    kGridSampleUInt16 = 4,
    kGridSampleInt32 = 5,
    kGridSampleUInt32 = 6,
    kGridSampleFloat32 = 7,
    kGridSampleFloat64 = 8
};

/* Mask byte of a cell: 0 is a valid sample; no data and unknown mask the cell, marked does not. */
enum { kGridMaskNoData = 1, kGridMaskUnknown = 2, kGridMaskMarked = 4 };

/* Format kinds of a grid file. */
enum {
    kGridFileOwnGrid = 1,
    kGridFileElevation = 2,
    kGridFileVistaDem = 3,
    kGridFileEsriHeader = 4,
    kGridFileErMapper = 5,
    kGridFileDted = 6
};

/* A rectangle of cells; right and bottom are exclusive. */
typedef struct SGridRect {
    int32_t left, top, right, bottom;
} SGridRect;

/* One entry of a colour table: the value from which its colour holds, the colour 0xAARRGGBB and the
 * colour's red, green and blue bytes. */
typedef struct SGridColorEntry {
    float value;
    uint32_t colour;
    uint32_t red, green, blue;
} SGridColorEntry;

/* A sample of an elevation model: the height in metres and its flags (1 no data, 2 unknown height,
 * 0x80 selected). */
typedef struct SDEMSample {
    float height;
    uint8_t flags;
} SDEMSample;

enum { kDEMNoData = 1, kDEMUnknown = 2, kDEMSelected = 0x80 };

/* Counts of an elevation model's samples; minimum and maximum of the valid heights (0 without). */
typedef struct SDEMStatistics {
    int32_t count;
    int32_t noDataCount;
    int32_t zeroCount; /* valid samples of height exactly 0 */
    float minimum, maximum;
} SDEMStatistics;

/* The smooth height function of one sample: a cubic in the fraction f towards the next sample,
 * ((c[0] f + c[1]) f + c[2]) f + c[3] across and ((c[4] f + c[5]) f + c[6]) f + c[7] down. */
typedef struct SDEMInterpolation {
    float c[8];
} SDEMInterpolation;

/* A vertex and a face of the mesh a host hands to IDEM::CreateMesh. */
typedef struct SDEMMeshVertex {
    double x, y, z;
    double reserved; /* not written */
} SDEMMeshVertex;
typedef struct SDEMMeshFace {
    int32_t v[3];
    int32_t reserved; /* not written */
} SDEMMeshFace;

/* Statistics of a grid set's overview, and of its set file. */
typedef struct SGridsetStatistics {
    int32_t Count;        /* overview cells */
    int32_t NoDataCount;  /* overview cells marked no data */
    int32_t UnknownCount; /* overview cells marked unknown */
    int32_t ZeroCount;    /* overview cells without a valid sample */
    float HeightMin, HeightMax;
} SGridsetStatistics;

/* A rectangle of a grid set's pixels; valid when it touches a tile. */
typedef struct SGridsetPixelRect {
    SGridRect rect;
    bool valid;
} SGridsetPixelRect;

/* The objects; from C++ they are the interfaces of korvanel/Grid.hpp (IGrid, IFloatGrid,
 * IGridColorTable, IGridFile, IDEM, IDEMColorTable, IGridset). Each belongs to the caller, who frees it with
 * ObjectDelete. */
typedef struct KvGrid KvGrid;
typedef struct KvFloatGrid KvFloatGrid;
typedef struct KvGridColorTable KvGridColorTable;
typedef struct KvGridFile KvGridFile;
typedef struct KvDEM KvDEM;
typedef struct KvDEMColorTable KvDEMColorTable;
typedef struct KvGridset KvGridset;

KORVANEL_BEGIN_DECLS

/* An empty float32 grid (0 x 0, uncalibrated); null when the memory cannot be had. */
KORVANEL_API KvFloatGrid* FloatGridCreate(void);
/* An empty grid of sampleType (kGridSampleInt8 to kGridSampleFloat64), reached from C++ as an
 * IFloatGrid; null for another type or when the memory cannot be had. */
KORVANEL_API KvGrid* GridCreate(int32_t sampleType);
/* A colour table with the start colours and no entries; null when the memory cannot be had. */
KORVANEL_API KvGridColorTable* GridColorTableCreate(void);
/* Opens a grid file by its extension (.mvgrid, .kdq, .dem, .hdr, .ers, .dt1) and reads its header.
 * cellSizeMode: 0 keep cell sizes, 1 snap listed sizes, 2 demand listed sizes (ESRI and ER Mapper
 * only). Null with *error set when the file cannot be opened: 0x10000 missing, 0x1001e unknown
 * type, else the format's own code. */
KORVANEL_API KvGridFile* GridFileCreate(const StrW* fileName, int32_t cellSizeMode, int32_t* error);
/* An empty elevation model (0 x 0, uncalibrated); null when the memory cannot be had. */
KORVANEL_API KvDEM* DEMCreate(void);
/* A model of width x height samples of height 0 without flags (empty for sizes of 0 or less); null
 * when the memory cannot be had. */
KORVANEL_API KvDEM* DEMCreateWH(int32_t width, int32_t height);
/* An elevation colour table with the start colours and no entries; null when the memory cannot be
 * had. */
KORVANEL_API KvDEMColorTable* DEMColorTableCreate(void);
/* A grid set: empty when fileName is empty, else read from that set file (its tiles opened, the
 * statistics it holds copied into *statistics). Null with *error set when the file cannot be read or
 * a tile cannot be added. */
KORVANEL_API KvGridset* GridsetCreate(const StrW* fileName, SGridsetStatistics* statistics, int32_t* error);

/* Writes the triangle mesh of a calibrated grid (a KvFloatGrid or any grid a C++ host holds as an
 * IGrid) as a structured mesh file: one vertex per cell in the local horizontal frame at `origin`
 * {latitude, longitude} (radians, WGS 84) with the cell's height as third coordinate, two triangles
 * per clear cell square, a "Front" material and with twoSided a reversed "Back" side. *error: 0, the
 * calibration's status for an uncalibrated grid (nothing written), 0xc for a handle that is no
 * grid, else the mesh writer's error. A grid without cells writes nothing. */
KORVANEL_API void SaveGridToMVMESH(KvGrid* grid, const StrW* fileName, bool twoSided, const SFloat3* frontColor,
                                   const SFloat3* backColor, const SDouble2* origin, int32_t* error);

KORVANEL_END_DECLS
