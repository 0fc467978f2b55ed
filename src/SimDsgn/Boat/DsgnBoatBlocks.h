// The part blocks of the boat design file in their fixed order, shared by its reader and writer.
#pragma once

#include "foundation/text/Guid.h"

#include <cstdint>

class CDsgnBoat;
class CDsgnFrame;
class IKDQFileReader;
class IKDQFileWriter;

// How a block opens: a bool flag before an optional part, an int32 count before a list.
enum EDsgnBlockGate : int32_t { kDsgnGateFlag, kDsgnGateCount };

// A block whose part is placed only: "GUID", the frame record and (when withMeshes) the mesh list.
// get: the boat's part or null; create: the boat's create operation for a GUID read from the file.
// A block without them is a kind whose design comes later: written absent, refused when present.
// A part with keys of its own reads and writes its whole block, gate included, through read and write.
struct SDsgnBoatBlock {
    const char16_t* gateKey;
    EDsgnBlockGate gate;
    const char16_t* className;
    bool withMeshes;
    CDsgnFrame* (*get)(CDsgnBoat* boat);
    CDsgnFrame* (*create)(CDsgnBoat* boat, const GUID* guid);
    bool (*read)(IKDQFileReader* reader, CDsgnBoat* boat, int32_t* error) = nullptr;
    bool (*write)(IKDQFileWriter* writer, CDsgnBoat* boat, int32_t* error) = nullptr;
};

// The blocks from the anchor to the wind sensor, and those from the cylinders to the free ropes. The
// mainsail tuner, traveler, rail, self-tacking jib car and crew between them have steps of their own.
inline constexpr int32_t kDsgnBoatBlocksBeforeTunerCount = 15;
extern const SDsgnBoatBlock kDsgnBoatBlocksBeforeTuner[kDsgnBoatBlocksBeforeTunerCount];
inline constexpr int32_t kDsgnBoatBlocksAfterCrewCount = 13;
extern const SDsgnBoatBlock kDsgnBoatBlocksAfterCrew[kDsgnBoatBlocksAfterCrewCount];
