// The OBJ reader: coordinates, faces and their vertices, materials, and refused text.
#include "modelio/ObjReader.h"

#include "modelio/ModelTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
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

// The text (ASCII) as UTF-16 little-endian with its byte-order mark.
std::string Utf16LeWithMark(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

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
        // An index beyond int32 ended the face there, and the face was dropped without a word.
        "v 0 0 0\nf 1 1 1 4294967297\n",
        "v 0 0 0\nf 1 1 -2147483649\n",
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

// Text without a mark was read as code page 1252 even when it was UTF-8: "Röd" became "RÃ¶d", and
// a library named "Färger.mtl" was not found (0x10000).
TEST_F(ObjReader, TextWithoutAMarkIsUtf8WhenWellFormedElse1252) {
    const std::string geometry = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        const char* what;
        std::string library, red; // the library's file name and the material name, as stored
    } cases[] = {
        {"UTF-8", "F\xC3\xA4rger.mtl", "R\xC3\xB6" "d"},
        {"code page 1252", "old.mtl", "R\xF6" "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp.Write(c.library, "newmtl Blue\nnewmtl " + c.red + "\nKd 1 0 0\n");
        CSimDsgnMeshVisual* v = Load("mtllib " + c.library + "\n" + geometry + "usemtl " + c.red + "\nf 1 2 3\n");
        ASSERT_NE(v, nullptr) << std::hex << error;
        ASSERT_EQ(v->GetMaterialCount(), 2);
        EXPECT_EQ(ToUtf8(*v->GetMaterial(1)->GetName()), "R\xC3\xB6" "d");
        EXPECT_EQ(v->GetLOD(0)->GetFaces()[0].material, 1);
    }
}

// 8-bit text is parsed as it lies in the file, other text after widening: both give one model.
TEST_F(ObjReader, EightBitAndWideTextGiveTheSameNumbers) {
    const char* numbers[] = {
        "1.00000005960464478", // a hair above the halfway point between 1 and the next float
        "1.00000005960464477", // a hair below it
        "0.1", "-0", "5.", ".5", "+2", "1e", "1e+3", "2.5E-3", "-7.000000476837158203125", "16777217",
        "123456789012345678901234", "3.4028235e38", "1e-45", "0.000000000000000000000000000000000000001",
        "1234.5678", "9007199254740993", "0.3e-20",
    };
    std::string text;
    for (const char* n : numbers)
        text += std::string("v ") + n + " " + n + " " + n + "\n";
    text += "f +1 0002 -17\nf 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n";
    temp.Write("wide.obj", Utf16LeWithMark(text));
    CSimDsgnMeshVisual* narrow = Load(text);
    ASSERT_NE(narrow, nullptr);
    ASSERT_EQ(error, 0);
    auto wideFrame = NewFrame();
    SimFrameLoadOBJ(wideFrame.get(), temp.W("wide.obj"), false, &error);
    ASSERT_EQ(error, 0);
    CSimDsgnMeshLOD* a = narrow->GetLOD(0);
    CSimDsgnMeshLOD* b = DesignVisual(wideFrame.get())->GetLOD(0);
    ASSERT_EQ(a->GetVertexCount(), int32_t(std::size(numbers)));
    ASSERT_EQ(b->GetVertexCount(), a->GetVertexCount());
    ASSERT_EQ(b->GetFaceCount(), a->GetFaceCount());
    for (int32_t i = 0; i < a->GetVertexCount(); ++i) {
        SCOPED_TRACE(numbers[i]);
        EXPECT_EQ(std::memcmp(&a->GetVertices()[i].position, &b->GetVertices()[i].position, sizeof(SFloat3)), 0);
    }
    EXPECT_EQ(std::memcmp(a->GetFaces(), b->GetFaces(), sizeof(SDsgnMeshFace) * size_t(a->GetFaceCount())), 0);
    EXPECT_EQ(Pos(narrow, 0).x, 1.00000012f);
    EXPECT_EQ(Pos(narrow, 1).x, 1.0f);
}

// A large file filling a whole number of pages: its text must still end at its last byte.
TEST_F(ObjReader, AFileFillingItsLastPageEndsAtItsLastByte) {
    const std::string head = "f 1 2 3\n#";
    const std::string positions = "\nv 0 0 0\nv 1 0 0\nv 0 1 7";
    const size_t size = size_t(2) << 20;
    CSimDsgnMeshVisual* v = Load(head + std::string(size - head.size() - positions.size(), 'x') + positions);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetLOD(0)->GetVertexCount(), 3);
    EXPECT_EQ(Pos(v, 2).y, 7.0f); // read after the face that names it
}

// More (texture, normal) pairs on one position than the reader compares before it makes another
// key: repeated pairs still share their vertex.
TEST_F(ObjReader, APositionWithManyPairsGetsOneVertexPerPair) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int t = 1; t <= 40; ++t)
        text += "vt " + std::to_string(t) + " 0\n";
    for (int k = 0; k < 100; ++k)
        text += "f 1/" + std::to_string(k * 17 % 40 + 1) + " 2/1 3/1\n";
    CSimDsgnMeshVisual* v = Load(text);
    ASSERT_NE(v, nullptr);
    CSimDsgnMeshLOD* level = v->GetLOD(0);
    ASSERT_EQ(level->GetVertexCount(), 42);
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(level->GetVertices()[i].u, -float(i + 1));
    for (int32_t k = 0; k < 100; ++k)
        EXPECT_EQ(level->GetFaces()[k].index[0], uint32_t(k * 17 % 40));
}

} // namespace
