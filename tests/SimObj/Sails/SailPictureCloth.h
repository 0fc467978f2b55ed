// The cloth the sail pictures draw: a grid configured into a sail visual in a white material without
// gloss, so that under the pictures' light the cloth is one flat colour.
#pragma once

#include "SailClothFixture.h"

#include "SimObj/Sails/SimSailVisual.h"

#include "Sim/Mesh/SimMesh.h"

#include <gtest/gtest.h>

inline void SailPictureConfigure(CSimSailVisual* visual, const SailClothGrid& grid) {
    const SSailMeshLevel level = grid.Level();
    CItemArray<SSailLabel> labels;
    CItemArray<SFloat3> telltales;
    const float rect[4] = {0, 0, 1, 1};
    CSimMeshMaterial* material = new CSimMeshMaterial(StrW(u"sail"), {1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f,
                                                      {0, 0, 0}, 0, 0, StrW(), StrW(), StrW());
    int32_t error = -1;
    visual->ConfigureLevels(&level, 1, material, false, labels, telltales, {0.3f, 0.03f}, {0.5f, 0.08f}, rect, &error);
    EXPECT_EQ(error, 0);
    delete material; // null once the visual took it
}

// The sky's colour times the grey texture and the material.
inline SFloat3 SailPictureColour(const CSimSailVisual& visual, const SFloat3& sky) {
    const SFXMaterial& m = *visual.material;
    const float grey = 127.0f / 255;
    return {grey * m.diffuse.x * m.ambient.x * sky.x, grey * m.diffuse.y * m.ambient.y * sky.y,
            grey * m.diffuse.z * m.ambient.z * sky.z};
}
