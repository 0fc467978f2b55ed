// The OBJ reader: coordinates, faces and their vertices, materials, and refused text.
#include "modelio/ObjReader.h"

#include "modelio/ModelTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ObjReader : public FileTest {
protected:
    void TearDown() override {
        frame.reset();
        FileTest::TearDown();
    }
    // Loads text written as model.obj; the visual or null.
    CSimDsgnMeshVisual* Load(const std::string& text, bool useDefault = false) {
        temp.Write("model.obj", text);
        frame = NewFrame();
        SimFrameLoadOBJ(frame.get(), temp.W("model.obj"), useDefault, &error);
        return frame->GetVisualCount() == 1 ? DesignVisual(frame.get()) : nullptr;
    }
    static SFloat3 Pos(CSimDsgnMeshVisual* v, int32_t i) { return v->GetLOD(0)->GetVertices()[i].position; }

    FramePtr frame;
    int32_t error = -1;
};

void ExpectFace(const SDsgnMeshFace& f, uint32_t a, uint32_t b, uint32_t c) {
    EXPECT_EQ(f.index[0], a);
    EXPECT_EQ(f.index[1], b);
    EXPECT_EQ(f.index[2], c);
}

TEST_F(ObjReader, ExchangesYAndZAndNegatesU) {
    CSimDsgnMeshVisual* v = Load("v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.25 0.5\nf 1/1 2/1 3/1\n");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(v->GetLODCount(), 1);
    const SMeshVertex& first = v->GetLOD(0)->GetVertices()[0];
    EXPECT_EQ(first.position.x, 1.0f);
    EXPECT_EQ(first.position.y, 3.0f);
    EXPECT_EQ(first.position.z, 2.0f);
    EXPECT_EQ(first.u, -0.25f);
    EXPECT_EQ(first.v, 0.5f);
    EXPECT_EQ(first.extra[1], 1.0f); // weights (1, 0, 0, 0)
}

TEST_F(ObjReader, SplitsPolygonsIntoReversedFans) {
    CSimDsgnMeshVisual* v = Load("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf 1 2\n");
    ASSERT_NE(v, nullptr);
    CSimDsgnMeshLOD* level = v->GetLOD(0);
    ASSERT_EQ(level->GetFaceCount(), 2); // the two-corner face adds nothing
    ASSERT_EQ(level->GetVertexCount(), 4);
    ExpectFace(level->GetFaces()[0], 0, 2, 1);
    ExpectFace(level->GetFaces()[1], 0, 3, 2);
    // Positions missing normals: computed from the faces, so none stays zero.
    const SFloat3 n = level->GetVertices()[0].normal;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
}

TEST_F(ObjReader, RelativeIndicesCountBackFromTheLastElementRead) {
    CSimDsgnMeshVisual* v = Load("v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nf -3 -2 -1\nv 9 9 9\n");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetLOD(0)->GetVertexCount(), 3);
    EXPECT_EQ(Pos(v, 0).x, 1.0f);
    EXPECT_EQ(Pos(v, 2).x, 3.0f);
}

TEST_F(ObjReader, CornersShareAVertexOnlyWithTheSameIndexTriple) {
    CSimDsgnMeshVisual* v =
        Load("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 1 0\n"
             "f 1/1/1 2/1/1 3/1/1\nf 1/2/1 2/1/1 3/1/1\n");
    ASSERT_NE(v, nullptr);
    CSimDsgnMeshLOD* level = v->GetLOD(0);
    EXPECT_EQ(level->GetVertexCount(), 4);
    // Normals from the file are kept when every corner has one.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(level->GetVertices()[i].normal.z, 1.0f);
    ExpectFace(level->GetFaces()[0], 0, 3, 2);
    ExpectFace(level->GetFaces()[1], 1, 3, 2);
}

TEST_F(ObjReader, EmptyTextGivesOneEmptyLevel) {
    CSimDsgnMeshVisual* v = Load("", true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetLODCount(), 1);
    EXPECT_EQ(v->GetLOD(0)->GetFaceCount(), 0);
    ASSERT_EQ(v->GetMaterialCount(), 1);
    EXPECT_EQ(ToUtf8(*v->GetMaterial(0)->GetName()), "ObjDefMaterial");
}

TEST_F(ObjReader, ALongerTokenStartingWithHashIsNoComment) {
    CSimDsgnMeshVisual* v = Load("#x v 1 2 3\n# v 4 5 6\n");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(error, 0);
    CSimDsgnMeshVisual* w = Load("#x v 1 2 3\n# v 4 5 6\nf 1 1 2\n");
    EXPECT_EQ(w, nullptr); // only one position was read: index 2 names nothing
    EXPECT_EQ(error, kObjSyntaxError);
}

TEST_F(ObjReader, SyntaxErrorsLeaveTheFrameUnchanged) {
    const char* cases[] = {
        "v 1 2\n",
        "vt 1\n",
        "vn 1 2\n",
        "v 0 0 0\nf 1\n",
        "v 0 0 0\nf 1/\n",
        "v 0 0 0\nf 1 1 1/\n",
        "v 0 0 0\nvt 0 0\nf 1/1 1/1 1\n",
        "v 0 0 0\nvn 0 0 1\nf 1//1 1 1//1\n",
        "v 0 0 0\nf 0 1 1\n",
        "v 0 0 0\nf 1 1 2\n",
        "v 0 0 0\nf -2 1 1\n",
        "v 0 0 0\nf 1/1 1/1 1/1\n",
        "mtllib m.mtl\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Load(text), nullptr);
        EXPECT_EQ(frame->GetVisualCount(), 0);
        EXPECT_NE(error, 0);
    }
    temp.Write("bad.mtl", "newmtl a\nKd 1 2\n");
    EXPECT_EQ(Load("mtllib bad.mtl\n"), nullptr);
    EXPECT_EQ(error, kObjSyntaxError);
}

TEST_F(ObjReader, MaterialsComeFromTheLibraryAndUsemtl) {
    temp.MakeFolder("tex");
    temp.Write("lib.mtl", "Kd 0.5 0.5 0.5\nnewmtl Red\nKd 1 0 0\nd 0.5\nmap_Kd tex/red.png\n"
                          "newmtl Blue\nKa 0 0 1\nTr 0.25\nmap_Bump b.png\n");
    const std::string geometry = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    CSimDsgnMeshVisual* v = Load("mtllib lib.mtl\n" + geometry + "usemtl RED\nf 1 2 3\nusemtl nothing\nf 1 2 3\n", true);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetMaterialCount(), 3);
    // Lines before the first "newmtl" change material 0, here the default one.
    EXPECT_EQ(v->GetMaterial(0)->GetDiffuse()->x, 0.5f);
    CSimDsgnMeshMaterial* red = v->GetMaterial(1);
    EXPECT_EQ(red->GetDiffuse()->x, 1.0f);
    EXPECT_EQ(red->GetDiffuse()->w, 0.5f);
    EXPECT_EQ(ToUtf8(*red->GetTextureDiffuseFileName()), ToUtf8(temp.W("")) + "\\tex\\red.png");
    EXPECT_EQ(v->GetMaterial(2)->GetDiffuse()->w, 0.25f);
    EXPECT_EQ(v->GetMaterial(2)->GetAmbient()->z, 1.0f);
    EXPECT_EQ(ToUtf8(*v->GetMaterial(2)->GetTextureBumpFileName()), ToUtf8(temp.W("")) + "\\b.png");
    EXPECT_EQ(v->GetLOD(0)->GetFaces()[0].material, 1);
    EXPECT_EQ(v->GetLOD(0)->GetFaces()[1].material, 0); // unknown name: the default material
}

TEST_F(ObjReader, TrianglesWithoutAMaterialGetTheDefaultOnce) {
    temp.Write("lib.mtl", "newmtl A\nKd 1 0 0\n");
    CSimDsgnMeshVisual* v = Load("mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n"
                                 "usemtl none\nf 1 2 3\nf 1 3 2\n");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetMaterialCount(), 2);
    EXPECT_EQ(ToUtf8(*v->GetMaterial(1)->GetName()), "ObjDefMaterial");
    const SDsgnMeshFace* faces = v->GetLOD(0)->GetFaces();
    EXPECT_EQ(faces[0].material, 0);
    EXPECT_EQ(faces[1].material, 1);
    EXPECT_EQ(faces[2].material, 1);

    CSimDsgnMeshVisual* bare = Load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->GetMaterialCount(), 1);
    EXPECT_EQ(bare->GetLOD(0)->GetFaces()[0].material, 0);
}

} // namespace
