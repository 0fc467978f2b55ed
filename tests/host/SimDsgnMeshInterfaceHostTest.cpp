// A design mesh visual driven through its C++ interfaces over libKorvanel.so: edit, optimise, save,
// load back and cast.
#include "HostSupport.h"

#include "korvanel/SimDsgnMesh.hpp"
#include "korvanel/SimMesh.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The test builds a small square with one surplus vertex and one surplus material, lets Optimize
// remove both, and follows the result through a saved file into a second visual. What it checks
// after loading depends on the earlier steps, since indices and material numbers were changed by
// the optimisation. The same file is then opened as an ordinary mesh visual to try the cast, and a
// missing file shows how a failed load looks.
class HostSimDsgnMeshInterface : public HostStartedTest {};

// Normal and texture position follow from x and y alone, so two calls with the same arguments give
// vertices equal in every field, which is what welding needs.
SMeshVertex Vertex(float x, float y) {
    SMeshVertex v = {};
    v.position = {x, y, 0};
    v.normal = {0, 0, 1};
    v.u = x;
    v.v = y;
    v.extra[1] = 1; // weight of blend frame 0
    return v;
}

std::u16string SimDsgnMeshInterfaceHostText(const StrW* s) {
    return std::u16string(s->chars, size_t(s->length));
}

TEST_F(HostSimDsgnMeshInterface, EditSaveAndLoadBackThroughTheInterfaces) {
    KvSimDsgnMeshVisual* handle = SimDsgnMeshVisualCreate(nullptr);
    ASSERT_NE(handle, nullptr);
    ISimDsgnMeshVisual* visual = KvInterfaceOf<ISimDsgnMeshVisual>(handle);
    StrW* paint = HostStr("Paint");
    StrW* unused = HostStr("unused");
    // This becomes material 0 and no face refers to it, so it is the one that Optimize has to
    // drop.
    visual->AddMaterial()->SetName(*unused);
    ISimDsgnMeshMaterial* material = visual->AddMaterial();
    material->SetName(*paint);
    material->SetDiffuseAlpha(0.5f);
    ISimDsgnMeshLOD* level = visual->AddLOD();
    // A square with a duplicate corner, all faces on material 1.
    const SMeshVertex vertices[5] = {Vertex(0, 0), Vertex(1, 0), Vertex(1, 1), Vertex(0, 1), Vertex(0, 0)};
    // The second triangle starts at vertex 4, a copy of vertex 0, so the two triangles share that
    // corner only after welding.
    const SDsgnMeshFace faces[2] = {{{0, 1, 2}, 1}, {{4, 2, 3}, 1}};
    level->SetGeometry(vertices, 5, faces, 2);
    EXPECT_EQ(level->GetSizeInPixels(), 256);
    SMeshOptimizeStats stats;
    visual->Optimize(kDsgnMeshWeldVertices | kDsgnMeshRemoveUnusedMaterials, &stats);
    // One vertex is welded, taking 5 to 4, and one material is removed.
    EXPECT_EQ(stats.counters[5], 1);
    EXPECT_EQ(stats.counters[10], 1);
    EXPECT_EQ(level->GetVertexCount(), 4);
    // With the unused material gone, Paint moves from 1 to 0, and both faces have to follow it to
    // the new number.
    EXPECT_EQ(visual->GetMaterialFaceCount(0), 2);

    HostTempFolder folder;
    StrW* file = HostStr(folder.root + "/square.mvmesh");
    int32_t error = -1;
    visual->SaveMVMESH(*file, &error);
    ASSERT_EQ(error, 0);

    KvSimDsgnMeshVisual* loadedHandle = SimDsgnMeshVisualCreateFromFile(nullptr, file, &error);
    ASSERT_NE(loadedHandle, nullptr);
    ASSERT_EQ(error, 0);
    ISimDsgnMeshVisual* loaded = KvInterfaceOf<ISimDsgnMeshVisual>(loadedHandle);
    ASSERT_EQ(loaded->GetLODCount(), 1);
    EXPECT_EQ(loaded->GetTotalFaceCount(-1), 2);
    // This corner was index 4 before the weld; 0 shows that the face was redirected to the kept
    // vertex and saved that way.
    EXPECT_EQ(loaded->GetLOD(0)->GetFaces()[1].index[0], 0u);
    int32_t index = -7;
    // The name was saved as Paint, so finding it in lower case shows that the lookup ignores case.
    // The starting index of -7 proves that the call filled in the 0.
    StrW* lower = HostStr("paint");
    EXPECT_TRUE(loaded->FindMaterial(*lower, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(loaded->GetMaterial(0)->GetDiffuse()->w, 0.5f);
    EXPECT_EQ(SimDsgnMeshInterfaceHostText(loaded->GetFileName()), SimDsgnMeshInterfaceHostText(file));
    EXPECT_EQ(loaded->SelectLOD(1000), 0);

    // The cast tells design mesh visuals from other objects.
    EXPECT_EQ(DynCastCSimDsgnMeshVisual(reinterpret_cast<KvObject*>(loadedHandle)), loadedHandle);
    // The visual comes from the same file, so the null cast result below rests on the object's
    // type and not on its contents.
    KvSimMeshVisual* meshVisual = SimMeshVisualCreate(nullptr, file, &error);
    ASSERT_NE(meshVisual, nullptr);
    EXPECT_EQ(DynCastCSimDsgnMeshVisual(reinterpret_cast<KvObject*>(meshVisual)), nullptr);
    EXPECT_EQ(DynCastCSimDsgnMeshVisual(nullptr), nullptr);

    StrW* missing = HostStr(folder.root + "/none.obj");
    // A failed load still returns an object, empty and with error set. Callers must therefore look
    // at error, not at the pointer, and still have to delete the object.
    KvSimDsgnMeshVisual* failed = SimDsgnMeshVisualCreateFromFile(nullptr, missing, &error);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(error, 0x1001E);
    EXPECT_EQ(KvInterfaceOf<ISimDsgnMeshVisual>(failed)->GetLODCount(), 0);

    ObjectDelete(reinterpret_cast<KvObject*>(failed));
    ObjectDelete(reinterpret_cast<KvObject*>(meshVisual));
    ObjectDelete(reinterpret_cast<KvObject*>(loadedHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    for (StrW* s : {paint, unused, file, lower, missing})
        StrWDelete(s);
}

} // namespace
