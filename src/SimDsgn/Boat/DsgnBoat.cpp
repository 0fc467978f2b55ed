// The boat design: construction with its simulated twin, the part operations of every kind through one
// template, and the boat's own values.
#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Frame/DsgnGuid.h"

#include "phys/Boat/PhysBoat.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include "bitmap/Bmp32.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "korvanel/Sim.h"

#include <memory>
#include <type_traits>

namespace {

// Pixels of the flag inside its bitmap: left, top, right, bottom.
constexpr RECT kDsgnFlagRect = {0, 0, 46, 33};

} // namespace

namespace {

// Yields the class that declares a member function. For an inherited function, the type of
// &CDsgnBoat::SetName names the base class, not CDsgnBoat, and that is what the assertions below
// compare. The primary template has no body, so anything but a matching member function pointer
// fails to compile.
template <typename T>
struct SDsgnBoatMemberOf;
template <typename C, typename R, typename... A>
struct SDsgnBoatMemberOf<R (C::*)(A...)> {
    using type = C;
};
// The boat's frame record is applied through the frame's own setters (plainSetters): the boat may
// override none of them.
#define DSGN_BOAT_SETTER_INHERITED(Setter)                                                          \
    static_assert(!std::is_same_v<SDsgnBoatMemberOf<decltype(&CDsgnBoat::Setter)>::type, CDsgnBoat>)
// Declaring one of these in CDsgnBoat stops the build here, before plainSetters could bypass the
// override.
DSGN_BOAT_SETTER_INHERITED(SetName);
DSGN_BOAT_SETTER_INHERITED(SetPos0);
DSGN_BOAT_SETTER_INHERITED(SetPosDelta);
DSGN_BOAT_SETTER_INHERITED(SetPosRel0);
DSGN_BOAT_SETTER_INHERITED(SetR0);
DSGN_BOAT_SETTER_INHERITED(SetRMax);
DSGN_BOAT_SETTER_INHERITED(SetRMin);
DSGN_BOAT_SETTER_INHERITED(GetMassRecord);
#undef DSGN_BOAT_SETTER_INHERITED

} // namespace

// The flag is loaded before the simulated boat is allocated, so an unreadable texture throws while
// there is nothing but the bitmap to free. An empty texture name skips the load, and the simulated
// boat gets a null flag.
CDsgnBoat::CDsgnBoat(CSimManager* manager, const StrW& flagTexture) {
    std::unique_ptr<CBmp32> flag;
    if (flagTexture.length > 0) {
        flag.reset(new CBmp32(1, 1, false));
        int32_t error = 0;
        flag->LoadFromTgaFile(flagTexture, 1, nullptr, &error);
        if (error != 0)
            throw CException(error, ErrorToStrFileLine(error, StrW(u"Flag texture does not exists."),
                                                       u"" __FILE__, __LINE__));
    }
    // The flag pointer is only lent: the bitmap is freed when this constructor ends, so it must
    // not be used after that.
    auto* boat = new CSimBoat(manager, StrW(kDsgnBoatNationality), StrW(kDsgnBoatSailNumber), flag.get(), kDsgnFlagRect);
    // A boat built for design work: among others its hulls make no spray.
    boat->designPreview = true;
    SetSimFrame(boat, false);
    // The crew has no create or delete operation here; it comes with the boat and wraps the crew
    // the simulated boat already has.
    crew = new CDsgnCrew(this, boat->crew);
    // Final, and no setter of the frame record is overridden on the way here.
    plainSetters = true;
}

CDsgnBoat::~CDsgnBoat() {
    DeleteSim();
    // The simulated parts go with the simulated boat; the design parts no longer use their links.
    delete SimBoat();
    // The base class destructors run after this body, so the pointers are cleared to keep them
    // away from the deleted boat. SimBoat() reads simFrame, which is why the delete has to come
    // before this line.
    simFrame = nullptr;
    mass.frame = nullptr;
}

CSimBoat* CDsgnBoat::SimBoat() const { return static_cast<CSimBoat*>(simFrame); }

// The crew is there from construction and does not count: a new boat with just its crew gives
// false, one with a crew and a hull gives true.
bool CDsgnBoat::HasParts() const {
    for (int32_t i = 0; i < children.count; ++i)
        if (children.items[i] != crew)
            return true;
    return false;
}

// Shared by the parts a boat has at most once. The field is the boat's own pointer, passed by
// reference, and the factory is the simulated boat's method for that kind. The simulated part is
// made first because the design part is built around it; if that fails, the field stays null and
// the boat is not marked as modified.
template <typename Design, typename Sim>
Design* CDsgnBoat::CreatePart(Design*& field, Sim* (CSimBoat::*factory)(const GUID&), const GUID* guid) {
    // A second part of a kind would leave the first as an orphan in both trees.
    if (field)
        return nullptr;
    // One GUID for both twins, also when a new one is made.
    const GUID shared = guid ? DsgnGuidOrNew(*guid) : DsgnNewGUID();
    Sim* simPart = (SimBoat()->*factory)(shared);
    if (!simPart)
        return nullptr;
    field = new Design(this, simPart, shared);
    Modified();
    return field;
}

// The simulated part is taken out of the child list and out of its member before it is deleted, so
// the simulated boat never points at freed memory. The design part goes after its twin, so its
// destructor must not follow the link to it. If there is no simulated part, the design part is
// deleted alone.
template <typename Design, typename Sim>
void CDsgnBoat::DeletePart(Design*& field, Sim* CSimBoat::*simMember) {
    if (!field)
        return;
    CSimBoat* boat = SimBoat();
    if (Sim* simPart = boat->*simMember) {
        boat->RemoveChild(simPart);
        boat->*simMember = nullptr;
        delete simPart;
    }
    delete field;
    field = nullptr;
    Modified();
}

// For a list entry named X this defines CreateX and DeleteX, both working on fieldX. A kind that
// needs extra steps, such as the mast or the jib stay, has its pair written out below instead.
#define DSGN_BOAT_PART_OPS(Name, Class, SimName, simMember)                                         \
    Class* CDsgnBoat::Create##Name(const GUID* guid) {                                               \
        return CreatePart(field##Name, &CSimBoat::Create##SimName, guid);                           \
    }                                                                                                \
    void CDsgnBoat::Delete##Name() { DeletePart(field##Name, &CSimBoat::simMember); }
DSGN_BOAT_SINGLE_PARTS(DSGN_BOAT_PART_OPS)
#undef DSGN_BOAT_PART_OPS

CDsgnSelfTackingJibCar* CDsgnBoat::CreateSelfTackingJibCar(const GUID* guid) {
    // This part does not go through CreatePart: its constructor takes the simulated boat itself
    // rather than a finished twin, and the GUID is passed as given, with kGUIDNull for none.
    // Deletion uses the common path, which copes with a missing simulated part.
    if (fieldSelfTackingJibCar)
        return nullptr;
    fieldSelfTackingJibCar = new CDsgnSelfTackingJibCar(this, SimBoat(), guid ? *guid : kGUIDNull);
    Modified();
    return fieldSelfTackingJibCar;
}

void CDsgnBoat::DeleteSelfTackingJibCar() { DeletePart(fieldSelfTackingJibCar, &CSimBoat::selfTackingJibCar); }

CDsgnRope* CDsgnBoat::CreateJibStay(const GUID* guid) {
    return CreatePart(fieldJibStay, &CSimBoat::CreateJibStay, guid);
}

void CDsgnBoat::DeleteJibStay() {
    // The simulated jib must not keep the simulated rope that goes with the stay.
    if (fieldJibStay && fieldJib && fieldJib->JibStay() == fieldJibStay)
        fieldJib->SetJibStay(nullptr);
    DeletePart(fieldJibStay, &CSimBoat::jibStay);
}

CDsgnMast* CDsgnBoat::CreateMast(const GUID* guid) {
    CDsgnMast* mast = CreatePart(fieldMast, &CSimBoat::CreateMast, guid);
    // When a mast already exists, CreatePart gives null and the tuner of the first mast stays in
    // place.
    if (mast)
        mainsailTuner = std::make_unique<CSimMainsailTuner>(mast->Sim());
    return mast;
}

void CDsgnBoat::DeleteMast() {
    if (!fieldMast)
        return;
    // The tuner was built on the simulated mast, so it has to go before that mast is deleted.
    mainsailTuner.reset();
    DeletePart(fieldMast, &CSimBoat::mast);
}

// The list counterpart of CreatePart: there is no limit of one, and the new part goes to the end
// of the list. Both twins again share one GUID, and nothing is appended if the simulated part
// could not be made.
template <typename Design, typename Sim>
Design* CDsgnBoat::AddListPart(CPtrList<Design>& list, Sim* (CSimBoat::*factory)(const GUID&), const GUID* guid) {
    const GUID shared = guid ? DsgnGuidOrNew(*guid) : DsgnNewGUID();
    Sim* simPart = (SimBoat()->*factory)(shared);
    if (!simPart)
        return nullptr;
    auto* part = new Design(this, simPart, shared);
    list.Append(part);
    Modified();
    return part;
}

// The caller holds an interface pointer, whose address may differ from that of the design object,
// so each item is converted to the interface before comparing. A null face or a part of another
// boat matches nothing, and the call then changes nothing.
template <typename Design, typename Sim, typename PartFace>
void CDsgnBoat::RemoveListPart(CPtrList<Design>& list, CPtrList<Sim>& simList, PartFace* face) {
    Design* part = nullptr;
    for (int32_t i = 0; i < list.count && !part; ++i)
        if (static_cast<PartFace*>(list.items[i]) == face)
            part = list.items[i];
    if (!part)
        return;
    list.Remove(part);
    if (auto* simPart = static_cast<Sim*>(part->GetSimFrame())) {
        // The simulated part is held in two places, its typed list and the boat's children; it has
        // to leave both before the delete.
        simList.Remove(simPart);
        SimBoat()->RemoveChild(simPart);
        delete simPart;
    }
    delete part;
    Modified();
}

CDsgnHull* CDsgnBoat::AddHull(const GUID* guid) { return AddListPart(hulls, &CSimBoat::CreateHull, guid); }
void CDsgnBoat::RemoveHull(IDsgnHull* hull) { RemoveListPart(hulls, SimBoat()->hulls, hull); }
CDsgnHull* CDsgnBoat::GetHull(int32_t index) {
    // With two hulls, 0 and 1 give a hull, while -1 and 2 give null.
    return index >= 0 && index < hulls.count ? hulls.items[index] : nullptr;
}
CDsgnRope* CDsgnBoat::AddRope(const GUID* guid) { return AddListPart(ropes, &CSimBoat::CreateRope, guid); }
void CDsgnBoat::RemoveRope(IDsgnRope* rope) { RemoveListPart(ropes, SimBoat()->ropes, rope); }
CDsgnRope* CDsgnBoat::GetRope(int32_t index) {
    return index >= 0 && index < ropes.count ? ropes.items[index] : nullptr;
}

void CDsgnBoat::SetCtrlRudderSensDsgn(float value) {
    if (!DsgnFinite(value))
        return;
    ctrlRudderSensDsgn = value;
    Modified();
}

void CDsgnBoat::SetBoatGUID(const GUID* value) {
    if (!value)
        return;
    boatGuid = *value;
    // The simulated boat keeps its own copy, which has to follow the design's.
    SimBoat()->boatGuid = boatGuid;
    Modified();
}

// Changes the stored moments alone; the mass record is rebuilt only by SetMassProperties.
void CDsgnBoat::SetInertia(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    inertia = *value;
    Modified();
}

void CDsgnBoat::SetMassProperties(float massTotal, const SFloat3* centre, const SFloat3* moments) {
    // The three values are tested together before any is stored, so a bad one cannot leave a mix
    // of old and new.
    if (!DsgnFinite(massTotal, centre, moments))
        return;
    massValue = massTotal;
    cg = *centre;
    inertia = *moments;
    mass.Clear();
    // The old record is cleared in any case. If the mass and moments do not form a valid pair, the
    // three values are still stored but the mass record stays empty.
    if (SimIsValidMassInertia(massValue, &inertia))
        mass.AddInertiaBox(inertia, cg, massValue);
    Modified();
}

void CDsgnBoat::SetRaceClass(int32_t value) {
    raceClass = value;
    Modified();
}

void CDsgnBoat::SetRightMomentFactor(float value) {
    if (!DsgnFinite(value))
        return;
    rightMomentFactor = value;
    Modified();
}

void CDsgnBoat::SetShipType(int32_t value) {
    shipType = value;
    Modified();
}

void CDsgnBoat::SetSndHorn(const StrW* value) {
    if (!value)
        return;
    sndHorn = *value;
    Modified();
}

void CDsgnBoat::SetState0(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    state0 = *value;
    // The vector is not a position: x is the State0z value, y goes to State0Rx and z to State0Ry.
    // For example {0.1, 0.02, 0.03} sets State0z to 0.1, State0Rx to 0.02 and State0Ry to 0.03.
    // Without a physics boat the values are only stored.
    if (physBoat) {
        physBoat->State0z = value->x;
        physBoat->State0Rx = value->y;
        physBoat->State0Ry = value->z;
    }
    Modified();
}

void CDsgnBoat::SetSpareFactor(float value) {
    if (!DsgnFinite(value))
        return;
    spareFactor = value;
    Modified();
}

void CDsgnBoat::SetBoatVersion(uint32_t value) {
    boatVersion = value;
    // Passed on at once, like the boat GUID, so both twins carry the same version.
    SimBoat()->boatVersion = value;
    Modified();
}

void CDsgnBoat::LoadFile(const StrW* fileName, int32_t* error) {
    // Has to come first, as the lines below write to the slot without testing it for null.
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    DsgnBoatLoad(*fileName, false, this, error);
}

void CDsgnBoat::SaveFile(const StrW* fileName, bool asText, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!fileName) {
        *error = kErrorInvalidParameter;
        return;
    }
    // Cleared so that a message from an earlier save cannot pass for one about this save. Text the
    // writer supplies itself is kept; the general message below is made only when there is a code
    // but no text.
    errorText.Clear();
    DsgnBoatSave1_0_0_0(*fileName, this, asText, error, &errorText);
    // A folder that cannot be written or a full disk: the code alone does not say where.
    if (*error != 0 && errorText.length == 0)
        errorText = StrW(u"Could not write \"") + *fileName + u"\": " + ErrorToStr(*error);
}

// An empty temporary name means that writing succeeded and putting the two finished files in place
// failed. Otherwise the writing failed, and a message that names the temporary file is replaced by
// one naming the file the user asked for: with file "a" and temporary "a.tmp", a text containing
// "a.tmp" becomes one about "a". A message that does not mention the temporary file is kept, as it
// tells more than the code.
void CDsgnBoat::SaveAsFailed(const StrW& file, const StrW& temporary, int32_t code) {
    if (temporary.length == 0)
        errorText = StrW(u"Could not put \"") + file + u"\" and \"" + file + u".txt\" in place: " + ErrorToStr(code);
    else if (errorText.length == 0 || errorText.Find(temporary) >= 0)
        errorText = StrW(u"Could not write \"") + file + u"\": " + ErrorToStr(code);
}
