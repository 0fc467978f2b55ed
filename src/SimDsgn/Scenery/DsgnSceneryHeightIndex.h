// A uniform grid over the bounds of the terrain's counter-clockwise faces that answers "highest face
// over this point" with exactly the answer of a scan over every face, in a few face tests: the
// scenery design can be the scene's scenery, asked for ground heights every physics substep.
#pragma once

#include "korvanel/foundation/Vectors.h"

#include <cstdint>
#include <vector>

struct SSceneryMeshFace;

class CDsgnSceneryHeightIndex {
public:
    // Indexes the faces of the list with a positive signed area, keeping list order in every cell.
    void Build(const SSceneryMeshFace* firstFace);
    void Invalidate() { valid = false; }

    // The highest face containing the point (the first in list order among equal heights), its
    // height and the barycentric weights of its three corners; false when none.
    bool Find(const SDouble2& point, double* height, const SSceneryMeshFace** face, SDouble3* weights) const;

    bool valid = false;

private:
    struct Entry {
        SDouble2 corners[3];
        double z[3];
        double minX, minY, maxX, maxY;
        const SSceneryMeshFace* face;
    };
    int32_t CellX(double x) const;
    int32_t CellY(double y) const;

    std::vector<Entry> entries;     // in face-list order
    std::vector<int32_t> cellStart; // cells + 1 offsets into cellEntries
    std::vector<int32_t> cellEntries;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double inverseCellX = 0, inverseCellY = 0; // cells per metre
    int32_t cellsX = 0, cellsY = 0;
};
