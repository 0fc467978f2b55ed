// Exports: frames, global frames and the whole-tree frame operations.
#include "korvanel/Sim.h"

#include "Sim/Phys/SimClocks.h"
#include "Sim/Frame/SimFrameOps.h"
#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/core/NullArgs.h"
#include "foundation/core/Object.h"

namespace {

// A frame handle is the frame's CObject address, so a host may pass it to ObjectDelete and convert it
// with KvInterfaceOf.
CSimFrame* SimExportsToFrame(KvSimFrame* handle) {
    return SimFrameOf(KvInterfaceOf<ISimFrame>(handle));
}
KvSimFrame* SimExportsToHandle(CSimFrame* frame) {
    return reinterpret_cast<KvSimFrame*>(static_cast<CObject*>(frame));
}
CSimManager* SimExportsToManager(KvSimManager* handle) {
    return static_cast<CSimManager*>(reinterpret_cast<CObject*>(handle));
}
// Hosts pass no GUID for a frame without one.
KvGUID GuidOrNull(const KvGUID* guid) { return guid ? *guid : KvGUID{}; }

} // namespace

KvSimFrame* SimFrameCreate(const KvGUID* guid, KvSimManager* manager, uint32_t creationFlags) {
    return SimExportsToHandle(
        ObjectCreate<CSimFrame>(GuidOrNull(guid), SimExportsToManager(manager), creationFlags));
}

KvSimFrame* SimGlobalFrameCreate(const KvGUID* objectId, const KvGUID* frameGuid, KvSimManager* manager,
                                 uint32_t kindFlags, uint32_t creationFlags) {
    return SimExportsToHandle(ObjectCreate<CSimGlobalFrame>(
        GuidOrNull(objectId), GuidOrNull(frameGuid), SimExportsToManager(manager), kindFlags, creationFlags));
}

int32_t SimFrameGetFrameCount(KvSimFrame* frame) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetFrameCount(SimExportsToFrame(frame));
}

int32_t SimFrameGetVisualCount(KvSimFrame* frame) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetVisualCount(SimExportsToFrame(frame));
}

int32_t SimFrameGetFaceCount(KvSimFrame* frame, int32_t level) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetFaceCount(SimExportsToFrame(frame), level);
}

int32_t SimFrameGetVerticesCount(KvSimFrame* frame, int32_t level) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetVerticesCount(SimExportsToFrame(frame), level);
}

int32_t SimFrameGetMaterialCount(KvSimFrame* frame) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetMaterialCount(SimExportsToFrame(frame));
}

void SimFrameInvertFaceOrientation(KvSimFrame* frame) {
    if (AnyNull(frame))
        return;
    SimFrameInvertFaceOrientation(SimExportsToFrame(frame));
}

void SimFrameMerge1(KvSimFrame* target, KvSimFrame* source, bool recursive) {
    if (AnyNull(target, source))
        return;
    SimFrameMerge1(SimExportsToFrame(target), SimExportsToFrame(source), recursive);
}

void SimFrameMerge(KvSimFrame* frame) {
    if (AnyNull(frame))
        return;
    SimFrameMerge(SimExportsToFrame(frame));
}

void SimFrameOptimize(KvSimFrame* frame, int32_t flags, bool recursive, SMeshOptimizeStats* stats) {
    if (AnyNull(frame, stats))
        return;
    SimFrameOptimize(SimExportsToFrame(frame), flags, recursive, stats);
}

void SimFrameScale(KvSimFrame* root, const SDouble3* factors) {
    if (AnyNull(root, factors))
        return;
    SimFrameScale(SimExportsToFrame(root), factors);
}

void SimFrameTransform(KvSimFrame* frame, const SDouble4x4* matrix) {
    if (AnyNull(frame, matrix))
        return;
    SimFrameTransform(SimExportsToFrame(frame), matrix);
}

KvFrameClock* FrameClockCreate(int32_t maxFramesPerSecond) {
    return reinterpret_cast<KvFrameClock*>(static_cast<CObject*>(ObjectCreate<CFrameClock>(maxFramesPerSecond)));
}

KvSimClock* SimClockCreate() {
    return reinterpret_cast<KvSimClock*>(static_cast<CObject*>(ObjectCreate<CSimClock>()));
}
