// Frame-tree and geo-object files: round trips in both variants, refused headers and versions, the
// mesh files a save writes and the textures it copies.
#include "modelio/FrameTreeFile.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Mesh/SimMeshVisual.h"
#include "foundation/text/TextHelpers.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQTypes.h"
#include "modelio/ModelTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

SDouble4x4 Translation(double x, double y, double z) {
    SDouble4x4 m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A design visual with one triangle and one material.
CSimDsgnMeshVisual* Triangle(const char16_t* name) {
    auto* v = new CSimDsgnMeshVisual(nullptr);
    StrW n(name);
    v->SetName(n);
    v->AddMaterial();
    SMeshVertex vertices[3]{};
    vertices[1].position.x = 1;
    vertices[2].position.y = 1;
    for (SMeshVertex& vertex : vertices)
        vertex.extra[1] = 1;
    const SDsgnMeshFace face{{0, 1, 2}, 0};
    v->AddLOD()->SetGeometry(vertices, 3, &face, 1);
    return v;
}

CSimFrame* Child(CSimFrame* parent, const char16_t* name) {
    auto* f = new CSimFrame(GUID{}, nullptr, 0);
    StrW n(name);
    f->SetName(&n);
    parent->AddChild(f);
    return f;
}

// root ("Boat", two spheres, looped animation) with children Mast (unlooped animation, child Top)
// and Boom; the boom's visual blends with itself, the root, the mast's top and no frame.
FramePtr BuildTree() {
    FramePtr root = NewFrame();
    StrW name(u"Boat");
    root->SetName(&name);
    const GUID id = GUIDCreateNew();
    root->SetGUID(&id);
    const SDouble4x4 m = Translation(1, 2, 3);
    root->SetMatrix(&m);
    root->GetCollision()->AddSphere(SFloat3{1, 2, 3}, 4);
    root->GetCollision()->AddSphere(SFloat3{-1, 0, 0}, 0.5f);
    root->CreateAnimation();
    root->GetAnimation()->looped = true;
    root->GetAnimation()->period = 12.5;
    root->GetAnimation()->AddPosKey(0, SDouble3{0, 0, 0});
    root->GetAnimation()->AddPosKey(0.5, SDouble3{1, 2, 3});
    root->GetAnimation()->AddRotKey(0.25, SDouble4{0, 0, 0.6, 0.8});
    CSimFrame* mast = Child(root.get(), u"Mast");
    const SDouble4x4 mm = Translation(0, 0, 10);
    mast->SetMatrix(&mm);
    mast->CreateAnimation();
    mast->GetAnimation()->AddRotKey(1, SDouble4{0, 0, 0, 1});
    CSimFrame* top = Child(mast, u"Top");
    CSimFrame* boom = Child(root.get(), u"Boom");
    CSimDsgnMeshVisual* v = Triangle(u"BoomMesh");
    v->blendFrames.Add(boom);
    v->blendFrames.Add(root.get());
    v->blendFrames.Add(top);
    v->blendFrames.Add(nullptr);
    boom->AddVisual(v);
    root->AddVisual(Triangle(u"HullMesh"));
    return root;
}

std::string PathOf(CSimFrame* f) {
    std::string path;
    for (; f; f = f->GetParent())
        path = ToUtf8(*f->GetName()) + "/" + path;
    return path;
}

void ExpectSameTree(CSimFrame* a, CSimFrame* b) {
    SCOPED_TRACE(PathOf(a));
    EXPECT_EQ(ToUtf8(*a->GetName()), ToUtf8(*b->GetName()));
    EXPECT_TRUE(GUIDEquals(a->guid, b->guid) || GUIDEquals(a->guid, kGUIDNull));
    EXPECT_EQ(0, memcmp(a->GetMatrix(), b->GetMatrix(), sizeof(SDouble4x4)));
    ASSERT_EQ(a->GetCollision()->GetSphereCount(), b->GetCollision()->GetSphereCount());
    for (int32_t i = 0; i < a->GetCollision()->GetSphereCount(); ++i) {
        EXPECT_EQ(a->GetCollision()->GetSphereRadius(i), b->GetCollision()->GetSphereRadius(i));
        EXPECT_EQ(a->GetCollision()->GetSphereCenter(i).x, b->GetCollision()->GetSphereCenter(i).x);
    }
    ASSERT_EQ(a->GetAnimation() != nullptr, b->GetAnimation() != nullptr);
    if (CSimAnimation* x = a->GetAnimation()) {
        CSimAnimation* y = b->GetAnimation();
        EXPECT_EQ(x->looped, y->looped);
        EXPECT_EQ(x->period, y->period);
        ASSERT_EQ(x->posKeys.count, y->posKeys.count);
        ASSERT_EQ(x->rotKeys.count, y->rotKeys.count);
        for (int32_t i = 0; i < x->posKeys.count; ++i)
            EXPECT_EQ(0, memcmp(&x->posKeys[i], &y->posKeys[i], sizeof(SPosKey)));
        for (int32_t i = 0; i < x->rotKeys.count; ++i)
            EXPECT_EQ(0, memcmp(&x->rotKeys[i], &y->rotKeys[i], sizeof(SRotKey)));
    }
    ASSERT_EQ(a->GetChildCount(), b->GetChildCount());
    for (int32_t i = 0; i < a->GetChildCount(); ++i)
        ExpectSameTree(a->GetChild(i), b->GetChild(i));
    ASSERT_EQ(a->GetVisualCount(), b->GetVisualCount());
    for (int32_t i = 0; i < a->GetVisualCount(); ++i) {
        auto* x = DesignVisual(a, i);
        auto* y = DesignVisual(b, i);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(ToUtf8(*x->GetName()), ToUtf8(*y->GetName()));
        EXPECT_EQ(y->GetLOD(0)->GetFaceCount(), 1);
        ASSERT_EQ(x->blendFrames.count, y->blendFrames.count);
        for (int32_t k = 0; k < x->blendFrames.count; ++k)
            EXPECT_EQ(x->blendFrames[k] ? PathOf(x->blendFrames[k]) : "-",
                      y->blendFrames[k] ? PathOf(y->blendFrames[k]) : "-");
    }
}

class FrameTreeFile : public FileTest {};

TEST_F(FrameTreeFile, TextAndBinaryRoundTripsGiveTheSameTree) {
    for (bool asText : {true, false}) {
        SCOPED_TRACE(asText ? "text" : "binary");
        FramePtr tree = BuildTree();
        int32_t error = -1;
        SimFrameSaveMVOBJ(tree.get(), temp.W(asText ? "t.mvobj" : "b.mvobj"), asText, &error);
        ASSERT_EQ(error, 0);
        FramePtr back = NewFrame();
        SimFrameLoadMVOBJ(back.get(), temp.W(asText ? "t.mvobj" : "b.mvobj"), !asText, true, kFrameTreeApplyAll, &error);
        ASSERT_EQ(error, 0);
        ExpectSameTree(tree.get(), back.get());
    }
}

TEST_F(FrameTreeFile, ApplyFlagsChooseWhatTheRootTakes) {
    FramePtr tree = BuildTree();
    int32_t error = -1;
    SimFrameSaveMVOBJ(tree.get(), temp.W("a.mvobj"), false, &error);
    ASSERT_EQ(error, 0);
    FramePtr back = NewFrame();
    StrW own(u"Own");
    back->SetName(&own);
    SimFrameLoadMVOBJ(back.get(), temp.W("a.mvobj"), true, true, 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ToUtf8(*back->GetName()), "Own");
    EXPECT_TRUE(GUIDEquals(back->guid, kGUIDNull));
    EXPECT_EQ(back->GetMatrix()->m[3][0], 0.0); // identity kept
    EXPECT_EQ(ToUtf8(*back->GetChild(0)->GetName()), "Mast"); // children take everything
    FramePtr named = NewFrame();
    SimFrameLoadMVOBJ(named.get(), temp.W("a.mvobj"), true, true, kFrameTreeApplyName, &error);
    EXPECT_EQ(ToUtf8(*named->GetName()), "Boat");
    EXPECT_TRUE(GUIDEquals(named->guid, kGUIDNull));
}

// Writes a frame-tree-like file with the given header and version.
void WriteHead(const StrW& path, const char16_t* header, uint32_t version, int32_t mode) {
    int32_t error = 0;
    CKDQFileWriter writer(&path, mode, nullptr, 0, &error);
    const StrW text(header);
    writer.WriteStr(u"FileHeader", &text, &error);
    writer.WriteVersion(u"FileVersion", version, &error);
    writer.Finish(&error);
}

TEST_F(FrameTreeFile, RefusesOtherHeadersVersionsAndTextWhenBinaryOnly) {
    struct Case {
        const char16_t* header;
        uint32_t version;
        int32_t mode;
        bool binaryOnly;
        int32_t expected;
    } cases[] = {
        {u"Mervale KDQ GOBJ", 0x01000000, 0, true, 0x10020},
        {u"mervale KDQ 3DOB", 0x01000000, 0, true, 0x10020},
        {u"Mervale KDQ 3DOB", 0x01000001, 0, true, 0x10022},
        {u"Mervale KDQ 3DOB", 0x00090000, 0, true, 0x10021},
        {u"Mervale KDQ 3DOB", 0x01000000, 2, true, 0x1001f},
    };
    for (const Case& c : cases) {
        WriteHead(temp.W("h.mvobj"), c.header, c.version, c.mode);
        FramePtr frame = NewFrame();
        int32_t error = 0;
        SimFrameLoadMVOBJ(frame.get(), temp.W("h.mvobj"), c.binaryOnly, true, kFrameTreeApplyAll, &error);
        EXPECT_EQ(error, c.expected) << c.version;
        EXPECT_EQ(frame->GetChildCount(), 0);
    }
}

TEST_F(FrameTreeFile, BlendFrameOfALaterBranchCannotBeWritten) {
    FramePtr root = NewFrame();
    CSimFrame* first = Child(root.get(), u"First");
    CSimFrame* later = Child(root.get(), u"Later");
    CSimDsgnMeshVisual* v = Triangle(u"V");
    v->blendFrames.Add(later);
    first->AddVisual(v);
    int32_t error = 0;
    SimFrameSaveMVOBJ(root.get(), temp.W("x.mvobj"), false, &error);
    EXPECT_EQ(error, 61);
    EXPECT_FALSE(temp.Exists("x.mvobj")); // a failed save leaves no file behind
}

// References name only objects read before them: a blend frame of a later branch, put into a file
// by hand (the writer refuses it), is refused by the reader, and the branch holding it stays out.
TEST_F(FrameTreeFile, ABlendFrameNamingALaterBranchIsRefused) {
    FramePtr root = NewFrame();
    CSimFrame* first = Child(root.get(), u"First");
    Child(root.get(), u"Later");
    CSimDsgnMeshVisual* v = Triangle(u"V");
    v->blendFrames.Add(first);
    first->AddVisual(v);
    int32_t error = -1;
    SimFrameSaveMVOBJ(root.get(), temp.W("x.mvobj"), true, &error);
    ASSERT_EQ(error, 0);
    // The text variant is UTF-16 with its mark; this one is ASCII.
    const std::string wide = temp.Read("x.mvobj");
    ASSERT_EQ(wide.substr(0, 2), "\xFF\xFE");
    std::string text;
    for (size_t i = 2; i < wide.size(); i += 2)
        text += wide[i];
    // The frames' ids in file order: the root, First, Later.
    std::vector<std::string> ids;
    for (size_t at = text.find(": CSimFrame {"); at != std::string::npos; at = text.find(": CSimFrame {", at + 1)) {
        const size_t start = text.rfind("object ", at) + 7;
        ids.push_back(text.substr(start, at - start));
    }
    ASSERT_EQ(ids.size(), 3u) << text;
    const size_t reference = text.find(ids[1], text.find("BlendFrames"));
    ASSERT_NE(reference, std::string::npos) << text;
    auto writeWide = [&](const std::string& narrow) {
        std::string out = "\xFF\xFE";
        for (char c : narrow) {
            out += c;
            out += '\0';
        }
        temp.Write("x.mvobj", out);
    };
    // Unedited, the file reads: only the reference makes the difference.
    writeWide(text);
    FramePtr control = NewFrame();
    SimFrameLoadMVOBJ(control.get(), temp.W("x.mvobj"), false, true, kFrameTreeApplyAll, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(control->GetChildCount(), 2);

    text.replace(reference, ids[1].size(), ids[2]);
    writeWide(text);
    FramePtr back = NewFrame();
    SimFrameLoadMVOBJ(back.get(), temp.W("x.mvobj"), false, true, kFrameTreeApplyAll, &error);
    EXPECT_EQ(error, kErrorKDQRead);
    EXPECT_EQ(back->GetChildCount(), 0);
}

// Run-time visuals, as the scenery, the crew and the jib car load them: meshes come from the scene's
// mesh manager and the blend frames from the file.
class FrameTreeRuntimeVisuals : public meshtest::MeshDeviceTest {
protected:
    // A structured mesh of three vertices with the given blend indices.
    void WriteBlendedMesh(const char* name, const std::vector<uint8_t>& blend) {
        meshtest::Loaded mesh;
        mesh.levels.Append(meshtest::Level(3, {0, 1, 2}, {{0, 0, 3}}, 256, blend));
        mesh.materials.Append(meshtest::Material());
        int32_t error = -1;
        MeshFileWriteMVMESH(folder.W(name), StrW(u"m"), mesh.levels, mesh.materials, 0, &error);
        ASSERT_EQ(error, 0);
    }
    // Root, Boom and its child Tip; Boom shows the mesh, blended by Boom and Tip.
    void SaveBoom(const char* mesh, const char* file) {
        FramePtr root = NewFrame();
        CSimFrame* boom = Child(root.get(), u"Boom");
        CSimFrame* tip = Child(boom, u"Tip");
        int32_t error = -1;
        auto* v = new CSimDsgnMeshVisual(nullptr, folder.W(mesh), &error);
        ASSERT_EQ(error, 0);
        StrW name(u"BoomMesh");
        v->SetName(name);
        v->blendFrames.Add(boom);
        v->blendFrames.Add(tip);
        boom->AddVisual(v);
        SimFrameSaveMVOBJ(root.get(), folder.W(file), false, &error);
        ASSERT_EQ(error, 0);
    }
    FramePtr ManagedFrame() { return FramePtr(new CSimFrame(GUID{}, &manager, 0)); }
};

// The root's one branch, the boom, carries "BoomMesh" blended with the boom and its child.
void ExpectBoomBlendsItsOwnFrames(CSimFrame* root, CSimMeshVisual** visualOut) {
    ASSERT_EQ(root->GetChildCount(), 1);
    CSimFrame* boom = root->GetChild(0);
    auto* visual = dynamic_cast<CSimMeshVisual*>(boom->GetVisual(0));
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(ToUtf8(*visual->GetName()), "BoomMesh");
    ASSERT_NE(visual->blendFrames, nullptr);
    ASSERT_EQ(visual->blendFrames->count, 2);
    EXPECT_EQ(visual->blendFrames->entries[0].bone, boom);
    EXPECT_EQ(visual->blendFrames->entries[1].bone, boom->GetChild(0));
    *visualOut = visual;
}

TEST_F(FrameTreeRuntimeVisuals, ShareTheManagersMeshAndTakeTheirBlendFrames) {
    MakeDevice();
    WriteBlendedMesh("two.mvmesh", {0, 1, 1});
    SaveBoom("two.mvmesh", "boat.mvobj");
    FramePtr a = ManagedFrame();
    FramePtr b = ManagedFrame();
    int32_t error = -1;
    SimFrameLoadMVOBJ(a.get(), folder.W("boat.mvobj"), true, false, kFrameTreeApplyAll, &error);
    ASSERT_EQ(error, 0);
    SimFrameLoadMVOBJ(b.get(), folder.W("boat.mvobj"), true, false, kFrameTreeApplyAll, &error);
    ASSERT_EQ(error, 0);
    CSimMeshVisual* visual = nullptr;
    ASSERT_NO_FATAL_FAILURE(ExpectBoomBlendsItsOwnFrames(a.get(), &visual));
    auto* other = dynamic_cast<CSimMeshVisual*>(b->GetChild(0)->GetVisual(0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetMesh(), visual->GetMesh()); // one cached mesh for both trees
    EXPECT_EQ(meshManager->meshes.count, 1);
}

TEST_F(FrameTreeRuntimeVisuals, TooFewBlendFramesLeaveTheBranchOut) {
    MakeDevice();
    WriteBlendedMesh("three.mvmesh", {0, 1, 2});
    SaveBoom("three.mvmesh", "boat.mvobj");
    FramePtr a = ManagedFrame();
    int32_t error = -1;
    SimFrameLoadMVOBJ(a.get(), folder.W("boat.mvobj"), true, false, kFrameTreeApplyAll, &error);
    EXPECT_EQ(error, kErrorMeshVisualBlend);
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(meshManager->meshes.count, 0); // the refused visual gave its mesh back
    // Editable visuals read the same file: their check waits for the run-time mesh.
    FramePtr editable = NewFrame();
    SimFrameLoadMVOBJ(editable.get(), folder.W("boat.mvobj"), true, true, kFrameTreeApplyAll, &error);
    EXPECT_EQ(error, 0);
}

TEST_F(FrameTreeFile, GeneratedMeshNamesFollowTheFrames) {
    FramePtr root = NewFrame();
    root->AddVisual(Triangle(u"Hull"));
    CSimFrame* mast = Child(root.get(), u"Mast");
    mast->AddVisual(Triangle(u"A"));
    mast->AddVisual(Triangle(u"B"));
    Child(root.get(), u"Boom")->AddVisual(Triangle(u"C"));
    Child(root.get(), u"Boom")->AddVisual(Triangle(u"D"));
    int32_t error = 0;
    SimFrameSaveMVOBJ(root.get(), temp.W("boat.mvobj"), false, &error);
    ASSERT_EQ(error, 0);
    for (const char* name : {"boat.mvmesh", "boat_Mast0.mvmesh", "boat_Mast1.mvmesh", "boat_Boom.mvmesh",
                             "boat_Boom_2.mvmesh"})
        EXPECT_TRUE(temp.Exists(name)) << name;

    FramePtr back = NewFrame();
    SimFrameLoadMVOBJ(back.get(), temp.W("boat.mvobj"), true, true, kFrameTreeApplyAll, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ToUtf8(*DesignVisual(back->GetChild(2))->GetFileName()), ToUtf8(temp.W("boat_Boom_2.mvmesh")));
}

TEST_F(FrameTreeFile, SavingAgainWritesOnlyWhatIsMissingOrChanged) {
    FramePtr root = NewFrame();
    root->AddVisual(Triangle(u"Hull"));
    int32_t error = 0;
    SimFrameSaveMVOBJ(root.get(), temp.W("boat.mvobj"), false, &error);
    ASSERT_EQ(error, 0);
    temp.Write("boat.mvmesh", "marker");
    SimFrameSaveMVOBJ(root.get(), temp.W("boat.mvobj"), false, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(temp.Read("boat.mvmesh"), "marker"); // unchanged: not written again

    // Another name or another folder: the link would dangle, so the mesh is written there.
    SimFrameSaveMVOBJ(root.get(), temp.W("copy.mvobj"), false, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(temp.Exists("copy.mvmesh"));
    temp.MakeFolder("other");
    SimFrameSaveMVOBJ(root.get(), temp.W("other/boat.mvobj"), false, &error);
    ASSERT_EQ(error, 0);
    EXPECT_NE(temp.Read("other/boat.mvmesh"), "");
    FramePtr back = NewFrame();
    SimFrameLoadMVOBJ(back.get(), temp.W("other/boat.mvobj"), true, true, kFrameTreeApplyAll, &error);
    EXPECT_EQ(error, 0);

    // An edit writes it again.
    DesignVisual(root.get())->MarkModified();
    SimFrameSaveMVOBJ(root.get(), temp.W("boat.mvobj"), false, &error);
    EXPECT_NE(temp.Read("boat.mvmesh"), "marker");
}

// A tree of generated-name meshes whose vertices are shifted by `shift`, so that each tree's mesh files
// can be told apart: the root's one mesh, and a child with `childMeshes` meshes.
FramePtr ShiftedWriterTree(float shift, const char16_t* child, int32_t childMeshes) {
    FramePtr root = NewFrame();
    auto add = [&](CSimFrame* frame, const char16_t* name) {
        CSimDsgnMeshVisual* v = Triangle(name);
        v->Translate(SFloat3{shift, 0, 0});
        frame->AddVisual(v);
    };
    add(root.get(), u"Hull");
    CSimFrame* c = Child(root.get(), child);
    for (int32_t i = 0; i < childMeshes; ++i)
        add(c, u"Part");
    return root;
}

// What a saved tree reads back as: per design visual, its mesh file's name and the x of its first
// vertex. Empty when the file does not read.
std::vector<std::string> WrittenTreeSignature(const StrW& path) {
    FramePtr back = NewFrame();
    int32_t error = 0;
    SimFrameLoadMVOBJ(back.get(), path, true, true, kFrameTreeApplyAll, &error);
    std::vector<std::string> out;
    if (error != 0)
        return out;
    std::vector<CSimFrame*> frames = {back.get()};
    for (size_t f = 0; f < frames.size(); ++f) {
        for (int32_t i = 0; i < frames[f]->GetChildCount(); ++i)
            frames.push_back(frames[f]->GetChild(i));
        for (int32_t i = 0; i < frames[f]->GetVisualCount(); ++i)
            if (CSimDsgnMeshVisual* v = DesignVisual(frames[f], i))
                out.push_back(ToUtf8(PathGetFileName(*v->GetFileName())) + "@" +
                              std::to_string(v->GetLOD(0)->vertices[0].position.x));
    }
    return out;
}

// The writer keeps nothing between calls: what a save writes does not depend on saves of other trees
// before it or beside it on another thread. Trees that were saved once before (their meshes unchanged
// since) are the ones a remembered name could make the writer skip.
TEST_F(FrameTreeFile, WritesGiveTheNamesAndMeshesTheyGiveAlone) {
    struct Case {
        float shift;
        const char16_t* child;
        int32_t childMeshes;
    };
    const Case cases[] = {{10, u"Mast", 2}, {20, u"Mast", 1}, {30, u"Boom", 2}};
    std::vector<std::vector<std::string>> alone;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string folder = "alone" + std::to_string(i);
        temp.MakeFolder(folder);
        FramePtr tree = ShiftedWriterTree(cases[i].shift, cases[i].child, cases[i].childMeshes);
        int32_t error = 0;
        SimFrameSaveMVOBJ(tree.get(), temp.W(folder + "/boat.mvobj"), false, &error);
        ASSERT_EQ(error, 0);
        alone.push_back(WrittenTreeSignature(temp.W(folder + "/boat.mvobj")));
        ASSERT_FALSE(alone.back().empty());
    }

    std::vector<FramePtr> trees;
    for (const Case& c : cases) {
        trees.push_back(ShiftedWriterTree(c.shift, c.child, c.childMeshes));
        int32_t error = 0;
        SimFrameSaveMVOBJ(trees.back().get(), temp.W("first.mvobj"), false, &error);
        ASSERT_EQ(error, 0);
    }
    // In a row, under one name in one folder: each save gives its own tree back, though the files
    // of the tree before it are there under the same names.
    temp.MakeFolder("row");
    for (size_t i = 0; i < trees.size(); ++i) {
        SCOPED_TRACE("tree " + std::to_string(i));
        int32_t error = 0;
        SimFrameSaveMVOBJ(trees[i].get(), temp.W("row/boat.mvobj"), false, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(WrittenTreeSignature(temp.W("row/boat.mvobj")), alone[i]);
    }

    // On threads, each tree saved over and over into its own folder under alternating names.
    std::vector<std::thread> threads;
    std::vector<std::vector<std::vector<std::string>>> seen(trees.size());
    for (size_t i = 0; i < trees.size(); ++i) {
        const std::string folder = "thread" + std::to_string(i);
        temp.MakeFolder(folder);
        threads.emplace_back([&, i, folder] {
            for (int round = 0; round < 6; ++round) {
                const StrW path = temp.W(folder + (round % 2 ? "/boat.mvobj" : "/copy.mvobj"));
                int32_t error = 0;
                SimFrameSaveMVOBJ(trees[i].get(), path, false, &error);
                seen[i].push_back(error == 0 ? WrittenTreeSignature(path) : std::vector<std::string>());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < trees.size(); ++i)
        for (size_t round = 0; round < seen[i].size(); ++round) {
            SCOPED_TRACE("tree " + std::to_string(i) + ", round " + std::to_string(round));
            std::vector<std::string> expected = alone[i];
            if (round % 2 == 0) // copy.mvobj names its meshes copy*.mvmesh
                for (std::string& entry : expected)
                    entry.replace(0, 4, "copy");
            EXPECT_EQ(seen[i][round], expected);
        }
}

TEST_F(FrameTreeFile, AnEditedBinaryMeshIsWrittenAsStructuredMeshBesideIt) {
    CSimDsgnMeshVisual* source = Triangle(u"M");
    int32_t error = 0;
    source->SaveMESH(temp.W("part.mesh"), &error);
    ASSERT_EQ(error, 0);
    delete source;
    const std::string binary = temp.Read("part.mesh");
    FramePtr root = NewFrame();
    auto* v = new CSimDsgnMeshVisual(nullptr, temp.W("part.mesh"), &error);
    ASSERT_EQ(error, 0);
    v->MarkModified();
    root->AddVisual(v);
    SimFrameSaveMVOBJ(root.get(), temp.W("boat.mvobj"), false, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(temp.Read("part.mesh"), binary);
    EXPECT_TRUE(temp.Exists("part.mvmesh"));
    FramePtr back = NewFrame();
    SimFrameLoadMVOBJ(back.get(), temp.W("boat.mvobj"), true, true, kFrameTreeApplyAll, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ToUtf8(*DesignVisual(back.get())->GetFileName()), ToUtf8(temp.W("part.mvmesh")));
}

TEST_F(FrameTreeFile, CopiesExistingTexturesFromOtherFoldersOnly) {
    temp.MakeFolder("tex");
    temp.MakeFolder("out");
    temp.Write("tex/wood.png", "png");
    FramePtr root = NewFrame();
    CSimDsgnMeshVisual* v = Triangle(u"Hull");
    v->GetMaterial(0)->SetTextureDiffuseFileName(temp.W("tex/wood.png"));
    v->GetMaterial(0)->SetTextureBumpFileName(temp.W("tex/missing.png"));
    root->AddVisual(v);
    int32_t error = 0;
    SimFrameSaveMVOBJ(root.get(), temp.W("out/boat.mvobj"), true, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(temp.Read("out/wood.png"), "png");
    EXPECT_FALSE(temp.Exists("out/missing.png"));
}

TEST_F(FrameTreeFile, GeoObjectRoundTrip) {
    FramePtr tree = BuildTree();
    auto* global = new CSimGlobalFrame(GUID{}, GUID{}, nullptr, 0, 0);
    FramePtr owner(global);
    const SDouble3 geo{0.9, -0.07, 12.5};
    global->SetGeoPosition(&geo);
    StrW name(u"Buoy");
    global->SetName(&name);
    global->AddChild(tree.release());
    int32_t error = 0;
    SimFrameSaveMVGEOOBJ(global, temp.W("buoy.gobj"), true, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(temp.Exists("buoy.mvobj"));

    auto* back = new CSimGlobalFrame(GUID{}, GUID{}, nullptr, 0, 0);
    FramePtr backOwner(back);
    SimFrameLoadMVGEOOBJ(back, temp.W("buoy.gobj"), false, true, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(back->GetGeoPosition()->x, 0.9);
    EXPECT_EQ(back->GetGeoPosition()->z, 12.5);
    EXPECT_EQ(ToUtf8(*back->GetName()), "Buoy");
    ASSERT_EQ(back->GetChildCount(), 1);
    ExpectSameTree(global->GetChild(0), back->GetChild(0));

    // Binary only refuses the text geo-object file itself.
    auto* refused = new CSimGlobalFrame(GUID{}, GUID{}, nullptr, 0, 0);
    FramePtr refusedOwner(refused);
    SimFrameLoadMVGEOOBJ(refused, temp.W("buoy.gobj"), true, true, &error);
    EXPECT_EQ(error, 0x1001f);

    SimFrameSaveMVGEOOBJ(global, temp.W("self.MVOBJ"), false, &error);
    EXPECT_EQ(error, 20);
}

// ---- kept files: a second load of an unchanged file builds its frames without reading it ----

// Sets the file's last write to the moment given, as an installed file's.
void KeptTreeSetWritten(const TempFolder& folder, const std::string& name,
                        std::filesystem::file_time_type when) {
    std::filesystem::last_write_time(folder.Path(name), when);
}

std::filesystem::file_time_type KeptTreeHourAgo() {
    return std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
}

// A root of the name with one child "Child".
void KeptTreeSaveNamed(const StrW& path, const char16_t* rootName) {
    FramePtr root = NewFrame();
    StrW name(rootName);
    root->SetName(&name);
    Child(root.get(), u"Child");
    int32_t error = -1;
    SimFrameSaveMVOBJ(root.get(), path, false, &error);
    ASSERT_EQ(error, 0);
}

// Loads into frames of a manager whose mesh manager (without a device) keeps the parsed files.
class FrameTreeKept : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        meshes = new CSimMeshManager(nullptr);
        manager.meshManager = meshes;
    }
    void TearDown() override {
        manager.meshManager = nullptr;
        delete meshes;
        meshes = nullptr;
        FileTest::TearDown();
    }
    CSimFrameTreeStore& Store() { return meshes->frameTrees; }
    FramePtr Managed() { return FramePtr(new CSimFrame(GUID{}, &manager, 0)); }
    FramePtr Load(const std::string& name, bool binaryOnly, uint32_t flags, int32_t* error) {
        FramePtr frame = Managed();
        SimFrameLoadMVOBJ(frame.get(), temp.W(name), binaryOnly, true, flags, error);
        return frame;
    }
    std::string RootName(const std::string& name) {
        int32_t error = -1;
        FramePtr frame = Load(name, true, kFrameTreeApplyAll, &error);
        EXPECT_EQ(error, 0);
        return ToUtf8(*frame->GetName());
    }
    FakeManager manager;
    CSimMeshManager* meshes = nullptr;
};

CSimFrame* KeptTreeRootOf(CSimFrame* frame) {
    while (frame->GetParent())
        frame = frame->GetParent();
    return frame;
}

TEST_F(FrameTreeKept, AKeptLoadGivesTheTreeOfAFreshReadWithItsOwnFrames) {
    for (bool asText : {true, false}) {
        SCOPED_TRACE(asText ? "text" : "binary");
        const std::string file = asText ? "t.mvobj" : "b.mvobj";
        FramePtr tree = BuildTree();
        int32_t error = -1;
        SimFrameSaveMVOBJ(tree.get(), temp.W(file), asText, &error);
        ASSERT_EQ(error, 0);
        KeptTreeSetWritten(temp, file, KeptTreeHourAgo());
        const int64_t hits = Store().Hits();
        FramePtr fresh = Load(file, !asText, kFrameTreeApplyAll, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(Store().Hits(), hits);
        FramePtr kept = Load(file, !asText, kFrameTreeApplyAll, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(Store().Hits(), hits + 1);
        ExpectSameTree(tree.get(), kept.get());
        ExpectSameTree(fresh.get(), kept.get());
        EXPECT_TRUE(GUIDEquals(kept->guid, tree->guid));
        // The boom's visual blends with frames of its own tree.
        CSimDsgnMeshVisual* blended = DesignVisual(kept->GetChild(1));
        ASSERT_NE(blended, nullptr);
        ASSERT_EQ(blended->blendFrames.count, 4);
        EXPECT_EQ(blended->blendFrames[0], kept->GetChild(1));
        EXPECT_EQ(blended->blendFrames[1], kept.get());
        EXPECT_EQ(KeptTreeRootOf(blended->blendFrames[2]), kept.get());
        EXPECT_EQ(blended->blendFrames[3], nullptr);

        // An edited tree is its own: the next load still gives the file's.
        StrW renamed(u"Edited");
        kept->GetChild(0)->SetName(&renamed);
        kept->GetChild(0)->GetAnimation()->AddRotKey(2, SDouble4{0, 0, 0, 1});
        FramePtr again = Load(file, !asText, kFrameTreeApplyAll, &error);
        ASSERT_EQ(error, 0);
        ExpectSameTree(tree.get(), again.get());

        // The apply flags hold for kept loads too.
        FramePtr own = Managed();
        StrW ownName(u"Own");
        own->SetName(&ownName);
        SimFrameLoadMVOBJ(own.get(), temp.W(file), !asText, true, 0, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(Store().Hits(), hits + 3);
        EXPECT_EQ(ToUtf8(*own->GetName()), "Own");
        EXPECT_TRUE(GUIDEquals(own->guid, kGUIDNull));
        EXPECT_EQ(own->GetMatrix()->m[3][0], 0.0);
        EXPECT_EQ(own->GetCollision()->GetSphereCount(), 2); // what the root had is still the file's
        EXPECT_EQ(ToUtf8(*own->GetChild(0)->GetName()), "Mast");
    }
}

// A rewrite shows in the size or the last write; either makes the next load read the file.
TEST_F(FrameTreeKept, AChangedFileIsReadAgain) {
    struct Case {
        const char* what;
        const char16_t* before;
        const char16_t* after;
        bool sameTime;
    } cases[] = {
        {"longer, same time", u"Boat", u"Boats", true},
        {"same size, later time", u"Boat", u"Bolt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store().Forget();
        const auto written = KeptTreeHourAgo();
        KeptTreeSaveNamed(temp.W("c.mvobj"), c.before);
        KeptTreeSetWritten(temp, "c.mvobj", written);
        EXPECT_EQ(RootName("c.mvobj"), ToUtf8(StrW(c.before)));
        const int64_t hits = Store().Hits();
        EXPECT_EQ(RootName("c.mvobj"), ToUtf8(StrW(c.before)));
        ASSERT_EQ(Store().Hits(), hits + 1); // kept before the change
        KeptTreeSaveNamed(temp.W("c.mvobj"), c.after);
        KeptTreeSetWritten(temp, "c.mvobj", c.sameTime ? written : written + std::chrono::minutes(1));
        EXPECT_EQ(RootName("c.mvobj"), ToUtf8(StrW(c.after)));
        EXPECT_EQ(Store().Hits(), hits + 1);
    }
}

// A file written moments ago may be written again within the same tick of the file system's clock,
// same size and same stamp: it is read each time until it is older.
TEST_F(FrameTreeKept, ARecentlyWrittenFileIsReadEachTime) {
    const auto now = std::filesystem::file_time_type::clock::now();
    KeptTreeSaveNamed(temp.W("r.mvobj"), u"Boat");
    KeptTreeSetWritten(temp, "r.mvobj", now);
    const int64_t hits = Store().Hits();
    EXPECT_EQ(RootName("r.mvobj"), "Boat");
    KeptTreeSaveNamed(temp.W("r.mvobj"), u"Bolt");
    KeptTreeSetWritten(temp, "r.mvobj", now);
    EXPECT_EQ(RootName("r.mvobj"), "Bolt");
    EXPECT_EQ(Store().Hits(), hits);
}

// The kept files belong to the mesh manager: another manager reads and keeps the file for itself, its
// forgetting leaves this one's, and a frame without a mesh manager reads the file each time. A rewrite
// that keeps size and last write shows which load read the file.
TEST_F(FrameTreeKept, EachMeshManagerKeepsItsOwnFilesAndFramesWithoutOneKeepNone) {
    CSimMeshManager* otherMeshes = new CSimMeshManager(nullptr);
    FakeManager other;
    other.meshManager = otherMeshes;
    auto rootNameIn = [&](CSimManager* frameManager) {
        FramePtr frame(new CSimFrame(GUID{}, frameManager, 0));
        int32_t error = -1;
        SimFrameLoadMVOBJ(frame.get(), temp.W("m.mvobj"), true, true, kFrameTreeApplyAll, &error);
        EXPECT_EQ(error, 0);
        return ToUtf8(*frame->GetName());
    };
    const auto written = KeptTreeHourAgo();
    KeptTreeSaveNamed(temp.W("m.mvobj"), u"Boat");
    KeptTreeSetWritten(temp, "m.mvobj", written);
    EXPECT_EQ(rootNameIn(&manager), "Boat");
    EXPECT_EQ(rootNameIn(&other), "Boat");
    EXPECT_EQ(rootNameIn(nullptr), "Boat");
    EXPECT_EQ(Store().Hits(), 0);
    EXPECT_EQ(otherMeshes->frameTrees.Hits(), 0); // read, not taken from the first manager's

    KeptTreeSaveNamed(temp.W("m.mvobj"), u"Bolt");
    KeptTreeSetWritten(temp, "m.mvobj", written);
    EXPECT_EQ(rootNameIn(nullptr), "Bolt");
    EXPECT_EQ(rootNameIn(&manager), "Boat");
    EXPECT_EQ(rootNameIn(&other), "Boat");
    EXPECT_EQ(Store().Hits(), 1);
    EXPECT_EQ(otherMeshes->frameTrees.Hits(), 1);

    otherMeshes->frameTrees.Forget();
    EXPECT_EQ(rootNameIn(&other), "Bolt");
    EXPECT_EQ(rootNameIn(&manager), "Boat");
    other.meshManager = nullptr;
    delete otherMeshes;
    EXPECT_EQ(rootNameIn(&manager), "Boat");
    EXPECT_EQ(Store().Hits(), 3);
}

// After a kept load, a file that went missing or bad, or text asked for as binary only, fails as it
// does for a load that never kept it, and attaches nothing.
TEST_F(FrameTreeKept, AFileThatNoLongerReadsStillFails) {
    enum class Change { kDelete, kGarbage, kNone };
    struct Case {
        const char* what;
        bool asText;
        Change change;
        bool binaryOnly;
    } cases[] = {
        {"missing", false, Change::kDelete, true},
        {"garbage", false, Change::kGarbage, true},
        {"text refused as binary only", true, Change::kNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store().Forget();
        FramePtr tree = BuildTree();
        int32_t error = -1;
        SimFrameSaveMVOBJ(tree.get(), temp.W("f.mvobj"), c.asText, &error);
        ASSERT_EQ(error, 0);
        KeptTreeSetWritten(temp, "f.mvobj", KeptTreeHourAgo());
        const int64_t hits = Store().Hits();
        for (int i = 0; i < 2; ++i) {
            Load("f.mvobj", !c.asText, kFrameTreeApplyAll, &error);
            ASSERT_EQ(error, 0);
        }
        ASSERT_EQ(Store().Hits(), hits + 1);
        if (c.change == Change::kDelete)
            std::filesystem::remove(temp.Path("f.mvobj"));
        if (c.change == Change::kGarbage) {
            temp.Write("f.mvobj", "not a frame tree");
            KeptTreeSetWritten(temp, "f.mvobj", KeptTreeHourAgo());
        }
        FramePtr afterKept = Load("f.mvobj", c.binaryOnly, kFrameTreeApplyAll, &error);
        const int32_t keptError = error;
        EXPECT_NE(keptError, 0);
        EXPECT_EQ(afterKept->GetChildCount(), 0);
        Store().Forget();
        FramePtr unkept = Load("f.mvobj", c.binaryOnly, kFrameTreeApplyAll, &error);
        EXPECT_EQ(keptError, error);
        EXPECT_EQ(unkept->GetChildCount(), 0);
    }
}

TEST_F(FrameTreeRuntimeVisuals, KeptTreesBlendWithTheirOwnFramesAndStillCheckTheirMeshes) {
    MakeDevice();
    meshManager->frameTrees.Forget();
    WriteBlendedMesh("two.mvmesh", {0, 1, 1});
    SaveBoom("two.mvmesh", "boat.mvobj");
    KeptTreeSetWritten(folder, "boat.mvobj", KeptTreeHourAgo());
    const int64_t hits = meshManager->frameTrees.Hits();
    FramePtr a = ManagedFrame();
    FramePtr b = ManagedFrame();
    int32_t error = -1;
    SimFrameLoadMVOBJ(a.get(), folder.W("boat.mvobj"), true, false, kFrameTreeApplyAll, &error);
    ASSERT_EQ(error, 0);
    SimFrameLoadMVOBJ(b.get(), folder.W("boat.mvobj"), true, false, kFrameTreeApplyAll, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(meshManager->frameTrees.Hits(), hits + 1);
    CSimMeshVisual* visual = nullptr;
    ASSERT_NO_FATAL_FAILURE(ExpectBoomBlendsItsOwnFrames(b.get(), &visual));
    EXPECT_EQ(visual->GetMesh(), dynamic_cast<CSimMeshVisual*>(a->GetChild(0)->GetVisual(0))->GetMesh());

    // The mesh file is looked at on every load: gone, the branch stays out as on a fresh read.
    std::filesystem::remove(folder.Path("two.mvmesh"));
    FramePtr c = ManagedFrame();
    SimFrameLoadMVOBJ(c.get(), folder.W("boat.mvobj"), true, false, kFrameTreeApplyAll, &error);
    const int32_t keptError = error;
    EXPECT_NE(keptError, 0);
    EXPECT_EQ(c->GetChildCount(), 0);
    meshManager->frameTrees.Forget();
    FramePtr d = ManagedFrame();
    SimFrameLoadMVOBJ(d.get(), folder.W("boat.mvobj"), true, false, kFrameTreeApplyAll, &error);
    EXPECT_EQ(error, keptError);
}

} // namespace
