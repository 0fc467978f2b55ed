// The C++ interfaces of the grid objects that korvanel/Grid.h hands out (KvInterfaceOf converts a
// handle). Operations are in their fixed slot order; errors come back through an int32 out-argument
// that is set to 0 first.
#pragma once

#include "korvanel/Geodesy.h"
#include "korvanel/Grid.h"
#include "korvanel/Object.hpp"

class IGridColorTable;
class IGridFile;
class IDEMColorTable;
#include "korvanel/bitmap/Bitmaps.h"

// A raster of cells, each with one sample and one mask byte, tied to projected map coordinates by
// its calibration. Cell (x, y) is at index y * width + x; its centre is pixel (x, y). A cell outside
// the grid reads as no data (mask kGridMaskNoData, value NaN) and is never written. A null target,
// bitmap, table or file name gives 0xc; a null text, calibration, other grid or SetData block changes
// nothing.
class IGrid : public CObject {
public:
    virtual void SetValueByIndex(int32_t index, float value) = 0;
    // Same size: nothing changes. Otherwise new blocks (zeroed when clear), the calibration cleared.
    virtual void SetSize(int32_t width, int32_t height, bool clear) = 0;
    // rect of this grid into target, converted to its sample type; a rectangle that leaves this
    // grid is refused with 0x1001f.
    virtual void CopyRegionTo(IGrid* target, const SGridRect* rect, int32_t* error) = 0;
    // One pixel per cell through the table, of value - offset.
    virtual void DrawToBmp(KvBmp32* bitmap, int32_t offset, IGridColorTable* table, bool interpolate,
                           int32_t* error) = 0;
    virtual void MarkOuterZeroAsNoData() = 0;
    // Owned by the grid.
    virtual KvGeodeticCalibration* GetCalibration() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetSampleType() = 0;
    virtual const StrW* GetDescription() = 0;
    virtual uint8_t GetMask(int32_t x, int32_t y) = 0;
    virtual bool IsModified() = 0;
    virtual const StrW* GetName() = 0;
    virtual int32_t GetHeight() = 0;
    // The whole file, or rect of it (null: all); a rectangle that leaves the file is 0x1001f.
    virtual void LoadFromGridFile(IGridFile* file, const SGridRect* rect, int32_t* error) = 0;
    // columnsFirst false interpolates along rows first.
    virtual void Resample(IGrid* target, int32_t width, int32_t height, bool columnsFirst, int32_t* error) = 0;
    // Writes the grid as a .mvgrid file; an uncalibrated grid gives the calibration's status.
    virtual void SaveToFile(const StrW* fileName, int32_t* error) = 0;
    virtual void SetCalibration(KvGeodeticCalibration* calibration) = 0;
    virtual void SetDescription(const StrW* text) = 0;
    virtual void SetValueAndMask(int32_t x, int32_t y, float value, uint8_t mask) = 0;
    virtual void SetValueAndMaskByIndex(int32_t index, float value, uint8_t mask) = 0;
    virtual void SetModified(bool modified) = 0;
    virtual void SetName(const StrW* text) = 0;
    virtual void Create(int32_t width, int32_t height) = 0;
    // Samples of sourceType (w * h of them) and w * h masks into rect (null: the whole grid); a
    // rectangle that leaves the grid stores nothing.
    virtual void SetData(const void* samples, const uint8_t* masks, int32_t sourceType, int32_t sourceSize,
                         const SGridRect* rect) = 0;
    virtual void InterpolateNoData() = 0;
    // other must have this grid's size; a grid of another size changes nothing.
    virtual void Subtract(IGrid* other) = 0;
};

// Every grid, of any sample type, is reached through this interface (GridCreate, FloatGridCreate).
// Values cross as float32: a grid of an integer type rounds and saturates what it stores.
class IFloatGrid : public IGrid {
public:
    // NaN, the no-data value, for a cell outside the grid.
    virtual float GetValue(int32_t x, int32_t y) = 0;
};

// Turns a cell's value and mask into a colour 0xAARRGGBB.
class IGridColorTable : public CObject {
public:
    // An entry of an existing value is kept as it is.
    virtual void AddEntry(uint32_t colour, float value) = 0;
    virtual uint32_t GetColor(float value, int32_t mask, bool interpolate) = 0;
    virtual uint32_t GetNoDataColor() = 0;
    virtual uint32_t GetMarkedColor() = 0;
    virtual uint32_t GetUnknownColor() = 0;
    // index 0 to count - 1 (null outside); owned by the table until its next change.
    virtual const SGridColorEntry* GetEntry(int32_t index) = 0;
    virtual int32_t GetEntryCount() = 0;
    virtual void SetNoDataColor(uint32_t colour) = 0;
    virtual void SetMarkedColor(uint32_t colour) = 0;
    virtual void SetUnknownColor(uint32_t colour) = 0;
    // Replaces the entries by the default depth and height ramp.
    virtual void SetDefaultRamp(float minimum, float maximum) = 0;
};

// An opened grid file: its header; samples are read in their own type through ReadData, or into a
// grid of any type through IGrid::LoadFromGridFile. Setters given null keep what they hold.
class IGridFile : public CObject {
public:
    // Owned by the file object.
    virtual KvGeodeticCalibration* GetCalibration() = 0;
    virtual int32_t GetCols() = 0;
    virtual const StrW* GetDescription() = 0;
    virtual const StrW* GetFileName() = 0;
    virtual const StrW* GetName() = 0;
    virtual int32_t GetRows() = 0;
    virtual void SetCalibration(KvGeodeticCalibration* calibration) = 0;
    // Eight bytes: the sample value that marks no data, in the sample's own form.
    virtual void SetNoDataValue(const void* value) = 0;
    // kGridSampleInt8 to kGridSampleFloat64: the type of the samples ReadData gives.
    virtual int32_t GetSampleType() = 0;
    // Reads w * h samples of the file's own type and w * h mask bytes (kGridMaskNoData or 0) into
    // blocks the caller allocates and owns, row by row from the top: the whole raster (rect null,
    // w = GetCols(), h = GetRows()) or rect of it. A rectangle that leaves the raster reads nothing
    // (0x1001f); null blocks give 0xc; else the format's read error, the blocks holding what was read.
    virtual void ReadData(void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) = 0;
};

// The mesh a host hands to IDEM::CreateMesh: implemented by the host (not an engine object).
class IDEMMesh {
public:
    virtual ~IDEMMesh() = default;
    // keep: whether the elements already there stay.
    virtual void SetFaceCount(int32_t count, bool keep) = 0;
    virtual void SetVertexCount(int32_t count, bool keep) = 0;
    virtual SDEMMeshVertex* GetVertices() = 0;
    virtual int32_t GetFaceCount() = 0;
    virtual SDEMMeshFace* GetFaces() = 0;
};

// An editable elevation model: float32 heights with flags, calibrated like a grid. Sample (x, y) is
// at index y * width + x; operations that take a position outside the model do nothing. A null
// target, mesh, bitmap, table or file name gives 0xc, and CopyRegionTo's null rect is the whole model;
// other null pointers change and fill nothing (GetInterpolatedHeight answers NaN).
class IDEM : public CObject {
public:
    virtual void AddHeight(float delta, bool selectedOnly) = 0;
    virtual void Assign(IDEM* source, bool withTexts) = 0;
    // coefficients: width * height records, filled here.
    virtual void CalcInterpolation(SDEMInterpolation* coefficients) = 0;
    virtual void CreateMesh(IDEMMesh* mesh, bool wgs84, int32_t* error) = 0;
    virtual void CopyRegionTo(IDEM* target, const SGridRect* rect, int32_t* error) = 0;
    virtual void DrawToBmp(KvBmp32* bitmap, int32_t offset, IDEMColorTable* table, bool interpolate,
                           int32_t* error) = 0;
    virtual void FillNoData() = 0;
    // Owned by the model.
    virtual KvGeodeticCalibration* GetCalibration() = 0;
    // Null outside the model.
    virtual SDEMSample* GetSample(int32_t x, int32_t y) = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetSampleCount() = 0;
    virtual const StrW* GetDescription() = 0;
    // NaN outside the model.
    virtual float GetInterpolatedHeight(const SDouble2* point, const SDEMInterpolation* coefficients) = 0;
    virtual bool IsModified() = 0;
    virtual const StrW* GetName() = 0;
    virtual int32_t GetHeight() = 0;
    virtual void GetStatistics(SDEMStatistics* statistics) = 0;
    virtual void LoadFromGridFile(IGridFile* file, const SGridRect* rect, int32_t* error) = 0;
    virtual void Resample(IDEM* target, int32_t width, int32_t height, int32_t* error) = 0;
    // A .mvgrid file; an uncalibrated model gives the calibration's status.
    virtual void SaveToGridFile(const StrW* fileName, int32_t* error) = 0;
    // An elevation file (.kdq); horizontal resamples onto a local horizontal plane first.
    virtual void SaveToFile(const StrW* fileName, bool horizontal, int32_t* error) = 0;
    virtual void SelectAll(bool select) = 0;
    virtual void SelectRange(bool select, float minimum, float maximum) = 0;
    virtual void SelectFlood(bool select, int32_t x, int32_t y, float tolerance) = 0;
    virtual void SetCalibration(KvGeodeticCalibration* calibration) = 0;
    virtual void SetSample(int32_t x, int32_t y, float height, bool noData, bool unknown) = 0;
    virtual void SetSampleByIndex(int32_t index, float height, bool noData, bool unknown) = 0;
    virtual void SetAll(float height, bool noData, bool selectedOnly) = 0;
    virtual void SetDescription(const StrW* text) = 0;
    virtual void SetModified(bool modified) = 0;
    virtual void SetName(const StrW* text) = 0;
    virtual void Create(int32_t width, int32_t height) = 0;
};

// Heights to colours 0xAARRGGBB, always interpolated between entries.
class IDEMColorTable : public CObject {
public:
    // Adds the default depth and height ramp to the entries already there.
    virtual void SetDefaultRamp(float minimum, float maximum) = 0;
    // An entry of an existing value is kept as it is.
    virtual void AddEntry(uint32_t colour, float value) = 0;
    // A table without entries gives the no-data colour.
    virtual uint32_t GetColor(float value, bool interpolate) = 0;
    virtual uint32_t GetNoDataColor() = 0;
    virtual uint32_t GetUnknownColor() = 0;
    // index 0 to count - 1 (null outside); owned by the table until its next change.
    virtual const SGridColorEntry* GetEntry(int32_t index) = 0;
    virtual int32_t GetEntryCount() = 0;
    virtual void SetNoDataColor(uint32_t colour) = 0;
};

// One tile of a grid set: its grid file, open while the tile is in the set.
class IGridsetFile : public CObject {
public:
    // Owned by the tile.
    virtual IGridFile* GetGridFile() = 0;
};

// Grid files of one projection, datum and cell raster joined into one raster. Set pixels are those
// of the first tile; every tile lies at a whole-cell offset. Rectangles exclude right and bottom.
// A null file name, folder or name gives 0xc, as do null regions or seeds with a count above 0; other
// null pointers change and fill nothing (false for GeoRectToPixelRect and GetGrid), and
// CreateOverview's statistics may be null.
class IGridset : public CObject {
public:
    // 4 for a name already in the set (any case), the opener's error, 0x190000 rotated, 0x190001
    // another projection or datum, 0x190002 off the first tile's cells.
    virtual void AddFile(const StrW* fileName, int32_t* error) = 0;
    // The sea flood fill: zero cells joined to a seed inside a region become no data, other no-data
    // cells there unknown; the tiles are written as folder + name + (i + 1) + ".mvgrid" and a set
    // file folder + name + ".mvgridset". Seeds in geographic positions (radians), or set pixels.
    virtual void FloodFillGeo(const StrW* folder, const StrW* name, const SGridRect* regions, int32_t regionCount,
                              const SDouble2* seeds, int32_t seedCount, int32_t* error) = 0;
    virtual void FloodFill(const StrW* folder, const StrW* name, const SGridRect* regions, int32_t regionCount,
                           const SDouble2* seeds, int32_t seedCount, int32_t* error) = 0;
    // Index outside the tiles: nothing.
    virtual void RemoveFile(int32_t index) = 0;
    virtual const StrW* GetDescription() = 0;
    // Null outside the tiles; owned by the set.
    virtual IGridsetFile* GetFile(int32_t index) = 0;
    virtual int32_t GetFileCount() = 0;
    virtual const StrW* GetName() = 0;
    virtual const SGridRect* GetBounds() = 0;
    // Block means of the whole set into width x height cells.
    virtual void CreateOverview(IGrid* grid, int32_t width, int32_t height, SGridsetStatistics* statistics) = 0;
    virtual void GetOverviewSize(int32_t* width, int32_t* height, int32_t divisor) = 0;
    // False without tiles.
    virtual bool GeoRectToPixelRect(SGridsetPixelRect* pixelRect, const SDouble2* corner1,
                                    const SDouble2* corner2) = 0;
    virtual bool GetGrid(IGrid* grid, const SGridsetPixelRect* pixelRect, int32_t border) = 0;
    virtual void BoundsPointToPixel(const SDouble2* point, SDouble2* result) = 0;
    virtual void BoundsRectToPixel(const SGridRect* rect, SGridRect* result) = 0;
    // statistics may be null; text chooses the text form of the structured data file.
    virtual void SaveToFile(const StrW* fileName, const SGridsetStatistics* statistics, bool text,
                            int32_t* error) = 0;
    virtual void SetDescription(const StrW* text) = 0;
    virtual void SetName(const StrW* text) = 0;
};
