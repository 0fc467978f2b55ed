// The walk of the detail passes shared by the render buffers and the tile record: from the last
// detail material to the first, every face touching a visible material, each of its corners written
// once per pass.
#pragma once

#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include <cstdint>

// writeVertex(corner, material, passVertexIndex), writeIndex(passVertexIndex),
// endPass(material, listIndex, passIndices, passVertices) after every pass, also an empty one.
template <typename WriteVertex, typename WriteIndex, typename EndPass>
void WalkDetailPasses(SSceneryMeshVertex* firstVertex, const SSceneryMeshFace* firstFace,
                      const CPtrList<CDsgnSceneryDetailMaterial>& materials, WriteVertex writeVertex,
                      WriteIndex writeIndex, EndPass endPass) {
    for (int32_t m = materials.count - 1; m >= 0; --m) {
        CDsgnSceneryDetailMaterial* material = materials[m];
        if (!material->Visible || material->useCount <= 0)
            continue;
        for (SSceneryMeshVertex* v = firstVertex; v; v = v->next)
            v->scratch = -1;
        int32_t passVertices = 0, passIndices = 0;
        for (const SSceneryMeshFace* f = firstFace; f; f = f->next) {
            SSceneryMeshVertex* const* c = f->corners;
            if (c[0]->detailMaterial != material && c[1]->detailMaterial != material &&
                c[2]->detailMaterial != material)
                continue;
            for (int k = 0; k < 3; ++k) {
                if (c[k]->scratch != -1)
                    continue;
                writeVertex(*c[k], *material, passVertices);
                c[k]->scratch = passVertices++;
            }
            for (int k = 0; k < 3; ++k)
                writeIndex(c[k]->scratch);
            passIndices += 3;
        }
        endPass(*material, m, passIndices, passVertices);
    }
}
