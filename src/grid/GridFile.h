// CGridFile: an opened raster file of any grid format, its header read; samples on demand.
#pragma once

#include "korvanel/Grid.hpp"

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "geodesy/Calibration.h"

#include <cstdint>

class CGridFile : public IGridFile {
public:
    // Opens by the extension: 0x10000 for a missing file, 0x1001e for an unknown extension, else the
    // format's error. cellSizeMode applies to ESRI header grids and ER Mapper datasets.
    CGridFile(const StrW& fileName, int32_t cellSizeMode, int32_t* error);
    ~CGridFile() override = default;

    KvGeodeticCalibration* GetCalibration() override;
    int32_t GetCols() override { return cols; }
    const StrW* GetDescription() override { return &description; }
    const StrW* GetFileName() override { return &fileName; }
    const StrW* GetName() override { return &name; }
    int32_t GetRows() override { return rows; }
    void SetCalibration(KvGeodeticCalibration* calibration) override;
    void SetNoDataValue(const void* value) override;
    int32_t GetSampleType() override { return sampleType; }

    void SetCalibrationFrom(CGeodeticCalibration* other);
    // Stores the type and its size; throws CException "Unknown case" outside 0 to 8.
    void SetDataType(int32_t type);
    // w * h samples of the file's type and w * h masks, the whole raster or rect of it. A rectangle
    // that is not ordered or leaves the raster reads nothing: 0x1001f; null blocks 0xc.
    void ReadData(void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) override;

    // Filled by the format openers.
    int32_t byteOrder = 0; // 0 least significant byte first, 1 most significant first
    CGeodeticCalibration calibration;
    int32_t cols = 0;
    bool compressed = false;
    StrW dataFileName;
    int64_t dataOffset = 0;
    int32_t sampleType = 0;
    StrW description;
    StrW fileName;
    int32_t fileVersion = 0;
    int32_t formatKind = 0;
    int32_t sampleSize = 0;
    StrW name;
    uint8_t noDataValue[8] = {};
    int32_t rows = 0;
};

class CStream;

// Calibrates the file on an equidistant cylindrical projection of WGS 1984 from the geographic
// edges of its raster (radians; pixel centres lie half a cell inside them).
void CalibrateGeographicEdges(CGridFile* gridFile, double top, double left, double bottom, double right,
                              int32_t* error);
// Large blocks go in pieces that a 32-bit count can carry.
bool StreamReadLarge(CStream* s, void* data, int64_t bytes, int32_t* error);
bool StreamWriteLarge(CStream* s, const void* data, int64_t bytes, int32_t* error);
