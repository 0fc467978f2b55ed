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
CSimFrame* ToFrame(KvSimFrame* handle) {
    return SimFrameOf(KvInterfaceOf<ISimFrame>(handle));
}
KvSimFrame* ToHandle(CSimFrame* frame) { return reinterpret_cast<KvSimFrame*>(static_cast<CObject*>(frame)); }
CSimManager* ToManager(KvSimManager* handle) {
    return static_cast<CSimManager*>(reinterpret_cast<CObject*>(handle));
}
// Hosts pass no GUID for a frame without one.
KvGUID GuidOrNull(const KvGUID* guid) { return guid ? *guid : KvGUID{}; }

} // namespace

KvSimFrame* SimFrameCreate(const KvGUID* guid, KvSimManager* manager, uint32_t creationFlags) {
    return ToHandle(ObjectCreate<CSimFrame>(GuidOrNull(guid), ToManager(manager), creationFlags));
}

KvSimFrame* SimGlobalFrameCreate(const KvGUID* objectId, const KvGUID* frameGuid, KvSimManager* manager,
                                 uint32_t kindFlags, uint32_t creationFlags) {
    return ToHandle(ObjectCreate<CSimGlobalFrame>(GuidOrNull(objectId), GuidOrNull(frameGuid), ToManager(manager), kindFlags,
                                                  creationFlags));
}

int32_t SimFrameGetFrameCount(KvSimFrame* frame) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetFrameCount(ToFrame(frame));
}

int32_t SimFrameGetVisualCount(KvSimFrame* frame) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetVisualCount(ToFrame(frame));
}

int32_t SimFrameGetFaceCount(KvSimFrame* frame, int32_t level) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetFaceCount(ToFrame(frame), level);
}

int32_t SimFrameGetVerticesCount(KvSimFrame* frame, int32_t level) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetVerticesCount(ToFrame(frame), level);
}

int32_t SimFrameGetMaterialCount(KvSimFrame* frame) {
    if (AnyNull(frame))
        return 0;
    return SimFrameGetMaterialCount(ToFrame(frame));
}

void SimFrameInvertFaceOrientation(KvSimFrame* frame) {
    if (AnyNull(frame))
        return;
    SimFrameInvertFaceOrientation(ToFrame(frame));
}

void SimFrameMerge1(KvSimFrame* target, KvSimFrame* source, bool recursive) {
    if (AnyNull(target, source))
        return;
    SimFrameMerge1(ToFrame(target), ToFrame(source), recursive);
}

void SimFrameMerge(KvSimFrame* frame) {
    if (AnyNull(frame))
        return;
    SimFrameMerge(ToFrame(frame));
}

void SimFrameOptimize(KvSimFrame* frame, int32_t flags, bool recursive, SMeshOptimizeStats* stats) {
    if (AnyNull(frame, stats))
        return;
    SimFrameOptimize(ToFrame(frame), flags, recursive, stats);
}

void SimFrameScale(KvSimFrame* root, const SDouble3* factors) {
    if (AnyNull(root, factors))
        return;
    SimFrameScale(ToFrame(root), factors);
}

void SimFrameTransform(KvSimFrame* frame, const SDouble4x4* matrix) {
    if (AnyNull(frame, matrix))
        return;
    SimFrameTransform(ToFrame(frame), matrix);
}

KvFrameClock* FrameClockCreate(int32_t maxFramesPerSecond) {
    return reinterpret_cast<KvFrameClock*>(static_cast<CObject*>(ObjectCreate<CFrameClock>(maxFramesPerSecond)));
}

KvSimClock* SimClockCreate() {
    return reinterpret_cast<KvSimClock*>(static_cast<CObject*>(ObjectCreate<CSimClock>()));
}
