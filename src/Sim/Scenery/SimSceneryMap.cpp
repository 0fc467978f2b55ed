// The map's render target, its white start and the polyline batches.
#include "Sim/Scenery/SimSceneryMap.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scenery/SceneryEffects.h"
#include "Sim/Scenery/SimScenery.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DSurface.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cstring>

namespace {

// Draws a scenery's polylines over its map image and prepares the white colour target that the
// image is drawn into. BeginRender needs the target that CreateRenderTarget made. DrawLines fills
// the one line buffer and DrawBatch unlocks and draws it, so the buffer is locked on entry to
// DrawBatch and unlocked on return. Failed Direct3D results that pass through Check become
// exceptions.
void Check(HRESULT result, const char16_t* call) {
    if (D3DFailed(result))
        D3DThrow(result, StrW(call));
}

} // namespace

CSimSceneryMap::CSimSceneryMap(CSimBaseScenery* sceneryValue, CSimManager* managerValue, int32_t widthValue,
                               int32_t heightValue)
    : width(widthValue), scenery(sceneryValue), manager(managerValue), height(heightValue) {
    MatrixIdentity_d4x4(globalToMap);
    MatrixIdentity_d4x4(mapToProjection);
    polylines.ownsItems = true;
    // Two vertices per segment: 2 * 4096 = 8192 vertices of 12 bytes, 98304 bytes in all. The
    // manager must already have a device here.
    lineBuffer = manager->GetDevice()->bufferManager->CreateVertexBuffer(2 * kMapLineBatch, sizeof(SMapLineVertex),
                                                                          true);
}

CSimSceneryMap::~CSimSceneryMap() {
    delete renderTarget;
    manager->GetDevice()->bufferManager->ReleaseBuffer(lineBuffer);
}

void CSimSceneryMap::CreateRenderTarget() {
    delete renderTarget;
    // Cleared before the new target is made: if creation throws, the destructor must not delete
    // the old one a second time.
    renderTarget = nullptr;
    renderTarget = manager->GetDevice()->CreateRenderTarget(uint32_t(width), uint32_t(height), D3DFMT_X8R8G8B8,
                                                            D3DMULTISAMPLE_NONE, 0);
}

void CSimSceneryMap::BeginRender() {
    CQ3DDevice* device = manager->GetDevice();
    device->SetRenderTarget(renderTarget, nullptr);
    IDirect3DDevice9* d3d = device->Direct3DDevice();
    Check(d3d->SetDepthStencilSurface(nullptr), u": IDirect3DDevice9::SetDepthStencilSurface(NULL)");
    const D3DVIEWPORT9 viewport = {0, 0, uint32_t(width), uint32_t(height), 0.0f, 1.0f};
    Check(d3d->SetViewport(&viewport), u": IDirect3DDevice9::SetViewport(...)");
    // Without a depth surface only the colour can be cleared.
    Check(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), u": IDirect3DDevice9::Clear(...)");
}

void CSimSceneryMap::DrawBatch(ISceneryMapEffect* effect, int32_t segments) {
    // Unlocked even when there is nothing to draw, because DrawLines has locked the buffer before
    // each call.
    lineBuffer->buffer->Unlock();
    if (segments > 0 && effect)
        effect->RenderLines(&mapToProjection, segments);
}

void CSimSceneryMap::DrawLines() {
    CQ3DDevice* device = manager->GetDevice();
    ISceneryMapEffect* effect = scenery->mapEffect;
    device->EnableAlphaBlend(kQ3DOverlayBlend);
    device->SetStreamSource(lineBuffer, 0);
    auto* write = static_cast<SMapLineVertex*>(lineBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
    int32_t segments = 0;
    for (int32_t k = polylines.count - 1; k >= 0; --k) {
        const SSceneryPolyline* line = polylines.items[k];
        const int32_t points = line->points.count;
        if (points < 2)
            continue;
        uint32_t colour;
        std::memcpy(&colour, &line->value, sizeof(colour));
        // A polyline longer than the buffer goes over several batches.
        for (int32_t i = points - 1; i >= 1; --i) {
            // Flushes when the buffer is full, or before a polyline that may not fit, so that
            // shorter ones stay in one batch. With 4000 segments waiting, a line of 97 points
            // flushes first (4097 > 4096). A line of 5000 points has 4999 segments and goes out as
            // 4096 and 903.
            if (segments == kMapLineBatch || (i == points - 1 && points + segments > kMapLineBatch)) {
                DrawBatch(effect, segments);
                // Discarding gives fresh memory while the last draw may still read the old
                // contents, so writing starts again at the first vertex.
                write = static_cast<SMapLineVertex*>(lineBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
                segments = 0;
            }
            // Each segment carries both its ends, so inner points are written twice: 3 points give
            // 4 vertices.
            for (int32_t p : {i, i - 1}) {
                SFloat3 m;
                VecTransform_d3_d4x4_f3(line->points[p], globalToMap, m);
                *write++ = {m.x, m.y, colour};
            }
            ++segments;
        }
    }
    DrawBatch(effect, segments);
}
