// A boat design read out of a physics tree: every value the physics file carries, taken from the
// physics object that receives it. Saving through it after a load shows that the load put every
// value where it belongs.
#pragma once

#include "phys/Boat/PhysAnchor.h"
#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoatDesign.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysKeels.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysPropulsion.h"
#include "phys/Boat/PhysRailTraveler.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpars.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "Sim/Phys/SimControllers.h"
#include "SimObj/Sails/SimMainsailTuner.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// A key the adapter has no value for is a fault of the caller; tests report it, benchmarks ignore it.
#ifndef PHYSFILE_MISSING
#include <gtest/gtest.h>
// Presents a finished physics tree as a boat design, so that code written against IPhysBoatDesign
// can read back what the physics objects hold. The constructor walks the tree once and records the
// kind of each part and which physics frame drives which simulated frame. A caller then asks for
// parts and list items, and hands the untyped pointers it gets back to the value, mass, mesh and
// clipping getters. Those look up the kind where the cast depends on it. The tree is not owned and
// has to outlive the adapter, which also owns the mesh buffers it hands out.
#define PHYSFILE_MISSING(key) ADD_FAILURE() << "no value " << std::string((key).begin(), (key).end())
#endif

namespace physfile {

// Parts travel as untyped pointers, so this tag is what tells a getter which class to cast to.
// Parts read through a common base share a tag: jib, gennaker, mainsail and spinnaker are all
// Sail, and the foils of a rudder and of the screw unit's leg are both Foil.
enum class Kind { Boat, Anchor, Unit, Engine, Screw, Hull, Keel, Rudder, Foil, Mast, Bracket, Boom, Sail, Pole,
                  GennakerPole, Tuner, Rail, Sheet, Crew, Group, Member, Traveler };

// Only pointers are kept, so values are read from the live objects at the time of each call. Parts
// are registered during construction alone: an object added to the tree later has no kind, and
// looking it up throws.
class PhysicsDesign : public IPhysBoatDesign {
public:
    // Add skips null, so optional parts can be passed without a check. Tests for null stand only
    // where a part's own children are read through it. The crew is read without one, so the boat
    // must have it.
    explicit PhysicsDesign(CPhysBoat* boat) : boat(boat) {
        Add(boat, Kind::Boat);
        Add(boat->Anchor, Kind::Anchor);
        if (CPhysSimpleScrewUnit* unit = boat->SimpleScrewUnit) {
            Add(unit, Kind::Unit);
            Add(unit->LegFoil, Kind::Foil);
            Add(unit->Engine, Kind::Engine);
            // The propeller is a member of CPhysEngine, hence the cast. It is read through the
            // engine unchecked, so a screw unit has to have an engine.
            Add(static_cast<CPhysEngine*>(unit->Engine)->Propeller, Kind::Screw);
        }
        for (int32_t i = 0; i < boat->Hulls.count; ++i) {
            CPhysHull* hull = boat->Hulls[i];
            Add(hull, Kind::Hull);
            for (int32_t k = 0; k < hull->Keels.count; ++k)
                Add(hull->Keels[k], Kind::Keel);
            for (int32_t r = 0; r < hull->Rudders.count; ++r) {
                // The rudder and its foil are registered separately, because the foil carries the
                // coefficients while the Rudder tag lets GetPart find the way to that foil.
                Add(hull->Rudders[r], Kind::Rudder);
                Add(hull->Rudders[r]->Foil, Kind::Foil);
            }
        }
        if (CPhysMast* mast = boat->Mast) {
            Add(mast, Kind::Mast);
            if (auto* bracket = static_cast<CPhysBoomBracket*>(mast->BoomBracket)) {
                Add(bracket, Kind::Bracket);
                Add(bracket->Boom, Kind::Boom);
                Add(bracket->Mainsail, Kind::Sail);
            }
            if (mast->SpinnakerPole) {
                Add(mast->SpinnakerPole, Kind::Pole);
                Add(mast->SpinnakerPole->Spinnaker, Kind::Sail);
            }
        }
        Add(boat->Jib, Kind::Sail);
        Add(boat->GennakerPole, Kind::GennakerPole);
        Add(boat->Gennaker, Kind::Sail);
        Add(boat->MainsailTuner, Kind::Tuner);
        Add(boat->Rail, Kind::Rail);
        for (CPhysSheet* sheet : Sheets())
            Add(sheet, Kind::Sheet);
        Add(boat->Crew, Kind::Crew);
        for (int32_t g = 0; g < boat->Crew->Groups.count; ++g) {
            Add(boat->Crew->Groups[g], Kind::Group);
            for (int32_t m = 0; m < boat->Crew->Groups[g]->Members.count; ++m)
                Add(boat->Crew->Groups[g]->Members[m], Kind::Member);
        }
        Add(boat->Traveler, Kind::Traveler);
    }

    // Entries are null for sheets the boat does not have, so a caller must check each one, as Add
    // does.
    std::vector<CPhysSheet*> Sheets() const {
        return {boat->ForesheetP, boat->ForesheetS, boat->GennakerSheetP, boat->GennakerSheetS,
                boat->Mainsheet,  boat->SpinnakerSheetP, boat->SpinnakerSheetS};
    }

    PhysDesignPart GetBoat() override { return boat; }
    // A null parent means the boat itself. For any other parent the casts are unchecked, so the
    // part asked for must fit it: a Boom is only valid with a bracket, a Spinnaker only with a
    // pole. A null result means that the part is absent or not known at that level.
    PhysDesignPart GetPart(PhysDesignPart parent, EPhysDesignPart which) override {
        using P = EPhysDesignPart;
        if (!parent) {
            switch (which) {
            case P::Anchor: return boat->Anchor;
            case P::SimpleScrewUnit: return boat->SimpleScrewUnit;
            case P::Mast: return boat->Mast;
            case P::Jib: return boat->Jib;
            case P::GennakerPole: return boat->GennakerPole;
            case P::Gennaker: return boat->Gennaker;
            case P::MainsailTuner: return boat->MainsailTuner;
            case P::Rail: return boat->Rail;
            case P::ForesheetP: return boat->ForesheetP;
            case P::ForesheetS: return boat->ForesheetS;
            case P::GennakerSheetP: return boat->GennakerSheetP;
            case P::GennakerSheetS: return boat->GennakerSheetS;
            case P::Mainsheet: return boat->Mainsheet;
            case P::SpinnakerSheetP: return boat->SpinnakerSheetP;
            case P::SpinnakerSheetS: return boat->SpinnakerSheetS;
            case P::Crew: return boat->Crew;
            case P::Traveler: return boat->Traveler;
            default: return nullptr;
            }
        }
        const auto* frame = static_cast<const CSimDrvFrame*>(parent);
        switch (which) {
        case P::BoomBracket: return static_cast<const CPhysMast*>(frame)->BoomBracket;
        case P::SpinnakerPole: return static_cast<const CPhysMast*>(frame)->SpinnakerPole;
        case P::Boom: return static_cast<const CPhysBoomBracket*>(frame)->Boom;
        case P::Mainsail: return static_cast<const CPhysBoomBracket*>(frame)->Mainsail;
        case P::Spinnaker: return static_cast<const CPhysSpinnakerPole*>(frame)->Spinnaker;
        // Both rudders and screw units have a foil, so this is the one case that needs the
        // parent's kind. The cast in the first branch gives both branches of the conditional the
        // same type.
        case P::Foil:
            return KindOf(parent) == Kind::Rudder ? static_cast<const CSimDrvFrame*>(
                                                        static_cast<const CPhysRudder*>(frame)->Foil)
                                                  : static_cast<const CPhysSimpleScrewUnit*>(frame)->LegFoil;
        case P::Engine: return static_cast<const CPhysSimpleScrewUnit*>(frame)->Engine;
        case P::Screw: return static_cast<const CPhysEngine*>(frame)->Propeller;
        default: return nullptr;
        }
    }
    // Hulls and crew groups belong to the boat, so the parent is ignored for them. Keels and
    // rudders need a hull as parent, and members need a group.
    int32_t GetCount(PhysDesignPart parent, EPhysDesignList list) override {
        switch (list) {
        case EPhysDesignList::Hulls: return boat->Hulls.count;
        case EPhysDesignList::Keels: return Hull(parent)->Keels.count;
        case EPhysDesignList::Rudders: return Hull(parent)->Rudders.count;
        case EPhysDesignList::Groups: return boat->Crew->Groups.count;
        // A group is handed out as its own pointer and not as a frame, so it is cast straight
        // back.
        case EPhysDesignList::Members: return static_cast<const CPhysCrewMemberGroup*>(parent)->Members.count;
        }
        return 0;
    }
    // The index is passed on unchecked and must be from 0 to GetCount - 1 for the same parent and
    // list.
    PhysDesignPart GetItem(PhysDesignPart parent, EPhysDesignList list, int32_t i) override {
        switch (list) {
        // The conversion to CSimDrvFrame comes before the type is lost, because the getters cast
        // back to that base first. An untyped pointer made from another base could hold a
        // different address.
        case EPhysDesignList::Hulls: return static_cast<CSimDrvFrame*>(boat->Hulls[i]);
        case EPhysDesignList::Keels: return static_cast<CSimDrvFrame*>(Hull(parent)->Keels[i]);
        case EPhysDesignList::Rudders: return static_cast<CSimDrvFrame*>(Hull(parent)->Rudders[i]);
        case EPhysDesignList::Groups: return boat->Crew->Groups[i];
        case EPhysDesignList::Members:
            return static_cast<CSimDrvFrame*>(static_cast<const CPhysCrewMemberGroup*>(parent)->Members[i]);
        }
        return nullptr;
    }
    // The class is found from the object's real type and answered with the design's name for it,
    // so a CPhysFixedKeel gives CDsgnFixedKeel. Parts of other types give an empty string. The
    // part must be a frame, since it is cast to one before the type is tested.
    StrW GetClassName(PhysDesignPart part) override {
        const auto* frame = const_cast<CSimDrvFrame*>(static_cast<const CSimDrvFrame*>(part));
        if (dynamic_cast<const CPhysFixedKeel*>(frame))
            return StrW(u"CDsgnFixedKeel");
        if (dynamic_cast<const CPhysCantingKeel*>(frame))
            return StrW(u"CDsgnCantingKeel");
        if (dynamic_cast<const CPhysSwingKeel*>(frame))
            return StrW(u"CDsgnSwingKeel");
        if (dynamic_cast<const CPhysDaggerboard*>(frame))
            return StrW(u"CDsgnDaggerboard");
        if (dynamic_cast<const CPhysLeeboard*>(frame))
            return StrW(u"CDsgnLeeboard");
        if (dynamic_cast<const CPhysSimpleScrewUnit*>(frame))
            return StrW(u"CDsgnSimpleScrewUnit");
        if (dynamic_cast<const CPhysSimpleEngine*>(frame))
            return StrW(u"CDsgnSimpleEngine");
        if (dynamic_cast<const CPhysSimpleScrew*>(frame))
            return StrW(u"CDsgnSimpleScrew");
        return StrW();
    }
    // The kind selects the class and the key selects the field. A key that finds no field is
    // reported through PHYSFILE_MISSING and reads as 0, while a part that was never registered
    // throws in KindOf.
    float GetFloat(PhysDesignPart part, const char16_t* key) override {
        const std::u16string k(key);
        // This pointer is only meaningful for frames. The tuner case below does not use it and
        // casts from the part itself.
        auto* f = const_cast<CSimDrvFrame*>(static_cast<const CSimDrvFrame*>(part));
        switch (KindOf(part)) {
        case Kind::Boat:
            if (k == u"CtrlRudderSensDsgn")
                return Input(boat->RudderController);
            if (k == u"State0z")
                return boat->State0z;
            if (k == u"State0Rx")
                return boat->State0Rx;
            if (k == u"State0Ry")
                return boat->State0Ry;
            if (k == u"RightMomentFactor")
                return boat->RightMomentFactor;
            // An unknown boat key leaves the switch here and reaches the report at the end.
            break;
        case Kind::Anchor: {
            const auto* a = static_cast<CPhysAnchor*>(f);
            return Pick(k, {{u"EFactor", a->EFactor}, {u"MatE", a->MatE}, {u"MatStrainMax", a->MatStrainMax},
                            {u"MatStressMax", a->MatStressMax}});
        }
        case Kind::Sheet: {
            auto* s = static_cast<CPhysSheet*>(f);
            // The whole list is evaluated before the key is compared, so the controller is read
            // for every sheet key. That is why Input has to cope with a missing one.
            return Pick(k, {{u"EFactor", s->EFactor}, {u"MatE", s->MatE}, {u"MatStrainMax", s->MatStrainMax},
                            {u"MatStressMax", s->MatStressMax}, {u"MaxPullForce", s->MaxPullForce},
                            {u"SensFactor", Input(s->HaulController)}});
        }
        case Kind::Engine: {
            const auto* e = static_cast<CPhysEngine*>(f);
            return Pick(k, {{u"VRMax", e->VRMax}, {u"VRMin", e->VRMin}});
        }
        // Kinds with a single value return it whatever the key is, so a misspelt key is not
        // reported for them. The same goes for the hull, bracket, rail and traveler.
        case Kind::Screw: return static_cast<CPhysSimpleScrew*>(f)->FMax;
        case Kind::Hull: return static_cast<CPhysHull*>(f)->WaveState.Cw;
        case Kind::Keel:
            // This key may only be asked of a canting keel, because the cast is not checked. The
            // other keys go on to the foil case, as a keel is read as a hydrofoil too.
            if (k == u"CtrlSensDsgn")
                return Input(static_cast<CPhysCantingKeel*>(f)->Controller);
            [[fallthrough]];
        case Kind::Foil: {
            const auto* h = static_cast<CPhysHydroFoil*>(f);
            return Pick(k, {{u"ARCorrection", h->ARCorrection}, {u"Cd0", h->Cd0}, {u"Cl90", h->Cl90}});
        }
        case Kind::Mast: {
            const auto* m = static_cast<CPhysMast*>(f);
            return Pick(k, {{u"Cd", m->Cd}, {u"Mass", m->Mass}});
        }
        case Kind::Bracket: return static_cast<CPhysBoomBracket*>(f)->InertiaAddZ;
        case Kind::Boom: {
            const auto* b = static_cast<CPhysBoom*>(f);
            return Pick(k, {{u"Cd", b->Cd}, {u"Length", b->Length}, {u"Mass", b->Mass},
                            {u"RadiusStartY", b->RadiusStartY}, {u"RadiusStartZ", b->RadiusStartZ},
                            {u"RadiusEndY", b->RadiusEndY}, {u"RadiusEndZ", b->RadiusEndZ}});
        }
        case Kind::GennakerPole: {
            const auto* b = static_cast<CPhysGennakerPole*>(f);
            return Pick(k, {{u"Cd", b->Cd}, {u"Mass", b->Mass}, {u"RadiusStartY", b->RadiusStartY},
                            {u"RadiusStartZ", b->RadiusStartZ}, {u"RadiusEndY", b->RadiusEndY},
                            {u"RadiusEndZ", b->RadiusEndZ}});
        }
        case Kind::Pole: {
            const auto* p = static_cast<CPhysSpinnakerPole*>(f);
            return Pick(k, {{u"Cd", p->Cd}, {u"InertiaAddZ", p->InertiaAddZ}, {u"Mass", p->Mass},
                            {u"RadiusStartY", p->RadiusStartY}, {u"RadiusStartZ", p->RadiusStartZ},
                            {u"RadiusEndY", p->RadiusEndY}, {u"RadiusEndZ", p->RadiusEndZ}});
        }
        case Kind::Sail: {
            // The shared base is enough for all four sails, since these five values are its
            // members.
            const auto* s = static_cast<CPhysSailBase*>(f);
            return Pick(k, {{u"Mass", s->Mass}, {u"InertiaAddZ", s->InertiaAddZ}, {u"ARCorrection", s->ARCorrection},
                            {u"Cd0", s->Cd0}, {u"Cl90", s->Cl90}});
        }
        case Kind::Tuner: {
            // The tuner was registered as a plain object and not as a frame, so the cast goes
            // straight from the untyped pointer.
            auto* t = static_cast<CSimMainsailTuner*>(const_cast<void*>(part));
            return Pick(k, {{u"F_Backstay_MastBending", t->GetF_Backstay_MastBending()},
                            {u"F_BoomMy_BoomRy", t->GetF_BoomMy_BoomRy()},
                            {u"F_BoomRy_MastBending", t->GetF_BoomRy_MastBending()},
                            {u"F_BoomRy_TwistAbs", t->GetF_BoomRy_TwistAbs()},
                            {u"F_Cunningham_CurvatureTop", t->GetF_Cunningham_CurvatureTop()},
                            {u"F_Downhaul_BoomRy", t->GetF_Downhaul_BoomRy()},
                            {u"F_MastBending_CurvatureTop", t->GetF_MastBending_CurvatureTop()}});
        }
        case Kind::Rail: return Input(static_cast<CPhysRail*>(f)->Controller);
        case Kind::Traveler: return Input(static_cast<CPhysTraveler*>(f)->Controller);
        case Kind::Member: {
            const auto* m = static_cast<CPhysCrewMember*>(f);
            return Pick(k, {{u"ActivityFactor", m->ActivityFactor}, {u"Mass", m->Mass}});
        }
        default: break;
        }
        PHYSFILE_MISSING(k);
        return 0;
    }
    // The part must be a mast. Any key but RadiusFoot gives the radius at the top, with no report
    // for an unknown one.
    SFloat2 GetFloat2(PhysDesignPart part, const char16_t* key) override {
        const auto* m = static_cast<const CPhysMast*>(static_cast<const CSimDrvFrame*>(part));
        return std::u16string(key) == u"RadiusFoot" ? m->RadiusFoot : m->RadiusTop;
    }
    // The part must be a hull. A key that is neither ACStatic nor HCStatic gives CdAero.
    SFloat3 GetFloat3(PhysDesignPart part, const char16_t* key) override {
        const auto* h = static_cast<const CPhysHull*>(static_cast<const CSimDrvFrame*>(part));
        const std::u16string k(key);
        return k == u"ACStatic" ? h->ACStatic : k == u"HCStatic" ? h->HCStatic : h->CdAero;
    }
    // The material name is the only string served, so the key is ignored. The anchor has its own
    // branch and every other part is taken to be a rope.
    StrW GetStr(PhysDesignPart part, const char16_t*) override {
        if (KindOf(part) == Kind::Anchor)
            return static_cast<const CPhysAnchor*>(static_cast<const CSimDrvFrame*>(part))->MatName;
        return static_cast<const CPhysRope*>(static_cast<const CSimDrvFrame*>(part))->MatName;
    }
    int32_t GetMassPointCount(PhysDesignPart part) override { return Mass(part).GetPointMassCount(); }
    // The index must be below GetMassPointCount, because the point found is used without a check
    // for null.
    void GetMassPoint(PhysDesignPart part, int32_t index, float* mass, SFloat3* position) override {
        const SPointMass* p = Mass(part).GetPointMass(index);
        *mass = p->mass;
        *position = p->position;
    }
    // The mesh is copied into buffers kept for this part, and the result points into them. Those
    // pointers hold until the mesh of the same part is asked for again or the adapter is
    // destroyed; asking for another part leaves them alone.
    void GetMesh(PhysDesignPart part, SPhysDesignMesh* mesh) override {
        auto* f = const_cast<CSimDrvFrame*>(static_cast<const CSimDrvFrame*>(part));
        Buffers& b = buffers[part];
        CSimHydro* hydro = nullptr;
        if (KindOf(part) == Kind::Hull) {
            hydro = &static_cast<CPhysHull*>(f)->Hydro;
        } else {
            // Anything that is not a hull is treated as a hydrofoil, so only hulls, keels and
            // foils may be passed.
            auto* foil = static_cast<CPhysHydroFoil*>(f);
            // A foil with a clip plane supplies its own mesh arrays. One without leaves hydro set,
            // and its mesh is read from there below, as a hull's is.
            if (foil->ClipPlane.frame) {
                b.indices.assign(foil->MeshIndices.data, foil->MeshIndices.data + foil->MeshIndices.count);
                b.vertices.assign(foil->MeshVertices.data, foil->MeshVertices.data + foil->MeshVertices.count);
            } else {
                hydro = &foil->Hydro;
            }
        }
        if (hydro) {
            // GetIndices writes signed integers while the buffer holds unsigned ones, so they pass
            // through a temporary and are converted one by one.
            std::vector<int32_t> indices(size_t(hydro->GetIndexCount()));
            hydro->GetIndices(indices.data());
            b.indices.assign(indices.begin(), indices.end());
            // The buffer needs its full size first, because GetVertices writes through a bare
            // pointer.
            b.vertices.resize(size_t(hydro->GetVertexCount()));
            hydro->GetVertices(b.vertices.data());
        }
        *mesh = {int32_t(b.indices.size()), b.indices.data(), int32_t(b.vertices.size()), b.vertices.data()};
    }
    // The result is cleared before the test, so a foil without a clip plane reports a null frame
    // and not what the caller had in the structure.
    void GetClipping(PhysDesignPart part, SPhysDesignClipping* clipping) override {
        const auto* foil = static_cast<const CPhysHydroFoil*>(static_cast<const CSimDrvFrame*>(part));
        *clipping = {};
        if (!foil->ClipPlane.frame)
            return;
        // The plane refers to a simulated frame, but the design deals in physics parts, so the
        // frame is translated to the part that drives it.
        clipping->frame = DriverOf(foil->ClipPlane.frame);
        clipping->position = foil->ClipPlane.position;
        clipping->normal = foil->ClipPlane.normal;
    }

    // Uses at and not the index operator, which would quietly insert an unknown part as
    // Kind::Boat.
    Kind KindOf(PhysDesignPart part) const { return kinds.at(part); }

private:
    struct Buffers {
        std::vector<uint32_t> indices;
        std::vector<SFloat3> vertices;
    };
    // The key is the address as a CSimDrvFrame, the same one the getters cast back from. If two
    // parts drive one simulated frame, the later one added replaces the earlier in drivers.
    void Add(CSimDrvFrame* frame, Kind kind) {
        if (frame) {
            kinds[frame] = kind;
            drivers[frame->drivenFrame] = frame;
        }
    }
    // Serves objects that are not driver frames, such as the tuner. They drive no simulated frame
    // and so get no entry in drivers.
    void Add(CObject* object, Kind kind) {
        if (object)
            kinds[object] = kind;
    }
    // Gives null for a simulated frame that no registered part drives.
    PhysDesignPart DriverOf(const CSimFrame* frame) const {
        const auto it = drivers.find(frame);
        return it == drivers.end() ? nullptr : it->second;
    }
    static const CPhysHull* Hull(PhysDesignPart part) {
        return static_cast<const CPhysHull*>(static_cast<const CSimDrvFrame*>(part));
    }
    // Const is cast away because the parts arrive as pointers to const while the record is
    // returned as a plain reference.
    CSimMass& Mass(PhysDesignPart part) {
        return static_cast<CSimPhysFrame*>(const_cast<CSimDrvFrame*>(static_cast<const CSimDrvFrame*>(part)))
            ->massRecord;
    }
    // A missing controller reads as 0, the same as one whose input is 0.
    static float Input(const CController* controller) { return controller ? controller->input : 0.0f; }
    // Compares the text of the keys, not their addresses, and the first match wins. With the
    // anchor's list, MatE passes over EFactor and returns the second value.
    static float Pick(const std::u16string& key, std::initializer_list<std::pair<const char16_t*, float>> values) {
        for (const auto& v : values)
            if (key == v.first)
                return v.second;
        PHYSFILE_MISSING(key);
        return 0;
    }

    CPhysBoat* boat;
    std::unordered_map<PhysDesignPart, Kind> kinds;
    // Runs from simulated frame to physics part, the reverse of drivenFrame, and is filled by Add
    // for frames only.
    std::unordered_map<const CSimFrame*, PhysDesignPart> drivers;
    // Entries of a map stay where they are when others are inserted, which keeps meshes handed out
    // earlier for other parts valid.
    std::map<PhysDesignPart, Buffers> buffers;
};

} // namespace physfile
