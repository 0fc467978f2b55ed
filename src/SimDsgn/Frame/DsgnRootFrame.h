// CDsgnRootFrame: the root of a design document. It knows its file and whether it has unsaved
// changes, saves and exports through the concrete document's file operations, and tells the parts
// that hold a frame of the tree when that frame is deleted.
#pragma once

#include "SimDsgn/Frame/DsgnFrame.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "Sim/Scene/SimSceneWatcher.h"

#include "foundation/containers/ItemArray.h"

// A part that keeps a pointer to another part's frame (rope points, cylinder attach frames, trapeze
// frames, clipping planes) registers here, so that no save writes a frame that no longer exists.
class IDsgnFrameHolder {
public:
    // The frame is being deleted: forget it. Called once per registration; the registration ends.
    virtual void DropFrame(CDsgnFrame* frame) = 0;

protected:
    ~IDsgnFrameHolder() = default;
};

class CSimSceneImpl;

// The document's work; concrete documents add the host's interface with TDsgnRootFace.
class CDsgnRootFrame : public CDsgnFrame {
public:
    CDsgnRootFrame();
    // Deletes the tree while the holder list still exists; holders are not told. Leaves the watched
    // scene's list.
    ~CDsgnRootFrame() override;

    // The concrete document's work. geoPosition: latitude and longitude in radians.
    virtual void CreateSim(const StrW* simPath, CSimScene* scene, const SDouble2* geoPosition, float heading,
                           int32_t* error) = 0;
    virtual void FillProperties(CPropertyTree* tree) = 0;
    virtual void LoadFile(const StrW* fileName, int32_t* error) = 0;
    virtual void DeleteSim() = 0;
    virtual void SaveFile(const StrW* fileName, bool asText, int32_t* error) = 0;
    virtual void ExportSim(const StrW* simPath, int32_t* error) = 0;
    virtual void CopySimState() = 0;

    // 0xc, with nothing exported or built, when the placement is not valid (DsgnSimPlacementValid).
    virtual void BuildSim(CSimScene* scene, const SDouble2* geoPosition, float heading, int32_t* error);
    virtual CPropertyTree* CreateProperties();
    virtual bool IsModified() { return modified; }
    virtual bool Open(const StrW* fileName, int32_t* error);
    virtual void ReleaseSim() { DeleteSim(); }
    virtual bool SaveAs(const StrW* fileName, int32_t* error);
    virtual bool Export(int32_t* error);
    virtual void SetModified(bool value) { modified = value; }
    virtual void UpdateFromSim() { CopySimState(); }

    virtual IDsgnRootFrame* RootFace() = 0;
    const StrW& FileName() const { return fileName; }
    // The document is being read from `name`: its links now lie in that file's folder, so it takes the
    // file's name, as Open does, and BuildSim and Export work from there.
    void ReadingFrom(const StrW& name) { fileName = name; }
    // A second registration of the same pair is ignored.
    void RegisterFrameHolder(CDsgnFrame* frame, IDsgnFrameHolder* holder);
    void UnregisterFrameHolder(CDsgnFrame* frame, IDsgnFrameHolder* holder);
    // From the frame's destructor.
    void FrameDeleted(CDsgnFrame* frame);
    // True while the document deletes its tree: the simulated twins may be gone then.
    bool Closing() const { return closing; }
    // The path BuildSim exports to: the document's folder, "Temp" and its extension; for an unnamed
    // document a private temporary folder. Empty when no such folder can be made.
    StrW SimulationPath() const;

protected:
    // SaveAs could not write `file` (under `temporary`), or, with `temporary` empty, could not put the
    // text copy and `file` in place. A document that keeps an error text names the file there.
    virtual void SaveAsFailed(const StrW& file, const StrW& temporary, int32_t code) {
        (void)file, (void)temporary, (void)code;
    }
    // The scene the simulation runs in ends it (DeleteSim) before it deletes anything of its own, so
    // that a host may delete the scene before the document. CreateSim watches the scene before it places
    // anything there; DeleteSim unwatches. A scene that is no engine scene is not watched.
    void WatchScene(CSimScene* scene);
    void UnwatchScene();

private:
    struct SFrameHold {
        CDsgnFrame* frame;
        IDsgnFrameHolder* holder;
    };
    struct SSceneWatch final : ISimSceneWatcher {
        explicit SSceneWatch(CDsgnRootFrame* document) : document(document) {}
        void SceneEnding() override;
        CDsgnRootFrame* document;
        CSimSceneImpl* scene = nullptr; // the watched scene; null when none
    };

    StrW fileName;
    bool modified = false;
    bool closing = false;
    CItemArray<SFrameHold> holds;
    SSceneWatch sceneWatch{this};
};

// Whether a simulation can be placed: an engine scene (not another engine object cast as one), a
// position and a heading that are all finite numbers.
// A NaN or infinite value would leave the running boat's state NaN without an error.
bool DsgnSimPlacementValid(CSimScene* scene, const SDouble2* geoPosition, float heading);

// The folder part of a path (up to and including the last '\' or '/'), and the extension with its
// dot taken from the last '.' after that (empty when none).
StrW DsgnPathFolder(const StrW& path);
StrW DsgnPathExtension(const StrW& path);

template <typename I, typename Core>
IDsgnMesh* TDsgnFrameFace<I, Core>::AddMesh(const StrW* file, const StrW* source, int32_t* error) {
    return Core::AddMeshVisual(file, source, error);
}

template <typename I, typename Core>
IDsgnVisual* TDsgnFrameFace<I, Core>::GetMesh(int32_t index) {
    return Core::VisualAt(index);
}

template <typename I, typename Core>
IDsgnRootFrame* TDsgnFrameFace<I, Core>::GetRoot() {
    return Core::Root() ? Core::Root()->RootFace() : nullptr;
}

// A document's interface I on top of its work Core. The operations the concrete document fills stay
// for it to override.
template <typename I, typename Core = CDsgnRootFrame>
class TDsgnRootFace : public TDsgnFrameFace<I, Core> {
public:
    using TDsgnFrameFace<I, Core>::TDsgnFrameFace;

    IDsgnRootFrame* RootFace() override { return this; }
    void BuildSim(CSimScene* scene, const SDouble2* geoPosition, float heading, int32_t* error) override {
        Core::BuildSim(scene, geoPosition, heading, error);
    }
    CPropertyTree* CreateProperties() override { return Core::CreateProperties(); }
    bool IsModified() override { return Core::IsModified(); }
    bool Open(const StrW* fileName, int32_t* error) override { return Core::Open(fileName, error); }
    void ReleaseSim() override { Core::ReleaseSim(); }
    bool SaveAs(const StrW* fileName, int32_t* error) override { return Core::SaveAs(fileName, error); }
    bool Export(int32_t* error) override { return Core::Export(error); }
    void SetModified(bool value) override { Core::SetModified(value); }
    void UpdateFromSim() override { Core::UpdateFromSim(); }
};

// A frame with nothing of a part's own.
class CDsgnPlainFrame final : public TDsgnFrameFace<IDsgnFrame> {
public:
    using TDsgnFrameFace::TDsgnFrameFace;
};
