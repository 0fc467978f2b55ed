// What the boat physics file's writer reads of a boat design. The parts are the design frames
// themselves (the mainsail tuner is the boat's own record); the boat-level parts are those the
// simulated-boat file writes, so that the two files build one tree.
#pragma once

#include "phys/Boat/PhysBoatDesign.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CDsgnBoat;
class CDsgnFrame;

class CDsgnBoatPhysSource final : public IPhysBoatDesign {
public:
    // Walks the design once; the design must not change while the source is used.
    explicit CDsgnBoatPhysSource(CDsgnBoat* boat);

    PhysDesignPart GetBoat() override;
    PhysDesignPart GetPart(PhysDesignPart parent, EPhysDesignPart which) override;
    int32_t GetCount(PhysDesignPart parent, EPhysDesignList list) override;
    PhysDesignPart GetItem(PhysDesignPart parent, EPhysDesignList list, int32_t index) override;
    StrW GetClassName(PhysDesignPart part) override;
    float GetFloat(PhysDesignPart part, const char16_t* key) override;
    SFloat2 GetFloat2(PhysDesignPart part, const char16_t* key) override;
    SFloat3 GetFloat3(PhysDesignPart part, const char16_t* key) override;
    StrW GetStr(PhysDesignPart part, const char16_t* key) override;
    int32_t GetMassPointCount(PhysDesignPart part) override;
    void GetMassPoint(PhysDesignPart part, int32_t index, float* mass, SFloat3* position) override;
    void GetMesh(PhysDesignPart part, SPhysDesignMesh* mesh) override;
    void GetClipping(PhysDesignPart part, SPhysDesignClipping* clipping) override;

    // The name a check message gives a part: its own, else its kind ("Screw", "Crew member 2 of
    // group 1"); "Mainsail tuner" for the boat's tuner.
    StrW PartName(PhysDesignPart part) const;

private:
    enum class EKind { Boat, Anchor, Unit, Engine, Screw, Hull, Keel, CantingKeel, Rudder, Foil, Mast, Bracket, Boom,
                       SpinnakerPole, GennakerPole, Tuner, Rail, Sheet, Crew, Group, Member, Traveler, Jib, Mainsail,
                       Gennaker, Spinnaker };
    // Parts are known by their CDsgnFrame address, whatever class they are made of.
    void Note(CDsgnFrame* part, EKind kind);
    void NoteHull(CDsgnFrame* hull);
    bool Is(PhysDesignPart part, EKind kind) const;
    EKind KindOf(PhysDesignPart part) const;
    CDsgnFrame* Frame(PhysDesignPart part) const;

    CDsgnBoat* boat;
    std::unordered_map<const void*, EKind> kinds;
    std::vector<CDsgnFrame*> hulls, groups;
};
