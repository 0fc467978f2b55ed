// A boat with a mast, and mast mesh files written from plain levels.
#pragma once

#include "SimObj/Rig/SimMastVisual.h"
#include "SimObj/Ropes/BoatRigFixture.h"

#include "Sim/Mesh/MeshFixtures.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace masttest {

// A level of the given vertices and triangles, one material.
inline CSimMeshLOD* MastLevel(const std::vector<SFloat3>& points, const std::vector<uint32_t>& indices,
                              int32_t sizeInPixels) {
    std::vector<SMeshVertex> vertices;
    for (const SFloat3& p : points) {
        SMeshVertex v = meshtest::Vertex(p.x, p.y, p.z);
        v.normal = {1, 0, 0};
        vertices.push_back(v);
    }
    const SMeshSubset subset = {0, 0, int32_t(indices.size())};
    return new CSimMeshLOD(vertices.data(), int32_t(vertices.size()), indices.data(), int32_t(indices.size()),
                           &subset, 1, sizeInPixels);
}

// Writes the levels (deleting them) with one white material as a binary mesh file in the folder.
inline StrW WriteMastMesh(TempFolder& folder, const std::string& name, const std::vector<CSimMeshLOD*>& levels) {
    CPtrList<CSimMeshLOD> list;
    list.ownsItems = true;
    for (CSimMeshLOD* level : levels)
        list.Append(level);
    CPtrList<CSimMeshMaterial> materials;
    materials.ownsItems = true;
    // White in ambient and diffuse light, no gloss: the pictures' flat colour is the light's.
    materials.Append(new CSimMeshMaterial(StrW(u"mast"), {1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f, {0, 0, 0}, 0, 0,
                                          StrW(), StrW(), StrW()));
    const StrW path = folder.W(name);
    int32_t error = -1;
    MeshFileWriteMESH(path, StrW(u"mast"), list, materials, &error);
    EXPECT_EQ(error, 0);
    return path;
}

// A ribbon of `rows` rows up the mast's z axis from 0 to height, `width` wide along y at x = 0,
// facing both ways.
inline std::vector<CSimMeshLOD*> Ribbon(float height, float width, int rows) {
    std::vector<SFloat3> points;
    std::vector<uint32_t> indices;
    for (int r = 0; r <= rows; ++r) {
        const float z = height * float(r) / float(rows);
        points.push_back({0, -width / 2, z});
        points.push_back({0, width / 2, z});
        if (r == 0)
            continue;
        const uint32_t b = uint32_t(2 * (r - 1));
        for (uint32_t i : {b, b + 1, b + 2, b + 1, b + 3, b + 2, b, b + 2, b + 1, b + 1, b + 2, b + 3})
            indices.push_back(i);
    }
    return {MastLevel(points, indices, 0)};
}

} // namespace masttest
