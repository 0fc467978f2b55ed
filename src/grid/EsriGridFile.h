// ESRI header grids (.hdr with a raw data file, world file and .prj), and the pieces the ER Mapper
// reader shares with them: the exact cell-size table, the geographic corner calibration, the no-data
// value in a sample's own form and the raw row reader.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/text/StrW.h"

#include "korvanel/Grid.h"

#include <cstdint>

class CGridFile;

// Cell-size modes of GridFileCreate.
inline constexpr int32_t kCellSizeKeep = 0;
inline constexpr int32_t kCellSizeSnap = 1;
inline constexpr int32_t kCellSizeDemand = 2;
inline constexpr int32_t kErrorUnsupportedSpacing = 0x190003;
inline constexpr int32_t kErrorFilesetIncomplete = 0x10027;

// The 31 cell-size texts whose values are exact fractions of a degree (objects are static doubles).
void CreateCellSizeTable(CSortedStrWList<const double>* list);
// Both texts to doubles (0x1001f), then the table by mode (mode 2 outside the table: 0x190003).
void CellSizesFromTexts(const StrW& textX, const StrW& textY, int32_t mode, double* cellX, double* cellY,
                        int32_t* error);
// Edges from a reference point (degrees) at a reference pixel and cell sizes (degrees), calibrated
// on an equidistant cylindrical projection of WGS 1984.
void CalibrateGeographicCorners(CGridFile* gridFile, double refLat, double refLon, double refPixelX,
                                double refPixelY, double cellSizeX, double cellSizeY, int32_t* error);
// The value in the form of the file's sample type, through SetNoDataValue.
void StoreNoDataValue(CGridFile* gridFile, double value);
// True when the file exists, opens for reading and has exactly `bytes` bytes.
bool DataFileHasSize(const StrW& path, int64_t bytes);
// offset + cols * rows * sampleSize, or -1 when that passes what a file size can hold.
int64_t RasterFileBytes(int64_t offset, int32_t cols, int32_t rows, int32_t sampleSize);
// Rows of samples of any type from the data file at its offset, swapped by the byte order, masked
// where they equal the no-data value.
void ReadRawGridData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error);

// The band-interleaved header, else the float-grid header, the cell-size mode, the .prj and the
// calibration.
void OpenEsriGrid(const StrW& fileName, CGridFile* gridFile, int32_t cellSizeMode, int32_t* error);
void ReadEsriData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error);

// What a header's text says, before the files beside it are looked at.
struct SEsriHeader {
    int32_t cols = 0, rows = 0;
    bool hasCols = false, hasRows = false;
    StrW cellSizeTextX, cellSizeTextY;
    bool hasCellSizeX = false, hasCellSizeY = false;
    double refLon = 0, refLat = 0;
    bool hasLon = false, hasLat = false;
    bool lonAtCentre = true, latAtCentre = true; // float-grid "center" keys, or "corner" ones
    double noData = -9999.0;
    int32_t byteOrder = 0;
    bool hasByteOrder = false;
    int32_t nbits = 0;
    int32_t sampleType = 0; // from "layout" or "numbertype"; 0 when not given
    double refPixelX = 0, refPixelY = 0;
};
// The key parsers of the two dialects (0x1001f for text that is not one), the world file and the
// projection file, on texts already read.
void ParseBilHeaderText(const StrW& text, SEsriHeader* header, int32_t* error);
void ParseGridFloatHeaderText(const StrW& text, SEsriHeader* header, int32_t* error);
void ParseWorldFileText(const StrW& text, SEsriHeader* header, int32_t* error);
void CheckPrjText(const StrW& text, int32_t* error);
