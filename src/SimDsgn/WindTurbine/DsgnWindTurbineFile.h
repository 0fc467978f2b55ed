// The wind-turbine design file ("Mervale KDQ WDsg"): the header, then the "CDsgnWindTurbine" object
// with its frame header, meshes, collision spheres and the nacelle, hub and blade blocks.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

class CDsgnWindTurbine;
class CDsgnWindTurbineFileHeader;
class CStream;

// Any file version loads. A nacelle in the file replaces the turbine's own; what was applied before
// a failure stays. A blade mesh that does not load gives its code; the blades stay unlinked.
void DsgnWindTurbineLoad(const StrW& fileName, bool refuseText, CDsgnWindTurbine* turbine, int32_t* error);
void DsgnWindTurbineLoadStream(CStream* source, const StrW& folder, bool refuseText, CDsgnWindTurbine* turbine,
                               int32_t* error);
// The header only; its FileVersion becomes 1.0.0.0 whatever the file holds.
void DsgnWindTurbineLoadFileHeader(const StrW& fileName, bool refuseText, CDsgnWindTurbineFileHeader* header,
                                   int32_t* error);
void DsgnWindTurbineLoadFileHeaderStream(CStream* source, const StrW& folder, bool refuseText,
                                         CDsgnWindTurbineFileHeader* header, int32_t* error);
// Through a temporary name: a failed save keeps the old file.
void DsgnWindTurbineSave1_0_0_0(const StrW& fileName, CDsgnWindTurbine* turbine, bool asText, int32_t* error);
