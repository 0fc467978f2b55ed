// A host that passes null for a value a design operation reads: on a boat with every part, each
// call answers its empty result (null, false, 0xc where it has an error slot) and changes nothing,
// the document staying unmodified. Each row once crashed or could crash on the null.
#include "HostSupport.h"

#include "korvanel/DsgnBoat.hpp"
#include "korvanel/Sim.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// One of each part a null value can reach, on one boat.
struct NullValueParts {
    // The test fills these pointers once and the rows all work on the same objects, so a row that
    // did change a part would be felt by the rows after it. Some rows count on how the test leaves
    // a part: one mesh and two keels on the hull, one point on the rope, one member in the group,
    // one mast position on the backstay.
    IDsgnBoat* boat;
    IDsgnCylinder* cylinder;
    IDsgnVisual* mesh;
    IDsgnHull* hull;
    IDsgnHydroFoil* keel;
    IDsgnDaggerboard* daggerboard;
    IDsgnRudderCrossbar* crossbar;
    IDsgnMast* mast;
    IDsgnSprit* sprit;
    IDsgnSpinnaker* spinnaker;
    IDsgnMainsail* mainsail;
    IDsgnJib* jib;
    IDsgnGennaker* gennaker;
    IDsgnGennakerPole* gennakerPole;
    IDsgnRope* rope;
    IDsgnMainsheet* sheet;
    IDsgnTraveler* traveler;
    IDsgnCrewMemberGroup* group;
    IDsgnCrewMember* member;
    IDsgnSelfTackingJibCar* car;
    IDsgnAnchor* anchor;
    IDsgnDualBackstay* backstay;
    IDsgnRail* rail;
    IDsgnSimpleEngine* engine;
};

// The call with null where a value belongs; true when it answered its empty result. `e` is the error
// slot of calls that have one.
struct NullValueCall {
    const char* name;
    bool refused; // has an error slot, which must say 0xc
    // A plain function pointer, so the lambdas in the table cannot capture and reach the parts
    // through p alone. On the second pass e is null, so a row only hands it on and does not read
    // through it.
    bool (*call)(NullValueParts& p, int32_t* e);
};

// The test runs the rows from top to bottom. Many rows have no answer to compare and use the comma
// operator, (call, true), which proves only that the call returns; what it did is then judged by
// the error slot, where it has one, and by the document's modified flag. In a new row, set the
// second value to true only for a call that writes an error code, since the test then demands 0xc.
const NullValueCall kNullValueCalls[] = {
    // IDsgnFrame, through the hull and through parts whose own classes take the value.
    {"Frame::CalcInertia", false,
     [](NullValueParts& p, int32_t*) {
         // The same variable is the result in the first call and the point in the second; its x
         // must still be 1 after both.
         SFloat3 out = {1, 2, 3};
         p.hull->CalcInertia(&out, nullptr, nullptr);
         p.hull->CalcInertia(nullptr, &out, nullptr);
         return out.x == 1;
     }},
    // No frame to convert into: the masses' own coordinates, as their own frame gives them.
    {"Frame::CalcInertia without a frame", false,
     [](NullValueParts& p, int32_t*) {
         const SFloat3 point = {0.5f, 0, 1};
         // The two results start out different, so calls that wrote nothing would not pass as
         // equal; with the hull's own frame and with none the numbers must match.
         SFloat3 own = {-1, -1, -1}, none = {-2, -2, -2};
         p.hull->CalcInertia(&own, &point, p.hull->GetSimFrame());
         p.hull->CalcInertia(&none, &point, nullptr);
         return own.x == none.x && own.y == none.y && own.z == none.z;
     }},
    {"Frame::GetMassAndCG", false,
     [](NullValueParts& p, int32_t*) { return p.hull->GetMassAndCG(nullptr), true; }},
    {"Frame::AddMesh", true,
     [](NullValueParts& p, int32_t* e) {
         const int32_t count = p.hull->GetMeshCount();
         return p.hull->AddMesh(nullptr, nullptr, e) == nullptr && p.hull->GetMeshCount() == count;
     }},
    {"Frame::SetGUID", false, [](NullValueParts& p, int32_t*) { return p.hull->SetGUID(nullptr), true; }},
    {"Frame::SetName", false,
     [](NullValueParts& p, int32_t*) {
         // The hull, the rope and the boat each get the null; the length checked is the hull's,
         // which the test named "Name", 4 characters.
         p.hull->SetName(nullptr);
         p.rope->SetName(nullptr);
         p.boat->SetName(nullptr);
         return p.hull->GetName()->length == 4;
     }},
    {"Frame::SetPos0", false, [](NullValueParts& p, int32_t*) { return p.hull->SetPos0(nullptr), true; }},
    {"Frame::SetPosDelta", false,
     [](NullValueParts& p, int32_t*) {
         p.hull->SetPosDelta(nullptr);
         p.daggerboard->SetPosDelta(nullptr);
         p.rail->SetPosDelta(nullptr);
         p.gennakerPole->SetPosDelta(nullptr);
         return true;
     }},
    {"Frame::Check", false,
     [](NullValueParts& p, int32_t*) {
         p.boat->Check(nullptr, nullptr);
         p.boat->CheckAll(nullptr, nullptr);
         p.member->Check(nullptr, nullptr);
         return true;
     }},
    {"Frame::SetR0", false, [](NullValueParts& p, int32_t*) { return p.hull->SetR0(nullptr), true; }},
    {"Frame::SetRMax", false, [](NullValueParts& p, int32_t*) { return p.hull->SetRMax(nullptr), true; }},
    {"Frame::SetRMin", false, [](NullValueParts& p, int32_t*) { return p.hull->SetRMin(nullptr), true; }},
    // IDsgnRootFrame: the document's files.
    {"Root::LoadFile", true,
     [](NullValueParts& p, int32_t* e) { return p.boat->LoadFile(nullptr, e), true; }},
    {"Root::SaveFile", true,
     [](NullValueParts& p, int32_t* e) { return p.boat->SaveFile(nullptr, false, e), true; }},
    {"Root::ExportSim", true,
     [](NullValueParts& p, int32_t* e) { return p.boat->ExportSim(nullptr, e), true; }},
    {"Root::Open", true, [](NullValueParts& p, int32_t* e) { return !p.boat->Open(nullptr, e); }},
    {"Root::SaveAs", true, [](NullValueParts& p, int32_t* e) { return !p.boat->SaveAs(nullptr, e); }},
    // Visuals: a plain mesh, the mast's, a rope's and the sails' cloths.
    {"Visual::SetFileNames", true,
     [](NullValueParts& p, int32_t* e) { return p.mesh->SetFileNames(nullptr, nullptr, e), true; }},
    {"Visual::SetName", false,
     [](NullValueParts& p, int32_t*) {
         p.mesh->SetName(nullptr);
         p.mast->GetMastVisual()->SetName(nullptr);
         p.rope->GetVisual()->SetName(nullptr);
         p.mainsail->GetSailVisual()->SetName(nullptr);
         p.spinnaker->GetSpinnakerVisual()->SetName(nullptr);
         return p.mesh->GetName()->length == 4;
     }},
    {"Cylinder::SetAttachPos", false,
     [](NullValueParts& p, int32_t*) { return p.cylinder->SetAttachPos(nullptr), true; }},
    // IDsgnBoatFileHeader is tested below: it has no document.
    {"SailVisual::AddLabel", true,
     [](NullValueParts& p, int32_t* e) {
         // Two cases share the row: no position, then a position with the second argument null.
         // The slot keeps the later call's code, so 0xc is checked for that one. The count is read
         // between them, but the pass without a slot repeats the row, and its count would show a
         // label the first pass had added.
         const SFloat2 pos = {};
         p.mainsail->GetSailVisual()->AddLabel(nullptr, nullptr, 1, 0, 0, 0, 0, e);
         return p.mainsail->GetSailVisual()->GetLabelCount() == 0 &&
                (p.mainsail->GetSailVisual()->AddLabel(&pos, nullptr, 1, 0, 0, 0, 0, e), true);
     }},
    {"SailVisual::AddTelltale", true,
     [](NullValueParts& p, int32_t* e) {
         p.mainsail->GetSailVisual()->AddTelltale(nullptr, e);
         return p.mainsail->GetSailVisual()->GetTelltaleCount() == 0;
     }},
    {"SailVisual::SetLabel", true,
     [](NullValueParts& p, int32_t* e) {
         // The sail has no label, so index 0 is out of range as well; the answer must still be
         // 0xc, the code for the null.
         return p.mainsail->GetSailVisual()->SetLabel(nullptr, 0, e), true;
     }},
    {"SailVisual::SetTelltale", true,
     [](NullValueParts& p, int32_t* e) {
         return p.mainsail->GetSailVisual()->SetTelltale(nullptr, 0, e), true;
     }},
    {"SailVisual::SetTelltaleSize", true,
     [](NullValueParts& p, int32_t* e) {
         return p.mainsail->GetSailVisual()->SetTelltaleSize(nullptr, e), true;
     }},
    {"SailVisual::SetTelltaleSizeLeech", true,
     [](NullValueParts& p, int32_t* e) {
         return p.spinnaker->GetSpinnakerVisual()->SetTelltaleSizeLeech(nullptr, e), true;
     }},
    {"Sail::AddBatten", false,
     [](NullValueParts& p, int32_t*) {
         p.mainsail->AddBatten(nullptr);
         return p.mainsail->GetBattenCount() == 0;
     }},
    {"Sail::SetBatten", false,
     [](NullValueParts& p, int32_t*) { return p.jib->SetBatten(nullptr, 0), true; }},
    {"Sail::SetSounds", false,
     [](NullValueParts& p, int32_t*) {
         p.jib->SetSndFlapping(nullptr);
         p.jib->SetSndNotHoisted(nullptr);
         p.gennaker->SetSndFlapping(nullptr);
         p.gennaker->SetSndNotHoisted(nullptr);
         p.spinnaker->SetSndFlapping(nullptr);
         p.spinnaker->SetSndNotHoisted(nullptr);
         return true;
     }},
    {"Gennaker::SetPoints", false,
     [](NullValueParts& p, int32_t*) {
         p.gennaker->SetBoatOrigin0(nullptr);
         p.gennaker->SetBoatReefPos(nullptr);
         p.gennaker->SetMastPos(nullptr);
         return true;
     }},
    {"Spinnaker::SetPoints", false,
     [](NullValueParts& p, int32_t*) {
         p.spinnaker->SetBoatReefPos(nullptr);
         p.spinnaker->SetMastPos(nullptr);
         p.spinnaker->SetSpinnakerSheetAttachPosP(nullptr);
         p.spinnaker->SetSpinnakerSheetAttachPosS(nullptr);
         return true;
     }},
    {"RopeVisual::SetTextureFileName", false,
     [](NullValueParts& p, int32_t*) { return p.rope->GetVisual()->SetTextureFileName(nullptr), true; }},
    {"Rope::AddPoint", false,
     [](NullValueParts& p, int32_t*) {
         // The && stops at the first call that answers a point, and the calls after it would not
         // run. The count of 1 is the rope's point from the test; the insert goes to the
         // mainsheet, so its null answer and the modified flag speak for it.
         return p.rope->AddPoint(p.hull, nullptr, 1) == nullptr &&
                p.rope->AddPointFixed(p.hull, nullptr, 1, 1) == nullptr &&
                p.sheet->InsertPoint(0, p.hull, nullptr, 1) == nullptr && p.rope->GetPointCount() == 1;
     }},
    {"Rope::SetPointPos", false,
     [](NullValueParts& p, int32_t*) { return p.rope->SetPointPos(0, nullptr), true; }},
    {"Rope::SetMatName", false,
     [](NullValueParts& p, int32_t*) { return p.rope->SetMatName(nullptr), true; }},
    {"Sheet::SetSndRope", false,
     [](NullValueParts& p, int32_t*) { return p.sheet->SetSndRope(nullptr), true; }},
    {"Traveler::SetPoints", false,
     [](NullValueParts& p, int32_t*) {
         const SFloat3 point = {1, 1, 1};
         p.traveler->SetPBoom(nullptr);
         // One point is missing among good ones, and a single null must hold back the whole call;
         // the modified flag would show the good points being stored.
         p.traveler->SetPDecks(&point, nullptr, &point);
         p.traveler->SetPTillers(nullptr, &point);
         return true;
     }},
    {"CrewMember::SetFileName", true,
     [](NullValueParts& p, int32_t* e) { return p.member->SetFileName(nullptr, e), true; }},
    {"CrewMember::SetTrapeze", false,
     [](NullValueParts& p, int32_t*) {
         p.member->SetTrapezePosBoat(nullptr);
         p.member->SetTrapezePosCrewMember(nullptr);
         p.member->SetTrapezePosFrame(nullptr);
         p.member->SetTrapezeTexture(nullptr);
         return true;
     }},
    {"CrewMemberGroup::AddCrewMember", true,
     [](NullValueParts& p, int32_t* e) {
         // The one member is the test's own, from CreateCrewMember; a refused file name must not
         // leave an empty member behind in the group.
         return p.group->AddCrewMember(nullptr, nullptr, e) == nullptr && p.group->GetCrewMemberCount() == 1;
     }},
    {"CrewMemberGroup::InsertCrewMember", true,
     [](NullValueParts& p, int32_t* e) {
         return p.group->InsertCrewMember(0, nullptr, nullptr, e) == nullptr &&
                p.group->GetCrewMemberCount() == 1;
     }},
    {"SelfTackingJibCar::SetFileName", true,
     [](NullValueParts& p, int32_t* e) { return p.car->SetFileName(nullptr, e), true; }},
    {"Boat::SetValues", false,
     [](NullValueParts& p, int32_t*) {
         const SFloat3 point = {1, 1, 1};
         p.boat->SetBoatGUID(nullptr);
         p.boat->SetInertia(nullptr);
         // The mass is good in both calls and one of the two vectors is missing. A setter that
         // stored the mass before looking at the vectors would leave GetMass answering 5, so the
         // call has to take all of its values or none.
         p.boat->SetMassProperties(5, nullptr, &point);
         p.boat->SetMassProperties(5, &point, nullptr);
         p.boat->SetSndHorn(nullptr);
         p.boat->SetState0(nullptr);
         // Here the null is the place for the answer, not a value to store.
         p.boat->GetSimInertia(nullptr);
         return p.boat->GetMass() != 5;
     }},
    {"HydroFoil::SetClippingPlane", false,
     [](NullValueParts& p, int32_t*) { return p.keel->SetClippingPlane(nullptr), true; }},
    {"HydroFoil::SetHydroMesh", false,
     [](NullValueParts& p, int32_t*) {
         // The counts say 3 while the arrays are null, so the refusal has to come from the
         // pointers; a loop going by the counts would read through null.
         return !p.keel->SetHydroMesh(nullptr, nullptr, 3, nullptr, 3) &&
                !p.hull->SetHydroMesh(nullptr, nullptr, 3, nullptr, 3);
     }},
    {"RudderCrossbar::SetPosRudderAttach", false,
     [](NullValueParts& p, int32_t*) { return p.crossbar->SetPosRudderAttach(nullptr), true; }},
    {"Hull::SetCoefficients", false,
     [](NullValueParts& p, int32_t*) {
         p.hull->SetACStatic(nullptr);
         p.hull->SetCdAero(nullptr);
         p.hull->SetHCStatic(nullptr);
         return true;
     }},
    {"Hull::SetWaveFieldClipMesh", true,
     [](NullValueParts& p, int32_t* e) { return p.hull->SetWaveFieldClipMesh(nullptr, e), true; }},
    {"Engine::SetSndEngine", false,
     [](NullValueParts& p, int32_t*) { return p.engine->SetSndEngine(nullptr), true; }},
    {"Anchor::SetValues", false,
     [](NullValueParts& p, int32_t*) {
         p.anchor->SetMatName(nullptr);
         p.anchor->SetPosBoat(nullptr);
         p.anchor->SetTextureFileName(nullptr);
         return true;
     }},
    {"Mainsail::SetShroudPositions", false,
     [](NullValueParts& p, int32_t*) {
         const SFloat3 point = {1, 1, 1};
         // A count of 0 says that the good positions were not kept without the missing one.
         p.mainsail->SetShroudPositions2(&point, nullptr);
         p.mainsail->SetShroudPositions3(&point, &point, nullptr);
         return p.mainsail->GetShroudPosCount() == 0;
     }},
    {"Sprit::SetPoints", false,
     [](NullValueParts& p, int32_t*) {
         p.sprit->SetGaffPos(nullptr);
         p.sprit->SetMastPos(nullptr);
         return true;
     }},
    {"Mast::SetValues", false,
     [](NullValueParts& p, int32_t*) {
         const SFloat2 radius = {0.1f, 0.1f};
         p.mast->SetBendParams0(nullptr);
         // Length 9 comes with one radius missing, first the one, then the other; the length may
         // not be stored ahead of the check on the radii.
         p.mast->SetParams(9, nullptr, &radius, 1, 1);
         p.mast->SetParams(9, &radius, nullptr, 1, 1);
         return p.mast->GetLen() != 9;
     }},
    {"DualBackstay::SetPoints", false,
     [](NullValueParts& p, int32_t*) {
         p.backstay->AddMastPosition(nullptr);
         // Index 0 exists, since the test added one mast position, so the null is the only reason
         // to refuse; the count shows that none was added or dropped.
         p.backstay->SetMastPosition(nullptr, 0);
         p.backstay->SetBoatPosP(nullptr);
         p.backstay->SetBoatPosS(nullptr);
         p.backstay->SetRopeTexture(nullptr);
         return p.backstay->GetMastPositionCount() == 1;
     }},
    // Null where a part is expected: nothing is removed or moved.
    {"NullPart::Remove", false,
     [](NullValueParts& p, int32_t*) {
         p.hull->RemoveCylinder(nullptr);
         p.hull->RemoveMesh(nullptr);
         p.hull->DeleteKeel(nullptr);
         p.hull->DeleteRudder(nullptr);
         p.hull->DeleteWheel(nullptr);
         p.boat->RemoveHull(nullptr);
         p.boat->RemoveRope(nullptr);
         p.group->RemoveCrewMember(nullptr);
         p.boat->GetCrew()->RemoveGroup(nullptr);
         // A move needs a member and a group to go to: the first call lacks the member, the second
         // the group. Without a target the member must stay in its group and not be taken out
         // first.
         p.boat->GetCrew()->MoveCrewMember(nullptr, p.group, nullptr);
         p.boat->GetCrew()->MoveCrewMember(p.member, nullptr, nullptr);
         p.boat->FillProperties(nullptr);
         // The two keels are the fixed keel and the daggerboard that the test gives the hull.
         return p.hull->GetMeshCount() == 1 && p.hull->GetKeelCount() == 2 && p.boat->GetHullCount() == 1 &&
                p.boat->GetRopeCount() == 1 && p.group->GetCrewMemberCount() == 1;
     }},
};

class HostDsgnNullValues : public HostStartedTest {};

TEST_F(HostDsgnNullValues, ChangeNothingAndAnswerTheirEmptyResult) {
    setenv("ALSOFT_DRIVERS", "null", 1); // no sound card is needed
    KvSimManager* manager = SimManagerCreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    KvDsgnBoat* handle = DsgnBoatCreate(manager, nullptr);
    StrW* name = HostStr("Name");
    StrW* none = HostStr("");
    const SFloat3 point = {0.5f, 0, 1};
    NullValueParts p = {};
    p.boat = KvInterfaceOf<IDsgnBoat>(handle);
    ASSERT_NE(p.boat, nullptr);
    p.hull = p.boat->AddHull(nullptr);
    p.hull->SetName(name);
    // The cylinder AddCylinder gives is the telescopic cylinder, whose interface starts the object.
    p.cylinder = static_cast<IDsgnCylinder*>(p.hull->AddCylinder(nullptr));
    p.mesh = p.hull->AddMesh(none, nullptr, nullptr);
    ASSERT_NE(p.mesh, nullptr);
    p.mesh->SetName(name);
    p.keel = p.hull->CreateFixedKeel(nullptr);
    p.daggerboard = p.hull->CreateDaggerboard(nullptr);
    p.crossbar = p.boat->CreateRudderCrossbar(nullptr);
    // The mast comes before the sprit, the spinnaker and the mainsail, which are made from it: the
    // spinnaker by way of a pole, the mainsail by way of a boom bracket.
    p.mast = p.boat->CreateMast(nullptr);
    p.sprit = p.mast->CreateSprit(nullptr);
    p.spinnaker = p.mast->CreateSpinnakerPole(nullptr, nullptr)->CreateSpinnaker(nullptr);
    p.mainsail = p.mast->CreateBoomBracket(nullptr, nullptr)->CreateMainsail(nullptr);
    p.jib = p.boat->CreateJib(nullptr);
    p.gennaker = p.boat->CreateGennaker(nullptr);
    p.gennakerPole = p.boat->CreateGennakerPole(nullptr);
    p.rope = p.boat->AddRope(nullptr);
    p.sheet = p.boat->CreateMainsheet(nullptr);
    p.traveler = p.boat->CreateTraveler(nullptr);
    p.group = p.boat->GetCrew()->AddGroup();
    p.member = p.group->CreateCrewMember(nullptr);
    p.car = p.boat->CreateSelfTackingJibCar(nullptr);
    p.anchor = p.boat->CreateAnchor(nullptr);
    p.backstay = p.boat->CreateDualBackstay(nullptr);
    p.backstay->AddMastPosition(&point);
    p.rail = p.boat->CreateRail(nullptr);
    p.engine = p.boat->CreateSimpleScrewUnit(nullptr)->GetEngine();
    // The rope rows need this point: they address index 0 and expect a count of 1.
    ASSERT_NE(p.rope->AddPoint(p.hull, &point, 1), nullptr);
    // Checked before the loop, because the rows call through these pointers without testing them.
    ASSERT_TRUE(p.cylinder && p.keel && p.daggerboard && p.crossbar && p.sprit && p.spinnaker && p.mainsail &&
                p.gennaker && p.gennakerPole && p.sheet && p.traveler && p.member && p.car && p.anchor &&
                p.rail && p.engine);

    for (const NullValueCall& call : kNullValueCalls) {
        // Building the parts or an earlier failing row may have set the flag; cleared here, it
        // speaks for this row alone.
        p.boat->SetModified(false);
        // The first pass gives the call an error slot, the second null, as a host does that does
        // not want the code. Rows without a slot ignore e, so a second pass would only repeat the
        // same call and is skipped.
        for (const bool withSlot : {true, false}) {
            if (!withSlot && !call.refused)
                continue;
            // Starts at -1, neither success nor the expected code, so 0xc proves that the call
            // wrote the slot.
            int32_t error = -1;
            EXPECT_TRUE(call.call(p, withSlot ? &error : nullptr)) << call.name << ": a wrong answer";
            if (withSlot && call.refused) {
                EXPECT_EQ(error, 0xc) << call.name;
            }
        }
        // Read after both passes, so it covers the call with and without the slot.
        EXPECT_FALSE(p.boat->IsModified()) << call.name << ": the document changed";
    }
    EXPECT_EQ(p.hull->GetName()->length, 4);
    EXPECT_EQ(p.mesh->GetName()->length, 4);

    // The design file's header has no document: its values stay.
    KvDsgnBoatFileHeader* headerHandle = DsgnBoatFileHeaderCreate();
    IDsgnBoatFileHeader* header = KvInterfaceOf<IDsgnBoatFileHeader>(headerHandle);
    // A copy, because GetGUID answers a pointer: if that points into the header, comparing it with
    // a later one would compare the value with itself.
    const KvGUID guid = *header->GetGUID();
    header->SetGUID(nullptr);
    header->GetFileVersion(nullptr);
    header->GetBoatVersion(nullptr);
    EXPECT_EQ(header->GetGUID()->data1, guid.data1);

    // The header, the boat and the manager are deleted, the boat before its manager; the parts get
    // no delete of their own here.
    ObjectDelete(reinterpret_cast<KvObject*>(headerHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
    ObjectDelete(reinterpret_cast<KvObject*>(manager));
    StrWDelete(none);
    StrWDelete(name);
}

} // namespace
