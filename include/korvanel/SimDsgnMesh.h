/* Design meshes: the editable mesh visual that importers, converters and design tools work on. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Strings.h"

#include <stdint.h>

/* A design mesh visual (an engine object: the creator frees it with ObjectDelete, or hands it to a
 * frame with AddVisual, after which the frame deletes it). C++ hosts reach it as ISimDsgnMeshVisual
 * (korvanel/SimDsgnMesh.hpp). */
typedef struct KvSimDsgnMeshVisual KvSimDsgnMeshVisual;

KORVANEL_BEGIN_DECLS

/* A new empty design mesh visual. The manager may be null for visuals that are only loaded, edited
 * and saved (drawing, tangent frames by the device and the vertex-cache step need one). Null only
 * when the library heap is exhausted. */
KORVANEL_API KvSimDsgnMeshVisual* SimDsgnMeshVisualCreate(KvSimManager* manager);
/* A new visual read from a ".mesh" or ".mvmesh" file. The visual comes back also when loading failed:
 * it is then empty and *error holds the mesh file's code (0x1001E for another extension); the caller
 * deletes it either way. Null only when the library heap is exhausted. */
KORVANEL_API KvSimDsgnMeshVisual* SimDsgnMeshVisualCreateFromFile(KvSimManager* manager, const StrW* fileName,
                                                                  int32_t* error);
/* The same object when it is a design mesh visual, else null (null stays null). */
KORVANEL_API KvSimDsgnMeshVisual* DynCastCSimDsgnMeshVisual(KvObject* object);

KORVANEL_END_DECLS
