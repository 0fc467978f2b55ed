// The design document's workflow (save with its text copy, open, export, build paths) and the
// design mesh visual.
#include "SimDsgn/DsgnTestSupport.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Scene/SceneSupport.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DsgnRootFrameTest : public StartedLibrary {};

TEST_F(DsgnRootFrameTest, SaveAsWritesTheTextCopyFirstAndOnlyASuccessTakesTheName) {
    struct SCase {
        int failOn;
        std::vector<std::string> calls;
        bool saved;
    };
    const SCase cases[] = {
        {-1, {"text D:/x/Boat.ext.txt", "binary D:/x/Boat.ext"}, true},
        {1, {"text D:/x/Boat.ext.txt"}, false},
        {0, {"text D:/x/Boat.ext.txt", "binary D:/x/Boat.ext"}, false},
    };
    for (const SCase& c : cases) {
        DsgnRecordingDocument document;
        document.SetModified(true);
        document.failOn = c.failOn;
        const StrW name(u"D:/x/Boat.ext");
        int32_t error = -1;
        EXPECT_EQ(document.SaveAs(&name, &error), c.saved);
        EXPECT_EQ(error, c.saved ? 0 : 0x10007);
        EXPECT_EQ(document.calls, c.calls);
        EXPECT_EQ(document.IsModified(), !c.saved);
        EXPECT_EQ(document.FileName().length, c.saved ? name.length : 0);
    }
}

TEST_F(DsgnRootFrameTest, OpenKeepsTheNameOfAFileThatFailsToLoad) {
    DsgnRecordingDocument document;
    document.loadError = 0x10020;
    const StrW name(u"boats/Fin.sdsg");
    int32_t error = -1;
    EXPECT_FALSE(document.Open(&name, &error));
    EXPECT_EQ(error, 0x10020);
    EXPECT_EQ(document.FileName(), name);
}

TEST_F(DsgnRootFrameTest, BuildSimExportsBesideTheDocumentAsTemp) {
    const std::pair<const char16_t*, std::string> cases[] = {
        {u"C:\\Boats\\Fin.ext", "C:\\Boats\\Temp.ext"},
        {u"/home/a/Fin.ext", "/home/a/Temp.ext"},
        {u"boats/Fin", "boats/Temp"},
        {u"dir.v2/Fin", "dir.v2/Temp"},
        // A colon is no drive here: it stays part of the name.
        {u"c:Fin.ext", "Temp.ext"},
    };
    SceneHolder holder;
    const SDouble2 at = {0.91, 0.074};
    for (const auto& [file, path] : cases) {
        DsgnRecordingDocument document;
        document.loadError = 1;
        const StrW name(file);
        int32_t error;
        document.Open(&name, &error);
        document.calls.clear();
        document.BuildSim(holder.scene, &at, 0, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(document.calls, (std::vector<std::string>{"export " + path, "create " + path}));
    }
}

// A null scene or position crashed the build after the export; a NaN one built a boat whose state was
// NaN.
TEST_F(DsgnRootFrameTest, BuildSimRefusesAPlacementThatCannotStandBeforeExporting) {
    SceneHolder holder;
    const SDouble2 at = {0.91, 0.074}, nowhere = {0.91, NAN}, beyond = {INFINITY, 0.074};
    const struct {
        const char* what;
        CSimScene* scene;
        const SDouble2* position;
        float heading;
    } cases[] = {
        {"no scene", nullptr, &at, 0},
        {"no position", holder.scene, nullptr, 0},
        {"NaN longitude", holder.scene, &nowhere, 0},
        {"infinite latitude", holder.scene, &beyond, 0},
        {"NaN heading", holder.scene, &at, NAN},
    };
    for (const auto& c : cases) {
        DsgnRecordingDocument document;
        int32_t error = -1;
        document.BuildSim(c.scene, c.position, c.heading, &error);
        EXPECT_EQ(error, 0xc) << c.what;
        EXPECT_TRUE(document.calls.empty()) << c.what;
    }
}

TEST_F(DsgnRootFrameTest, AnUnnamedDocumentBuildsInAPrivateTemporaryFolder) {
    DsgnRecordingDocument document;
    const std::string path = DsgnRecordingDocument::Utf8(document.SimulationPath());
    ASSERT_GT(path.size(), 5u);
    EXPECT_EQ(path.substr(path.size() - 5), "/Temp");
    EXPECT_EQ(path[0], '/') << "not relative to the working folder";
}

TEST_F(DsgnRootFrameTest, MeshesKeepTheirSourceNameForTheSameFileAndRenameMarksModified) {
    DsgnRecordingDocument document;
    int32_t error = -1;
    const StrW empty;
    IDsgnMesh* mesh = document.AddMesh(&empty, &empty, &error);
    ASSERT_NE(mesh, nullptr) << "an empty file loads nothing and reports nothing";
    EXPECT_EQ(error, 0);
    const StrW file(u"hull.x"), source(u"hull.max"), other(u"other.max");
    mesh->SetFileNames(&file, &source, &error);
    mesh->SetFileNames(&file, &other, &error);
    EXPECT_EQ(*mesh->GetSourceFileName(), source);
    document.SetModified(false);
    const StrW name(u"Deck");
    mesh->SetName(&name);
    EXPECT_TRUE(document.IsModified());
    document.SetModified(false);
    mesh->SetName(&name);
    EXPECT_TRUE(document.IsModified()) << "also when the name is unchanged";
    document.RemoveMesh(mesh);
    EXPECT_EQ(document.GetMeshCount(), 0);
    EXPECT_EQ(*mesh->GetName(), name) << "the caller owns it now";
    delete mesh;
}

TEST_F(DsgnRootFrameTest, AMeshThatCannotLoadIsNotKept) {
    DsgnRecordingDocument document;
    CSimFrame* sim = new CSimFrame(kGUIDNull, nullptr, 0);
    auto* part = new CDsgnPlainFrame(&document, sim, kGUIDNull);
    int32_t error = 0;
    const StrW missing(u"/nonexistent/mesh.x"), source;
    EXPECT_EQ(part->AddMesh(&missing, &source, &error), nullptr);
    EXPECT_NE(error, 0);
    EXPECT_EQ(part->GetMeshCount(), 0);
    EXPECT_EQ(sim->GetVisualCount(), 0);
    delete sim;
}

} // namespace
