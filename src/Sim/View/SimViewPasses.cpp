// The view's render passes: the frame's light and fogs, the sky-colour strip, the render list and its
// draw lists, the reflection, water-distance, refraction and main passes and their clip planes.
#include "Sim/View/SimView.h"

#include <cstring>

void CSimViewImpl::Render() {
    if (!camera || !scene) {
        renderingFinished = true;
        return;
    }
    renderingFinished = true;
}

float CSimViewImpl::ComputeFrameLight(SViewDrawContext& context, SFloat3& moon) {
    context = {};
    context.camera = camera;
    context.farDistance = frameFarDistance;
    moon = {1.0f, 1.0f, 0.95f};
    activeFog = &aboveWaterFog;
    return 0;
}

SFloat3 CSimViewImpl::GetSkyColor(const SDouble3&, const SFloat3&, const SFloat3&) { return {0, 0, 0}; }

void CSimViewImpl::UpdateSkyStrip(const SFloat3&, const SFloat3&) {}

void CSimViewImpl::CollectRenderList(const SViewDrawContext&, CItemArray<SDrawRecord>& list,
                                     CPtrList<SDrawRecord>& opaqueFirst, CPtrList<SDrawRecord>& opaqueLate,
                                     CPtrList<SDrawRecord>& blended) {
    list.SetCount(0);
    opaqueFirst.SetCount(0);
    opaqueLate.SetCount(0);
    blended.SetCount(0);
}

void CSimViewImpl::SetFullViewport(int32_t, int32_t) {}

void CSimViewImpl::SetEffectPasses(float, float, float, float) {}

void CSimViewImpl::DrawList(const SViewDrawContext&, int32_t, CPtrList<SDrawRecord>&) {}

void CSimViewImpl::DrawBlendedList(const SViewDrawContext&, int32_t, CPtrList<SDrawRecord>&) {}

void CSimViewImpl::RenderReflectionPass(const SViewDrawContext&, float, const SFloat3&) {}

void CSimViewImpl::RenderWaterDistPass(const SViewDrawContext&) {}

void CSimViewImpl::RenderWaterSurfaceDistPass(const SViewDrawContext&, const SWaveFieldWindow&) {}

void CSimViewImpl::RenderRefractionPass(const SViewDrawContext&, float) {}

void CSimViewImpl::RenderMainPass(const SViewDrawContext&, const SFloat3&, const SWaveFieldWindow&) {}

void CSimViewImpl::CalcReflectionClipPlane(float, float plane[4]) { std::memset(plane, 0, 4 * sizeof(float)); }

void CSimViewImpl::CalcRefractionClipPlane(float, float plane[4]) { std::memset(plane, 0, 4 * sizeof(float)); }

bool CSimViewImpl::CalcHorizonClipPlane(float plane[4]) {
    std::memset(plane, 0, 4 * sizeof(float));
    return false;
}
