// The design document's workflow: open, save with its text copy, export, build the simulation, and
// the frame-deletion notices.
#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scene/SimScene.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"
#include "foundation/data/PropertyTree.h"
#include "foundation/io/FileSet.h"
#include "platform/FileSystem.h"

#include <cmath>

CDsgnRootFrame::CDsgnRootFrame() : CDsgnFrame(nullptr, nullptr, kGUIDNull) { root = this; }

CDsgnRootFrame::~CDsgnRootFrame() {
    UnwatchScene();
    closing = true;
    holds.Clear();
    DeleteTree();
}

bool CDsgnRootFrame::Open(const StrW* name, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!name) {
        *error = kErrorInvalidParameter;
        return false;
    }
    *error = 0;
    fileName = *name;
    LoadFile(&fileName, error);
    return *error == 0;
}

bool CDsgnRootFrame::SaveAs(const StrW* name, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!name) {
        *error = kErrorInvalidParameter;
        return false;
    }
    *error = 0;
    const StrW target = *name;
    const StrW textCopy = target + u".txt";
    // Both under temporary names, then put in place together: a failure must not leave a text copy
    // of one design beside the binary file of another.
    files::CFileSet set;
    const auto write = [&](const StrW& file, bool asText) {
        const StrW temporary = set.Add(file, error);
        if (*error == 0)
            SaveFile(&temporary, asText, error);
        if (*error != 0)
            SaveAsFailed(file, temporary, *error);
        return *error == 0;
    };
    if (!write(textCopy, true) || !write(target, false))
        return false;
    if (!set.Commit(error)) {
        SaveAsFailed(target, StrW(), *error);
        return false;
    }
    fileName = target;
    modified = false;
    return true;
}

bool CDsgnRootFrame::Export(int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    ExportSim(&fileName, error);
    return *error == 0;
}

CPropertyTree* CDsgnRootFrame::CreateProperties() {
    auto* tree = new CPropertyTree(StrW());
    FillProperties(tree);
    return tree;
}

StrW DsgnPathFolder(const StrW& path) {
    int32_t end = path.length;
    while (end > 0 && path.chars[end - 1] != u'\\' && path.chars[end - 1] != u'/')
        --end;
    return StrW(path.chars, end);
}

StrW DsgnPathExtension(const StrW& path) {
    const int32_t folderEnd = DsgnPathFolder(path).length;
    for (int32_t i = path.length - 1; i >= folderEnd; --i)
        if (path.chars[i] == u'.')
            return StrW(path.chars + i, path.length - i);
    return StrW();
}

StrW CDsgnRootFrame::SimulationPath() const {
    StrW folder = DsgnPathFolder(fileName);
    if (fileName.length == 0) {
        // Not the working folder: it may be anyone's, and fixed names there invite link tricks.
        char16_t buffer[4096];
        const uint32_t length = platform::TempUserFolderGet(buffer, 4096);
        if (length == 0 || length >= 4096)
            return StrW();
        folder = StrW(buffer, int32_t(length));
    }
    return folder + u"Temp" + DsgnPathExtension(fileName);
}

bool DsgnSimPlacementValid(CSimScene* scene, const SDouble2* geoPosition, float heading) {
    // A host passes the scene as a cast handle: another engine object in its place (a manager) would
    // only show as a fault once the files are written and the boat is placed.
    return HandleObjectOf<CSimScene>(scene) && geoPosition && std::isfinite(geoPosition->x) && std::isfinite(geoPosition->y) &&
           std::isfinite(heading);
}

void CDsgnRootFrame::BuildSim(CSimScene* scene, const SDouble2* geoPosition, float heading, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!DsgnSimPlacementValid(scene, geoPosition, heading)) {
        *error = kErrorInvalidParameter;
        return;
    }
    const StrW path = SimulationPath();
    if (path.length == 0) {
        *error = kErrorPathNotFound;
        return;
    }
    ExportSim(&path, error);
    if (*error == 0)
        CreateSim(&path, scene, geoPosition, heading, error);
}

void CDsgnRootFrame::WatchScene(CSimScene* scene) {
    UnwatchScene();
    auto* engineScene = dynamic_cast<CSimSceneImpl*>(scene);
    if (!engineScene)
        return;
    engineScene->AddWatcher(&sceneWatch);
    sceneWatch.scene = engineScene;
}

void CDsgnRootFrame::UnwatchScene() {
    if (sceneWatch.scene)
        sceneWatch.scene->RemoveWatcher(&sceneWatch);
    sceneWatch.scene = nullptr;
}

void CDsgnRootFrame::SSceneWatch::SceneEnding() {
    // The scene still holds everything: DeleteSim takes the simulation out as it would any time.
    document->DeleteSim();
    scene = nullptr;
}

void CDsgnRootFrame::RegisterFrameHolder(CDsgnFrame* frame, IDsgnFrameHolder* holder) {
    for (int32_t i = 0; i < holds.count; ++i)
        if (holds[i].frame == frame && holds[i].holder == holder)
            return;
    holds.Add({frame, holder});
}

void CDsgnRootFrame::UnregisterFrameHolder(CDsgnFrame* frame, IDsgnFrameHolder* holder) {
    for (int32_t i = 0; i < holds.count; ++i)
        if (holds[i].frame == frame && holds[i].holder == holder) {
            holds[i] = holds[holds.count - 1];
            holds.SetCount(holds.count - 1);
            return;
        }
}

void CDsgnRootFrame::FrameDeleted(CDsgnFrame* frame) {
    // Taken out before the holder hears of it, so that a holder that unregisters or registers
    // again from DropFrame finds the list in order.
    for (int32_t i = 0; i < holds.count;) {
        if (holds[i].frame != frame) {
            ++i;
            continue;
        }
        IDsgnFrameHolder* holder = holds[i].holder;
        holds[i] = holds[holds.count - 1];
        holds.SetCount(holds.count - 1);
        holder->DropFrame(frame);
        i = 0;
    }
}
