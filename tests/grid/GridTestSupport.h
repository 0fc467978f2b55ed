// What the grid tests share: float grids filled from a function, calibrations on the catalogue's
// WGS 84 datum, and a started library with a temporary folder.
#pragma once

#include "grid/Grid.h"
#include "grid/GridConvert.h"

#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

struct GridDeleter {
    void operator()(CGrid* grid) const { delete grid; }
};
using GridPtr = std::unique_ptr<CFloatGrid, GridDeleter>;

// A grid of any sample type, its values passed through float32.
struct TypedGrid : CGrid {
    explicit TypedGrid(int32_t type) : CGrid(type) {}
    void SetValueByIndex(int32_t index, float value) override {
        const uint8_t clean = 0;
        kGridConvert[kGridSampleFloat32][GetSampleType()](static_cast<uint8_t*>(Samples()) + int64_t(index) * SampleSize(),
                                                          &value, &clean, 1, 4);
    }
    float GetValue(int32_t x, int32_t y) override {
        float out = 0;
        const uint8_t clean = 0;
        kGridConvert[GetSampleType()][kGridSampleFloat32](
            &out, static_cast<uint8_t*>(Samples()) + (int64_t(y) * GetWidth() + x) * SampleSize(), &clean, 1,
            SampleSize());
        return out;
    }
};

inline GridPtr MakeGrid(int32_t width, int32_t height) {
    GridPtr grid(new CFloatGrid);
    grid->Create(width, height);
    return grid;
}

template <typename F>
GridPtr MakeGrid(int32_t width, int32_t height, F value) {
    GridPtr grid = MakeGrid(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            grid->SetValueAndMask(x, y, float(value(x, y)), 0);
    return grid;
}

// Pixel edges at projected x 1000 + 10 px and y 5000 - 10 py (north up), on Mercator by default.
inline void CalibrateCorners(CGrid& grid, const GeodeticRef& ref, int32_t points = 2) {
    const int32_t w = grid.GetWidth(), h = grid.GetHeight();
    const SDouble2 p0{-0.5, -0.5}, p1{w - 0.5, -0.5}, p2{w - 0.5, h - 0.5};
    const SDouble2 q0{1000, 5000}, q1{1000 + 10.0 * w, 5000}, q2{1000 + 10.0 * w, 5000 - 10.0 * h};
    CGeodeticCalibration c;
    int32_t error = 0;
    if (points == 2)
        c.SetCalibration2(&p0, &p2, &q0, &q2, w, h, &ref, &error);
    else
        c.SetCalibration3(&p0, &p1, &p2, &q0, &q1, &q2, w, h, &ref, &error);
    ASSERT_EQ(error, 0);
    grid.SetCalibrationFrom(&c);
}

inline GeodeticRef MercatorRef() {
    GeodeticRef ref;
    GeodeticRefInitMercator(&ref, 0, GeodeticsWGS84Datum());
    return ref;
}

class GridTest : public FileTest {};
