// The floater design file ("Mervale KDQ FDsg"): the header, then the "CDsgnFloater" object with its
// frame header, values, mesh list, collision spheres and calculation mesh.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CDsgnFloater;
class CDsgnFloaterFileHeader;
class CStream;

// Any file version loads. The values are applied only once all of them were read; meshes, spheres
// and the calculation mesh are applied as they come, so a later failure keeps them.
void DsgnFloaterLoad(const StrW& fileName, bool refuseText, CDsgnFloater* floater, int32_t* error);
// The same from a stream that the reader takes over; links resolve against `folder`.
void DsgnFloaterLoadStream(CStream* source, const StrW& folder, bool refuseText, CDsgnFloater* floater,
                           int32_t* error);
// The header only; its FileVersion becomes 1.0.0.0 whatever the file holds.
void DsgnFloaterLoadFileHeader(const StrW& fileName, bool refuseText, CDsgnFloaterFileHeader* header,
                               int32_t* error);
void DsgnFloaterLoadFileHeaderStream(CStream* source, const StrW& folder, bool refuseText,
                                     CDsgnFloaterFileHeader* header, int32_t* error);
// Through a temporary name: a failed save keeps the old file.
void DsgnFloaterSave1_0_0_0(const StrW& fileName, CDsgnFloater* floater, bool asText, int32_t* error);
