// CSimDsgnMeshVisual, the editable design mesh visual that the whole-tree frame operations find among
// a frame's visuals; it lives with the meshes.
#pragma once

#include "Sim/Mesh/SimDsgnMesh.h"
