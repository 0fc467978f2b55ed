// What the grid file format tests share: opening through the opener, reading whole rasters and
// rectangles into plain vectors, and the raster's outer edges in degrees.
#pragma once

#include "GridTestSupport.h"

#include "grid/GridFile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

struct GridFileDeleter {
    void operator()(CGridFile* file) const { delete file; }
};
using GridFilePtr = std::unique_ptr<CGridFile, GridFileDeleter>;

inline GridFilePtr OpenGridFileAt(const StrW& path, int32_t mode, int32_t* error) {
    KvGridFile* handle = GridFileCreate(&path, mode, error);
    return GridFilePtr(static_cast<CGridFile*>(KvInterfaceOf<IGridFile>(handle)));
}

// Samples of type T and masks of the whole file or a rectangle.
template <typename T>
struct GridBlock {
    std::vector<T> samples;
    std::vector<uint8_t> masks;
    int32_t error = -1;
};

template <typename T>
GridBlock<T> ReadBlock(CGridFile* file, const SGridRect* rect = nullptr) {
    const int64_t w = rect ? rect->right - rect->left : file->cols;
    const int64_t h = rect ? rect->bottom - rect->top : file->rows;
    GridBlock<T> block;
    block.samples.assign(size_t(w * h), T());
    block.masks.assign(size_t(w * h), 9);
    EXPECT_EQ(size_t(file->sampleSize), sizeof(T));
    file->ReadData(block.samples.data(), block.masks.data(), rect, &block.error);
    return block;
}

// Edges of the raster in degrees: {top, left, bottom, right}, from the calibration's geographic
// positions of the outer corners.
struct GeoEdges {
    double top, left, bottom, right;
};
inline GeoEdges EdgesOf(CGridFile* file) {
    const SDouble2 p0{-0.5, -0.5}, p1{file->cols - 0.5, file->rows - 0.5};
    SDouble2 g0, g1;
    file->calibration.PixelToGeo(&g0, &p0);
    file->calibration.PixelToGeo(&g1, &p1);
    constexpr double kDeg = 180 / 3.14159265358979323846;
    return {g0.x * kDeg, g0.y * kDeg, g1.x * kDeg, g1.y * kDeg};
}

inline std::string BigEndian16(int16_t v) {
    return std::string{char(uint16_t(v) >> 8), char(uint16_t(v) & 0xFF)};
}
inline std::string Raw16(const std::vector<int16_t>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 2);
}
