// The boat design file ("Mervale KDQ SDsg"): the header, the "CDsgnBoat" object with its frame record,
// values and the part blocks in their fixed order.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CDsgnBoat;
class CDsgnBoatFileHeader;
class CStream;

// Into a boat without parts (the crew container does not count; 0xc otherwise). Any file version
// loads. A part block this build cannot read ends the load with 60; nothing read is undone.
void DsgnBoatLoad(const StrW& fileName, bool refuseText, CDsgnBoat* boat, int32_t* error);
// The same from a stream that the reader takes over; links resolve against `folder`.
void DsgnBoatLoadStream(CStream* source, const StrW& folder, bool refuseText, CDsgnBoat* boat, int32_t* error);
// The header only; its FileVersion becomes 1.0.0.0 whatever the file holds.
void DsgnBoatLoadFileHeader(const StrW& fileName, bool refuseText, CDsgnBoatFileHeader* header, int32_t* error);
// Through a temporary name: a failed save keeps the old file. `errorText`, when given, receives the
// writer's text of a failure that has more to say than its code (a linked file outside the folder).
void DsgnBoatSave1_0_0_0(const StrW& fileName, CDsgnBoat* boat, bool asText, int32_t* error,
                         StrW* errorText = nullptr);
