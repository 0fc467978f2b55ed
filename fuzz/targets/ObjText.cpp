// Arbitrary text as a Wavefront OBJ model and as an MTL library, parsed in memory. Libraries and
// textures are looked up in a folder that does not exist, so nothing outside is read. The model is
// parsed both as widened text and as its 8-bit bytes, which must give the same mesh.
#include "modelio/ObjReader.h"

#include "Sim/Mesh/SimDsgnMesh.h"

#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// n elements; empty arrays may be null.
template <class T>
bool SameBytes(const T* a, const T* b, int32_t n) {
    return n == 0 || std::memcmp(a, b, sizeof(T) * size_t(n)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // Latin-1 units, as a file without a byte-order mark in the western code page reads.
    StrW text;
    text.SetLength(int32_t(size), false);
    for (size_t i = 0; i < size; ++i)
        text.chars[i] = char16_t(data[i]);
    const StrW objFile(u"/nonexistent-kvfuzz/model.obj");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool useDefault : {false, true}) {
        auto* visual = new CSimDsgnMeshVisual(nullptr);
        auto* narrow = new CSimDsgnMeshVisual(nullptr);
        if (useDefault) {
            ObjAddDefaultMaterial(visual);
            ObjAddDefaultMaterial(narrow);
        }
        int32_t error = 0, narrowError = 0;
        ObjParse(visual, objFile, text.chars, useDefault, &error);
        ObjParseBytes(narrow, objFile, bytes.c_str(), useDefault, &narrowError);
        if (error != narrowError)
            __builtin_trap();
        if (error == 0) {
            // Every triangle names a vertex and a material of the visual.
            CSimDsgnMeshLOD* level = visual->GetLOD(0);
            for (int32_t f = 0; f < level->GetFaceCount(); ++f) {
                const SDsgnMeshFace& face = level->GetFaces()[f];
                for (uint32_t index : face.index)
                    if (index >= uint32_t(level->GetVertexCount()))
                        __builtin_trap();
                if (face.material < 0 || face.material >= visual->GetMaterialCount())
                    __builtin_trap();
            }
            CSimDsgnMeshLOD* other = narrow->GetLOD(0);
            if (other->GetVertexCount() != level->GetVertexCount() || other->GetFaceCount() != level->GetFaceCount() ||
                narrow->GetMaterialCount() != visual->GetMaterialCount() ||
                !SameBytes(other->GetVertices(), level->GetVertices(), level->GetVertexCount()) ||
                !SameBytes(other->GetFaces(), level->GetFaces(), level->GetFaceCount()))
                __builtin_trap();
        }
        delete visual;
        delete narrow;
    }
    auto* visual = new CSimDsgnMeshVisual(nullptr);
    int32_t error = 0;
    MtlParse(visual, objFile, text.chars, &error);
    delete visual;
    return 0;
}
