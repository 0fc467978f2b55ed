// VRML scenes loaded into frame trees and frame trees saved as VRML: frames, visuals, materials,
// transforms, animations, names and the round trip.
#include "modelio/VRMLFrames.h"

#include "modelio/VRMLReader.h"
#include "modelio/VRMLWriter.h"

#include "Sim/Frame/SimAnimation.h"
#include "VRMLTestSupport.h"
#include "VRMLWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Gives each test one empty frame to load into or save from. The root is made after the base
// set-up and deleted before the base tear-down. Tests attach the frames they build to it, and
// delete themselves any frame they leave unattached.
class VRMLFrames : public VRMLTest {
protected:
    void SetUp() override {
        VRMLTest::SetUp();
        root = new CSimFrame(GUID{}, nullptr, 0);
    }
    void TearDown() override {
        delete root;
        VRMLTest::TearDown();
    }
    // Puts the header line in front of the body, writes the file and loads it into the shared
    // root. The return value is the loader's error code, 0 for success. Since the root is not
    // renewed, a second call in the same test loads into the same frame.
    int32_t Load(const std::string& body) {
        temp.Write("in.wrl", "#VRML V2.0 utf8\n" + body);
        int32_t error = -1;
        SimFrameLoadVRML(root, temp.W("in.wrl"), &error);
        return error;
    }
    // Gives null when the visual is of another type. Callers use the result unchecked, so they
    // assert the visual count first.
    CSimDsgnMeshVisual* Visual(CSimFrame* frame, int32_t i = 0) {
        return dynamic_cast<CSimDsgnMeshVisual*>(frame->GetVisual(i));
    }
    CSimFrame* Child(CSimFrame* frame, int32_t i) { return SimFrameOf(frame->GetChild(i)); }
    CSimFrame* root = nullptr;
};

using VRMLFramesVec = std::array<double, 3>;

// VRML's own Transform in VRML axes, column vectors: T + C + R SR S SR^-1 (p - C).
VRMLFramesVec Rotate(const float r[4], const VRMLFramesVec& p, double sign = 1) {
    // The axis is normalized here because the tests use axes of other lengths: (0.2, 1, 0.3) has a
    // length of about 1.063. A zero axis would divide by zero.
    double len = std::sqrt(double(r[0]) * r[0] + double(r[1]) * r[1] + double(r[2]) * r[2]);
    VRMLFramesVec k{r[0] / len, r[1] / len, r[2] / len};
    // A sign of -1 turns by the opposite angle, which is the inverse rotation.
    double a = sign * r[3], c = std::cos(a), s = std::sin(a);
    double kp = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
    VRMLFramesVec kxp{k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
    VRMLFramesVec out;
    // This is Rodrigues' formula: p cos a + (k x p) sin a + k (k . p)(1 - cos a). For k = (0, 1,
    // 0), a quarter turn and p = (1, 0, 0) only the cross product remains, giving (0, 0, -1).
    for (int i = 0; i < 3; ++i)
        out[i] = p[i] * c + kxp[i] * s + k[i] * kp * (1 - c);
    return out;
}

} // namespace

TEST_F(VRMLFrames, OneRootTransformFillsTheGivenFrame) {
    ASSERT_EQ(Load("DEF Hull Transform { translation 1 2 3 children Shape { geometry Box {} } }"), 0);
    EXPECT_EQ(Utf8Of(*root->GetName()), "Hull");
    const SDouble4x4& m = *root->GetMatrix();
    // Translations stand in row 3 of the matrix, and VRML's y and z change places, so 1 2 3
    // arrives as 1 3 2.
    EXPECT_EQ(m.m[3][0], 1);
    EXPECT_EQ(m.m[3][1], 3);
    EXPECT_EQ(m.m[3][2], 2);
    ASSERT_EQ(root->GetVisualCount(), 1);
    ASSERT_EQ(Visual(root)->GetLODCount(), 1);
    // Six sides with four corners each: corners are not shared between sides, whose normals
    // differ.
    EXPECT_EQ(Visual(root)->GetLOD(0)->GetVertexCount(), 24);
    EXPECT_EQ(root->GetChildCount(), 0);
}

TEST_F(VRMLFrames, SeveralRootsBecomeChildFramesAndOthersAreIgnored) {
    // Viewpoint and WorldInfo make no frames, leaving A and B as the two children. Inside B only
    // the plain Group becomes a frame. Anchor, Switch and Billboard are passed over with their
    // contents, so the Box inside the Anchor gives no visual.
    ASSERT_EQ(Load("Viewpoint {} DEF A Group {} WorldInfo {} DEF B Group { children [ Anchor { children Shape "
                   "{ geometry Box {} } } Switch { choice Group {} } Billboard {} Group {} ] }"),
              0);
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(Utf8Of(*Child(root, 0)->GetName()), "A");
    EXPECT_EQ(Utf8Of(*Child(root, 1)->GetName()), "B");
    // New frames must get identifiers of their own: different from each other, and not the zero
    // one the root was made with.
    EXPECT_FALSE(GUIDEquals(Child(root, 0)->guid, Child(root, 1)->guid));
    EXPECT_FALSE(GUIDEquals(Child(root, 0)->guid, GUID{}));
    EXPECT_EQ(Child(root, 1)->GetChildCount(), 1);
    EXPECT_EQ(Child(root, 1)->GetVisualCount(), 0);
}

TEST_F(VRMLFrames, SingleShapeAmongOtherRootsGoesIntoTheFrame) {
    // The Viewpoint does not count as a second root, so the shape goes straight into the given
    // frame rather than into a child.
    ASSERT_EQ(Load("Viewpoint {} DEF S Shape { geometry Sphere {} }"), 0);
    EXPECT_EQ(root->GetChildCount(), 0);
    ASSERT_EQ(root->GetVisualCount(), 1);
    EXPECT_EQ(Utf8Of(*Visual(root)->GetName()), "S");
    // A shape without an appearance still gets a material, with an empty name and white diffuse
    // colour.
    ASSERT_EQ(Visual(root)->GetMaterialCount(), 1);
    EXPECT_EQ(Visual(root)->GetMaterial(0)->GetName()->length, 0);
    EXPECT_EQ(Visual(root)->GetMaterial(0)->GetDiffuse()->x, 1);
}

TEST_F(VRMLFrames, ReadingErrorsLeaveTheFrameUnchanged) {
    // The valid group comes before the unknown node, so this also shows that nothing is put into
    // the frame until the whole text has been read.
    EXPECT_EQ(Load("Group { children [ Shape { geometry Box {} } ] } Bad {}"), 0x10026);
    EXPECT_EQ(root->GetVisualCount() + root->GetChildCount(), 0);
    int32_t error = 0;
    SimFrameLoadVRML(root, temp.W("none.wrl"), &error);
    EXPECT_EQ(error, 0x10000);
    // A chain of groups each using the previous one twice would expand to 2^40 frames.
    std::string chain = "DEF G0 Group { children Shape { geometry Box {} } }\n";
    for (int i = 1; i <= 40; ++i)
        chain += "DEF G" + std::to_string(i) + " Group { children [ USE G" + std::to_string(i - 1) + " USE G" +
                 std::to_string(i - 1) + " ] }\n";
    EXPECT_EQ(Load(chain), 0x10026);
    EXPECT_EQ(root->GetChildCount(), 0);
    // A chain of single uses deeper than the nesting limit.
    std::string deep = "DEF G0 Group {}\n";
    // Each group is defined before the next one uses it, so the braces never nest deeply; the
    // depth arises only through USE. The limit must therefore count nesting through uses as well,
    // and lie below 1200 levels.
    for (int i = 1; i <= 1200; ++i)
        deep += "DEF G" + std::to_string(i) + " Group { children USE G" + std::to_string(i - 1) + " }\n";
    EXPECT_EQ(Load(deep), 0x10026);
}

TEST_F(VRMLFrames, TransformFieldsTogetherMatchVRMLsTransform) {
    // Every field differs from its default and the scale differs by axis, so leaving out a step or
    // changing the order would move the points.
    const float center[3] = {1, 0.5f, -2}, rotation[4] = {0.2f, 1, 0.3f, 1.1f}, scale[3] = {2, 0.5f, 3},
                orientation[4] = {1, 0.4f, -0.2f, 0.7f}, translation[3] = {4, -1, 2};
    // snprintf cuts the text at the buffer's size, and a cut scene would fail to load. A longer
    // template needs a larger buffer.
    char text[512];
    std::snprintf(text, sizeof text,
                  "Group { children Transform { center %g %g %g rotation %g %g %g %g scale %g %g %g "
                  "scaleOrientation %g %g %g %g translation %g %g %g children Shape { geometry "
                  "IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0, 0.5 -2 3] } "
                  "coordIndex [0 1 2 -1 1 3 2] } } } }",
                  center[0], center[1], center[2], rotation[0], rotation[1], rotation[2], rotation[3], scale[0],
                  scale[1], scale[2], orientation[0], orientation[1], orientation[2], orientation[3],
                  translation[0], translation[1], translation[2]);
    ASSERT_EQ(Load(text), 0);
    std::vector<WorldTriangle> tris = WorldTriangles(root);
    ASSERT_EQ(tris.size(), 2u);
    const VRMLFramesVec points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -2, 3}};
    // The second and third corners are exchanged because swapping y and z mirrors the scene:
    // coordIndex 0 1 2 is expected as 0 2 1, and 1 3 2 as 1 2 3.
    const int corners[2][3] = {{0, 2, 1}, {1, 2, 3}};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            VRMLFramesVec p = points[corners[t][k]];
            for (int i = 0; i < 3; ++i)
                p[i] -= center[i];
            // The scale applies along axes turned by scaleOrientation. The point is turned back by
            // that rotation, scaled, and turned forward again; only then does the ordinary
            // rotation follow, still about the centre.
            p = Rotate(orientation, p, -1);
            for (int i = 0; i < 3; ++i)
                p[i] *= scale[i];
            p = Rotate(orientation, p);
            p = Rotate(rotation, p);
            for (int i = 0; i < 3; ++i)
                p[i] += center[i] + translation[i];
            // The expected point is in VRML axes, so the engine's y is compared with p[2] and its
            // z with p[1].
            EXPECT_NEAR(tris[size_t(t)][size_t(k)][0], p[0], 1e-5) << t << k;
            EXPECT_NEAR(tris[size_t(t)][size_t(k)][1], p[2], 1e-5) << t << k;
            EXPECT_NEAR(tris[size_t(t)][size_t(k)][2], p[1], 1e-5) << t << k;
        }
    }
    // Centre and scale went into the geometry; the matrix holds only rotation and translation.
    const SDouble4x4& m = *Child(root, 0)->GetMatrix();
    // A squared row length of 1 shows that no scale is left in the matrix; a remaining scale of 2
    // would give 4, and one of 0.5 would give 0.25.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2], 1, 1e-6);
}

TEST_F(VRMLFrames, AnimationsFromSensorsAndInterpolators) {
    ASSERT_EQ(Load("Group { children [\n"
                   "  TimeSensor { cycleInterval 4 loop TRUE }\n"
                   "  PositionInterpolator { key [0 0.5 1 1.5] keyValue [0 0 0, 1 2 3, 2 0 0] }\n"
                   "  OrientationInterpolator { key [0 0.5 1] keyValue [0 1 0 0.5, 0 0 0 1, 1 0 0 2] }\n"
                   "] }"),
              0);
    CSimAnimation* a = root->GetAnimation();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->looped);
    // The period comes from cycleInterval, while key times stay fractions of the cycle: the key at
    // 0.5 below keeps 0.5 and does not become 2.
    EXPECT_EQ(a->period, 4);
    ASSERT_EQ(a->posKeys.count, 3); // the key without a value is skipped
    EXPECT_EQ(a->posKeys[1].time, 0.5);
    EXPECT_EQ(a->posKeys[1].position.y, 3);
    EXPECT_EQ(a->posKeys[1].position.z, 2);
    ASSERT_EQ(a->rotKeys.count, 2); // the zero axis is skipped
    // The second remaining key is the third one of the file, at time 1, since the key at 0.5 had
    // the axis 0 0 0.
    EXPECT_EQ(a->rotKeys[1].time, 1);
}

TEST_F(VRMLFrames, MaterialsAndTextures) {
    temp.Write("in.wrl", "#VRML V2.0 utf8\n"
                         "Group { children [\n"
                         " Shape { appearance DEF Paint_1 Appearance { material Material { diffuseColor 0.5 0.25 1\n"
                         "   transparency 0.25 emissiveColor 0.1 0 0 specularColor 0.5 0.5 0.5 shininess 0.3 } }\n"
                         "   geometry Box {} }\n"
                         " Shape { appearance Appearance { material Material { specularColor 0.0005 0 0 }\n"
                         "   texture ImageTexture { url [\"maps/wood.png\" \"x.png\"] } } }\n"
                         " Shape { appearance Appearance { texture ImageTexture { url \"C:\\\\art\\\\sail.png\" } } }\n"
                         "] }");
    int32_t error = -1;
    SimFrameLoadVRML(root, temp.W("in.wrl"), &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(root->GetVisualCount(), 3);
    CSimDsgnMeshMaterial* m0 = Visual(root, 0)->GetMaterial(0);
    EXPECT_EQ(Utf8Of(*m0->GetName()), "Paint_1");
    // Alpha is one minus the transparency: 1 - 0.25.
    EXPECT_EQ(m0->GetDiffuse()->w, 0.75f);
    // The ambient colour equals the diffuse colour, without being scaled by ambientIntensity,
    // which the file leaves at its default.
    EXPECT_EQ(m0->GetAmbient()->y, 0.25f);
    EXPECT_EQ(m0->GetEmissive()->x, 0.1f);
    EXPECT_EQ(m0->GetSpecular()->x, 0.5f);
    EXPECT_EQ(m0->GetGlossiness(), 0.3f);
    CSimDsgnMeshMaterial* m1 = Visual(root, 1)->GetMaterial(0);
    // A specular colour as weak as 0.0005 counts as none. Glossiness then becomes 0 too, although
    // the file leaves shininess at VRML's default of 0.2.
    EXPECT_EQ(m1->GetSpecular()->x, 0);
    EXPECT_EQ(m1->GetGlossiness(), 0);
    // A material without diffuseColor loads as white here, not with VRML 97's default of 0.8.
    EXPECT_EQ(m1->GetDiffuse()->x, 1);
    EXPECT_EQ(m1->GetAmbient()->x, 1);
    // The first url is taken. A relative path keeps its own folder and is appended to the scene's
    // folder, whereas the absolute path of the third shape is cut down to its file name and looked
    // for beside the scene.
    EXPECT_EQ(Utf8Of(*m1->GetTextureDiffuseFileName()), Utf8Of(temp.W("")) + "\\maps/wood.png");
    // A shape without geometry still becomes a visual carrying its material, but has no level of
    // detail.
    EXPECT_EQ(Visual(root, 1)->GetLODCount(), 0);
    EXPECT_EQ(Utf8Of(*Visual(root, 2)->GetMaterial(0)->GetTextureDiffuseFileName()), Utf8Of(temp.W("")) + "\\sail.png");
}

// Adds mesh building and saving to the loading fixture, so a test can save either a tree it built
// or one it loaded.
class VRMLSave : public VRMLFrames {
protected:
    // A design visual with one material and the given triangles at the given points.
    CSimDsgnMeshVisual* AddMesh(CSimFrame* frame, const char16_t* name, std::vector<SFloat3> points,
                                std::vector<SDsgnMeshFace> faces) {
        auto* visual = new CSimDsgnMeshVisual(nullptr);
        visual->SetName(StrW(name));
        // The values are chosen so that the written numbers have to be computed: alpha 0.25
        // becomes transparency 0.75, and ambient 0.25 over diffuse 0.5 becomes ambientIntensity
        // 0.5.
        visual->AddMaterial()->SetDiffuse({0.5f, 0.5f, 0.5f, 0.25f});
        visual->GetMaterial(0)->SetAmbient({0.25f, 0.25f, 0.25f});
        visual->GetMaterial(0)->SetTextureDiffuseFileName(StrW(u"/some/folder/wood.png"));
        std::vector<SMeshVertex> vertices(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            vertices[i].position = points[i];
            vertices[i].normal = {0, 0, 1};
            vertices[i].u = 0.25f;
            // Saving turns v over, so 0.75 is written as 1 - 0.75 = 0.25, and each texture point
            // reads 0.25 0.25.
            vertices[i].v = 0.75f;
        }
        visual->AddLOD()->SetGeometry(vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()));
        frame->AddVisual(visual);
        return visual;
    }
    // Returns the text of the written file for searching. A save error is recorded, but the file
    // is still read.
    std::string Save(CSimFrame* frame) {
        int32_t error = -1;
        SimFrameSaveVRML(frame, temp.W("out.wrl"), StrW(u"tests"), &error);
        EXPECT_EQ(error, 0);
        return temp.Read("out.wrl");
    }
};

TEST_F(VRMLSave, IdentityFrameWritesAGroupWithItsShape) {
    // The point (0, 1, 0) is written as 0 0 1 and the face 0 1 2 as 0 2 1: swapping y and z
    // mirrors the mesh, and reversing the face keeps its facing.
    AddMesh(root, u"", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 0}});
    std::string text = Save(root);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the file begins with these lines.
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\r\n# Created by tests\r\n\r\nGroup {\r\n", 0), 0u) << text;
    for (const char* part : {"    Shape {\r\n      appearance Appearance {\r\n        material Material {\r\n"
                             "          ambientIntensity 0.5\r\n          diffuseColor 0.5000000 0.5000000 0.5000000\r\n"
                             "          transparency 0.75\r\n        }\r\n        texture ImageTexture {\r\n"
                             "          url [\"wood.png\"]\r\n",
                             "          point [0 0 0 1 0 0 0 0 1]\r\n", "        coordIndex [0 2 1 -1]\r\n",
                             "          point [0.25 0.25 0.25 0.25 0.25 0.25]\r\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST_F(VRMLSave, MatricesBecomeTranslationRotationAndScale) {
    CSimFrame* moved = new CSimFrame(GUID{}, nullptr, 0);
    StrW movedName(u"Moved");
    moved->SetName(&movedName);
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    m.m[3][0] = 1;
    m.m[3][1] = 2;
    m.m[3][2] = 3;
    moved->SetMatrix(&m);
    root->AddChild(moved);
    CSimFrame* turned = new CSimFrame(GUID{}, nullptr, 0);
    // The arguments are cosine 0 and sine 1, a quarter turn. MatrixRotationAxis_d4x4_f3, used
    // further below, takes the sine first.
    MatrixRotationZ_d4x4(0, 1, m);
    // Tripling row 2 stretches the frame along its own z axis, which is VRML's y, hence the scale
    // 1 3 1 in the text.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] *= r == 2 ? 3 : 1;
    turned->SetMatrix(&m);
    root->AddChild(turned);
    std::string text = Save(root);
    EXPECT_NE(text.find("DEF Moved Transform {\r\n      translation 1 3 2\r\n    }"), std::string::npos) << text;
    // The turn about engine z becomes one about VRML y, and its angle changes sign because the
    // axes are mirrored.
    EXPECT_NE(text.find("rotation 0.000000000 1.000000000 0.000000000 -1.5707964\r\n      scale 1 3 1\r\n"),
              std::string::npos)
        << text;
}

TEST_F(VRMLSave, RepeatedAndInvalidNamesBecomeDistinctIdentifiers) {
    // Frames and shapes share one set of names, and a frame is named before its shape, so four
    // uses of Mast run from Mast to Mast_4. An identifier cannot hold a space or begin with a
    // digit, so "2 sail" becomes _2sail.
    for (const char16_t* name : {u"Mast", u"Mast", u"2 sail"}) {
        CSimFrame* frame = new CSimFrame(GUID{}, nullptr, 0);
        StrW n(name);
        frame->SetName(&n);
        root->AddChild(frame);
        if (std::u16string(name) == u"Mast")
            AddMesh(frame, u"Mast", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 0}});
    }
    std::string text = Save(root);
    for (const char* part : {"DEF Mast Group", "DEF Mast_2 Shape", "DEF Mast_3 Group", "DEF Mast_4 Shape",
                             "DEF _2sail Group"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    int32_t error = -1;
    // The file is read once more to show that the names made up by the writer also parse.
    CVRMLReader reader(temp.W("out.wrl"), &error);
    EXPECT_EQ(error, 0) << Utf8Of(reader.lastErrorText);
}

TEST_F(VRMLSave, TreeReadsBackWithItsPositionsAndFacing) {
    CSimFrame* child = new CSimFrame(GUID{}, nullptr, 0);
    SDouble4x4 m;
    MatrixRotationAxis_d4x4_f3({0.3f, -0.5f, 0.8f}, std::sin(0.9f), std::cos(0.9f), m);
    m.m[3][0] = 5;
    m.m[3][1] = -2;
    m.m[3][2] = 1;
    // Doubling one row gives an uneven scale with a positive determinant, so the solid's volume
    // grows from 1/6 to 1/3 without being turned inside out.
    for (int c = 0; c < 3; ++c)
        m.m[1][c] *= 2;
    child->SetMatrix(&m);
    root->AddChild(child);
    AddMesh(child, u"Hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
            {{{0, 2, 1}, 0}, {{0, 1, 3}, 0}, {{0, 3, 2}, 0}, {{1, 2, 3}, 0}});
    MeshMeasures before = Measure(WorldTriangles(root));
    Save(root);
    // The copy goes into a new frame because the root still holds the tree that was saved.
    CSimFrame* loaded = new CSimFrame(GUID{}, nullptr, 0);
    int32_t error = -1;
    SimFrameLoadVRML(loaded, temp.W("out.wrl"), &error);
    ASSERT_EQ(error, 0);
    MeshMeasures after = Measure(WorldTriangles(loaded));
    delete loaded;
    ASSERT_EQ(after.triangles, 4u);
    // The faces wind outwards, so the signed volume starts out positive. If the facing were lost
    // on the way, the area and the box would still match but the volume would change sign.
    EXPECT_GT(before.volume, 0);
    EXPECT_NEAR(after.volume, before.volume, 1e-5);
    EXPECT_NEAR(after.area, before.area, 1e-5);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(after.lo[c], before.lo[c], 1e-5);
        EXPECT_NEAR(after.hi[c], before.hi[c], 1e-5);
    }
}

TEST_F(VRMLSave, FailedSaveIsReportedAndLeavesNoFile) {
    // The error starts at 0, since here a non-zero value is expected and has to come from the save
    // itself.
    int32_t error = 0;
    SimFrameSaveVRML(root, temp.W("missing/out.wrl"), StrW(u"t"), &error);
    EXPECT_NE(error, 0);
    EXPECT_FALSE(temp.Exists("missing"));
}

// A shape whose geometry gave no triangles (an empty level) broke the save: the empty arrays were
// read through a null pointer.
TEST_F(VRMLSave, ShapeWithAnEmptyLevelWritesAnEmptyFaceSet) {
    // The face set has no coordinates, yet loading succeeds and leaves one level without
    // triangles, unlike a shape with no geometry, which gets no level.
    ASSERT_EQ(Load("Group { children [ Shape { geometry IndexedFaceSet { coordIndex [0 1 2] } } ] }"), 0);
    ASSERT_EQ(Visual(root)->GetLODCount(), 1);
    std::string text = Save(root);
    EXPECT_NE(text.find("geometry IndexedFaceSet {\r\n        coord Coordinate {\r\n        }\r\n"), std::string::npos)
        << text;
}
