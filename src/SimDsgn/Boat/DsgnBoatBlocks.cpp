// The table of the boat design file's part blocks.
#include "SimDsgn/Boat/DsgnBoatBlocks.h"

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"

// Fills the two constant tables that fix which gated part blocks a boat design file has and in
// what order. A row starts with the key that opens its block and the kind of gate, then takes one
// of two forms. An own-block row carries a read and a write function and leaves class name, get
// and create null. A placed row carries class name, get and create, and leaves read and write at
// their null defaults. Code that walks the tables can therefore tell the forms apart by which
// pointers are set.
#define DSGN_OWN_BLOCK(key, gate, Name)                                                               \
    {key, gate, nullptr, false, nullptr, nullptr, &DsgnRead##Name##Block, &DsgnWrite##Name##Block}
// Name is pasted into the key, the class name and both boat calls, so DSGN_PLACED(GPS, true)
// yields "HasGPS", "CDsgnGPS", GetGPS and CreateGPS. The lambdas capture nothing, which lets them
// become plain function pointers.
#define DSGN_PLACED(Name, meshes)                                                                   \
    {u"Has" #Name, kDsgnGateFlag, u"CDsgn" #Name, meshes,                                          \
     [](CDsgnBoat* boat) -> CDsgnFrame* { return boat->Get##Name(); },                            \
     [](CDsgnBoat* boat, const GUID* guid) -> CDsgnFrame* { return boat->Create##Name(guid); }}

// Row order is file order, so moving a row changes the format. A surplus row fails to compile, but
// a missing one leaves a zeroed row with a null key; change the count in the header together with
// the rows.
const SDsgnBoatBlock kDsgnBoatBlocksBeforeTuner[kDsgnBoatBlocksBeforeTunerCount] = {
    DSGN_OWN_BLOCK(u"HasAnchor", kDsgnGateFlag, Anchor),
    DSGN_OWN_BLOCK(u"HasPropulsionUnit", kDsgnGateFlag, Propulsion),
    DSGN_OWN_BLOCK(u"HullCount", kDsgnGateCount, Hulls),
    DSGN_OWN_BLOCK(u"HasRudderCrossbar", kDsgnGateFlag, Crossbar),
    DSGN_OWN_BLOCK(u"HasMast", kDsgnGateFlag, Mast),
    DSGN_PLACED(WaterBallast, false),
    DSGN_OWN_BLOCK(u"HasJib", kDsgnGateFlag, Jib),
    DSGN_OWN_BLOCK(u"HasGennakerPole", kDsgnGateFlag, GennakerPole),
    DSGN_OWN_BLOCK(u"HasGennaker", kDsgnGateFlag, Gennaker),
    DSGN_PLACED(AirPTSensor, true),
    DSGN_PLACED(Compass, true),
    DSGN_PLACED(EchoSounder, true),
    DSGN_PLACED(GPS, true),
    DSGN_PLACED(Log, true),
    DSGN_PLACED(Windsensor, true),
};

const SDsgnBoatBlock kDsgnBoatBlocksAfterCrew[kDsgnBoatBlocksAfterCrewCount] = {
    DSGN_OWN_BLOCK(u"CylinderCount", kDsgnGateCount, Cylinders),
    DSGN_OWN_BLOCK(u"HasDualBackstay", kDsgnGateFlag, DualBackstay),
    DSGN_OWN_BLOCK(u"HasForesheetP", kDsgnGateFlag, ForesheetP),
    DSGN_OWN_BLOCK(u"HasForesheetS", kDsgnGateFlag, ForesheetS),
    DSGN_OWN_BLOCK(u"HasSelfTackingJibSheet", kDsgnGateFlag, SelfTackingJibSheet),
    DSGN_OWN_BLOCK(u"HasGennakerSheetP", kDsgnGateFlag, GennakerSheetP),
    DSGN_OWN_BLOCK(u"HasGennakerSheetS", kDsgnGateFlag, GennakerSheetS),
    DSGN_OWN_BLOCK(u"HasMainsheet", kDsgnGateFlag, Mainsheet),
    DSGN_OWN_BLOCK(u"HasSpinnakerSheetP", kDsgnGateFlag, SpinnakerSheetP),
    DSGN_OWN_BLOCK(u"HasSpinnakerSheetS", kDsgnGateFlag, SpinnakerSheetS),
    DSGN_OWN_BLOCK(u"HasJibStay", kDsgnGateFlag, JibStay),
    DSGN_OWN_BLOCK(u"HasBackstay", kDsgnGateFlag, Backstay),
    DSGN_OWN_BLOCK(u"RopeCount", kDsgnGateCount, Ropes),
};

#undef DSGN_PLACED
#undef DSGN_OWN_BLOCK
