// The design visuals: names, the sim visual on the owner's frame, and the mesh's loading.
#include "SimDsgn/Frame/DsgnVisual.h"

#include "SimDsgn/Frame/DsgnFrame.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Mesh/SimMeshVisual.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/core/Object.h"

// Keeps a design visual's name and file names, and keeps its sim visual on the owner's sim frame
// in step with them. Both SetFileNames versions check their arguments here: a null file is
// refused, while a null source is redirected to the caller's noSource, which must outlive its use.
// For a mesh, new names lead to LoadMesh, which swaps the sim visual; without a sim frame the
// names are merely stored.
bool DsgnVisualFileNamesValid(const StrW* file, const StrW*& source, const StrW& noSource, int32_t* error) {
    *error = 0;
    if (!file) {
        *error = kErrorInvalidParameter;
        return false;
    }
    if (!source)
        source = &noSource;
    return true;
}

void CDsgnVisual::SetFileNames(const StrW* file, const StrW* source, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    const StrW noSource;
    if (!DsgnVisualFileNamesValid(file, source, noSource, error))
        return;
    fileName = *file;
    sourceFileName = *source;
}

void CDsgnVisual::SetName(const StrW* value) {
    if (!value)
        return;
    name = *value;
    // Without a sim visual the name is just kept; LoadMesh passes it on when it makes one.
    if (simVisual)
        simVisual->SetName(name);
    owner->Modified();
}

void CDsgnVisual::DetachSimVisual() {
    CSimFrame* frame = owner->GetSimFrame();
    if (!frame)
        return;
    if (simVisual) {
        // Taken out of the frame before the delete, so that the frame is not left with a pointer
        // to freed memory.
        frame->RemoveVisual(simVisual);
        delete simVisual;
        simVisual = nullptr;
    }
    owner->Modified();
}

CDsgnMesh::CDsgnMesh(CDsgnFrame* ownerFrame, const StrW& file, const StrW& source, int32_t* error)
    : CDsgnMesh(ownerFrame, StrW(), file, source, error) {}

// An empty file name loads nothing and keeps no source name, as SetFileNames leaves a new mesh.
CDsgnMesh::CDsgnMesh(CDsgnFrame* ownerFrame, const StrW& meshName, const StrW& file, const StrW& source,
                     int32_t* error)
    : CDsgnVisual(ownerFrame, meshName, file, file.length == 0 ? file : source) {
    *error = 0;
    if (file.length != 0)
        LoadMesh(error);
}

void CDsgnMesh::SetFileNames(const StrW* file, const StrW* source, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    const StrW noSource;
    if (!DsgnVisualFileNamesValid(file, source, noSource, error))
        return;
    // The same file name changes nothing and returns with error 0.
    if (*file == fileName)
        return;
    fileName = *file;
    sourceFileName = *source;
    LoadMesh(error);
}

void CDsgnMesh::ReloadSimVisual(int32_t* error) {
    // Forgets the old sim visual without removing or deleting it, so LoadMesh skips that step.
    // Call this only when the old one is already gone or belongs to someone else.
    simVisual = nullptr;
    LoadMesh(error);
}

void CDsgnMesh::LoadMesh(int32_t* error) {
    *error = 0;
    CSimFrame* frame = owner->GetSimFrame();
    if (!frame)
        return;
    // The old visual goes before the new one is loaded, so a failed load leaves the mesh with
    // none.
    if (simVisual) {
        frame->RemoveVisual(simVisual);
        delete simVisual;
        simVisual = nullptr;
    }
    auto* visual = new CSimMeshVisual(frame->GetManager(), fileName, 0, nullptr, error);
    if (*error != 0) {
        // Not yet in the frame or in simVisual, so it has to be deleted here.
        delete visual;
        return;
    }
    simVisual = visual;
    simVisual->SetName(name);
    frame->AddVisual(simVisual);
}
