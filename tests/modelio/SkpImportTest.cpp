// SketchUp import through the fake reader module: positions and winding, materials and textures,
// nesting and scale, errors, and the references the module hands out.
#include "modelio/SkpImport.h"

#include "modelio/ModelTestSupport.h"
#include "modelio/SketchUpReader.h"
#include "platform/Module.h"
#include "support/FakeSketchUpModel.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include "foundation/text/TextHelpers.h"

#include <gtest/gtest.h>

namespace {

// Imports models that each test builds in memory and hands to a fake reader module by address. The
// setup finds the module's hooks by name, and the import helper sets the model, loads it into a
// new frame and checks that one reference is still held. Frame and error code stay in the fixture
// for the test to inspect, and the teardown withdraws the model address before it frees the frame.
// The last test needs no module and checks the matrix conversion alone.
class SkpImport : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // Must stop the setup here, because the lookups below need the module.
        ASSERT_NE(SketchUpReaderModule(), nullptr) << "the fake reader module was not found";
        setModel = reinterpret_cast<FakeSkpSetModelFunc>(platform::ModuleFind(SketchUpReaderModule(), "FakeSkpSetModel"));
        live = reinterpret_cast<FakeSkpCountFunc>(platform::ModuleFind(SketchUpReaderModule(), "FakeSkpLive"));
        entryCalls = reinterpret_cast<FakeSkpCountFunc>(platform::ModuleFind(SketchUpReaderModule(), "FakeSkpEntryCalls"));
        ASSERT_TRUE(setModel && live && entryCalls);
        // The counter is not reset between tests, so a test compares against this starting value.
        callsBefore = entryCalls();
    }
    void TearDown() override {
        // The teardown also runs after a failed setup, when the hook may never have been found.
        if (setModel)
            setModel(nullptr);
        frame.reset();
        FileTest::TearDown();
    }
    // Imports the model into a new frame; the references held afterwards are the binding's one.
    void Import(const FakeSkpModel& model, bool useDefault = false, int32_t format = 2) {
        setModel(&model);
        frame = NewFrame();
        SimFrameLoadSKP(frame.get(), StrW(u"model.skp"), format, useDefault, &error);
        EXPECT_EQ(live(), 1);
    }

    // Front and back are indices into the model's materials, with -1 for a side that has none. The
    // first point has three different coordinates, so a swapped axis, a wrong sign or a wrong unit
    // shows up in the first vertex.
    static FakeSkpFace Triangle(int32_t front, int32_t back) {
        FakeSkpFace face;
        face.polygons.push_back({FakeSkpPoint{100, 200, 300}, FakeSkpPoint{0, 0, 0}, FakeSkpPoint{1, 0, 0}});
        face.front = front;
        face.back = back;
        return face;
    }
    // The lowest byte of the colour is red, then green, then blue: 0x0000FF is pure red.
    static FakeSkpMaterial Colour(const char16_t* name, uint32_t color) {
        FakeSkpMaterial m;
        m.name = name;
        m.colorUsed = 1;
        m.color = color;
        return m;
    }

    FakeSkpSetModelFunc setModel = nullptr;
    FakeSkpCountFunc live = nullptr;
    FakeSkpCountFunc entryCalls = nullptr;
    int32_t callsBefore = 0;
    FramePtr frame;
    int32_t error = -1;
};

// One triangle with the same material on both sides must become two triangles with three vertices
// each. An inch is 0.0254, so the point (100, 200, 300) becomes (2.54, -5.08, 7.62).
TEST_F(SkpImport, ConvertsInchesMirrorsYAndWindsBothSides) {
    FakeSkpModel model;
    model.materials.push_back(Colour(u"Paint", 0x00FF8000));
    model.definitions.push_back({{Triangle(0, 0)}, {}, {}});
    Import(model);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(frame->GetVisualCount(), 1);
    CSimDsgnMeshLOD* level = DesignVisual(frame.get())->GetLOD(0);
    ASSERT_EQ(level->GetFaceCount(), 2);
    ASSERT_EQ(level->GetVertexCount(), 6);
    const SFloat3 p = level->GetVertices()[0].position;
    EXPECT_NEAR(p.x, 2.54f, 1e-6f);
    EXPECT_NEAR(p.y, -5.08f, 1e-6f);
    EXPECT_NEAR(p.z, 7.62f, 1e-6f);
    const SDsgnMeshFace* f = level->GetFaces();
    // Mirroring y reverses the winding, so the front side swaps its first two corners to keep
    // facing the same way. The back side has vertices of its own, 3 to 5, in their given order.
    EXPECT_EQ(f[0].index[0], 1u);
    EXPECT_EQ(f[0].index[1], 0u);
    EXPECT_EQ(f[0].index[2], 2u);
    EXPECT_EQ(f[1].index[0], 3u);
    EXPECT_EQ(f[1].index[1], 4u);
    EXPECT_EQ(f[1].index[2], 5u);
    CSimDsgnMeshVisual* v = DesignVisual(frame.get());
    ASSERT_EQ(v->GetMaterialCount(), 1); // both sides share the material made for the first
    const SFloat4 d = *v->GetMaterial(0)->GetDiffuse();
    // 0x00FF8000 splits into red 0x00, green 0x80 and blue 0xFF.
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, float(0x80) / 255.0f);
    EXPECT_EQ(d.z, 1.0f);
    EXPECT_EQ(v->GetMaterial(0)->GetAmbient()->z, 1.0f);
    EXPECT_EQ(v->GetMaterial(0)->GetSpecular()->x, 0.0f);
}

TEST_F(SkpImport, FaceSidesWithoutAMaterialFollowTheDefaultChoice) {
    FakeSkpModel model;
    model.materials.push_back(Colour(u"Red", 0x0000FF));
    FakeSkpMaterial plain;
    plain.name = u"Plain"; // neither coloured nor textured: no material
    model.materials.push_back(plain);
    // Without the default, a side that has no usable material is dropped, and a frame left with no
    // sides gets no visual. With it both sides are kept: {0, -1} needs the default and Red, so two
    // materials, while {-1, 1} puts both sides on the default, because Plain counts as none.
    struct Case {
        int32_t front, back;
        bool useDefault;
        int32_t faces;     // -1: no visual
        int32_t materials;
    } cases[] = {
        {0, -1, false, 1, 1},
        {-1, -1, false, -1, 0},
        {1, 1, false, -1, 0},
        {0, -1, true, 2, 2},
        {-1, 1, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.front << " " << c.back << " " << c.useDefault);
        model.definitions = {{{Triangle(c.front, c.back)}, {}, {}}};
        Import(model, c.useDefault);
        ASSERT_EQ(error, 0);
        if (c.faces < 0) {
            EXPECT_EQ(frame->GetVisualCount(), 0);
            continue;
        }
        ASSERT_EQ(frame->GetVisualCount(), 1);
        CSimDsgnMeshVisual* v = DesignVisual(frame.get());
        EXPECT_EQ(v->GetLOD(0)->GetFaceCount(), c.faces);
        ASSERT_EQ(v->GetMaterialCount(), c.materials);
        // The default comes first in the list, even when the front side uses another material.
        if (c.useDefault) {
            EXPECT_EQ(ToUtf8(*v->GetMaterial(0)->GetName()), "SketchUpDefMaterial");
        }
    }
}

TEST_F(SkpImport, TexturesGoToTheTemporaryFolderUnderFreeNames) {
    TempFolder tmp;
    // Points the temporary folder at an empty one, so the first texture name is certain to be
    // free.
    ScopedEnv env("TMPDIR", tmp.Path());
    FakeSkpModel model;
    FakeSkpMaterial wood;
    wood.name = u"Wood";
    wood.textured = 1;
    wood.opacityUsed = 1;
    wood.opacity = 0.5;
    model.materials.push_back(wood);
    FakeSkpFace face = Triangle(0, -1);
    face.u = 0.25;
    face.v = 0.75;
    // The root holds two instances, of definitions 1 and 2, with equal faces and the same
    // material. Each gets its own visual and writes the texture again, so the second file needs
    // another name.
    model.definitions = {{{}, {FakeSkpChild{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
                              FakeSkpChild{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 2}}, {}},
                         {{face}, {}, {}},
                         {{face}, {}, {}}};
    Import(model);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(frame->GetChildCount(), 2);
    std::string names;
    for (int32_t i = 0; i < 2; ++i) {
        CSimDsgnMeshVisual* v = DesignVisual(frame->GetChild(i));
        ASSERT_NE(v, nullptr);
        CSimDsgnMeshMaterial* m = v->GetMaterial(0);
        names += ToUtf8(PathGetFileName(*m->GetTextureDiffuseFileName())) + ";";
        // A texture without a colour gives white, and the opacity goes into w.
        EXPECT_EQ(m->GetDiffuse()->x, 1.0f);
        EXPECT_EQ(m->GetDiffuse()->w, 0.5f);
        const SMeshVertex& vertex = v->GetLOD(0)->GetVertices()[0];
        EXPECT_EQ(vertex.u, 0.25f);
        // The v coordinate is turned over, 1 - 0.75 = 0.25, while u is kept.
        EXPECT_EQ(vertex.v, 0.25f);
    }
    EXPECT_EQ(names, "tex.png;tex (1).png;");

    // An unknown image format throws once a textured material needs it; nothing is left referenced.
    setModel(&model);
    FramePtr other = NewFrame();
    // Format 2 worked above for the same model, so the format alone causes this exception.
    EXPECT_EQ(ThrownMessage([&] { SimFrameLoadSKP(other.get(), StrW(u"m.skp"), 3, false, &error); }),
              u"unknown file-extension");
    EXPECT_EQ(live(), 1);
}

TEST_F(SkpImport, InstancesNestWithTheirTranslationAndScale) {
    FakeSkpModel model;
    model.materials.push_back(Colour(u"C", 0));
    FakeSkpFace unit;
    unit.polygons.push_back({FakeSkpPoint{1, 0, 0}, FakeSkpPoint{0, 1, 0}, FakeSkpPoint{0, 0, 0}});
    unit.front = 0;
    // The scale of 2 sits on the diagonal and the translation of 100 inches in the last row; the
    // final number is the index of the definition.
    FakeSkpChild scaled{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 100, 0, 0, 1}, 1};
    FakeSkpChild inner{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1}, 2};
    // Definition -1 stands for a child that has no entities.
    FakeSkpChild noEntities{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, -1};
    // Each definition lists its faces, its instances and its groups, in that order. The root
    // reaches definition 1, which holds the unit triangle and reaches the empty definition 2.
    model.definitions = {{{}, {scaled, noEntities}, {noEntities}}, {{unit}, {inner}, {}}, {{}, {}, {}}};
    Import(model);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(frame->GetChildCount(), 1); // the instance and the group without entities are skipped
    CSimFrame* child = frame->GetChild(0);
    EXPECT_NEAR(child->GetMatrix()->m[3][0], 2.54, 1e-12);
    // The scale is not kept in the frame's matrix but passed down to the geometry and the nested
    // frames.
    EXPECT_NEAR(child->GetMatrix()->m[0][0], 1.0, 1e-12);
    const SFloat3 p = DesignVisual(child)->GetLOD(0)->GetVertices()[0].position;
    // One inch at double size: 1 * 0.0254 * 2 = 0.0508.
    EXPECT_NEAR(p.x, 0.0508f, 1e-6f); // double size
    ASSERT_EQ(child->GetChildCount(), 1);
    const SDouble4x4* m = child->GetChild(0)->GetMatrix();
    // The parent's scale has to stretch the nested translation too, since the parent's matrix no
    // longer carries it: 10 inches become 0.508, and 20 become -1.016 with y mirrored.
    EXPECT_NEAR(m->m[3][0], 10 * 0.0254 * 2, 1e-12);
    EXPECT_NEAR(m->m[3][1], -20 * 0.0254 * 2, 1e-12);
    EXPECT_EQ(child->GetChild(0)->GetVisualCount(), 0); // an empty definition: an empty frame
}

TEST_F(SkpImport, FailuresBuildNothingAndReleaseEveryReference) {
    FakeSkpModel model;
    model.opens = false;
    Import(model);
    EXPECT_EQ(error, 0x10005);
    EXPECT_EQ(frame->GetVisualCount(), 0);

    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.Path());
    FakeSkpMaterial broken;
    broken.name = u"Broken";
    broken.textured = 1;
    // The model opens normally, but writing its texture fails, which is reported by an error code
    // of its own and leaves no visual behind.
    broken.writeResult = kSkpFail;
    // A fresh model restores the default of every field, including the refusal to open set above.
    model = FakeSkpModel{};
    model.materials.push_back(broken);
    model.definitions = {{{Triangle(0, -1)}, {}, {}}};
    Import(model);
    EXPECT_EQ(error, 0x10007);
    EXPECT_EQ(frame->GetVisualCount(), 0);

    model = FakeSkpModel{};
    model.definitions = {{{}, {}, {FakeSkpChild{}}}, {{}, {}, {}}};
    model.definitions[0].groups[0].definition = 1;
    // A query that fails while the model is being walked is thrown as an exception carrying the
    // result code, unlike the two failures above, which come back through the error argument.
    model.groupQueryResult = kSkpFail;
    setModel(&model);
    FramePtr other = NewFrame();
    EXPECT_EQ(ThrownMessage([&] { SimFrameLoadSKP(other.get(), StrW(u"m.skp"), 2, false, &error); }),
              u"The SketchUp reader failed (0x80004005).");
    // The exception must release what the walk had acquired, down to the one reference that is
    // held between imports.
    EXPECT_EQ(live(), 1);
    EXPECT_EQ(other->GetChildCount(), 0);

    // Every import asked the one application object the entry point gave.
    EXPECT_EQ(entryCalls() - callsBefore, 1);
}

TEST(SkpConvertTransform, MirrorsYAndDividesOutAUniformScale) {
    // A quarter turn about z with a uniform scale of 2, and the translation (5, 6, 7) in the last
    // row.
    const double s[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    double out[16], scale = 0;
    SkpConvertTransform(s, out, &scale);
    EXPECT_EQ(scale, 2.0);
    // Mirroring y negates the entries that mix y with another axis, and the scale is divided out:
    // 2 becomes -1 and -2 becomes 1. The translation has just its y negated, being neither divided
    // by the scale nor converted from inches.
    const double expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, -6, 7, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

} // namespace
