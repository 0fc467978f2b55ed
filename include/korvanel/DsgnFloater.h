/* Floater and wind-turbine designs: editable floating objects and wind turbines, their design files
 * (kinds "Mervale KDQ FDsg" and "Mervale KDQ WDsg") and the headers of those files. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Strings.h"

#include <stdbool.h>
#include <stdint.h>

/* Engine objects: the creator frees them with ObjectDelete. C++ hosts reach them as IDsgnFloater,
 * IDsgnWindTurbine, IDsgnFloaterFileHeader and IDsgnWindTurbineFileHeader (korvanel/DsgnFloater.hpp). */
typedef struct KvDsgnFloater KvDsgnFloater;
typedef struct KvDsgnFloaterFileHeader KvDsgnFloaterFileHeader;
typedef struct KvDsgnWindTurbine KvDsgnWindTurbine;
typedef struct KvDsgnWindTurbineFileHeader KvDsgnWindTurbineFileHeader;

KORVANEL_BEGIN_DECLS

/* A new floater design whose display frame is made with the manager (null: a floater without
 * meshes). Null when the heap is exhausted or the manager handle is of another kind. */
KORVANEL_API KvDsgnFloater* DsgnFloaterCreate(KvSimManager* manager);
/* Reads a floater design file into the floater; meshes and collision spheres are added to those it
 * has. *error: 0, 0x10020 for another kind of file, 0xc for a null argument or a handle of another
 * kind, 0x1001f for a count or a calculation-mesh index out of range, a mesh file's load code or the
 * structured-file reader's code. A failed load keeps what was applied so far. refuseText: the text
 * form is refused. */
KORVANEL_API void DsgnFloaterLoad(const StrW* fileName, bool refuseText, KvDsgnFloater* floater, int32_t* error);
/* Writes the floater as version 1.0.0.0, in text form when asText, through a temporary name so that
 * a failed save keeps the old file. *error: 0, 0xc for a null argument or a floater handle of another
 * kind, or the writer's code. */
KORVANEL_API void DsgnFloaterSave1_0_0_0(const StrW* fileName, KvDsgnFloater* floater, bool asText,
                                         int32_t* error);
/* Reads only the header of a floater design file. Error codes as DsgnFloaterLoad. */
KORVANEL_API void DsgnFloaterLoadFileHeader(const StrW* fileName, bool refuseText, KvDsgnFloaterFileHeader* header,
                                            int32_t* error);
/* An empty header: no names or descriptions, zero GUID and versions. Null when the heap is exhausted. */
KORVANEL_API KvDsgnFloaterFileHeader* DsgnFloaterFileHeaderCreate(void);

/* A new wind-turbine design without nacelle. Null when the heap is exhausted or the manager handle is
 * of another kind. */
KORVANEL_API KvDsgnWindTurbine* DsgnWindTurbineCreate(KvSimManager* manager);
/* Reads a wind-turbine design file into the turbine; a nacelle in the file replaces the turbine's
 * own. Error codes as DsgnFloaterLoad; a blade mesh that cannot be loaded gives its code and leaves
 * the design blades without their simulated blades. */
KORVANEL_API void DsgnWindTurbineLoad(const StrW* fileName, bool refuseText, KvDsgnWindTurbine* turbine,
                                      int32_t* error);
KORVANEL_API void DsgnWindTurbineSave1_0_0_0(const StrW* fileName, KvDsgnWindTurbine* turbine, bool asText,
                                             int32_t* error);
KORVANEL_API void DsgnWindTurbineLoadFileHeader(const StrW* fileName, bool refuseText,
                                                KvDsgnWindTurbineFileHeader* header, int32_t* error);
KORVANEL_API KvDsgnWindTurbineFileHeader* DsgnWindTurbineFileHeaderCreate(void);

KORVANEL_END_DECLS
