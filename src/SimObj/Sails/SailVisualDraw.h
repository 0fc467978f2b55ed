// What the sail visuals' draws share: the battens to the effect, and the level's labels and (the jib's
// and the mainsail's) telltales after the cloth.
#pragma once

#include "SimObj/Sails/SimSailVisual.h"
#include "SimObj/SimBoat.h"

#include "Sim/Mesh/SimMesh.h"

#include "fx/FXSail.h"

#include <algorithm>

// Battens beyond kFXBattens are left out; count tells the effect how many entries of the local
// array are filled.
inline void SailVisualSetBattens(CFXSail& effect, const CItemArray<SSailBatten>& list) {
    SFXBatten battens[kFXBattens];
    const int32_t count = std::min(list.count, kFXBattens);
    for (int32_t i = 0; i < count; ++i) {
        const SSailBatten& b = list[i];
        battens[i] = {b.P1, b.P2, b.Influence, b.InfluenceRadius, b.FullBatten};
    }
    effect.SetBattens(battens, count);
}

// The level's labels, printed after its cloth through the sail's effect.
inline void SailVisualDrawLabels(CFXSail& effect, const CSimSailVisual& visual, const SSailClothLevel& l) {
    // visual.material must be set when the level has labels, as it is dereferenced below; a visual
    // without a boat passes a null texture.
    const SSailCloth& cloth = visual.cloth;
    if (l.LabelVertexCount <= 0)
        return;
    SFXLabel labels[kFXLabels];
    const int32_t count = std::min(cloth.labels.count, kFXLabels);
    for (int32_t j = 0; j < count; ++j) {
        const SSailLabel& s = cloth.labels[j];
        labels[j] = {{s.Color.x, s.Color.y, s.Color.z, s.Color.w, s.Side}};
    }
    // A level's vertices and indices are stored as cloth, then labels, then telltales. With 100
    // cloth vertices the labels begin at VertexStart + 100. Index counts are divided by 3 to give
    // triangles.
    effect.RenderLabels(visual.boat ? visual.boat->labelTexture : nullptr, labels, count, *visual.material,
                        l.VertexStart + l.ClothVertexCount, l.LabelVertexCount, l.IndexStart + l.ClothIndexCount,
                        l.LabelIndexCount / 3);
}

// Effect must also be usable as a CFXSail, which the label draw takes.
template <typename Effect>
void SailVisualDrawLabelsAndTelltales(Effect& effect, const CSimSailVisual& visual, const SSailClothLevel& l) {
    const SSailCloth& cloth = visual.cloth;
    SailVisualDrawLabels(effect, visual, l);
    if (l.TelltaleVertexCount > 0) {
        SFXTelltale telltales[kFXTelltales];
        const int32_t count = std::min(cloth.telltales.count, kFXTelltales);
        for (int32_t i = 0; i < count; ++i) {
            const SSailTelltale& t = cloth.telltales[i];
            telltales[i] = {t.Direction, t.TexCoord.x, t.TexCoord.y, t.Deflection, t.Leech ? 1 : 0};
        }
        // Here the level's VertexStart and the offset within the level are separate arguments: 100
        // cloth and 8 label vertices give an offset of 108.
        effect.RenderTelltales(visual.telltaleSize, visual.telltaleSizeLeech, telltales, count, l.VertexStart,
                               l.ClothVertexCount + l.LabelVertexCount, l.TelltaleVertexCount,
                               l.IndexStart + l.ClothIndexCount + l.LabelIndexCount, l.TelltaleIndexCount / 3);
    }
}

// One level: the cloth, then its labels and telltales.
template <typename Effect, typename Shape>
void SailVisualDrawLevel(Effect& effect, const CSimSailVisual& visual, const SSailClothLevel& l,
                         const SDouble4x4& objToCamera, const Shape& shape, const SFXSailLight& light) {
    // A level without cloth triangles skips this draw but still goes on to its labels and
    // telltales, which come later because they lie on the cloth.
    if (l.ClothIndexCount > 0)
        effect.Render(objToCamera, *visual.material, shape, light, l.VertexStart, l.ClothVertexCount, l.IndexStart,
                      l.ClothIndexCount / 3);
    SailVisualDrawLabelsAndTelltales(effect, visual, l);
}
