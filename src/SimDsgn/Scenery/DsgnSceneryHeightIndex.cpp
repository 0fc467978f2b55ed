// The terrain's height grid.
#include "SimDsgn/Scenery/DsgnSceneryHeightIndex.h"

#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "foundation/maths/Geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// About this many faces per cell: enough cells that a query tests few faces, few enough that the
// offsets stay small beside the faces.
constexpr double kHeightIndexFacesPerCell = 1.0;
constexpr int32_t kHeightIndexMaxCellsPerAxis = 4096;
// Relative widening of a face's box; a few units of the last place of a double.
constexpr double kHeightIndexBoxPad = 1e-14;

} // namespace

int32_t CDsgnSceneryHeightIndex::CellX(double x) const {
    const double c = std::floor((x - minX) * inverseCellX);
    return c <= 0 ? 0 : c >= cellsX - 1 ? cellsX - 1 : int32_t(c);
}

int32_t CDsgnSceneryHeightIndex::CellY(double y) const {
    const double c = std::floor((y - minY) * inverseCellY);
    return c <= 0 ? 0 : c >= cellsY - 1 ? cellsY - 1 : int32_t(c);
}

void CDsgnSceneryHeightIndex::Build(const SSceneryMeshFace* firstFace) {
    entries.clear();
    cellStart.clear();
    cellEntries.clear();
    valid = true;
    // Sized once: growing a list of millions of entries would copy it again and again.
    size_t faces = 0;
    for (const SSceneryMeshFace* f = firstFace; f; f = f->next)
        faces += f->signedArea > 0 ? 1 : 0;
    entries.reserve(faces);
    for (const SSceneryMeshFace* f = firstFace; f; f = f->next) {
        if (!(f->signedArea > 0))
            continue;
        Entry e;
        for (int k = 0; k < 3; ++k) {
            const SDouble3& p = f->corners[k]->position;
            e.corners[k] = {p.x, p.y};
            e.z[k] = p.z;
        }
        e.minX = std::min({e.corners[0].x, e.corners[1].x, e.corners[2].x});
        e.maxX = std::max({e.corners[0].x, e.corners[1].x, e.corners[2].x});
        e.minY = std::min({e.corners[0].y, e.corners[1].y, e.corners[2].y});
        e.maxY = std::max({e.corners[0].y, e.corners[1].y, e.corners[2].y});
        // Widened by a few units in the last place: the containment test rounds, and a point it
        // accepts just outside the exact box must still find the face.
        const double pad = kHeightIndexBoxPad *
                           std::max({std::fabs(e.minX), std::fabs(e.maxX), std::fabs(e.minY), std::fabs(e.maxY),
                                     e.maxX - e.minX, e.maxY - e.minY, 1e-300});
        e.minX -= pad, e.maxX += pad, e.minY -= pad, e.maxY += pad;
        e.face = f;
        entries.push_back(e);
    }
    if (entries.empty())
        return;
    minX = entries[0].minX, maxX = entries[0].maxX, minY = entries[0].minY, maxY = entries[0].maxY;
    for (const Entry& e : entries) {
        minX = std::min(minX, e.minX), maxX = std::max(maxX, e.maxX);
        minY = std::min(minY, e.minY), maxY = std::max(maxY, e.maxY);
    }
    // Square-ish cells over the bounds.
    const double width = std::max(maxX - minX, 1e-300), height = std::max(maxY - minY, 1e-300);
    const double cells = std::max(1.0, double(entries.size()) / kHeightIndexFacesPerCell);
    const double side = std::sqrt(width * height / cells);
    const auto axisCells = [&](double extent) {
        const double n = side > 0 ? std::ceil(extent / side) : 1;
        return int32_t(std::clamp(n, 1.0, double(kHeightIndexMaxCellsPerAxis)));
    };
    cellsX = axisCells(width);
    cellsY = axisCells(height);
    inverseCellX = cellsX / width;
    inverseCellY = cellsY / height;
    // Two passes: count per cell, then place in face-list order.
    cellStart.assign(size_t(cellsX) * size_t(cellsY) + 1, 0);
    for (const Entry& e : entries)
        for (int32_t y = CellY(e.minY); y <= CellY(e.maxY); ++y)
            for (int32_t x = CellX(e.minX); x <= CellX(e.maxX); ++x)
                ++cellStart[size_t(y) * size_t(cellsX) + size_t(x) + 1];
    for (size_t c = 1; c < cellStart.size(); ++c)
        cellStart[c] += cellStart[c - 1];
    cellEntries.resize(size_t(cellStart.back()));
    std::vector<int32_t> fill(cellStart.begin(), cellStart.end() - 1);
    for (size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        for (int32_t y = CellY(e.minY); y <= CellY(e.maxY); ++y)
            for (int32_t x = CellX(e.minX); x <= CellX(e.maxX); ++x)
                cellEntries[size_t(fill[size_t(y) * size_t(cellsX) + size_t(x)]++)] = int32_t(k);
    }
}

bool CDsgnSceneryHeightIndex::Find(const SDouble2& p, double* height, const SSceneryMeshFace** face,
                                   SDouble3* weights) const {
    // Outside the bounds no face's box holds the point (and NaN fails these tests too).
    if (entries.empty() || !(p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY))
        return false;
    const size_t cell = size_t(CellY(p.y)) * size_t(cellsX) + size_t(CellX(p.x));
    bool hit = false;
    double best = -1e32;
    for (int32_t k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
        const Entry& e = entries[size_t(cellEntries[size_t(k)])];
        if (p.x < e.minX || p.x > e.maxX || p.y < e.minY || p.y > e.maxY)
            continue;
        SDouble3 w;
        if (!PointInTriangle_d2(p, e.corners[0], e.corners[1], e.corners[2], w))
            continue;
        // w = (u, v, 1 - u - v): the weights of the second, third and first corner.
        const double z = w.z * e.z[0] + w.x * e.z[1] + w.y * e.z[2];
        if (!hit || z > best) {
            hit = true;
            best = z;
            *face = e.face;
            *weights = {w.z, w.x, w.y};
        }
    }
    if (hit)
        *height = best;
    return hit;
}
