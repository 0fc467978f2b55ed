// The regular height grid of a scenery tile and the three operations the scene and its wave engine
// run on it: locating a point and the two sweeps along a direction.
#pragma once

#include "foundation/containers/HeapBuffer.h"
#include "foundation/core/Object.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

struct SSceneryGridPoint {
    float height;      // metres, tile frame
    float nx, ny, nz;  // ground normal: the two horizontal components, then the vertical one
};

// Cell (row r, column c) is element r x columns + c; x selects the row and y the column.
struct SceneryGrid : public CObject {
    CHeapBuffer<SSceneryGridPoint> cells;
    float cellSize = 0;        // tile-frame units per cell
    int32_t columns = 0;
    SDouble4x4 pointToGrid{};  // tile frame to grid coordinates, one unit per cell
    int32_t rows = 0;
};

// Where a point lies in the grid is the public SSceneryGridCell: fractions within the cell's
// neighbourhood, the cell number (-1 outside; the other values are then left as they were) and the
// column count.

// Wave-record entry of a cell.
struct SSceneryShelterCell {
    int16_t depth;     // r0 x 7.2816667
    uint8_t ratio;     // sqrt(r2) x 255
    uint8_t shelter;   // (r3 - 0.1) x 637.5
};
static_assert(sizeof(SSceneryShelterCell) == 4);

void SceneryGridLocatePoint(const SceneryGrid* grid, const SFloat3* point, const SDouble4x4* pointToGrid,
                            SSceneryGridCell* out);
// One byte of wave exposure per cell: 0 none, 204 full.
void SceneryGridSweepFactors(const SceneryGrid* grid, CHeapBuffer<uint8_t>* out, float angle, float recoveryLength,
                             float fullDepth, float shallowLimit, float waterLevel);
void SceneryGridSweepRecords(const SceneryGrid* grid, CHeapBuffer<SSceneryShelterCell>* out, float angle,
                             float lowerLimit, float upperLimit, float level);
