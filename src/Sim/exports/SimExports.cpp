// Exports: frames, global frames and the whole-tree frame operations.
#include "korvanel/Sim.h"

#include "Sim/Phys/SimClocks.h"
#include "Sim/Frame/SimFrameOps.h"
#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"
#include "foundation/core/Object.h"

namespace {

// A frame handle is the frame's CObject address, so a host may pass it to ObjectDelete and convert it
// with KvInterfaceOf. Null for null or a handle of another kind.
CSimFrame* SimExportsToFrame(KvSimFrame* handle) {
    return HandleObjectOf<CSimFrame>(handle);
}
// The static_cast must come first: it moves the pointer to the CObject part, whose address may
// differ from that of the frame. Null stays null, so a failed creation reaches the host as null.
KvSimFrame* SimExportsToHandle(CSimFrame* frame) {
    return reinterpret_cast<KvSimFrame*>(static_cast<CObject*>(frame));
}
CSimManager* SimExportsToManager(KvSimManager* handle) {
    return HandleObjectOf<CSimManager>(handle);
}
// Hosts pass no GUID for a frame without one.
KvGUID GuidOrNull(const KvGUID* guid) { return guid ? *guid : KvGUID{}; }

} // namespace

KvSimFrame* SimFrameCreate(const KvGUID* guid, KvSimManager* manager, uint32_t creationFlags) {
    // A null manager is accepted and passed on as null. A handle that is not null but converts to
    // null belongs to another kind of object, and is refused rather than treated as no manager.
    if (manager && !SimExportsToManager(manager))
        return nullptr;
    return SimExportsToHandle(
        ObjectCreate<CSimFrame>(GuidOrNull(guid), SimExportsToManager(manager), creationFlags));
}

KvSimFrame* SimGlobalFrameCreate(const KvGUID* objectId, const KvGUID* frameGuid, KvSimManager* manager,
                                 uint32_t kindFlags, uint32_t creationFlags) {
    // Same rule as in SimFrameCreate: no manager is fine, a wrong handle is not. The two GUIDs may
    // be left out independently of each other.
    if (manager && !SimExportsToManager(manager))
        return nullptr;
    return SimExportsToHandle(ObjectCreate<CSimGlobalFrame>(
        GuidOrNull(objectId), GuidOrNull(frameGuid), SimExportsToManager(manager), kindFlags, creationFlags));
}

int32_t SimFrameGetFrameCount(KvSimFrame* frame) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    if (AnyNull(simFrame))
        return 0;
    // The export and the frame operation share a name, and the argument's type selects the
    // overload. Passing simFrame reaches the operation; passing the handle would call this export
    // again without end. The exports below rely on the same distinction.
    return SimFrameGetFrameCount(simFrame);
}

int32_t SimFrameGetVisualCount(KvSimFrame* frame) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    // The conversion has already turned a handle of another kind into null, so this one test
    // covers both cases and the count is 0.
    if (AnyNull(simFrame))
        return 0;
    return SimFrameGetVisualCount(simFrame);
}

int32_t SimFrameGetFaceCount(KvSimFrame* frame, int32_t level) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    if (AnyNull(simFrame))
        return 0;
    // The level goes on as given; its range is not tested here.
    return SimFrameGetFaceCount(simFrame, level);
}

int32_t SimFrameGetVerticesCount(KvSimFrame* frame, int32_t level) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    if (AnyNull(simFrame))
        return 0;
    return SimFrameGetVerticesCount(simFrame, level);
}

int32_t SimFrameGetMaterialCount(KvSimFrame* frame) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    if (AnyNull(simFrame))
        return 0;
    return SimFrameGetMaterialCount(simFrame);
}

void SimFrameInvertFaceOrientation(KvSimFrame* frame) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    if (AnyNull(simFrame))
        return;
    SimFrameInvertFaceOrientation(simFrame);
}

void SimFrameMerge1(KvSimFrame* target, KvSimFrame* source, bool recursive) {
    CSimFrame* targetFrame = SimExportsToFrame(target);
    CSimFrame* sourceFrame = SimExportsToFrame(source);
    // Both handles are converted before either frame is used, so one bad handle leaves both trees
    // as they were.
    if (AnyNull(targetFrame, sourceFrame))
        return;
    SimFrameMerge1(targetFrame, sourceFrame, recursive);
}

void SimFrameMerge(KvSimFrame* frame) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    if (AnyNull(simFrame))
        return;
    SimFrameMerge(simFrame);
}

void SimFrameOptimize(KvSimFrame* frame, int32_t flags, bool recursive, SMeshOptimizeStats* stats) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    // The statistics record is required: with a null one the optimisation does not run at all,
    // rather than running without a report.
    if (AnyNull(simFrame, stats))
        return;
    SimFrameOptimize(simFrame, flags, recursive, stats);
}

void SimFrameScale(KvSimFrame* root, const SDouble3* factors) {
    CSimFrame* rootFrame = SimExportsToFrame(root);
    // The factors are read only by the operation, so a null pointer has to stop here.
    if (AnyNull(rootFrame, factors))
        return;
    SimFrameScale(rootFrame, factors);
}

void SimFrameTransform(KvSimFrame* frame, const SDouble4x4* matrix) {
    CSimFrame* simFrame = SimExportsToFrame(frame);
    if (AnyNull(simFrame, matrix))
        return;
    SimFrameTransform(simFrame, matrix);
}

KvFrameClock* FrameClockCreate(int32_t maxFramesPerSecond) {
    // The clock goes through CObject like the frames, so its handle follows the same address rule.
    // The frame limit is passed to the constructor as given.
    return reinterpret_cast<KvFrameClock*>(static_cast<CObject*>(ObjectCreate<CFrameClock>(maxFramesPerSecond)));
}

KvSimClock* SimClockCreate() {
    return reinterpret_cast<KvSimClock*>(static_cast<CObject*>(ObjectCreate<CSimClock>()));
}
