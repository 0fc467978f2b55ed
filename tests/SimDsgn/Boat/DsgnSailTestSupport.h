// What the sail design tests share: a cloth mesh file and the check of a sail's simulated battens.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimObj/Sails/SailClothFixture.h"

#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

// A sail cloth 3 m wide and 8 m high in the material given (owned by the call), the fixtures' by default.
inline void DsgnWriteSailCloth(const TempFolder& folder, const char* name, CSimMeshMaterial* material = nullptr) {
    SailClothGrid grid(6, 8, 3, 8, 0.3f);
    CPtrList<CSimMeshLOD> levels;
    levels.ownsItems = true;
    const SMeshSubset subset = {0, 0, int32_t(grid.indices.size())};
    levels.Append(new CSimMeshLOD(grid.vertices.data(), int32_t(grid.vertices.size()), grid.indices.data(),
                                  int32_t(grid.indices.size()), &subset, 1, 0));
    CPtrList<CSimMeshMaterial> materials;
    materials.ownsItems = true;
    materials.Append(material ? material : meshtest::Material());
    int32_t error = -1;
    MeshFileWriteMVMESH(folder.W(name), StrW(u"sail"), levels, materials, 0, &error);
    ASSERT_EQ(error, 0);
}

// Both simulated lists hold the design's records in order, each list as large as its count.
inline void DsgnExpectSameBattens(IDsgnSail* sail, const CItemArray<SSailBatten>* lists) {
    for (int32_t l = 0; l < 2; ++l) {
        ASSERT_EQ(lists[l].count, sail->GetBattenCount()) << "list " << l;
        EXPECT_EQ(lists[l].capacity, lists[l].count) << "list " << l;
        for (int32_t i = 0; i < lists[l].count; ++i)
            EXPECT_EQ(std::memcmp(&lists[l][i], sail->GetBatten(i), sizeof(SSailBatten)), 0) << l << " " << i;
    }
}
