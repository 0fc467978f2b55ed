// Boat designs through libKorvanel.so as a host sees them: a new boat saved in both forms, loaded into
// another and saved again alike, its header read alone, a bad flag texture answered without an
// exception crossing into the host, and a design on a manager without a device.
#include "HostBoatFiles.h"

#include "korvanel/DsgnBoat.hpp"
#include "korvanel/SimMesh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Shared by all the boat tests: the started library and a temporary folder for the files they
// save.
class HostDsgnBoat : public HostStartedTest {
protected:
    // Reads in binary mode so that nothing is translated on the way. A file that cannot be opened
    // gives an empty string.
    std::string Bytes(const std::string& name) {
        std::ifstream in(temp.root + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    HostTempFolder temp;
};

TEST_F(HostDsgnBoat, ABoatIsSavedLoadedAndSavedAgainAndItsHeaderReadsAlone) {
    // Neither a simulation manager nor a flag texture is needed to create, save or load a design.
    KvDsgnBoat* boat = DsgnBoatCreate(nullptr, nullptr);
    ASSERT_NE(boat, nullptr);
    StrW* binary = HostStr(temp.root + "/host.sdsg");
    StrW* text = HostStr(temp.root + "/host.sdsg.txt");
    int32_t error = -1;
    // The flag before the error pointer picks the form: false writes the binary file, true the
    // text file.
    DsgnBoatSave1_0_0_0(binary, boat, false, &error);
    ASSERT_EQ(error, 0);
    DsgnBoatSave1_0_0_0(text, boat, true, &error);
    ASSERT_EQ(error, 0);

    KvDsgnBoat* loaded = DsgnBoatCreate(nullptr, nullptr);
    // Both loads go into the same object, text first and binary second, so the second has to
    // replace what the first left there.
    DsgnBoatLoad(text, false, loaded, &error);
    ASSERT_EQ(error, 0);
    DsgnBoatLoad(binary, false, loaded, &error);
    EXPECT_EQ(error, 0) << "a boat with only its crew has no parts to duplicate";
    StrW* again = HostStr(temp.root + "/again.sdsg");
    DsgnBoatSave1_0_0_0(again, loaded, false, &error);
    ASSERT_EQ(error, 0);
    // Comparing whole files covers every stored value at once, also those that no getter in this
    // test reads.
    EXPECT_EQ(Bytes("again.sdsg"), Bytes("host.sdsg"));
    // The second argument decides whether the text form is accepted: the same file loaded above
    // with false is refused with true.
    DsgnBoatLoad(text, true, loaded, &error);
    EXPECT_NE(error, 0) << "the text form refused on request";

    // The handle and the interface are two views of one object: the exports take the handle, the
    // getters go through the interface, and it is deleted once, through the handle.
    KvDsgnBoatFileHeader* handle = DsgnBoatFileHeaderCreate();
    IDsgnBoatFileHeader* header = KvInterfaceOf<IDsgnBoatFileHeader>(handle);
    DsgnBoatLoadFileHeader(binary, true, handle, &error);
    ASSERT_EQ(error, 0);
    uint32_t version = 0;
    header->GetFileVersion(&version);
    EXPECT_EQ(version, 0x01000000u);
    header->GetBoatVersion(&version);
    EXPECT_EQ(version, 0x01000000u);
    EXPECT_EQ(header->GetProductID(), 29u);
    EXPECT_EQ(header->GetShipType(), 1);
    // The header's lists are engine string lists: the list exports read them.
    EXPECT_EQ(StrWListGetCount(reinterpret_cast<KvStrWList*>(header->GetNames())), 9);
    EXPECT_EQ(StrWListGetCount(reinterpret_cast<KvStrWList*>(header->GetDescriptions())), 9);
    // Changes the header in memory; nothing is written back to the boat's file.
    header->SetProductID(7);
    EXPECT_EQ(header->GetProductID(), 7u);

    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    ObjectDelete(reinterpret_cast<KvObject*>(loaded));
    ObjectDelete(reinterpret_cast<KvObject*>(boat));
    StrWDelete(again);
    StrWDelete(text);
    StrWDelete(binary);
}

TEST_F(HostDsgnBoat, AHostBuildsABoatThroughItsInterfacesAndReadsItBack) {
    KvDsgnBoat* handle = DsgnBoatCreate(nullptr, nullptr);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    ASSERT_NE(boat, nullptr);
    // A new design counts as modified until it has been saved; SaveAs below clears the state.
    EXPECT_TRUE(boat->IsModified());
    EXPECT_EQ(boat->GetProductID(), 29u);
    ASSERT_NE(boat->GetCrew(), nullptr);
    IDsgnCompass* compass = boat->CreateCompass(nullptr);
    ASSERT_NE(compass, nullptr);
    // The second call answers null and not the existing compass, so a caller who wants that one
    // has to use GetCompass.
    EXPECT_EQ(boat->CreateCompass(nullptr), nullptr) << "one compass per boat";
    StrW* name = HostStr("Binnacle");
    compass->SetName(name);
    // 1.5 and 0.25 have exact binary forms, so the value can be compared for equality after its
    // trip through the file.
    const SFloat3 pos0 = {1.5f, 0, 0.25f};
    compass->SetPos0(&pos0);
    EXPECT_EQ(compass->GetParent(), boat);
    EXPECT_EQ(compass->GetRoot(), boat);
    // The crew that a new boat already has, and the compass. The valid indexes are 0 and 1, and
    // GetChild answers null for 2.
    EXPECT_EQ(boat->GetChildCount(), 2);
    EXPECT_EQ(boat->GetChild(2), nullptr);
    StrW* path = HostStr(temp.root + "/interface.sdsg");
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(path, &error)) << error;
    EXPECT_FALSE(boat->IsModified());

    IDsgnBoat* loaded = KvInterfaceOf<IDsgnBoat>(DsgnBoatCreate(nullptr, nullptr));
    ASSERT_TRUE(loaded->Open(path, &error)) << error;
    ASSERT_NE(loaded->GetCompass(), nullptr);
    EXPECT_EQ(std::u16string(loaded->GetCompass()->GetName()->chars), u"Binnacle");
    EXPECT_EQ(loaded->GetCompass()->GetPos0()->x, 1.5f);
    EXPECT_EQ(loaded->GetGPS(), nullptr);
    // Deletes the part through its owner; the compass pointer must not be used after this, and
    // GetCompass answers null.
    loaded->DeleteCompass();
    EXPECT_EQ(loaded->GetCompass(), nullptr);

    ObjectDelete(reinterpret_cast<KvObject*>(static_cast<CObject*>(loaded)));
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    StrWDelete(path);
    StrWDelete(name);
}

// A manager made without a 3D root has no device: the hull's clip mesh, which only the sea's drawing
// uses, loads there all the same, while a mesh visual, which needs one, is refused with 0xc.
TEST_F(HostDsgnBoat, OnAManagerWithoutADeviceTheClipMeshLoadsAndMeshVisualsAreRefused) {
    // Selects OpenAL Soft's silent backend, so that no sound device is needed. It has to be set
    // before the manager is created, and it stays set for the rest of the process.
    setenv("ALSOFT_DRIVERS", "null", 1);
    KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(manager, nullptr);
    KvDsgnBoat* handle = DsgnBoatCreate(manager, nullptr);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    IDsgnHull* hull = boat->AddHull(nullptr);
    ASSERT_NE(hull, nullptr);
    // The smallest mesh there is: one triangle, with vertex 0 left at the origin and everything
    // but the positions zero.
    std::vector<SMeshVertex> vertices(3, SMeshVertex{});
    vertices[1].position = {1, 0, 0};
    vertices[2].position = {0, 1, 0};
    int32_t error = -1;
    HostWriteMesh(temp.root + "/clip.mvmesh", vertices, {0, 1, 2}, &error);
    ASSERT_EQ(error, 0);
    StrW* clip = HostStr(temp.root + "/clip.mvmesh");

    error = -1;
    hull->SetWaveFieldClipMesh(clip, &error);
    EXPECT_EQ(error, 0);
    // The hull keeps the path it was given, which can be read back after a successful load.
    EXPECT_EQ(std::u16string(hull->GetWaveFieldClipMesh()->chars), std::u16string(clip->chars));

    error = -1;
    KvSimMeshVisual* visual = SimMeshVisualCreate(manager, clip, &error);
    EXPECT_EQ(error, 0xc);
    ObjectDelete(reinterpret_cast<KvObject*>(visual));
    // Set back to -1, or the 0xc left by the call before would satisfy the check on AddMesh.
    error = -1;
    EXPECT_EQ(hull->AddMesh(clip, nullptr, &error), nullptr);
    EXPECT_EQ(error, 0xc);

    // The boat was made on the manager, so it is deleted while the manager still exists.
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
    StrWDelete(clip);
}

TEST_F(HostDsgnBoat, AHostEditsARopeAndASheetAndReadsPointsIndicesAndChecksBack) {
    KvDsgnBoat* handle = DsgnBoatCreate(nullptr, nullptr);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    ASSERT_NE(boat, nullptr);
    IDsgnRope* rope = boat->AddRope(nullptr);
    IDsgnMainsheet* sheet = boat->CreateMainsheet(nullptr);
    ASSERT_NE(rope, nullptr);
    ASSERT_NE(sheet, nullptr);
    const SFloat3 points[] = {{0, 0, 0}, {1, 0, 0.5f}, {2, 0, 1}};
    // The rope and the sheet get the same positions but different segment counts, 4 and 2.
    for (const SFloat3& at : points) {
        ASSERT_NE(rope->AddPoint(boat, &at, 4), nullptr);
        ASSERT_NE(sheet->AddPoint(boat, &at, 2), nullptr);
    }
    // Both indexes refer to positions in the point list, so they have to follow when an earlier
    // point is deleted.
    sheet->SetPullyIndex(1);
    sheet->SetHandIndex(2);
    const SFloat3 moved = {1, 0.25f, 0.75f};
    // Point 1 is moved first and then becomes point 0 when the first is deleted, which is why the
    // checks below find y = 0.25 at index 0.
    rope->SetPointPos(1, &moved);
    sheet->SetPointPos(1, &moved);
    rope->DeletePoint(0);
    sheet->DeletePoint(0);

    ASSERT_EQ(rope->GetPointCount(), 2);
    const SDsgnRopePoint* first = rope->GetPoint(0);
    EXPECT_EQ(first->Frame, static_cast<IDsgnFrame*>(boat));
    EXPECT_EQ(first->Pos.y, 0.25f);
    EXPECT_EQ(first->SegmentCount, 4);
    EXPECT_FALSE(first->Fixed);
    // A point's LTotal reads -1 here, after adding, moving and deleting points on a design that is
    // not being simulated.
    EXPECT_EQ(first->LTotal, -1.0f);
    EXPECT_EQ(rope->GetPoint(2), nullptr);
    void** listed = nullptr;
    int32_t count = 0;
    boat->GetItemArray(&listed, &count);
    // Two points are left on the rope and two on the sheet.
    EXPECT_EQ(count, 4) << "one entry per point left";
    // Deleting point 0 moved both indexes down by one, from 1 and 2 to 0 and 1, so they still mark
    // the same points.
    EXPECT_EQ(sheet->GetPullyIndex(), 0);
    EXPECT_EQ(sheet->GetHandIndex(), 1);

    const StrW* sheetName = sheet->GetName();
    KvStrWList* messages = StrWListCreate();
    // The pully index has come down to 0, the first point, which the check reports. The hand index
    // 1 adds no message, so exactly one is expected.
    sheet->Check(KvStrWListOf(messages), nullptr);
    ASSERT_EQ(StrWListGetCount(messages), 1);
    const StrW* message = StrWListGetStr(messages, 0);
    EXPECT_EQ(std::u16string(message->chars, size_t(message->length)),
              u"Pully index can not be the first point of " + std::u16string(sheetName->chars, size_t(sheetName->length)));
    ObjectDelete(reinterpret_cast<KvObject*>(messages));

    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

TEST_F(HostDsgnBoat, AFlagTextureThatCannotBeLoadedGivesNullAndTellsTheMessageHook) {
    std::u16string told;
    // The lambda captures nothing so that it converts to a plain function pointer; the string it
    // writes to reaches it as the context.
    MessageBoxSetHook(
        [](void* context, const char16_t* message, const char16_t*, uint32_t) -> int32_t {
            *static_cast<std::u16string*>(context) = message;
            return 1;
        },
        &told);
    StrW* flag = HostStr(temp.root + "/missing.tga");
    EXPECT_EQ(DsgnBoatCreate(nullptr, flag), nullptr);
    // The hook holds the address of the local string, so it is removed before that string goes out
    // of scope.
    MessageBoxSetHook(nullptr, nullptr);
    EXPECT_NE(told.find(u"Flag texture does not exists."), std::u16string::npos) << std::string(told.begin(), told.end());
    StrWDelete(flag);
}

// A refused export or save keeps its error code, and the boat's error text tells the user which
// member or file to mend.
TEST_F(HostDsgnBoat, ARefusedExportNamesTheMemberAndARefusedSaveTheFile) {
    KvDsgnBoat* handle = DsgnBoatCreate(nullptr, nullptr);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    ASSERT_NE(boat, nullptr);
    // Reads the text anew at each call, since every refused operation puts its own message there.
    const auto text = [boat] {
        return std::u16string(boat->GetErrorText()->chars, size_t(boat->GetErrorText()->length));
    };
    StrW* name = HostStr("Helmsman");
    IDsgnCrewMember* member = boat->GetCrew()->AddGroup()->CreateCrewMember(nullptr);
    member->SetName(name);
    // The design gets a folder of its own, which allows the figure path further down to lie
    // outside it.
    std::filesystem::create_directory(temp.root + "/design");
    StrW* file = HostStr(temp.root + "/design/host.sdsg");
    int32_t error = -1;
    ASSERT_TRUE(boat->SaveAs(file, &error)) << error;
    // A member without a figure file does not hinder saving; the export is what refuses it. The
    // next checks show that it names the member and leaves no host.mvshp behind.
    EXPECT_FALSE(boat->Export(&error));
    EXPECT_EQ(error, 0x10000);
    EXPECT_EQ(text(), u"Helmsman has no figure file.");
    EXPECT_FALSE(std::filesystem::exists(temp.root + "/design/host.mvshp"));

    const std::string outside = temp.root + "/figures/sailor.mvobj";
    StrW* figure = HostStr(outside);
    // The result of this call is not checked; the refusal is looked for at SaveAs, which writes
    // error again. The path points to a folder beside the design's and not below it.
    member->SetFileName(figure, &error);
    EXPECT_FALSE(boat->SaveAs(file, &error));
    EXPECT_EQ(error, 0x14);
    EXPECT_NE(text().find(std::u16string(outside.begin(), outside.end())), std::u16string::npos);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    StrWDelete(figure);
    StrWDelete(file);
    StrWDelete(name);
}

// The keel casts answer each keel kind as itself and every other design frame as null.
TEST_F(HostDsgnBoat, TheKeelCastsTellTheFiveKeelKindsApart) {
    KvDsgnBoat* handle = DsgnBoatCreate(nullptr, nullptr);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    IDsgnHull* hull = boat->AddHull(nullptr);
    ASSERT_NE(hull, nullptr);
    // The order has to match the casts below, because the loop expects cast c to succeed for keel
    // c and for no other.
    IDsgnFrame* keels[5] = {hull->CreateCantingKeel(nullptr), hull->CreateDaggerboard(nullptr),
                            hull->CreateFixedKeel(nullptr), hull->CreateLeeboard(nullptr),
                            hull->CreateSwingKeel(nullptr)};
    IDsgnRudder* rudder = hull->CreateRudder(nullptr);
    // Two foils, the hull and the boat: design frames that are no keels, though some of them hang
    // on the same hull.
    IDsgnFrame* others[4] = {rudder->CreateRudderFoil(nullptr), hull, boat,
                             boat->CreateSimpleScrewUnit(nullptr)->CreateHydroFoil(nullptr)};
    using Cast = void* (*)(KvDsgnFrame*);
    // The exports return different pointer types. Wrapping each in a lambda that answers void*
    // lets one table and one loop cover them.
    const Cast casts[5] = {
        [](KvDsgnFrame* f) -> void* { return DynCastCDsgnCantingKeel(f); },
        [](KvDsgnFrame* f) -> void* { return DynCastCDsgnDaggerboard(f); },
        [](KvDsgnFrame* f) -> void* { return DynCastCDsgnFixedKeel(f); },
        [](KvDsgnFrame* f) -> void* { return DynCastCDsgnLeeboard(f); },
        [](KvDsgnFrame* f) -> void* { return DynCastCDsgnSwingKeel(f); },
    };
    // Goes to CObject first and from there to the handle, so handles made from different
    // interfaces can be compared by address.
    auto handleOf = [](IDsgnFrame* frame) { return reinterpret_cast<KvDsgnFrame*>(static_cast<CObject*>(frame)); };
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        // Of the 25 pairs the five with k == c have to answer the very handle passed in, and the
        // other twenty null.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(casts[c](handleOf(keels[k])), k == c ? static_cast<void*>(handleOf(keels[k])) : nullptr);
        for (IDsgnFrame* other : others)
            EXPECT_EQ(casts[c](handleOf(other)), nullptr);
        EXPECT_EQ(casts[c](nullptr), nullptr);
    }
    // Index 4 is the swing keel in the list above. Setting a value and reading it back shows that
    // the pointer works and is not merely non-null.
    IDsgnSwingKeel* swing = KvInterfaceOf<IDsgnSwingKeel>(DynCastCDsgnSwingKeel(handleOf(keels[4])));
    swing->SetRyMax(0.5f);
    EXPECT_EQ(swing->GetRyMax(), 0.5f) << "the cast answers a usable interface";
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

} // namespace

namespace {

TEST_F(HostDsgnBoat, AHostHangsAMainsailOnTheBracketAndEditsItsBattensAndLabels) {
    KvDsgnBoat* handle = DsgnBoatCreate(nullptr, nullptr);
    IDsgnBoat* boat = KvInterfaceOf<IDsgnBoat>(handle);
    IDsgnMast* mast = boat->CreateMast(nullptr);
    ASSERT_NE(mast, nullptr);
    IDsgnBoomBracket* bracket = mast->CreateBoomBracket(nullptr, nullptr);
    ASSERT_NE(bracket, nullptr);
    IDsgnMainsail* mainsail = bracket->CreateMainsail(nullptr);
    ASSERT_NE(mainsail, nullptr);
    EXPECT_EQ(bracket->CreateMainsail(nullptr), nullptr) << "one mainsail a bracket";
    EXPECT_EQ(bracket->GetMainsail(), mainsail);
    EXPECT_EQ(mainsail->GetParent(), bracket);
    // Segment 4 is the last one; an index past the end answers null.
    ASSERT_NE(mainsail->GetSegment(4), nullptr);
    EXPECT_EQ(mainsail->GetSegment(5), nullptr);

    // The two battens differ in every size and in the flag, so the checks after the deletion can
    // tell which one is left.
    const SSailBatten first = {{0, 1}, {-2, 1.5f}, 0.5f, 0.25f, true};
    const SSailBatten second = {{0, 3}, {-1, 3.25f}, 0.25f, 0.125f, false};
    mainsail->AddBatten(&first);
    mainsail->AddBatten(&second);
    // The second batten moves down to index 0, and index 1 then answers null.
    mainsail->DeleteBatten(0);
    ASSERT_EQ(mainsail->GetBattenCount(), 1);
    EXPECT_EQ(mainsail->GetBatten(0)->P2.y, 3.25f);
    EXPECT_FALSE(mainsail->GetBatten(0)->FullBatten);
    EXPECT_EQ(mainsail->GetBatten(1), nullptr);

    IDsgnSailVisual* visual = mainsail->GetSailVisual();
    ASSERT_NE(visual, nullptr);
    const SFloat2 pos = {-1, 2};
    const SFloat4 colour = {1, 0, 0, 1};
    int32_t error = -1;
    // The numbers are all different, so an argument stored in the wrong field would show up: R has
    // to be 0.25, the second of the two sizes, and not 0.5.
    visual->AddLabel(&pos, &colour, 0.5f, 0.25f, -1, 1, 2, &error);
    EXPECT_EQ(error, 0) << "without a cloth file nothing is rebuilt";
    ASSERT_EQ(visual->GetLabelCount(), 1);
    const SSailLabel* label = visual->GetLabel(0);
    EXPECT_EQ(label->R, 0.25f);
    EXPECT_EQ(label->Side, -1);
    EXPECT_EQ(label->Type, 1);
    EXPECT_EQ(label->Align, 2);
    // An index outside the list deletes nothing, so the one label is still there for the next
    // call.
    visual->DeleteLabel(3, &error);
    EXPECT_EQ(visual->GetLabelCount(), 1);
    visual->DeleteLabel(0, &error);
    EXPECT_EQ(visual->GetLabelCount(), 0);
    EXPECT_EQ(visual->GetLabel(0), nullptr);

    // The visual and the batten data were reached through the mainsail, so none of those pointers
    // is used after this line.
    bracket->DeleteMainsail();
    EXPECT_EQ(bracket->GetMainsail(), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

} // namespace
