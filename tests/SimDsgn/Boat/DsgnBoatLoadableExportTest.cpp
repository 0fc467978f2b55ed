// An export that answers 0 writes a boat that loads: a figure, a cloth or a sound that does not load,
// a value the physics file's reader refuses and a cylinder attached to nothing are refused before
// anything is written, and every failure of a save, export or build names its file.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Boat/DsgnCrew.h"
#include "SimDsgn/Boat/DsgnDownwindSail.h"
#include "SimDsgn/Boat/DsgnRoadBoat.h"
#include "SimDsgn/Boat/DsgnSail.h"
#include "SimDsgn/Boat/DsgnSailTestSupport.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoatFile.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/Parts/CrewFigures.h"
#include "SimObj/SimBoat.h"

#include "Sim/Scene/SceneSupport.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "platform/FileSystem.h"
#include "support/SilentWave.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The engine joins a folder and a name with either separator: the texts are compared with "/".
std::string LoadableAscii(const StrW& text) {
    // Each wide character is narrowed to one byte by itself, with no conversion to UTF-8. That is
    // enough for the ASCII names and paths these tests use, but a letter outside ASCII would not
    // come through.
    std::string out(text.chars, text.chars + text.length);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// The set holds the full paths of files and folders at any depth, so two snapshots differ when
// something was added, removed or renamed. A file rewritten in place does not show, which is why
// tests that care about contents read the files as well.
std::set<std::string> LoadableFolderNames(const TempFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        names.insert(entry.path().string());
    return names;
}

// The messages are copied into strings of their own, because the list they come from ends with
// this function. Their order is kept, and one test relies on it for the first message.
std::vector<std::string> LoadableCheckAll(CDsgnBoat& boat) {
    CStrWList<void> list;
    boat.CheckAll(&list, nullptr);
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count; ++i)
        out.push_back(LoadableAscii(*list.items[i].name));
    return out;
}

// All parts must occur, in any order and with any text between them, so the tests pin which part,
// file and value a message names without fixing its wording.
bool LoadableMentions(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& part : parts)
        if (text.find(part) == std::string::npos)
            return false;
    return true;
}

// Most tests here follow one pattern: build a boat that exports, save it, spoil one thing, then
// ask the full check and ExpectRefused about it. Saving comes first because Export takes its place
// and name from the design's file.
class DsgnBoatLoadableExportTest : public StartedLibrary {
protected:
    // The caller owns the boat. The builder gives it at least a hull with a keel and a screw unit
    // with engine and screw, which the tests reach into without checking for null. The texts are
    // passed by std::ref so that the builder works on this object and not on a copy.
    static std::unique_ptr<CDsgnBoat> Boat(CSimManager* manager) {
        auto boat = std::make_unique<CDsgnBoat>(manager, StrW());
        roadboat::Texts texts;
        roadboat::BuildUnderwaterBoat(static_cast<IDsgnBoat*>(boat.get()), std::ref(texts));
        return boat;
    }
    // Export and build both refuse with the code before writing a file, naming every part.
    static void ExpectRefused(CDsgnBoat& boat, SceneHolder& holder, const TempFolder& here, int32_t code,
                              const std::vector<std::string>& named) {
        // The snapshot is taken after the test has written its own files, so whatever differs at
        // the end comes from the export or the build.
        const std::set<std::string> before = LoadableFolderNames(here);
        int32_t error = -1;
        EXPECT_FALSE(boat.Export(&error));
        EXPECT_EQ(error, code);
        EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat.GetErrorText()), named)) << LoadableAscii(*boat.GetErrorText());
        const SDouble2 geo = {0.9163, 0.0742};
        boat.BuildSim(holder.scene, &geo, 0.5f, &error);
        EXPECT_EQ(error, code);
        EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat.GetErrorText()), named)) << LoadableAscii(*boat.GetErrorText());
        // A refused build must not leave a half-made simulation behind. This holds only for a boat
        // that was not built before, as is the case wherever this is called.
        EXPECT_EQ(boat.GetSimPhysics(), nullptr);
        EXPECT_EQ(LoadableFolderNames(here), before) << "nothing written, not even a temporary file";
    }
};

// A member whose figure loaded when it was set, and whose file then broke; or one that never loaded.
TEST_F(DsgnBoatLoadableExportTest, AFigureThatDoesNotLoadIsNamedByTheCheckAndRefusedBeforeWriting) {
    // The steps are plain function pointers, which works because the lambdas capture nothing and
    // get the folder as an argument. They return void, so ASSERT may be used inside them.
    struct Case {
        const char* name;
        void (*breakFigure)(const TempFolder& here);
        int32_t code;
        const char* why = "";
    };
    const Case cases[] = {
        {"removed", [](const TempFolder& here) { std::filesystem::remove(here.Path("sailor.mvobj")); },
         kErrorFileNotFound},
        {"written as text",
         [](const TempFolder& here) {
             // The content is a proper frame with the name a figure needs, and only the form is
             // wrong: the true in the save call asks for text. The expected code is therefore the
             // one for the file's format and not the one for a missing Hips.
             auto frame = std::make_unique<CSimFrame>(GUID{}, nullptr, 0);
             const StrW hips(u"Hips");
             frame->SetName(&hips);
             int32_t error = -1;
             SimFrameSaveMVOBJ(frame.get(), here.W("sailor.mvobj"), true, &error);
             ASSERT_EQ(error, 0);
         },
         kErrorFileFormat},
        {"a frame tree that is no figure",
         [](const TempFolder& here) {
             // The file is written by the same helper as the good figure and is sound in itself.
             // Only the name given to it, Body, makes it no figure, so the refusal comes from the
             // check of the name.
             ASSERT_EQ(crewtest::SaveFigure(here.W("sailor.mvobj"), crewtest::SpineSkeleton(), u"Body"), 0);
         },
         kCrewErrorNoHips, "not named Hips"},
        {"keys out of order",
         [](const TempFolder& here) {
             // The first key gets time 1 and the second time 0, so time would run backwards
             // between them.
             crewtest::FigureOptions reversed;
             reversed.firstKey = 1;
             reversed.secondKey = 0;
             ASSERT_EQ(crewtest::SaveFigure(here.W("sailor.mvobj"), crewtest::SpineSkeleton(), reversed), 0);
         },
         kCrewErrorKeys, "out of order"},
    };
    SceneHolder holder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        const StrW figure = here.W("sailor.mvobj");
        // The figure has to be whole at first, so that AddCrewMember and SaveAs both answer 0. It
        // is broken only after the save, which means the check and the export must look at the
        // file again and cannot rely on what was loaded earlier.
        ASSERT_EQ(crewtest::SaveFigure(figure, crewtest::SpineSkeleton()), 0);
        auto boat = Boat(holder.manager);
        int32_t error = -1;
        CDsgnCrewMember* member = boat->GetCrew()->AddGroup()->AddCrewMember(&figure, nullptr, &error);
        ASSERT_EQ(error, 0);
        const StrW name(u"Helmsman");
        member->SetName(&name);
        const StrW file = here.W("d.sdsg");
        ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
        c.breakFigure(here);
        const std::vector<std::string> named = {"Helmsman", here.Path("sailor.mvobj"), c.why};
        // The check may report other things about this boat too, so it is enough that one message
        // names the member, the file and the reason together. Parts spread over several messages
        // do not count.
        bool checked = false;
        for (const std::string& message : LoadableCheckAll(*boat))
            checked = checked || LoadableMentions(message, named);
        EXPECT_TRUE(checked) << "the full check names the member and its file";
        ExpectRefused(*boat, holder, here, c.code, named);
    }
    // A name the setter could not load (it answers the code and keeps the name).
    TempFolder here;
    // This boat's file was never there. The setter answers the code but the member stays in its
    // group with the name, so saving works and the export has to refuse it.
    auto boat = Boat(holder.manager);
    const StrW missing = here.W("nobody.mvobj");
    int32_t error = -1;
    boat->GetCrew()->AddGroup()->AddCrewMember(&missing, nullptr, &error);
    EXPECT_EQ(error, kErrorFileNotFound);
    const StrW file = here.W("d.sdsg");
    ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
    // A member without a name is described by its place, counted from 1 for both member and group.
    ExpectRefused(*boat, holder, here, kErrorFileNotFound, {"Crew member 1 of group 1", here.Path("nobody.mvobj")});
}

// A cloth that loaded when it was set and then went missing, was spoilt or cut short, or one facing
// the wrong way.
TEST_F(DsgnBoatLoadableExportTest, AClothThatDoesNotLoadIsRefusedNamingTheSailAndTheFile) {
    struct Case {
        const char* name;
        void (*breakCloth)(const TempFolder& here);
        int32_t code;
    };
    // The three damages give three codes: no file, a file of 600 equal letters that is no mesh at
    // all, and a real mesh that ends halfway. The last begins correctly and fails only while it is
    // being read, so it is told apart from a wrong format.
    const Case cases[] = {
        {"removed", [](const TempFolder& here) { std::filesystem::remove(here.Path("jib.mvmesh")); },
         kErrorFileNotFound},
        {"spoilt", [](const TempFolder& here) { here.Write("jib.mvmesh", std::string(600, 'x')); }, kErrorFileFormat},
        {"cut short",
         [](const TempFolder& here) {
             const std::string whole = here.Read("jib.mvmesh");
             here.Write("jib.mvmesh", whole.substr(0, whole.size() / 2));
         },
         0x3c},
    };
    SceneHolder holder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        DsgnWriteSailCloth(here, "jib.mvmesh");
        auto boat = Boat(holder.manager);
        const StrW cloth = here.W("jib.mvmesh"), source(u"jib.blend"), name(u"Jib");
        int32_t error = -1;
        CDsgnJib* jib = boat->CreateJib(nullptr);
        jib->SetName(&name);
        // The cloth is loaded when the names are set, and the answer 0 shows that it was good at
        // that time. Whatever fails later comes from the damage done after the save.
        jib->GetSailVisual()->SetFileNames(&cloth, &source, &error);
        ASSERT_EQ(error, 0);
        const StrW file = here.W("d.sdsg");
        ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
        c.breakCloth(here);
        bool checked = false;
        for (const std::string& message : LoadableCheckAll(*boat))
            checked = checked || LoadableMentions(message, {"Jib", here.Path("jib.mvmesh")});
        EXPECT_TRUE(checked) << "the full check names the sail and its file";
        ExpectRefused(*boat, holder, here, c.code, {"Jib", here.Path("jib.mvmesh")});
    }
}

// A sound the simulated boat loads: gone, or no wave file.
TEST_F(DsgnBoatLoadableExportTest, ASoundThatDoesNotLoadIsRefusedNamingThePartAndTheFile) {
    // Only the export is tried here, not the build. A missing file has to give the same code as a
    // missing figure or cloth, while for a file that is no sound any code other than 0 will do.
    SceneHolder holder;
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "not a wave file" : "missing");
        TempFolder here;
        if (present)
            here.Write("horn.wav", std::string(100, 'x'));
        auto boat = Boat(holder.manager);
        const StrW horn = here.W("horn.wav"), name(u"Tern");
        // The horn belongs to the boat itself, so the message is expected to give the boat's name
        // beside the path of the sound.
        boat->SetName(&name);
        boat->SetSndHorn(&horn);
        const StrW file = here.W("d.sdsg");
        int32_t error = -1;
        ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
        const std::set<std::string> before = LoadableFolderNames(here);
        EXPECT_FALSE(boat->Export(&error));
        if (present)
            EXPECT_NE(error, 0);
        else
            EXPECT_EQ(error, kErrorFileNotFound) << "as a missing figure or cloth";
        EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat->GetErrorText()), {"Tern", here.Path("horn.wav")}))
            << LoadableAscii(*boat->GetErrorText());
        EXPECT_EQ(LoadableFolderNames(here), before);
    }
}

// NaN or an infinity given to a design setter leaves the value it held: the boat still exports.
TEST_F(DsgnBoatLoadableExportTest, ASetterGivenANonFiniteNumberKeepsItsValue) {
    SceneHolder holder;
    auto boat = Boat(holder.manager);
    IDsgnBoat* face = boat.get();
    IDsgnSimpleEngine* engine = face->GetSimpleScrewUnit()->GetEngine();
    IDsgnSimpleScrew* screw = engine->GetScrew();
    IDsgnHull* hull = face->GetHull(0);
    IDsgnHydroFoil* keel = hull->GetKeel(0);
    IDsgnFrame* unit = face->GetSimpleScrewUnit();
    // These rows need std::function and not plain function pointers, since the lambdas capture the
    // parts they set and read.
    struct Value {
        const char* name;
        std::function<void(float)> set;
        std::function<float()> get;
    };
    const Value values[] = {
        {"screw FMax", [&](float v) { screw->SetFMax(v); }, [&] { return screw->GetFMax(); }},
        {"engine VRMax", [&](float v) { engine->SetVRMax(v); }, [&] { return engine->GetVRMax(); }},
        {"hull Cw", [&](float v) { hull->SetCw(v); }, [&] { return hull->GetCw(); }},
        {"keel Cd0", [&](float v) { keel->SetCd0(v); }, [&] { return keel->GetCd0(); }},
        {"boat righting factor", [&](float v) { face->SetRightMomentFactor(v); },
         [&] { return face->GetRightMomentFactor(); }},
        {"boat mass",
         [&](float v) {
             // The centre and the inertia are good values, so a refusal can only come from the
             // mass.
             const SFloat3 centre = {0, 0, 0.2f}, inertia = {800, 2000, 2400};
             face->SetMassProperties(v, &centre, &inertia);
         },
         [&] { return face->GetMass(); }},
        {"boat inertia, one axis",
         [&](float v) {
             // Only y is bad while the other two axes are finite, so a check that looked at the
             // first component alone would let it through. The rows for the hull's drag and the
             // frame's position do the same with x.
             const SFloat3 inertia = {800, v, 2400};
             face->SetInertia(&inertia);
         },
         [&] { return face->GetInertia()->y; }},
        {"hull air drag, one axis",
         [&](float v) {
             const SFloat3 cd = {v, 1, 1};
             hull->SetCdAero(&cd);
         },
         [&] { return hull->GetCdAero()->x; }},
        {"frame position, one axis",
         [&](float v) {
             const SFloat3 at = {v, 0, 0};
             unit->SetPos0(&at);
         },
         [&] { return unit->GetPos0()->x; }},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const Value& value : values) {
        SCOPED_TRACE(value.name);
        const float held = value.get();
        for (const float bad : {nan, inf, -inf}) {
            value.set(bad);
            // This also catches a stored NaN, because NaN compares unequal to everything, itself
            // included.
            EXPECT_EQ(value.get(), held) << bad;
        }
    }
    // A rope's point at such a place is refused as one on a frame of another boat is.
    IDsgnRope* rope = face->AddRope(nullptr);
    // Again just one component is bad. The hull is a frame of this boat, so the place alone is the
    // reason for the null answer, and the count shows that no point was left behind.
    const SFloat3 nowhere = {0, nan, 0};
    EXPECT_EQ(rope->AddPoint(hull, &nowhere, 1), nullptr);
    EXPECT_EQ(rope->GetPointCount(), 0);
    // The rope has no points and was added only for this check. With it gone, the export that
    // follows sees the boat as it was built, apart from the setters tried above.
    face->RemoveRope(rope);
    TempFolder here;
    const StrW path = here.W("Temp.mvshp");
    int32_t error = -1;
    // ExportSim is given its path, so unlike Export it works on a design that was never saved.
    boat->ExportSim(&path, &error);
    EXPECT_EQ(error, 0) << LoadableAscii(*boat->GetErrorText());
}

// A value the physics file's reader refuses that no setter kept out (a design file's mass point), and
// a screw that would push astern at full ahead: the check names the part, the export refuses it.
TEST_F(DsgnBoatLoadableExportTest, AValueTheReaderRefusesIsNamedWithItsPartBeforeWriting) {
    struct Case {
        const char* name;
        void (*spoil)(IDsgnBoat* boat);
        std::vector<std::string> named;
    };
    // The first two go straight to the mass record, which takes NaN and infinity without
    // complaint. The third uses a setter, but -2000 is a finite number and is therefore kept. All
    // three are refused with the same code, so the names and values in the message are what tells
    // them apart.
    const Case cases[] = {
        {"a mass point at NaN",
         [](IDsgnBoat* boat) {
             IDsgnHydroFoil* keel = boat->GetHull(0)->GetKeel(0);
             const StrW name(u"Fin");
             keel->SetName(&name);
             keel->GetMassRecord()->AddPointMass(40, {0, std::numeric_limits<float>::quiet_NaN(), 0});
         },
         {"Fin", "Position", "NaN"}},
        {"an infinite mass",
         [](IDsgnBoat* boat) {
             boat->GetMassRecord()->AddPointMass(std::numeric_limits<float>::infinity(), {0, 0, 0});
         },
         {"Road", "Mass", "infinity"}},
        {"a negative thrust",
         [](IDsgnBoat* boat) { boat->GetSimpleScrewUnit()->GetEngine()->GetScrew()->SetFMax(-2000); },
         {"Screw", "FMax", "-2000"}},
    };
    SceneHolder holder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        auto boat = Boat(holder.manager);
        c.spoil(boat.get());
        const StrW file = here.W("d.sdsg");
        int32_t error = -1;
        // Saving does not judge the values: the spoilt design is written without an error, and
        // only the check, the export and the build object to it.
        ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
        bool checked = false;
        for (const std::string& message : LoadableCheckAll(*boat))
            checked = checked || LoadableMentions(message, c.named);
        EXPECT_TRUE(checked) << "the full check names the part and the value";
        ExpectRefused(*boat, holder, here, kErrorInvalidData, c.named);
    }
}

// A cylinder attached to no frame would be written as one the simulator's reader refuses.
TEST_F(DsgnBoatLoadableExportTest, ACylinderAttachedToNoFrameIsNamedAndRefused) {
    SceneHolder holder;
    TempFolder here;
    auto boat = Boat(holder.manager);
    // The cylinder is created with no frame to attach to, and that is the state under test. The
    // cast leads from the type AddCylinder returns to the interface with SetAttachFrame, and gives
    // null if the object is something else.
    auto* cylinder = dynamic_cast<IDsgnCylinder*>(boat->GetHull(0)->AddCylinder(nullptr));
    ASSERT_NE(cylinder, nullptr);
    const StrW name(u"Ram");
    cylinder->SetName(&name);
    const StrW file = here.W("d.sdsg");
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
    bool checked = false;
    for (const std::string& message : LoadableCheckAll(*boat))
        checked = checked || LoadableMentions(message, {"Ram", "no frame"});
    EXPECT_TRUE(checked) << "the full check names the cylinder";
    ExpectRefused(*boat, holder, here, kErrorInvalidData, {"Ram", "no frame"});
    // Attached, it exports and builds.
    cylinder->SetAttachFrame(boat->GetSimpleScrewUnit(), &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(boat->Export(&error)) << LoadableAscii(*boat->GetErrorText());
    const SDouble2 geo = {0.9163, 0.0742};
    boat->BuildSim(holder.scene, &geo, 0.5f, &error);
    EXPECT_EQ(error, 0) << LoadableAscii(*boat->GetErrorText());
    EXPECT_NE(boat->GetSimPhysics(), nullptr);
}

// A boat without a name is named in the mass refusal as the check names unnamed parts.
TEST_F(DsgnBoatLoadableExportTest, TheMassRefusalNamesAnUnnamedBoat) {
    SceneHolder holder;
    // This boat is made directly, without the helper, so it has neither a name nor a mass. The
    // mass is what gets refused, and the missing name is what the message has to cope with.
    CDsgnBoat boat(holder.manager, StrW());
    TempFolder here;
    const StrW path = here.W("Temp.mvshp");
    int32_t error = -1;
    boat.ExportSim(&path, &error);
    EXPECT_EQ(error, kErrorInvalidData);
    // The whole text is compared here, not just parts of it: with no name to print, ":Boat" stands
    // in its place. The check has to give the very same sentence as its first message.
    EXPECT_EQ(LoadableAscii(*boat.GetErrorText()), "Mass or Inertia not valid of :Boat");
    const std::vector<std::string> messages = LoadableCheckAll(boat);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Mass or Inertia not valid of :Boat");
}

// A folder that cannot be written and a full disk: the save, the export and the build each say where.
TEST_F(DsgnBoatLoadableExportTest, AFailedWriteNamesTheFileItCouldNotWrite) {
    SceneHolder holder;
    const SDouble2 geo = {0.9163, 0.0742};
    {
        SCOPED_TRACE("full disk");
        TempFolder here;
        auto boat = Boat(holder.manager);
        const StrW file = here.W("d.sdsg");
        int32_t error = -1;
        // This first save runs with writing unhindered, so the design has a file of its own and
        // Export knows where to write.
        ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
        // The limit lets 100 bytes through and then fails every write with ENOSPC, as a full disk
        // would. It applies to the whole process and not to one file, so it is lifted right after
        // the step; otherwise later steps would fail as well.
        const auto full = [](const std::function<void()>& step) {
            platform::FileFailWritesAfter(100, ENOSPC);
            step();
            platform::FileFailWritesAfter(-1, 0);
        };
        full([&] { EXPECT_FALSE(boat->SaveAs(&file, &error)); });
        EXPECT_NE(error, 0);
        EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat->GetErrorText()), {here.Path("d.sdsg")}))
            << LoadableAscii(*boat->GetErrorText());
        full([&] { EXPECT_FALSE(boat->Export(&error)); });
        EXPECT_NE(error, 0);
        EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat->GetErrorText()), {here.Path("d.mvshp")}))
            << LoadableAscii(*boat->GetErrorText());
        full([&] { boat->BuildSim(holder.scene, &geo, 0.5f, &error); });
        EXPECT_NE(error, 0);
        // The build is not given a file name by the caller, so only the folder is looked for in
        // the message.
        EXPECT_NE(LoadableAscii(*boat->GetErrorText()).find(here.Path()), std::string::npos)
            << LoadableAscii(*boat->GetErrorText());
        EXPECT_EQ(boat->GetSimPhysics(), nullptr);
    }
    if (geteuid() == 0)
        return; // permissions do not hold back the superuser
    SCOPED_TRACE("read-only folder");
    TempFolder here;
    here.MakeFolder("ro");
    auto boat = Boat(holder.manager);
    const StrW file = here.W("ro/d.sdsg");
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
    // Reading and entering stay allowed and only writing is taken away. The file saved a moment
    // ago can still be found, but nothing can be created or renamed in the folder.
    std::filesystem::permissions(here.Path("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(boat->SaveAs(&file, &error));
    EXPECT_NE(error, 0);
    EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat->GetErrorText()), {here.Path("ro/d.sdsg")}))
        << LoadableAscii(*boat->GetErrorText());
    EXPECT_FALSE(boat->Export(&error));
    EXPECT_NE(error, 0);
    EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat->GetErrorText()), {here.Path("ro/d.mvshp")}))
        << LoadableAscii(*boat->GetErrorText());
    // Deleting files needs write permission on their folder, so it is given back before the
    // temporary folder is cleaned up.
    std::filesystem::permissions(here.Path("ro"), std::filesystem::perms::owner_all);
}

// A save that cannot write or put in place the binary file leaves both files of the pair as they were
// (the text copy used to hold the new design beside the old binary file) and names the file.
TEST_F(DsgnBoatLoadableExportTest, ASaveThatFailsOnTheBinaryFileKeepsThePair) {
    struct Case {
        const char* name;
        bool folderInPlace; // else the disk fills up while the binary file is written
    };
    for (const Case& c : {Case{"a folder in the binary file's place", true}, Case{"full disk", false}}) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        // No manager is needed, since the boat is only saved and not simulated.
        auto boat = Boat(nullptr);
        const StrW file = here.W("d.sdsg"), probe = here.W("probe.sdsg"), renamed(u"Renamed");
        int32_t error = -1;
        ASSERT_TRUE(boat->SaveAs(&file, &error)) << error;
        // The new name makes the new design differ from the one on disk. Without it, unchanged
        // files after the failed save would prove nothing.
        boat->SetName(&renamed);
        // The new design's text copy, written elsewhere, tells where the binary file's bytes begin.
        ASSERT_TRUE(boat->SaveAs(&probe, &error)) << error;
        // The save to the probe cleared the flag. It is set again so that the last check can tell
        // whether the failed save leaves it alone.
        boat->SetModified(true);
        // The text copy is written before the binary file, so its size says how far to let the
        // writing go. With a text of 5000 bytes the limit becomes 5016, and the disk is full 16
        // bytes into the binary file, when the new text is already complete but must not yet
        // replace the old one.
        const int64_t textBytes = int64_t(here.Read("probe.sdsg.txt").size());
        if (c.folderInPlace) {
            // A file cannot be renamed onto a folder. Here both files can be written in full, and
            // the save fails only when the binary one is put in its place.
            std::filesystem::remove(here.Path("d.sdsg"));
            here.MakeFolder("d.sdsg");
        }
        const std::string oldText = here.Read("d.sdsg.txt");
        const std::string oldBinary = c.folderInPlace ? std::string() : here.Read("d.sdsg");
        const std::set<std::string> before = LoadableFolderNames(here);
        if (!c.folderInPlace)
            platform::FileFailWritesAfter(textBytes + 16, ENOSPC);
        EXPECT_FALSE(boat->SaveAs(&file, &error));
        // The limit is lifted before anything else is done, and in the other case, where none was
        // set, the call changes nothing.
        platform::FileFailWritesAfter(-1, 0);
        EXPECT_NE(error, 0);
        EXPECT_EQ(here.Read("d.sdsg.txt"), oldText) << "the text copy keeps the old design";
        if (!c.folderInPlace) {
            EXPECT_EQ(here.Read("d.sdsg"), oldBinary);
        }
        EXPECT_EQ(LoadableFolderNames(here), before) << "no temporary file is left";
        EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat->GetErrorText()), {here.Path("d.sdsg")}))
            << LoadableAscii(*boat->GetErrorText());
        EXPECT_EQ(LoadableAscii(*boat->GetErrorText()).find(".~kv"), std::string::npos)
            << "the file the user named, not its temporary name";
        EXPECT_TRUE(boat->IsModified());
    }
}

// The files exported, a linked file goes before the build loads them: the build names it.
TEST_F(DsgnBoatLoadableExportTest, ALoadThatFailsOnALinkedFileNamesIt) {
    SceneHolder holder;
    TempFolder here;
    DsgnWriteSailCloth(here, "jib.mvmesh");
    auto boat = Boat(holder.manager);
    const StrW cloth = here.W("jib.mvmesh"), source(u"jib.blend");
    int32_t error = -1;
    boat->CreateJib(nullptr)->GetSailVisual()->SetFileNames(&cloth, &source, &error);
    ASSERT_EQ(error, 0);
    const StrW path = here.W("Temp.mvshp");
    // Export and creation are called one after the other, not through BuildSim, so that the cloth
    // can be removed between them. The export still finds it and answers 0, and the failure
    // belongs to the loading alone.
    boat->ExportSim(&path, &error);
    ASSERT_EQ(error, 0);
    std::filesystem::remove(here.Path("jib.mvmesh"));
    const SDouble2 geo = {0.9163, 0.0742};
    boat->CreateSim(&path, holder.scene, &geo, 0.5f, &error);
    EXPECT_EQ(error, kErrorFileNotFound);
    EXPECT_TRUE(LoadableMentions(LoadableAscii(*boat->GetErrorText()), {here.Path("jib.mvmesh")}))
        << LoadableAscii(*boat->GetErrorText());
    EXPECT_EQ(boat->GetSimPhysics(), nullptr);
}

// Every seed design that exports writes a boat file and a physics file that both load back.
TEST_F(DsgnBoatLoadableExportTest, EverySeedDesignThatExportsLoadsBack) {
    SceneHolder holder;
    const std::filesystem::path corpus = std::filesystem::path(KORVANEL_SOURCE_DIR) / "fuzz/corpus/DsgnBoatFile";
    int32_t exported = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string leaf = entry.path().filename().string();
        SCOPED_TRACE(leaf);
        TempFolder here;
        // Each seed gets a folder of its own, so that the files written beside it stay out of the
        // source tree and one seed's sounds cannot help the next.
        std::filesystem::copy_file(entry.path(), here.Path(leaf));
        auto boat = std::make_unique<CDsgnBoat>(holder.manager, StrW());
        int32_t error = -1;
        try {
            DsgnBoatLoad(here.W(leaf), false, boat.get(), &error);
        } catch (const CException&) {
            continue; // a seed the loader throws on is no design
        }
        // Seeds that the loader refuses are passed over as well: this test is about designs that
        // load, not about which ones do.
        if (error != 0)
            continue;
        // The ending is replaced by the export's own, so the results are read below as Temp.mvshp
        // and Temp.mvshpphys.
        const StrW path = here.W("Temp.ext");
        // The seeds weigh nothing and name sounds that are not beside them, which the export refuses
        // one by one: given a mass and the sounds, the rest of the design must export.
        for (int tries = 0; tries < 16; ++tries) {
            boat->ExportSim(&path, &error);
            const std::string text = LoadableAscii(*boat->GetErrorText());
            // The message gives the path between double quotes, and the text between the first two
            // is taken. Without a quote the first search answers npos, which the next statement
            // tests before it cuts anything out.
            const size_t open = text.find('"'), close = text.find('"', open + 1);
            const std::string named = open != std::string::npos && close != std::string::npos
                                          ? text.substr(open + 1, close - open - 1)
                                          : std::string();
            if (error == kErrorInvalidData && text.find("Mass") == 0) {
                const SFloat3 centre = {0, 0, 0.2f}, inertia = {800, 2000, 2400};
                // This meets the refusal of the mass, so the next round gets past it and shows
                // what else is wrong. Each round mends one thing, and the limit of 16 ends the
                // loop for a design that keeps being refused.
                boat->SetMassProperties(1200, &centre, &inertia);
            } else if (error != 0 && text.find("sound") != std::string::npos &&
                       named.rfind(here.Path() + "/", 0) == 0 && !std::filesystem::exists(named)) {
                // The path must lie inside the temporary folder and must not exist yet, so nothing
                // is written elsewhere and no file of the seed is replaced. Cutting off the folder
                // and its slash leaves the name that Write expects.
                here.Write(named.substr(here.Path().size() + 1), SilentWave());
            } else {
                // Reached when the export has worked, or when it was refused for a reason that is
                // not to be mended here; the check after the loop tells the two apart.
                break;
            }
        }
        EXPECT_EQ(error, 0) << LoadableAscii(*boat->GetErrorText());
        if (error != 0)
            continue;
        ++exported;
        auto sim = std::make_unique<CSimBoat>(holder.manager, StrW(u"059"), StrW(u"NED"), nullptr, RECT{0, 0, 0, 0});
        StrW text;
        SimBoatLoad(here.W("Temp.mvshp"), sim.get(), &error, &text);
        EXPECT_EQ(error, 0) << LoadableAscii(text);
        if (error != 0)
            continue;
        // The physics boat is built on the simulated boat just loaded, so the boat file has to
        // load first; if it does not, the physics file is not tried.
        auto physics = std::make_unique<CPhysBoat>(sim.get());
        PhysBoatLoad(here.W("Temp.mvshpphys"), physics.get(), &error);
        EXPECT_EQ(error, 0) << "the physics file beside it";
    }
    // Many paths above skip a seed, so without this count the test would pass even if no design
    // had been exported at all.
    EXPECT_GT(exported, 0);
}

} // namespace
