// What the design terrain, its materials and the trees ask of the scenery design that owns them. The
// scenery design implements it; tests supply a stub.
#pragma once

#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

class CSimManager;
class ISceneryTerrainEffect;

class IDsgnSceneryLinks {
public:
    virtual ~IDsgnSceneryLinks() = default;
    // Its device makes the textures and buffers.
    virtual CSimManager* GetManager() = 0;
    // Where the materials write their generated textures; may be empty (the current folder).
    virtual StrW GetWorkFolder() = 0;
    // The scenery's horizontal frame (x, y horizontal, z up, metres) and the global frame.
    virtual const SDouble4x4* GetMatrixHorToGlb() = 0;
    virtual const SDouble4x4* GetMatrixGlbToHor() = 0;
    // The ground under a global position: height above the earth sphere and the terrain normal;
    // false when there is no ground there.
    virtual bool GetGroundAt(const SDouble3& positionGlb, double* height, SDouble3* normal) = 0;
    // The terrain effect the terrain draws with; null when none (nothing is drawn).
    virtual ISceneryTerrainEffect* GetTerrainEffect() = 0;
    // The object that picked terrain faces name.
    virtual void* GetPickObject() = 0;
};
