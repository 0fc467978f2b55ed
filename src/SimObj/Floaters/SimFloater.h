// CSimFloater: a floating object that is not a boat (a buoy, a mark, a platform), with its waterline
// box, the wind at its place and, when anchored and shown, its anchor line.
#pragma once

#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/core/MemMgr.h"

#include <cstddef>

class CSimFloater;
class CSimRope;

// The visible anchor line: a rope from the ground point (point 0) to the attach point (point 1).
class CSimFloaterAnchor {
public:
    CSimFloaterAnchor(CSimFloater* floater, CSimManager* manager);
    // Takes the rope off the floater and deletes it.
    ~CSimFloaterAnchor();
    CSimFloaterAnchor(const CSimFloaterAnchor&) = delete;
    CSimFloaterAnchor& operator=(const CSimFloaterAnchor&) = delete;

    // The line pays out the length, at most the rope's whole length.
    void SetAnchorPoint(const SDouble3& groundPoint, float length);

    static void* operator new(size_t size) { return MemMgrHeapAllocOrThrow(size); }
    static void operator delete(void* block) noexcept { MemMgrHeapFree(block); }

    CSimRope* Rope = nullptr; // owned
    CSimFloater* Floater;
    SFloat3 AttachPos = {0, 0, 0};     // floater coordinates
    SDouble3 GroundPoint = {0, 0, 0};  // global
};

class CSimFloater : public CSimCGFrame {
public:
    CSimFloater(CSimManager* manager, const GUID& guid);
    ~CSimFloater() override;
    void StepUpdate(const SSimStep* step) override;
    void Start(const SSimStep* step) override;

    // The anchor line; null when the heap has no room.
    CSimFloaterAnchor* CreateAnchor();
    // Each axis keeps at least 0.01 m, about its centre.
    void SetWaterlineArea(float xMin, float xMax, float yMin, float yMax);

    CSimFloaterAnchor* Anchor = nullptr; // owned; only when anchored and the line is shown
    bool HasAnchor = false;
    SFloat3 Wind = {0, 0, 0};            // horizontal wind at the floater, global axes
    float WaterlineXMin = -0.005f, WaterlineXMax = 0.005f;
    float WaterlineYMin = -0.005f, WaterlineYMax = 0.005f;

private:
    void RefreshWind();
};
