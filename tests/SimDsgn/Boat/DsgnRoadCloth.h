// The whole road boat inside the engine: its two sail cloths written as mesh files into a folder, the
// underwater boat and its rig built on a design, and the running boat set to sail. Engine tests and
// benchmarks share it.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnRoadBoat.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "SimObj/SimBoat.h"

#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMesh.h"
#include "Sim/Scene/SimScene.h"
#include "foundation/maths/Vectors.h"

#include <functional>

namespace roadboat {

// Writes the cloth as an .mvmesh file in plain white; false when it cannot be written.
inline bool WriteCloth(const StrW& path, const Cloth& cloth) {
    CPtrList<CSimMeshLOD> levels;
    levels.ownsItems = true;
    const SMeshSubset subset = {0, 0, int32_t(cloth.indices.size())};
    levels.Append(new CSimMeshLOD(cloth.vertices.data(), int32_t(cloth.vertices.size()), cloth.indices.data(),
                                  int32_t(cloth.indices.size()), &subset, 1, 0));
    CPtrList<CSimMeshMaterial> materials;
    materials.ownsItems = true;
    materials.Append(new CSimMeshMaterial(StrW(u"cloth"), {1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f, {0, 0, 0}, 0, 0,
                                          StrW(), StrW(), StrW()));
    int32_t error = -1;
    MeshFileWriteMVMESH(path, StrW(u"cloth"), levels, materials, 0, &error);
    return error == 0;
}

// The full road boat on the design, its cloths written to the two paths, which must lie in the folder
// of the files the design is saved and exported to (their links stay inside it), and the hull's visual
// from that mesh file when one is given; false when a cloth file could not be written.
inline bool BuildFullBoat(CDsgnBoat* boat, const StrW& mainsailPath, const StrW& jibPath,
                          const StrW* hullVisual = nullptr) {
    if (!WriteCloth(mainsailPath, MainsailCloth()) || !WriteCloth(jibPath, JibCloth()))
        return false;
    Texts texts;
    BuildUnderwaterBoat(static_cast<IDsgnBoat*>(boat), std::ref(texts), hullVisual);
    BuildRig(static_cast<IDsgnBoat*>(boat), std::ref(texts), &mainsailPath, &jibPath);
    return true;
}

// How the running boat sails: the rope from the boom end or the jib's clew to its block, m, for the
// main sheet and the lee and windward fore sheets.
struct Trim {
    float main, leeFore, windFore;
};
// The boom some 50 degrees out, the jib some 40 degrees about its stay, the windward fore sheet slack.
inline constexpr Trim kReach = {2.26f, 2.14f, 3.0f};

// Holds the rope from the sheet's first point to its block at the length.
inline void SheetLength(CPhysSheet* sheet, float length) {
    sheet->SetHaulMode(0);
    sheet->Sheet->points[sheet->Sheet->pulleyIndex].fixedLength = length;
    sheet->Sheet->UpdateLayout();
}

// Sets sail on the running boat: the boom free within +-1.3 rad, both sails hoisted through their
// controls, each sheet's rope to its block held at the trim's length, the lee fore sheet on the side
// the wind blows to (+y: starboard).
inline void SetSail(CDsgnBoat* boat, CSimSceneImpl* scene, const Trim& trim) {
    CSimBoat* sim = boat->RuntimeSimBoat();
    CPhysBoat* phys = boat->PhysBoat();
    sim->mast->boomBracket->SetRzMin(-1.3f);
    sim->mast->boomBracket->SetRzMax(1.3f);
    phys->Jib->OnHoistControl(1);
    static_cast<CPhysMainsail*>(phys->BoomBracket->Mainsail)->OnHoistControl(1);
    SFloat3 wind, inBoat; // global axes, then the boat's
    scene->GetHorizontalWindAt(sim->GetGlobalPosition(), &wind);
    VecRotate_f3_d4x4(wind, *sim->GetGlobalMatrixInv(), inBoat);
    const bool toStarboard = inBoat.y > 0;
    SheetLength(phys->Mainsheet, trim.main);
    SheetLength(phys->ForesheetP, toStarboard ? trim.windFore : trim.leeFore);
    SheetLength(phys->ForesheetS, toStarboard ? trim.leeFore : trim.windFore);
}

} // namespace roadboat
