/* The scenery design: an editable scenery that a scene attaches, draws and picks. */
#pragma once

#include "korvanel/Export.h"
#include <stdbool.h>
#include <stdint.h>

#include "korvanel/Sim.h"
#include "korvanel/foundation/Strings.h"

/* A scenery design (an engine object: the creator frees it with ObjectDelete, or hands it to a scene as
 * its scenery, which then owns and deletes it). C++ hosts reach it as IDsgnScenery
 * (korvanel/DsgnScenery.hpp); as a scenery it is a KvSimScenery too. */
typedef struct KvDsgnScenery KvDsgnScenery;

KORVANEL_BEGIN_DECLS

/* A new design: no objects, trees or start positions, an empty terrain, the object groups "Floating
 * objects" and "Static objects", the tree folder "Vegetation". manager: the simulation manager it
 * draws and loads its objects with (without a device nothing is drawn, the rest works). textureFolder:
 * where the terrain's materials write their textures. iconSheet: an image of at least 320 x 32 pixels
 * whose first ten 32 x 32 cells are the chart icons. markerMesh: the mesh shown at every boat start
 * position. Null for a null manager or a handle of another kind, an unreadable or too small icon
 * sheet, or an exhausted heap; the reason goes to the message hook. */
KORVANEL_API KvDsgnScenery* DsgnSceneryCreate(KvSimManager* manager, const StrW* textureFolder, const StrW* iconSheet,
                                              const StrW* markerMesh);

/* Reads a scenery design file into a design made by DsgnSceneryCreate: its settings are overwritten, its
 * start positions, objects and trees added to. refuseText: a text file is refused with 0x1001F. error:
 * 0, 0x10020 for a file of another kind, 60 for a key out of place, or the failing step's code; what
 * was applied before a failure stays. */
KORVANEL_API void DsgnSceneryLoad(const StrW* fileName, bool refuseText, KvDsgnScenery* scenery, int32_t* error);
/* Writes the design as a scenery design file (text or binary) under a temporary name, so a failed save
 * keeps the old file. Every object of the design is written: one that no folder below the root folder
 * lists is written among the root folder's objects. error: 0, 20 for a texture or object file outside
 * the file's folder, or the writer's code. */
KORVANEL_API void DsgnScenerySave1_0_0_0(const StrW* fileName, KvDsgnScenery* scenery, bool asText, int32_t* error);

KORVANEL_END_DECLS
