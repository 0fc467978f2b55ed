// The walk of the detail passes shared by the render buffers and the tile record: from the last
// detail material to the first, every face touching a visible material, each of its corners written
// once per pass.
#pragma once

#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include <cstdint>
#include <vector>

// writeVertex(corner, material, passVertexIndex), writeIndex(passVertexIndex),
// endPass(material, listIndex, passIndices, passVertices) after every pass, also an empty one.
template <typename WriteVertex, typename WriteIndex, typename EndPass>
void WalkDetailPasses(SSceneryMeshVertex* firstVertex, const SSceneryMeshFace* firstFace,
                      const CPtrList<CDsgnSceneryDetailMaterial>& materials, WriteVertex writeVertex,
                      WriteIndex writeIndex, EndPass endPass) {
    // The faces once, each with the bits of the drawn materials on its corners: a pass tests one
    // mask per face in a flat list instead of chasing every face and its corners again.
    for (int32_t m = 0; m < materials.count; ++m)
        materials[m]->workingNumber = m;
    const auto bitOf = [](const SSceneryMeshVertex* v) {
        const CDsgnSceneryDetailMaterial* m = v->detailMaterial;
        return m && m->Visible && m->useCount > 0 ? uint32_t(1u << m->workingNumber) : 0u;
    };
    std::vector<const SSceneryMeshFace*> faces;
    std::vector<uint16_t> masks;
    for (const SSceneryMeshFace* f = firstFace; f; f = f->next) {
        const uint32_t mask = bitOf(f->corners[0]) | bitOf(f->corners[1]) | bitOf(f->corners[2]);
        if (mask == 0)
            continue;
        faces.push_back(f);
        masks.push_back(uint16_t(mask));
    }
    for (SSceneryMeshVertex* v = firstVertex; v; v = v->next)
        v->scratch = -1;
    std::vector<SSceneryMeshVertex*> written; // this pass's vertices, set back to -1 after it
    for (int32_t m = materials.count - 1; m >= 0; --m) {
        CDsgnSceneryDetailMaterial* material = materials[m];
        if (!material->Visible || material->useCount <= 0)
            continue;
        const uint16_t bit = uint16_t(1u << m);
        int32_t passVertices = 0, passIndices = 0;
        written.clear();
        for (size_t i = 0; i < faces.size(); ++i) {
            if (!(masks[i] & bit))
                continue;
            SSceneryMeshVertex* const* c = faces[i]->corners;
            for (int k = 0; k < 3; ++k) {
                if (c[k]->scratch != -1)
                    continue;
                writeVertex(*c[k], *material, passVertices);
                c[k]->scratch = passVertices++;
                written.push_back(c[k]);
            }
            for (int k = 0; k < 3; ++k)
                writeIndex(c[k]->scratch);
            passIndices += 3;
        }
        for (SSceneryMeshVertex* v : written)
            v->scratch = -1;
        endPass(*material, m, passIndices, passVertices);
    }
}
