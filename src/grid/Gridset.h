// CGridset and CGridsetFile: grid files of one raster joined into a set, its merged windows and
// overview, its set file and the sea flood fill.
#pragma once

#include "korvanel/Grid.hpp"

#include "grid/GridFile.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>

inline constexpr int32_t kErrorRotatedGrid = 0x190000;
inline constexpr int32_t kErrorDatumMismatch = 0x190001;
inline constexpr int32_t kErrorCalibrationMismatch = 0x190002;

class CGridset;

class CGridsetFile : public IGridsetFile {
public:
    // Opens the grid file with exact cell sizes (mode 2); *error tells whether it opened.
    CGridsetFile(CGridset* set, const StrW& fileName, int32_t* error);
    ~CGridsetFile() override;
    IGridFile* GetGridFile() override { return file; }

    CGridFile* file = nullptr; // owned; null when the open failed
    CGridset* set;             // not owned
    SGridRect rect{};          // in set pixels
};

class CGridset : public IGridset {
public:
    CGridset() = default;
    ~CGridset() override;

    void AddFile(const StrW* fileName, int32_t* error) override;
    void FloodFillGeo(const StrW* folder, const StrW* name, const SGridRect* regions, int32_t regionCount,
                      const SDouble2* seeds, int32_t seedCount, int32_t* error) override;
    void FloodFill(const StrW* folder, const StrW* name, const SGridRect* regions, int32_t regionCount,
                   const SDouble2* seeds, int32_t seedCount, int32_t* error) override;
    void RemoveFile(int32_t index) override;
    const StrW* GetDescription() override { return &description; }
    IGridsetFile* GetFile(int32_t index) override;
    int32_t GetFileCount() override { return tiles.count; }
    const StrW* GetName() override { return &name; }
    const SGridRect* GetBounds() override { return &bounds; }
    void CreateOverview(IGrid* grid, int32_t width, int32_t height, SGridsetStatistics* statistics) override;
    void GetOverviewSize(int32_t* width, int32_t* height, int32_t divisor) override;
    bool GeoRectToPixelRect(SGridsetPixelRect* pixelRect, const SDouble2* corner1, const SDouble2* corner2) override;
    bool GetGrid(IGrid* grid, const SGridsetPixelRect* pixelRect, int32_t border) override;
    void BoundsPointToPixel(const SDouble2* point, SDouble2* result) override;
    void BoundsRectToPixel(const SGridRect* rect, SGridRect* result) override;
    void SaveToFile(const StrW* fileName, const SGridsetStatistics* statistics, bool text, int32_t* error) override;
    void SetDescription(const StrW* text) override;
    void SetName(const StrW* text) override;

    // The set file into this set; statistics are copied when the file holds them.
    void ReadFromFile(const StrW& fileName, SGridsetStatistics* statistics, int32_t* error);
    CGridsetFile* Tile(int32_t index) const { return tiles.data[index]; }

private:
    void RebuildBounds();
    // Tile i read whole, its masks changed by the regions' fill masks, written as an own grid file;
    // the written name, empty on an error.
    StrW WriteFilledTile(int32_t i, const StrW& fileName, const StrW& tileName, const struct SFloodRegion* regions,
                         int32_t regionCount, int32_t* error);

    StrW description;
    CItemArray<CGridsetFile*> tiles; // owned, in the order they were added
    StrW name;
    SGridRect bounds{};
};
