// What the boat physics file's writer reads of a boat design: its parts and their values under the
// file's key names. A part is the design object itself (its identity names its section and lets a
// later value refer to it); null when the design has no such part.
#pragma once

#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

using PhysDesignPart = const void*;

enum class EPhysDesignPart : int32_t {
    // Asked of the boat (parent null).
    Anchor,
    SimpleScrewUnit,
    Mast,
    Jib,
    GennakerPole,
    Gennaker,
    MainsailTuner,
    Rail,
    ForesheetP,
    ForesheetS,
    GennakerSheetP,
    GennakerSheetS,
    Mainsheet,
    SpinnakerSheetP,
    SpinnakerSheetS,
    Crew,
    Traveler,
    // Asked of a parent part.
    BoomBracket,   // of the mast
    SpinnakerPole, // of the mast
    Boom,          // of the boom bracket
    Mainsail,      // of the boom bracket
    Spinnaker,     // of the spinnaker pole
    Foil,          // of a rudder or the screw unit
    Engine,        // of the screw unit, always there
    Screw,         // of the engine, always there
};

enum class EPhysDesignList : int32_t {
    Hulls,   // of the boat (parent null)
    Keels,   // of a hull
    Rudders, // of a hull
    Groups,  // of the crew
    Members, // of a crew group
};

// The calculation mesh of a hull or foil: three indices per triangle, each below the vertex count.
struct SPhysDesignMesh {
    int32_t indexCount = 0;
    const uint32_t* indices = nullptr;
    int32_t vertexCount = 0;
    const SFloat3* vertices = nullptr;
};

// A foil's clipping plane: the design part whose frame holds it (null without a plane), a point and
// the unit normal (zero without a plane).
struct SPhysDesignClipping {
    PhysDesignPart frame = nullptr;
    SFloat3 position = {0, 0, 0};
    SFloat3 normal = {0, 0, 0};
};

class IPhysBoatDesign {
public:
    virtual ~IPhysBoatDesign() = default;
    virtual PhysDesignPart GetBoat() = 0;
    virtual PhysDesignPart GetPart(PhysDesignPart parent, EPhysDesignPart which) = 0;
    virtual int32_t GetCount(PhysDesignPart parent, EPhysDesignList list) = 0;
    virtual PhysDesignPart GetItem(PhysDesignPart parent, EPhysDesignList list, int32_t index) = 0;
    // The design class of a keel ("CDsgnFixedKeel" ...), screw unit, engine or screw
    // ("CDsgnSimpleScrewUnit", "CDsgnSimpleEngine", "CDsgnSimpleScrew").
    virtual StrW GetClassName(PhysDesignPart part) = 0;
    // The part's value under the file's key ("Cd", "RadiusFoot", "MatName" ...). The boat answers
    // "CtrlRudderSensDsgn", "State0z", "State0Rx", "State0Ry" and "RightMomentFactor".
    virtual float GetFloat(PhysDesignPart part, const char16_t* key) = 0;
    virtual SFloat2 GetFloat2(PhysDesignPart part, const char16_t* key) = 0;
    virtual SFloat3 GetFloat3(PhysDesignPart part, const char16_t* key) = 0;
    virtual StrW GetStr(PhysDesignPart part, const char16_t* key) = 0;
    // The part's own point masses (boat, foils, rudders).
    virtual int32_t GetMassPointCount(PhysDesignPart part) = 0;
    virtual void GetMassPoint(PhysDesignPart part, int32_t index, float* mass, SFloat3* position) = 0;
    virtual void GetMesh(PhysDesignPart part, SPhysDesignMesh* mesh) = 0;
    virtual void GetClipping(PhysDesignPart part, SPhysDesignClipping* clipping) = 0;
};
