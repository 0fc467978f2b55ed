// The boat design's check, its export to the two simulation files and the running boat built from
// them: messages and their order, the parts' own checks, where the files land and what a failed
// export keeps, one running boat per design in the scene, and the design start state.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Boat/DsgnCrew.h"
#include "SimDsgn/Boat/DsgnDownwindSail.h"
#include "SimDsgn/Boat/DsgnHull.h"
#include "SimDsgn/Boat/DsgnHydroFoil.h"
#include "SimDsgn/Boat/DsgnRoadBoat.h"
#include "SimDsgn/Boat/DsgnSail.h"
#include "SimDsgn/Boat/DsgnSailTestSupport.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysRope.h"
#include "SimObj/Parts/CrewFigures.h"
#include "SimObj/SimBoat.h"

#include "Sim/Scene/SceneSupport.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/data/PropertyTree.h"
#include "foundation/io/Files.h"
#include "support/ChildWithin.h"
#include "support/ScopedEnv.h"
#include "support/SilentWave.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The iterator constructor narrows each 16-bit character to one char, so only ASCII text comes
// through unchanged. That suits the messages compared here, which are ASCII. Where a path is
// searched for in an error text, both sides pass through this function and are narrowed alike.
std::string DsgnSimAscii(const StrW& text) { return std::string(text.chars, text.chars + text.length); }

// The boat's own messages, or with all = true those of every part after them.
std::vector<std::string> DsgnSimMessages(CDsgnBoat& boat, bool all = false) {
    // The check fills a list whose items point to their texts, so the strings are copied out
    // before the list goes. The vector keeps the list's order, which the tests compare as well as
    // the texts.
    CStrWList<void> list;
    if (all)
        boat.CheckAll(&list, nullptr);
    else
        boat.Check(&list, nullptr);
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count; ++i)
        out.push_back(DsgnSimAscii(*list.items[i].name));
    return out;
}

// What a running boat adds to its scene's lists.
struct DsgnSimSceneCounts {
    // Taken before a build and again after a failure or a deletion, the four counts show whether
    // something stayed behind in the scene. They are numbers only: one entry lost and another
    // gained in the same list would go unnoticed.
    int32_t roots, physics, sprays, sounds;
    // The defaulted comparison covers all four fields, so a leftover in a single list is enough to
    // make two counts differ.
    bool operator==(const DsgnSimSceneCounts&) const = default;
};

DsgnSimSceneCounts DsgnSimCountsOf(const CSimSceneImpl& scene) {
    return {scene.GetRootFrames().count, scene.GetPhysFrameCount(), scene.GetSprays().count, scene.GetSoundCount()};
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// the struct. A failed comparison then prints the four counts by name instead of the raw bytes.
void PrintTo(const DsgnSimSceneCounts& c, std::ostream* os) {
    *os << "roots " << c.roots << ", physics " << c.physics << ", sprays " << c.sprays << ", sounds " << c.sounds;
}

// The names in a folder, temporary files included.
std::set<std::string> DsgnSimFolderNames(const TempFolder& folder, const std::string& name) {
    // A set, because the order in which a directory iterator visits entries is unspecified; two
    // listings of an unchanged folder then compare equal. The iterator does not descend, so a
    // subfolder adds its own name but not its contents.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path(name)))
        names.insert(entry.path().filename().string());
    return names;
}

// GoogleTest makes a new fixture object for each test, so every test here starts with its own
// empty folder. Tests that run several cases make a further TempFolder per case where files of one
// case would disturb the next.
class DsgnBoatSimulationTest : public StartedLibrary {
protected:
    // Static, so that lambdas without a captured fixture can call it too. Checks and exports work
    // with a null manager; the tests that put a boat into a scene pass that scene's manager.
    static std::unique_ptr<CDsgnBoat> RoadBoat(CSimManager* manager = nullptr) {
        auto boat = std::make_unique<CDsgnBoat>(manager, StrW());
        roadboat::Texts texts;
        roadboat::BuildUnderwaterBoat(static_cast<IDsgnBoat*>(boat.get()), std::ref(texts));
        return boat;
    }
    // The body runs in a child whose sound device is OpenAL's null output (the sound library reads its
    // settings once per process), with a scene whose sounds folder is "sounds/" in the child's folder.
    static bool WithSoundScene(const std::function<bool(const TempFolder&, SceneHolder&)>& body) {
        TempFolder here;
        here.MakeFolder("sounds");
        // This must be written before the child body makes its scene, because the sound library is
        // pointed at this file by the environment variable set there.
        here.Write("alsoft.conf", "[general]\ndrivers = null\n");
        return InChildWithin(120, [&] {
            // Set ahead of the scene holder, whose manager opens the sound device: once the
            // library has read its settings in this process, a change to the variable has no
            // effect.
            ScopedEnv setting("ALSOFT_CONF", here.Path("alsoft.conf"));
            const StrW sounds = here.W("sounds/");
            SceneHolder holder(new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                               &sounds, nullptr, DefaultRenderSettings(), {5.0f, 0.0f, {}});
            // Without a device the build would not ask for its sound file, and a test about the
            // missing file would prove nothing. So this counts as a failure rather than as a
            // silent pass.
            if (!holder.manager->SoundIsOn()) {
                ADD_FAILURE() << "no sound device";
                return false;
            }
            // Expectations that fail in the child are recorded in the child's copy of GoogleTest,
            // which the parent cannot see. The returned bool carries them over, so callers must
            // test it. The body runs first, and HasFailure is asked after it.
            return body(here, holder) && !testing::Test::HasFailure();
        });
    }
    TempFolder folder;
};

TEST_F(DsgnBoatSimulationTest, AnEmptyBoatLacksItsMassAndTheSixInstrumentsInOrder) {
    CDsgnBoat boat(nullptr, StrW());
    const StrW name(u"Empty");
    boat.SetName(&name);
    // The whole vector is compared, so a message that is missing, added, reworded or moved makes
    // the test fail.
    const std::vector<std::string> expected = {
        "Mass or Inertia not valid of :Empty", "There is no air pt sensor.", "There is no compass.",
        "There is no echo sounder.",           "There is no GPS.",          "There is no log.",
        "There is no wind sensor."};
    EXPECT_EQ(DsgnSimMessages(boat, true), expected);
    // The counterpart: the road boat gives no message even in the full check. The tables of the
    // next tests rest on this, since any message they find must come from what the case added.
    EXPECT_TRUE(DsgnSimMessages(*RoadBoat(), true).empty());
}

// Each case adds parts to a fresh road boat and compares the boat's own messages. The parts'
// messages are left out, because a sail made here has no cloth and would add a complaint that has
// nothing to do with the rig.
TEST_F(DsgnBoatSimulationTest, TheRigChecksAskForWhatEachSailAndSparNeeds) {
    struct Case {
        const char* name;
        void (*build)(CDsgnBoat&);
        std::vector<std::string> expected;
    };
    // A jib asks for its stay and for sheets: either the self-tacking sheet alone or both
    // foresheets. With neither kind there is one joint message; with a single foresheet the
    // message names the missing side. A stay asks for a jib, but a foresheet without a jib is
    // accepted.
    const Case cases[] = {
        {"jib without stay or sheets",
         [](CDsgnBoat& b) { b.CreateJib(nullptr); },
         {"There is no jib stay.", "There are no foresheets or no self tacking jib sheet."}},
        {"stay without jib", [](CDsgnBoat& b) { b.CreateJibStay(nullptr); }, {"There is no jib."}},
        {"jib with self-tacking sheet only",
         [](CDsgnBoat& b) {
             // The self-tacking sheet replaces the pair of foresheets, so this rig is complete and
             // the expected list is empty.
             b.CreateJib(nullptr);
             b.CreateJibStay(nullptr);
             b.CreateSelfTackingJibSheet(nullptr);
         },
         {}},
        {"jib with starboard fore sheet only",
         [](CDsgnBoat& b) {
             b.CreateJib(nullptr);
             b.CreateJibStay(nullptr);
             b.CreateForesheetS(nullptr);
         },
         {"There is no port foresheet ."}},
        {"jib with port fore sheet only",
         [](CDsgnBoat& b) {
             b.CreateJib(nullptr);
             b.CreateJibStay(nullptr);
             b.CreateForesheetP(nullptr);
         },
         {"There is no starboard foresheet."}},
        {"fore sheets without jib", [](CDsgnBoat& b) { b.CreateForesheetS(nullptr); }, {}},
        {"gennaker without sheets",
         [](CDsgnBoat& b) { b.CreateGennaker(nullptr); },
         {"There is no port gennaker sheet .", "There is no starboard gennaker sheet."}},
        {"bare mast", [](CDsgnBoat& b) { b.CreateMast(nullptr); }, {}},
        {"mast with pole and bracket",
         [](CDsgnBoat& b) {
             // The pole brings the demand for both spinnaker sheets and the boom bracket the
             // demand for a mainsheet; the bare mast above asks for neither. The starboard sheet
             // is given, so two messages remain, the port sheet's before the mainsheet's.
             CDsgnMast* mast = b.CreateMast(nullptr);
             mast->CreateSpinnakerPole(nullptr, nullptr);
             mast->CreateBoomBracket(nullptr, nullptr);
             b.CreateSpinnakerSheetS(nullptr);
         },
         {"There is no port spinnaker sheet .", "There is no Mainsheet."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto boat = RoadBoat();
        c.build(*boat);
        EXPECT_EQ(DsgnSimMessages(*boat), c.expected);
    }
}

// Parts that would let a checked boat fail in the water or in the loader say so in the full check.
TEST_F(DsgnBoatSimulationTest, ThePartsCheckForInsideOutMeshesAndMissingClothAndFigures) {
    // Every triangle turned round: the normals point into the body.
    const auto turn = [](const CDsgnHydroMesh& mesh, std::vector<uint32_t>* indices) {
        // Exchanging two corners reverses a triangle's winding: 0, 1, 2 becomes 0, 2, 1, with the
        // same vertices and the opposite normal. The work is done on a copy, as the mesh hands out
        // its indices for reading. The loop tests t + 2 < size rather than t < size - 2, which
        // would wrap round for an empty unsigned size.
        indices->assign(mesh.Indices(), mesh.Indices() + mesh.IndexCount());
        for (size_t t = 0; t + 2 < indices->size(); t += 3)
            std::swap((*indices)[t + 1], (*indices)[t + 2]);
    };
    struct Case {
        const char* name;
        // A std::function and not a plain function pointer, because two of the builders capture
        // the turning lambda above.
        std::function<void(CDsgnBoat&)> build;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"hull inside out",
         [&](CDsgnBoat& b) {
             // The hull gets its own name and vertices back and only the index list is new, so the
             // winding is the sole difference from the mesh that passes the check. A failed ASSERT
             // leaves just this lambda; the comparison after it still runs.
             CDsgnHull* hull = b.GetHull(0);
             std::vector<uint32_t> indices;
             turn(hull->HydroArrays(), &indices);
             ASSERT_TRUE(hull->SetHydroMesh(&hull->HydroArrays().SourceName(), hull->HydroArrays().Vertices(),
                                            hull->HydroArrays().VertexCount(), indices.data(),
                                            int32_t(indices.size())));
         },
         {"Box has a hydro hull turned inside out."}},
        {"keel inside out",
         [&](CDsgnBoat& b) {
             // The keel is reached through the first hull and has to be cast down to the class
             // that holds the hydro mesh. The null check stops the lambda before the pointer is
             // used, should the road boat's keel become another kind.
             auto* keel = dynamic_cast<CDsgnHydroFoilCore*>(b.GetHull(0)->GetKeel(0));
             ASSERT_NE(keel, nullptr);
             // The message opens with the part's name, so the keel is given a known one. The hull
             // case above needs no such step: "Box" is the name its hull already has.
             const StrW name(u"Fin");
             keel->SetName(&name);
             std::vector<uint32_t> indices;
             turn(keel->HydroArrays(), &indices);
             ASSERT_TRUE(keel->SetHydroMesh(&keel->HydroArrays().SourceName(), keel->HydroArrays().Vertices(),
                                            keel->HydroArrays().VertexCount(), indices.data(),
                                            int32_t(indices.size())));
         },
         {"Fin has a hydro mesh turned inside out."}},
        {"jib without cloth",
         [](CDsgnBoat& b) {
             // Naming the sail shows that the message uses the given name. The unnamed case
             // further down expects the same word from the sail's kind.
             const StrW name(u"Jib");
             b.CreateJib(nullptr)->SetName(&name);
         },
         {"Jib has no cloth mesh."}},
        {"gennaker without cloth",
         [](CDsgnBoat& b) {
             const StrW name(u"Gennaker");
             b.CreateGennaker(nullptr)->SetName(&name);
         },
         {"Gennaker has no cloth mesh."}},
        // An unnamed part is named by its kind, a hull also by its place among the hulls.
        {"unnamed parts", [](CDsgnBoat& b) { b.AddHull(nullptr), b.CreateJib(nullptr), b.CreateGennaker(nullptr); },
         {"Hull 2 has no hydro hull.", "Jib has no cloth mesh.", "Gennaker has no cloth mesh."}},
        {"crew member without figure",
         [](CDsgnBoat& b) {
             const StrW name(u"Helmsman");
             b.GetCrew()->AddGroup()->CreateCrewMember(nullptr)->SetName(&name);
         },
         {"Helmsman has no figure file."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto boat = RoadBoat();
        c.build(*boat);
        // After the boat's own messages, which a new sail adds.
        const std::vector<std::string> all = DsgnSimMessages(*boat, true), own = DsgnSimMessages(*boat);
        // The full check puts the boat's own messages first, so skipping as many as the boat alone
        // reports leaves those of the parts. The jib case shows it: the lone jib gives two
        // messages of the boat, no stay and no sheets, the full check gives three, and the third
        // is the cloth message.
        EXPECT_EQ(std::vector<std::string>(all.begin() + std::ptrdiff_t(own.size()), all.end()), c.expected);
    }
}

TEST_F(DsgnBoatSimulationTest, ExportWritesBothFilesUnderTheStem) {
    auto boat = RoadBoat();
    folder.MakeFolder("b");
    // Starting from -1 makes the check for 0 meaningful: a call that never writes the code cannot
    // pass as a success.
    int32_t error = -1;
    // The extension given is dropped and two others take its place, so "Temp.ext" yields
    // Temp.mvshp and Temp.mvshpphys and no file of the given name. A path without an extension, as
    // with "Bare" below, is used whole as the stem.
    const StrW path = folder.W("b/Temp.ext");
    boat->ExportSim(&path, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(folder.Exists("b/Temp.mvshp"));
    EXPECT_TRUE(folder.Exists("b/Temp.mvshpphys"));
    EXPECT_FALSE(folder.Exists("b/Temp.ext"));
    const StrW bare = folder.W("b/Bare");
    boat->ExportSim(&bare, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(folder.Exists("b/Bare.mvshp") && folder.Exists("b/Bare.mvshpphys"));
}

// Another design's export whose physics file cannot be put in place keeps the old pair whole: the
// simulator never meets one design's boat beside another's physics.
TEST_F(DsgnBoatSimulationTest, AnExportThatCannotReplaceThePhysicsFileKeepsTheOldPair) {
    struct Case {
        const char* name;
        void (*block)(const TempFolder&); // after the first export
    };
    const Case cases[] = {
        {"read-only physics file",
         [](const TempFolder& t) {
             // Read permission is kept for the owner so that the test itself can still read the
             // old contents before and after the second export.
             std::filesystem::permissions(t.Path("b/Temp.mvshpphys"), std::filesystem::perms::owner_read);
         }},
        {"a folder in the physics file's place",
         [](const TempFolder& t) {
             // The file has to go first, since a folder cannot be made where a file of that name
             // stands. From then on there is no old physics file to compare, only the boat file.
             std::filesystem::remove(t.Path("b/Temp.mvshpphys"));
             t.MakeFolder("b/Temp.mvshpphys");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case: the first case leaves a read-only file behind that would block the
        // first export of the next.
        TempFolder here;
        here.MakeFolder("b");
        const StrW path = here.W("b/Temp.ext");
        int32_t error = -1;
        RoadBoat()->ExportSim(&path, &error);
        ASSERT_EQ(error, 0);
        c.block(here);
        const std::string oldSim = here.Read("b/Temp.mvshp");
        // Reading is possible only while the path is a regular file. In the folder case the string
        // stays empty, and the comparison further down is skipped on that sign.
        const std::string oldPhys = std::filesystem::is_regular_file(here.Path("b/Temp.mvshpphys"))
                                        ? here.Read("b/Temp.mvshpphys")
                                        : std::string();
        auto other = RoadBoat();
        // Two plain road boats are the same design, and a replaced file could then read just like
        // the old one. The other name sets the second design apart.
        const StrW name(u"Other design");
        other->SetName(&name);
        other->ExportSim(&path, &error);
        EXPECT_NE(error, 0);
        EXPECT_EQ(here.Read("b/Temp.mvshp"), oldSim);
        if (!oldPhys.empty()) {
            EXPECT_EQ(here.Read("b/Temp.mvshpphys"), oldPhys);
        }
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether a name begins with the prefix. npos means that it does not.
        for (const auto& entry : std::filesystem::directory_iterator(here.Path("b")))
            EXPECT_EQ(entry.path().filename().string().rfind(".~kv", 0), std::string::npos)
                << "temporary file left: " << entry.path();
    }
}

TEST_F(DsgnBoatSimulationTest, OneRunningBoatPerDesignBuiltFromTheExportedFiles) {
    // Declared outside the inner braces so that the boat is destroyed before the scene and the
    // manager it uses. Keep that order when adding to the test.
    SceneHolder holder;
    {
        auto boat = RoadBoat(holder.manager);
        const int32_t rootsBefore = holder.scene->GetRootFrames().count;
        const StrW path = folder.W("Temp.sdsg");
        int32_t error = -1;
        boat->ExportSim(&path, &error);
        ASSERT_EQ(error, 0);
        const SDouble2 geo = {0.9163, 0.0742};
        // CreateSim builds from the files already on disk and does not export, which is why the
        // export comes first and why a file broken by hand further down is really met. BuildSim,
        // used in later tests, does both.
        boat->CreateSim(&path, holder.scene, &geo, 0.5f, &error);
        ASSERT_EQ(error, 0);
        CSimBoat* first = boat->RuntimeSimBoat();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(boat->PhysBoat(), nullptr);
        // The design keeps a boat object of its own beside the running one. Code that wants the
        // boat in the water must ask for the runtime one, which is not marked as a preview.
        EXPECT_NE(first, boat->SimBoat());
        EXPECT_FALSE(first->designPreview);
        EXPECT_EQ(DsgnSimAscii(first->firstLabel), "NED") << "the national letters are the first text";
        EXPECT_EQ(DsgnSimAscii(first->secondLabel), "059");
        EXPECT_EQ(holder.scene->GetRootFrames().count, rootsBefore + 1);
        EXPECT_NEAR(boat->GetSimMass(), roadboat::kMass, 1e-3f);
        EXPECT_NEAR(boat->GetSimCG()->z, roadboat::kCentreHeight, 1e-4f);

        // A second build without a deletion in between replaces the running boat: one root frame
        // above the start, not two. The pointer to the first boat must not be used from here on.
        boat->CreateSim(&path, holder.scene, &geo, 0.5f, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(holder.scene->GetRootFrames().count, rootsBefore + 1) << "the first boat left the scene";

        // The caller owns the returned tree, so it goes straight into a unique_ptr.
        std::unique_ptr<CPropertyTree> tree(boat->CreateProperties());
        EXPECT_GT(tree->root->children.count, 0) << "the physics report";

        boat->DeleteSim();
        // The second call finds nothing running and must do no harm; callers need not ask first
        // whether a boat exists.
        boat->DeleteSim();
        EXPECT_EQ(boat->RuntimeSimBoat(), nullptr);
        EXPECT_EQ(boat->PhysBoat(), nullptr);
        EXPECT_EQ(holder.scene->GetRootFrames().count, rootsBefore);
        // Without a running boat there is no centre of gravity and the pointer is null, so callers
        // must test it before reading a coordinate.
        EXPECT_EQ(boat->GetSimCG(), nullptr);

        // A broken physics file leaves nothing built.
        folder.Write("Temp.mvshpphys", "broken");
        // The boat file is still the good one from the export, so the failure comes from the
        // physics file alone. The root count shows that no half of the pair stays in the scene.
        boat->CreateSim(&path, holder.scene, &geo, 0.5f, &error);
        EXPECT_NE(error, 0);
        EXPECT_EQ(boat->RuntimeSimBoat(), nullptr);
        EXPECT_EQ(boat->PhysBoat(), nullptr);
        EXPECT_EQ(holder.scene->GetRootFrames().count, rootsBefore);
    }
}

TEST_F(DsgnBoatSimulationTest, TheRunningBoatStartsWithItsBoomCentredItsSailsDownAndItsSheetsIdle) {
    SceneHolder holder;
    {
        auto boat = RoadBoat(holder.manager);
        CDsgnMast* mast = boat->CreateMast(nullptr);
        CDsgnBoomBracket* bracket = mast->CreateBoomBracket(nullptr, nullptr);
        // The design is given a wide swing and a boom well off the centre. The zeros expected
        // below can then come only from the start state that the running boat is given, not from
        // values left at zero in the design.
        bracket->SetRzMin(-1.2f);
        bracket->SetRzMax(1.2f);
        bracket->SetRz(0.5f);
        ASSERT_NE(bracket->CreateMainsail(nullptr), nullptr);
        ASSERT_NE(boat->CreateJib(nullptr), nullptr);
        boat->CreateJibStay(nullptr);
        boat->CreateForesheetP(nullptr);
        boat->CreateForesheetS(nullptr);
        boat->CreateMainsheet(nullptr);
        // The rig is complete for the boat's own check, which is the one asked here. The sails
        // have no cloth, so the full check would still report them; the export below goes through
        // all the same.
        EXPECT_TRUE(DsgnSimMessages(*boat).empty());
        const StrW path = folder.W("Temp.sdsg");
        int32_t error = -1;
        boat->ExportSim(&path, &error);
        ASSERT_EQ(error, 0);
        const SDouble2 geo = {0.9163, 0.0742};
        boat->CreateSim(&path, holder.scene, &geo, 0.5f, &error);
        ASSERT_EQ(error, 0);
        CSimBoat* sim = boat->RuntimeSimBoat();
        ASSERT_TRUE(sim->mast && sim->mast->boomBracket && sim->mast->boomBracket->mainsail && sim->jib);
        // Both limits are zero along with the angle, so the designed range of -1.2 to 1.2 is
        // closed and the boom is held amidships.
        const SSimAngleLimits& swing = sim->mast->boomBracket->rz;
        EXPECT_EQ(swing.min, 0.0f);
        EXPECT_EQ(swing.max, 0.0f);
        EXPECT_EQ(swing.current, 0.0f);
        EXPECT_EQ(sim->mast->boomBracket->mainsail->hoisted, 0.0f);
        EXPECT_EQ(sim->jib->hoisted, 0.0f);
        CPhysBoat* phys = boat->PhysBoat();
        // The casts give the list a single element type, which a braced list in a range loop needs
        // before its type can be deduced.
        for (CPhysSheet* sheet : {static_cast<CPhysSheet*>(phys->Mainsheet), static_cast<CPhysSheet*>(phys->ForesheetP),
                                  static_cast<CPhysSheet*>(phys->ForesheetS)}) {
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->HaulMode, 0);
        }
        boat->DeleteSim();
    }
}

// The road boat's only mass is its box: about its centre, in its own axes, the running boat has the
// box's moments wherever it was built and however it heads, and the physics moves it with the same.
TEST_F(DsgnBoatSimulationTest, TheRunningBoatsMomentsOfInertiaAreTheBoxsWhereverItSails) {
    struct Place {
        double latitude, longitude;
        float heading;
    };
    // After the plain case at zero come places with both signs of latitude, longitude and heading.
    // Moments taken in the axes of the world instead of the boat's would change from one place to
    // the next.
    const Place places[] = {{0, 0, 0}, {0.9163, 0.0742, 0.5f}, {-0.6, 2.5, 3.0f}, {1.4, -1.2, -2.0f}};
    SceneHolder holder;
    auto boat = RoadBoat(holder.manager);
    const StrW file = folder.W("road.sdsg");
    int32_t error = -1;
    // The design needs a file before BuildSim, which puts its simulation files into that file's
    // folder.
    ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
    SFrameTime frame = FrameOf(0.02f);
    holder.scene->Start(&frame);
    for (const Place& place : places) {
        SCOPED_TRACE(testing::Message() << place.latitude << ", " << place.longitude << ", " << place.heading);
        const SDouble2 geo = {place.latitude, place.longitude};
        // From the second place on, the boat of the place before is still running; the build takes
        // its place without a DeleteSim between.
        boat->BuildSim(holder.scene, &geo, place.heading, &error);
        ASSERT_EQ(error, 0);
        // A few steps let the physics move the boat first, so the moments are also tested once it
        // has left the pose it was built in.
        for (int i = 0; i < 3; ++i)
            holder.scene->Update(&frame);
        SFloat3 moments;
        boat->GetSimInertia(&moments);
        // A reference into the running physics boat, valid only until the next build or deletion.
        // It therefore stays inside the loop body.
        const SFloat3& dynamics = boat->PhysBoat()->Inertia;
        // The tolerance is a thousandth of the expected moment, so large and small axes are held
        // to the same relative accuracy: a moment of 5000 may be off by 5.
        EXPECT_NEAR(moments.x, roadboat::kInertia.x, 1e-3f * roadboat::kInertia.x);
        EXPECT_NEAR(moments.y, roadboat::kInertia.y, 1e-3f * roadboat::kInertia.y);
        EXPECT_NEAR(moments.z, roadboat::kInertia.z, 1e-3f * roadboat::kInertia.z);
        EXPECT_NEAR(dynamics.x, moments.x, 1e-3f * moments.x);
        EXPECT_NEAR(dynamics.y, moments.y, 1e-3f * moments.y);
        EXPECT_NEAR(dynamics.z, moments.z, 1e-3f * moments.z);
    }
    boat->DeleteSim();
    // Filled with ones beforehand, so that the zeros show the call writes its result even when no
    // boat is running.
    SFloat3 none = {1, 1, 1};
    boat->GetSimInertia(&none);
    EXPECT_EQ(none.x + none.y + none.z, 0.0f);
}

// The hulls' spray needs "Spray.wav" once the scene has a sound device: without it the build throws
// half-way through placing the boat, and whatever it had made must be gone again.
TEST_F(DsgnBoatSimulationTest, ABuildThatThrowsLeavesNoRunningBoatAndNothingInTheScene) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running scene" : "stopped scene");
        const auto build = [running](const TempFolder& here, SceneHolder& holder) {
            auto boat = RoadBoat(holder.manager);
            const StrW file = here.W("road.sdsg");
            int32_t error = -1;
            EXPECT_TRUE(boat->SaveAs(&file, &error)) << error;
            SFrameTime frame = FrameOf(0.02f);
            if (running)
                holder.scene->Start(&frame);
            // Counted after the save and the start, so that the build is the only thing between
            // this count and the next.
            const DsgnSimSceneCounts before = DsgnSimCountsOf(*holder.scene);
            const SDouble2 geo = {0.9163, 0.0742};
            int32_t code = 0;
            std::u16string message;
            // If the build returns without throwing, the code stays 0 and the message empty, and
            // both expectations after the catch fail. The exception is caught here so that the
            // state left behind can be examined.
            try {
                boat->BuildSim(holder.scene, &geo, 0.5f, &error);
            } catch (const CException& e) {
                code = e.GetCode();
                message = e.GetMessage();
            }
            EXPECT_EQ(code, kErrorFileNotFound);
            EXPECT_NE(message.find(u"Spray.wav"), std::u16string::npos) << DsgnSimAscii(StrW(message.c_str()));
            EXPECT_EQ(boat->GetSimPhysics(), nullptr);
            EXPECT_EQ(boat->RuntimeSimBoat(), nullptr);
            EXPECT_EQ(DsgnSimCountsOf(*holder.scene), before);
            // In a running scene a frame or part left in a list would be visited by these updates,
            // so a leftover that the counts miss can still show itself.
            for (int i = 0; running && i < 3; ++i)
                holder.scene->Update(&frame);

            // With the sound in place the same design builds.
            here.Write("sounds/Spray.wav", SilentWave());
            // The same boat object is used again: a build that threw must leave the design fit for
            // another try, not just the scene empty.
            boat->BuildSim(holder.scene, &geo, 0.5f, &error);
            EXPECT_EQ(error, 0);
            EXPECT_NE(boat->GetSimPhysics(), nullptr);
            EXPECT_EQ(DsgnSimCountsOf(*holder.scene).physics, before.physics + 1);
            boat->DeleteSim();
            EXPECT_EQ(DsgnSimCountsOf(*holder.scene), before);
            // Failed expectations do not pass through this value; WithSoundScene adds them by
            // asking HasFailure.
            return true;
        };
        EXPECT_TRUE(WithSoundScene(build));
    }
}

// A build that fails with a code ends the boat that ran before: what runs is never an older design.
TEST_F(DsgnBoatSimulationTest, ABuildThatFailsWithACodeLeavesNoRunningBoat) {
    SceneHolder holder;
    auto boat = RoadBoat(holder.manager);
    const StrW file = folder.W("road.sdsg");
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
    // Counted before the first build, so the comparison at the end demands that the earlier boat
    // is gone too, not merely that the second build added nothing.
    const DsgnSimSceneCounts before = DsgnSimCountsOf(*holder.scene);
    const SDouble2 geo = {0.9163, 0.0742};
    boat->BuildSim(holder.scene, &geo, 0.5f, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(boat->GetSimPhysics(), nullptr);
    // The physics file cannot be put in place: the export fails.
    std::filesystem::remove(folder.Path("Temp.mvshpphys"));
    // BuildSim writes its pair under the stem "Temp" in the design's folder. A folder of the
    // physics file's name stops the export there, while the boat from the first build is still
    // running.
    folder.MakeFolder("Temp.mvshpphys");
    boat->BuildSim(holder.scene, &geo, 0.5f, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(boat->GetSimPhysics(), nullptr);
    EXPECT_EQ(boat->RuntimeSimBoat(), nullptr);
    EXPECT_EQ(DsgnSimCountsOf(*holder.scene), before);
}

// The boat file names every member's figure and the simulator loads each: a member without one is
// refused before anything is written, and the refusal names it.
TEST_F(DsgnBoatSimulationTest, ACrewMemberWithoutAFigureRefusesTheExportNamingTheMember) {
    struct Case {
        const char* name;
        void (*build)(CDsgnCrew* crew, const StrW& figure);
        std::string text;
    };
    const Case cases[] = {
        {"a named member",
         [](CDsgnCrew* crew, const StrW&) {
             const StrW name(u"Helmsman");
             crew->AddGroup()->CreateCrewMember(nullptr)->SetName(&name);
         },
         "Helmsman has no figure file."},
        {"the second member of a named group",
         [](CDsgnCrew* crew, const StrW& figure) {
             // The first member has its figure, so the check has to walk on to the second and
             // count correctly. The group's name appears in the text because the member has none.
             CDsgnCrewMemberGroup* group = crew->AddGroup();
             const StrW name(u"Foredeck");
             group->SetName(&name);
             int32_t error = -1;
             group->AddCrewMember(&figure, nullptr, &error);
             ASSERT_EQ(error, 0);
             group->CreateCrewMember(nullptr);
         },
         "Crew member 2 of Foredeck has no figure file."},
        {"a member of an unnamed second group",
         [](CDsgnCrew* crew, const StrW& figure) {
             // With neither a member's nor a group's name the text falls back on two numbers. Both
             // count from one, and members are counted anew in each group: the first member of the
             // second group is "1 of group 2".
             int32_t error = -1;
             crew->AddGroup()->AddCrewMember(&figure, nullptr, &error);
             ASSERT_EQ(error, 0);
             crew->AddGroup()->CreateCrewMember(nullptr);
         },
         "Crew member 1 of group 2 has no figure file."},
    };
    SceneHolder holder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        const StrW figure = here.W("sailor.mvobj");
        ASSERT_EQ(crewtest::SaveFigure(figure, crewtest::SpineSkeleton()), 0);
        auto boat = RoadBoat(holder.manager);
        c.build(boat->GetCrew(), figure);
        const StrW file = here.W("d.sdsg");
        int32_t error = -1;
        ASSERT_TRUE(boat->SaveAs(&file, &error)) << "an unfinished design is saved";
        // Listed after the save, so the design file and the figure belong to the expected names
        // and anything further would come from the refused export or build.
        const std::set<std::string> saved = DsgnSimFolderNames(here, "");
        EXPECT_FALSE(boat->Export(&error));
        EXPECT_EQ(error, kErrorFileNotFound);
        EXPECT_EQ(DsgnSimAscii(*boat->GetErrorText()), c.text);
        // The refusal and the full check must use the very same words: the search looks for an
        // equal string, not for a part of one.
        const std::vector<std::string> checked = DsgnSimMessages(*boat, true);
        EXPECT_NE(std::find(checked.begin(), checked.end(), c.text), checked.end()) << "as the check says";
        const SDouble2 geo = {0.9163, 0.0742};
        boat->BuildSim(holder.scene, &geo, 0.5f, &error);
        EXPECT_EQ(error, kErrorFileNotFound);
        EXPECT_EQ(DsgnSimAscii(*boat->GetErrorText()), c.text);
        EXPECT_EQ(boat->GetSimPhysics(), nullptr);
        EXPECT_EQ(DsgnSimFolderNames(here, ""), saved) << "nothing written, not even a temporary file";
    }
    // Every member with its figure: the export goes through, and says nothing more.
    TempFolder here;
    const StrW figure = here.W("sailor.mvobj");
    ASSERT_EQ(crewtest::SaveFigure(figure, crewtest::SpineSkeleton()), 0);
    auto boat = RoadBoat(holder.manager);
    int32_t error = -1;
    boat->GetCrew()->AddGroup()->AddCrewMember(&figure, nullptr, &error);
    const StrW file = here.W("d.sdsg");
    ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
    EXPECT_TRUE(boat->Export(&error)) << error;
    // An empty text is what success looks like, so a caller may take any text here as the reason
    // of a refusal.
    EXPECT_EQ(boat->GetErrorText()->length, 0);
}

// Links inside the files are stored relative to the design's folder: a linked file elsewhere is
// refused by the save, the export and the build alike, and each refusal names the file.
// A design read back from its file, in any of the three ways, has its links in that file's folder: it
// exports and builds there (an unnamed document built in a private folder and refused every link), and
// reads as unchanged.
TEST_F(DsgnBoatSimulationTest, ADesignReadBackExportsAndBuildsBesideItsFile) {
    using Read = void (*)(CDsgnBoat&, const StrW&, int32_t*);
    const std::pair<const char*, Read> ways[] = {
        {"Open", [](CDsgnBoat& boat, const StrW& file, int32_t* error) { boat.Open(&file, error); }},
        {"LoadFile", [](CDsgnBoat& boat, const StrW& file, int32_t* error) { boat.LoadFile(&file, error); }},
        {"DsgnBoatLoad",
         [](CDsgnBoat& boat, const StrW& file, int32_t* error) { DsgnBoatLoad(file, false, &boat, error); }},
    };
    SceneHolder holder;
    const SDouble2 geo = {0.9163, 0.0742};
    for (const auto& [way, read] : ways) {
        SCOPED_TRACE(way);
        TempFolder here;
        here.MakeFolder("design");
        DsgnWriteSailCloth(here, "design/jib.mvmesh");
        const StrW design = here.W("design/d.sdsg");
        int32_t error = -1;
        {
            // The inner scope destroys the writing design before the reading starts, so the links
            // tested below are known from the file alone.
            auto saved = RoadBoat(holder.manager);
            const StrW cloth = here.W("design/jib.mvmesh"), source(u"jib.blend");
            saved->CreateJib(nullptr)->GetSailVisual()->SetFileNames(&cloth, &source, &error);
            ASSERT_EQ(error, 0);
            ASSERT_TRUE(saved->SaveAs(&design, &error)) << error;
        }
        // This boat starts without a file or folder of its own. Whatever folder its links are
        // measured against must come from the read.
        auto boat = std::make_unique<CDsgnBoat>(holder.manager, StrW());
        read(*boat, design, &error);
        ASSERT_EQ(error, 0);
        EXPECT_FALSE(boat->IsModified()) << "nothing changed since the file was read";
        EXPECT_TRUE(boat->Export(&error)) << DsgnSimAscii(*boat->GetErrorText());
        // The export takes its stem from the design's file, "d", whereas the build further down
        // writes under "Temp". Trying a design out thus leaves its exported pair alone.
        EXPECT_TRUE(here.Exists("design/d.mvshp") && here.Exists("design/d.mvshpphys"));
        boat->BuildSim(holder.scene, &geo, 0.5f, &error);
        EXPECT_EQ(error, 0) << DsgnSimAscii(*boat->GetErrorText());
        EXPECT_NE(boat->GetSimPhysics(), nullptr);
        EXPECT_TRUE(here.Exists("design/Temp.mvshp"));
        boat->DeleteSim();
    }
}

TEST_F(DsgnBoatSimulationTest, ALinkedFileOutsideTheDesignsFolderIsRefusedNamingTheFile) {
    struct Case {
        const char* name;
        std::string file; // beside "design/", which holds the design
        void (*link)(CDsgnBoat& boat, const StrW& file);
    };
    // Two cases share this lambda, which differs from them only in the path it is given. It
    // captures nothing, so it converts to the function pointer in the table.
    const auto cloth = [](CDsgnBoat& boat, const StrW& file) {
        int32_t error = -1;
        const StrW source(u"jib.blend");
        boat.CreateJib(nullptr)->GetSailVisual()->SetFileNames(&file, &source, &error);
    };
    // The second path starts with the design's folder but leads out of it through "..". Comparing
    // the beginning of the text would let it pass, so the refusal has to work on the resolved
    // path.
    const Case cases[] = {
        {"a sail cloth in another folder", "other/cloth.mvmesh", cloth},
        {"a sail cloth climbing out of the folder", "design/../other/cloth.mvmesh", cloth},
        {"a crew member's figure in another folder", "other/sailor.mvobj",
         [](CDsgnBoat& boat, const StrW& file) {
             int32_t error = -1;
             boat.GetCrew()->AddGroup()->AddCrewMember(&file, nullptr, &error);
         }},
    };
    SceneHolder holder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        here.MakeFolder("design");
        here.MakeFolder("other");
        DsgnWriteSailCloth(here, "other/cloth.mvmesh");
        ASSERT_EQ(crewtest::SaveFigure(here.W("other/sailor.mvobj"), crewtest::SpineSkeleton()), 0);
        auto boat = RoadBoat(holder.manager);
        const StrW design = here.W("design/d.sdsg");
        int32_t error = -1;
        // This save comes before the link is made and so succeeds. It gives the design its folder
        // and leaves an old file that the refused save below must keep.
        ASSERT_TRUE(boat->SaveAs(&design, &error)) << error;
        const std::set<std::string> saved = DsgnSimFolderNames(here, "design");
        const StrW file = here.W(c.file);
        c.link(*boat, file);
        // The error text is fetched anew at each call, so the lambda speaks for the operation that
        // ran last and belongs directly after it. It looks for the path as the test gave it, with
        // any ".." still in it.
        const auto named = [&] {
            return DsgnSimAscii(*boat->GetErrorText()).find(DsgnSimAscii(file)) != std::string::npos;
        };
        // Saving to the design's own path is refused as well, before the old file is lost: the
        // listing at the end still holds the same names.
        EXPECT_FALSE(boat->SaveAs(&design, &error));
        EXPECT_EQ(error, files::kErrPathInvalid);
        EXPECT_TRUE(named()) << DsgnSimAscii(*boat->GetErrorText());
        EXPECT_FALSE(boat->Export(&error));
        EXPECT_EQ(error, files::kErrPathInvalid);
        EXPECT_TRUE(named()) << DsgnSimAscii(*boat->GetErrorText());
        const SDouble2 geo = {0.9163, 0.0742};
        boat->BuildSim(holder.scene, &geo, 0.5f, &error);
        EXPECT_EQ(error, files::kErrPathInvalid);
        EXPECT_TRUE(named()) << DsgnSimAscii(*boat->GetErrorText());
        EXPECT_EQ(DsgnSimFolderNames(here, "design"), saved) << "the old files stay, no temporary is left";
    }
}

} // namespace
