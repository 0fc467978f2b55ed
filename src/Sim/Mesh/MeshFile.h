// The two mesh file formats: the binary ".mesh" (fixed layout, code page 1252 names) and the
// structured ".mvmesh", read into and written from the run-time levels and materials.
#pragma once

#include "Sim/Mesh/SimMesh.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// Error codes of the mesh files beyond the stream's and the structured reader's.
enum : int32_t {
    kErrorMeshEndOfFile = 0x10006,  // a count larger than the bytes left, or the file ends early
    kErrorMeshExtension = 0x1001E,  // neither ".mesh" nor ".mvmesh"
    kErrorMeshFormat = 0x1001F,     // a damaged layout: negative counts, indices out of range, bad subsets
};

// One face of the binary format.
struct SMeshFace {
    uint32_t index[3];
    uint32_t material;
};
static_assert(sizeof(SMeshFace) == 16);

// The faces' indices in face order, and one subset per run of faces with one material.
void MeshFacesToSubsets(const SMeshFace* faces, int32_t faceCount, CItemArray<uint32_t>& indices,
                        CItemArray<SMeshSubset>& subsets);

// What a reader gives a caller that keeps only part of it: the lists delete what is left in them.
struct SMeshFileLoaded {
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    SMeshFileLoaded() = default;
    SMeshFileLoaded(const SMeshFileLoaded&) = delete;
    SMeshFileLoaded& operator=(const SMeshFileLoaded&) = delete;
    ~SMeshFileLoaded() {
        for (int32_t i = 0; i < levels.count; ++i)
            delete levels[i];
        for (int32_t i = 0; i < materials.count; ++i)
            delete materials[i];
    }
};

// The readers append to the caller's lists (which must not own their items: the caller deletes them,
// also after a failure). The transparency type stays as the caller set it unless the file sets it.
void MeshFileLoad(const StrW& fileName, StrW* name, CPtrList<CSimMeshLOD>& levels,
                  CPtrList<CSimMeshMaterial>& materials, int32_t* transparencyType, int32_t* error);
void MeshFileReadMESH(const StrW& fileName, StrW* name, CPtrList<CSimMeshLOD>& levels,
                      CPtrList<CSimMeshMaterial>& materials, int32_t* transparencyType, int32_t* error);
void MeshFileReadMVMESH(const StrW& fileName, StrW* name, CPtrList<CSimMeshLOD>& levels,
                        CPtrList<CSimMeshMaterial>& materials, int32_t* transparencyType, int32_t* error);
// Both writers save under a temporary name and replace the file only when complete. The structured
// writer links textures beside the file and copies any that are missing there, keeping their time.
void MeshFileWriteMESH(const StrW& fileName, const StrW& name, const CPtrList<CSimMeshLOD>& levels,
                       const CPtrList<CSimMeshMaterial>& materials, int32_t* error);
void MeshFileWriteMVMESH(const StrW& fileName, const StrW& name, const CPtrList<CSimMeshLOD>& levels,
                         const CPtrList<CSimMeshMaterial>& materials, int32_t transparencyType, int32_t* error);
