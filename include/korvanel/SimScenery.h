/* Simulated sceneries: open water for a scene, and the header block of a scenery file. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Strings.h"

#include <stdint.h>

/* A simulated scenery (an engine object: the creator frees it with ObjectDelete, or hands it to a scene,
 * which then owns and deletes it). C++ hosts reach it as ISimBaseScenery (korvanel/SimScenery.hpp). */
typedef struct KvSimScenery KvSimScenery;
/* The header block of a scenery file (an engine object: the creator frees it with ObjectDelete). C++
 * hosts reach it as ISceneryFileHeader (korvanel/SimScenery.hpp). */
typedef struct KvSceneryFileHeader KvSceneryFileHeader;

KORVANEL_BEGIN_DECLS

/* Open water: one empty tile, no materials, no objects, product 29, default height -1000 m. Null when
 * the library heap is exhausted or the manager handle is of another kind. */
KORVANEL_API KvSimScenery* SimSceneryCreate(KvSimManager* manager);
/* An empty header: no start positions, empty name, zero GUID, origin and versions, product 0. Null when
 * the library heap is exhausted. */
KORVANEL_API KvSceneryFileHeader* SimSceneryFileHeaderCreate(void);
/* Reads the header block of a scenery file ("Mervale KDQ Scn", version 1.0.0.2) into the header, adding
 * its start positions to those it holds. *error: 0, the structured-file reader's code, 0x10020 for
 * another kind of file, 0x10021 for an older and 0x10022 for a newer version. refuseText: the text form
 * of the file is refused (0x1001f). */
KORVANEL_API void SimSceneryLoadFileHeader(const StrW* fileName, bool refuseText, KvSceneryFileHeader* header,
                                           int32_t* error);

KORVANEL_END_DECLS
