/* Mesh visuals: a mesh file shown on a frame of the simulated world. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/Sim.h"
#include "korvanel/foundation/Strings.h"

#include <stdint.h>

/* A mesh visual (an engine object: the creator frees it with ObjectDelete, or hands it to a frame with
 * AddVisual, after which the frame deletes it). */
typedef struct KvSimMeshVisual KvSimMeshVisual;

KORVANEL_BEGIN_DECLS

/* A visual of the mesh file (".mesh" or ".mvmesh"), sharing the manager's cached mesh of that file.
 * The visual comes back even when *error is set (0x10014 for a missing file, the mesh file's codes);
 * such a visual draws nothing and the caller deletes it. A null manager, or one without a device (made
 * without a 3D root: it keeps no meshes), gives error 0xc. Null only when
 * the library heap is exhausted. C++ hosts reach the visual as ISimMeshVisual (korvanel/Sim.hpp). */
KORVANEL_API KvSimMeshVisual* SimMeshVisualCreate(KvSimManager* manager, const StrW* fileName, int32_t* error);

KORVANEL_END_DECLS
