// CGrid, the typed raster with per-cell masks and an embedded calibration, and CFloatGrid, its
// float32 form.
#pragma once

#include "foundation/core/HandleKind.h"

#include "korvanel/Grid.hpp"

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "foundation/maths/Geometry.h"
#include "geodesy/Calibration.h"

#include <cstdint>

class CBmp32;
class CGridColorTable;
class CGridFile;

// Hosts reach every grid through the float grid's interface, whatever its sample type. Reads outside
// the cells answer no data, writes outside them store nothing.
class CGrid : public IFloatGrid {
public:
    // Throws CException "Unknown datatype" for a type outside 1 to 8.
    explicit CGrid(int32_t sampleType);
    ~CGrid() override;

    void SetSize(int32_t width, int32_t height, bool clear) override;
    void CopyRegionTo(IGrid* target, const SGridRect* rect, int32_t* error) override;
    void DrawToBmp(KvBmp32* bitmap, int32_t offset, IGridColorTable* table, bool interpolate,
                   int32_t* error) override;
    // A missing neighbour beyond the border counts as zero, so that an open sea reaching the
    // border is marked up to the edge.
    void MarkOuterZeroAsNoData() override;
    KvGeodeticCalibration* GetCalibration() override;
    int32_t GetWidth() override { return width; }
    int32_t GetSampleType() override { return sampleType; }
    const StrW* GetDescription() override { return &description; }
    uint8_t GetMask(int32_t x, int32_t y) override {
        return HasCell(x, y) ? masks[int64_t(y) * width + x] : uint8_t(kGridMaskNoData);
    }
    bool IsModified() override { return modified; }
    const StrW* GetName() override { return &name; }
    int32_t GetHeight() override { return height; }
    void LoadFromGridFile(IGridFile* file, const SGridRect* rect, int32_t* error) override;
    void Resample(IGrid* target, int32_t width, int32_t height, bool columnsFirst, int32_t* error) override;
    void SaveToFile(const StrW* fileName, int32_t* error) override;
    void SetCalibration(KvGeodeticCalibration* calibration) override;
    void SetDescription(const StrW* text) override;
    void SetValueAndMask(int32_t x, int32_t y, float value, uint8_t mask) override;
    void SetValueAndMaskByIndex(int32_t index, float value, uint8_t mask) override;
    void SetModified(bool flag) override { modified = flag; }
    void SetName(const StrW* text) override;
    void Create(int32_t width, int32_t height) override { SetSize(width, height, true); }
    void SetData(const void* samples, const uint8_t* masks, int32_t sourceType, int32_t sourceSize,
                 const SGridRect* rect) override;
    void InterpolateNoData() override;
    void Subtract(IGrid* other) override;

    // Engine-side views of the same state.
    CGeodeticCalibration* Calibration() { return &calibration; }
    void SetCalibrationFrom(CGeodeticCalibration* other);
    void* Samples() { return samples; }
    uint8_t* Masks() { return masks; }
    int32_t SampleSize() const { return sampleSize; }
    int64_t CellCount() const { return int64_t(width) * height; }
    bool HasCell(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool HasIndex(int32_t index) const { return index >= 0 && index < CellCount(); }

protected:
    // Called after every change of the blocks.
    virtual void SamplesChanged() {}

private:
    CGeodeticCalibration calibration;
    int32_t sampleType;
    StrW description;
    int32_t sampleSize;
    bool modified = false;
    StrW name;
    uint8_t* masks = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    void* samples = nullptr;
};

// What GetValue answers for a cell outside the grid.
inline constexpr float kGridNoDataValue = __builtin_nanf("");

class CFloatGrid : public CGrid {
public:
    CFloatGrid() : CGrid(kGridSampleFloat32) {}
    void SetValueByIndex(int32_t index, float value) override {
        if (HasIndex(index))
            values[index] = value;
    }
    float GetValue(int32_t x, int32_t y) override {
        return HasCell(x, y) ? values[int64_t(y) * GetWidth() + x] : kGridNoDataValue;
    }
    float* Values() { return values; }

protected:
    void SamplesChanged() override { values = static_cast<float*>(Samples()); }

private:
    float* values = nullptr;
};

// A grid of any sample type 1 to 8; values cross as float32, converted as the sample conversions
// convert (rounded and saturated into integer types).
class CSampleGrid final : public CGrid {
public:
    explicit CSampleGrid(int32_t sampleType) : CGrid(sampleType) {}
    void SetValueByIndex(int32_t index, float value) override;
    float GetValue(int32_t x, int32_t y) override;
};

// Handle conversions of the grid subsystem: the geodesy and bitmap handles are CObject addresses. Each
// gives null for null or an object of another kind.
inline CGrid* ToGrid(IGrid* grid) { return HandleObjectOf<CGrid>(grid); }
CGeodeticCalibration* GridCalibrationOf(KvGeodeticCalibration* handle);
KvGeodeticCalibration* GridCalibrationHandle(CGeodeticCalibration* calibration);
CBmp32* GridBmp32Of(KvBmp32* handle);

// True when r is ordered and lies inside a width x height raster.
bool GridRectInside(const SGridRect& r, int32_t width, int32_t height);
// Calibrates `to` for a w x h raster whose outer edges lie at `edges` in the pixels of `from`,
// through two or three corners as `from` has reference points. Throws CException "unknown case" for
// another count; returns the calibration's error.
int32_t GridCalibrateFromEdges(CGeodeticCalibration* from, CGeodeticCalibration* to, const SRectD& edges, int32_t w,
                               int32_t h);
// The same for the cells of r.
int32_t GridCalibrateRect(CGeodeticCalibration* from, CGeodeticCalibration* to, const SGridRect& r);
