// Frames and visuals for the model reader tests.
#pragma once

#include "Sim/Frame/SimFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"

#include <memory>

// Frames built by the tests are deleted through their smart pointer, and the mesh lookup gives
// null when a visual is of another type.
struct FrameDeleter {
    void operator()(CSimFrame* f) const { delete f; }
};
using FramePtr = std::unique_ptr<CSimFrame, FrameDeleter>;

inline FramePtr NewFrame() { return FramePtr(new CSimFrame(GUID{}, nullptr, 0)); }

inline CSimDsgnMeshVisual* DesignVisual(CSimFrame* frame, int32_t index = 0) {
    return dynamic_cast<CSimDsgnMeshVisual*>(frame->GetVisual(index));
}
