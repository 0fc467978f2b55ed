// The design document's workflow (save with its text copy, open, export, build paths) and the
// design mesh visual.
#include "SimDsgn/DsgnTestSupport.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Scene/SceneSupport.h"

#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Puts a design document through saving, opening and building, and checks the calls a recording
// document logged, the error code, and what is left on disk or in the document. The recording
// document can be told to fail a write or a load, so the failure paths run without damaged files.
// The last tests ask which names a mesh keeps, who owns it once removed, and what remains when its
// file cannot be loaded. Each test makes its own documents, so no state passes from one to the
// next.
class DsgnRootFrameTest : public StartedLibrary {};

// Both files go under temporary names beside their targets and are put in place together: a save that
// fails on either leaves the pair as it was, so that the text copy never holds another design than the
// binary file.
TEST_F(DsgnRootFrameTest, SaveAsWritesThePairTogetherAndOnlyASuccessTakesTheName) {
    struct SCase {
        const char* what;
        // -1 fails nothing, 1 fails the text copy and 0 the binary file. The text copy is written
        // first, so its failure leaves one logged call where a binary failure leaves two.
        int failOn;
        int block; // 1: a folder where the binary file goes, 2: a read-only text copy
        // 0 means the save succeeds, a positive value is the exact error expected, and -1 stands
        // for whatever nonzero error the save reports.
        int32_t code;
        std::vector<std::string> kinds;
    };
    const SCase cases[] = {
        {"saved", -1, 0, 0, {"text", "binary"}},
        {"the text copy fails", 1, 0, 0x10007, {"text"}},
        {"the binary file fails", 0, 0, 0x10007, {"text", "binary"}},
        {"the binary file cannot be put in place", -1, 1, -1, {"text", "binary"}},
        {"the text copy cannot be put in place", -1, 2, -1, {"text", "binary"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder here;
        here.Write("Boat.ext.txt", "old text");
        // A file cannot replace a folder of the same name, so this case fails only after both
        // temporary files were written.
        if (c.block == 1)
            here.MakeFolder("Boat.ext");
        else
            here.Write("Boat.ext", "old binary");
        if (c.block == 2)
            std::filesystem::permissions(here.Path("Boat.ext.txt"), std::filesystem::perms::owner_read);
        DsgnRecordingDocument document;
        // Set beforehand, so that a successful save is what clears it and a failed one must leave
        // it set.
        document.SetModified(true);
        document.failOn = c.failOn;
        const StrW name = here.W("Boat.ext");
        int32_t error = -1;
        const bool saved = c.code == 0;
        EXPECT_EQ(document.SaveAs(&name, &error), saved);
        if (c.code < 0) {
            EXPECT_NE(error, 0);
        } else {
            EXPECT_EQ(error, c.code);
        }
        ASSERT_EQ(document.calls.size(), c.kinds.size());
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            std::string call = document.calls[i];
            // One kind of separator lets the same comparison serve paths written either way.
            std::replace(call.begin(), call.end(), '\\', '/');
            // The kind and its space are compared first, then the path: for "text" that is the
            // first 5 characters, and the path starts at index 5.
            EXPECT_EQ(call.substr(0, c.kinds[i].size() + 1), c.kinds[i] + " ") << call;
            EXPECT_EQ(call.substr(c.kinds[i].size() + 1, here.Path().size() + 1), here.Path() + "/")
                << "beside its target: " << call;
            EXPECT_EQ(call.find("Boat.ext"), std::string::npos) << "not under the target's name: " << call;
        }
        EXPECT_EQ(here.Read("Boat.ext.txt"), saved ? "text" : "old text");
        if (c.block != 1) {
            EXPECT_EQ(here.Read("Boat.ext"), saved ? "binary" : "old binary");
        }
        EXPECT_EQ(document.IsModified(), !saved);
        EXPECT_EQ(document.FileName().length, saved ? name.length : 0);
        // The two entries are the targets themselves; where a folder blocks the binary file, that
        // folder is one of them.
        const auto entries = std::distance(std::filesystem::directory_iterator(here.Path()), {});
        EXPECT_EQ(entries, 2) << "no temporary file is left";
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
    // The folder and the extension are kept and only the base name becomes Temp. The dot in
    // "dir.v2/Fin" belongs to the folder, so that result has no extension.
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
        // The load fails on purpose: Open still gives the document its name, which is all the
        // build path needs.
        document.loadError = 1;
        const StrW name(file);
        int32_t error;
        document.Open(&name, &error);
        // Drops whatever Open logged, so that only the export and the build are compared.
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
    // x is the latitude and y the longitude, so the NaN in nowhere spoils the longitude and the
    // infinity in beyond the latitude.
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
    // Must stop the test on failure: with a shorter path the unsigned size() - 5 below would wrap
    // around.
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
    // The file is the same as before, so the new source name is ignored and "hull.max" stays.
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
    // Starts at 0 so that the failed load has to write a code itself.
    int32_t error = 0;
    const StrW missing(u"/nonexistent/mesh.x"), source;
    EXPECT_EQ(part->AddMesh(&missing, &source, &error), nullptr);
    EXPECT_NE(error, 0);
    EXPECT_EQ(part->GetMeshCount(), 0);
    EXPECT_EQ(sim->GetVisualCount(), 0);
    delete sim;
}

} // namespace
