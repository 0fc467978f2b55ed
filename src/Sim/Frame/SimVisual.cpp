// The visual base: cached bounds, the per-pass visibility test, level of detail and opacity.
#include "Sim/Frame/SimVisual.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"

#include "Q3D/CameraMath.h"
#include "foundation/maths/Vectors.h"

#include <cstring>

// Decides whether a visual is drawn in a pass, at which level and how opaque, and hands pick rays
// to it in frame coordinates. AddToRenderList leads: IsInView culls and measures, ChooseLOD picks
// the level from that size, and the opacity decides whether a record is added. Bounds are worked
// out on demand: MarkChanged sets the stale bits in stateFlags, and the next query recalculates
// and clears them. Drawing and global picking read the frame, so it must be set by then.
CSimVisual::CSimVisual(CSimManager* managerValue) : manager(managerValue) {}

// CalcBounds fills centre, radius and extent together, so one bit covers all three and each getter
// comes through here first.
void CSimVisual::RefreshBounds() {
    if (!(stateFlags & kVisualBoundsStale))
        return;
    CalcBounds(sphereCentre, sphereRadius, maxExtent);
    stateFlags &= ~kVisualBoundsStale;
}

const SFloat3* CSimVisual::GetBoundingSphereCenter() {
    RefreshBounds();
    return &sphereCentre;
}

float CSimVisual::GetBoundingSphereRadius() {
    RefreshBounds();
    return sphereRadius;
}

float CSimVisual::GetMaxExtent() {
    RefreshBounds();
    return maxExtent;
}

void CSimVisual::GetPickedVertex(SMeshVertex* out, const SPickedFace* /*pick*/) {
    if (out)
        std::memset(static_cast<void*>(out), 0, sizeof(SMeshVertex));
}

void CSimVisual::SetName(const StrW& text) {
    // An equal name returns early, so kVisualChanged is raised only by a real change.
    if (name.Equals(text))
        return;
    name = text;
    stateFlags |= kVisualChanged;
}

void CSimVisual::SetAlpha(float value) {
    // Written as a negated comparison so that NaN, which fails each comparison, ends as 0.
    if (!(value > 0))
        alpha = 0;
    else if (value >= 1)
        alpha = 1;
    else
        alpha = value;
}

// The visual's own bits are set even without a frame; the chain above can only be told when there
// is one.
void CSimVisual::MarkChanged() {
    stateFlags |= kVisualBoundsStale | kVisualGlobalCentreStale;
    if (!frame)
        return;
    frame->SetFlagsUpChain(kFrameSphereStale | kFrameGlobalCentreStale);
    frame->SetFlagsUpChain(kFrameExtentStale);
}

bool CSimVisual::IsInView(const SViewDrawContext* context, float& size, float& depth) {
    if (!(stateFlags & kVisualVisible))
        return false;
    if (stateFlags & kVisualGlobalCentreStale) {
        // The global centre is cached across passes and narrowed to float only in camera
        // coordinates, where the numbers are small near the camera.
        VecTransform_f3_d4x4_d3(*GetBoundingSphereCenter(), *frame->GetGlobalMatrix(), globalCentre);
        stateFlags &= ~kVisualGlobalCentreStale;
    }
    CSimCamera* camera = context->camera;
    SFloat3 p;
    VecTransform_d3_d4x4_f3(globalCentre, *camera->GetInverseMatrix(), p);
    const float radius = GetBoundingSphereRadius();
    const CQ3DCamera* device = camera->GetDeviceCamera();
    if (!device->IsSphereVisible(p, radius))
        return false;
    depth = p.x;
    // The sphere's nearest point counts: with radius 5 and a centre at 103, a far distance of 100
    // still keeps it.
    if (p.x - radius > context->farDistance)
        return false;
    size = device->CalcPixelSize(GetMaxExtent(), p.x - radius);
    return size > frame->MinPixelSize;
}

// Mode values outside 0 to 2 draw level 0.
int32_t CSimVisual::ChooseLOD(const SViewDrawContext* context, float size) {
    switch (lodMode) {
    case 0: {
        // Turns the extent's pixel size into the radius's, the measure mode 1 uses too: extent 4,
        // radius 3 and 200 pixels give 150.
        const float extent = GetMaxExtent();
        return SelectLOD(extent > 0 ? GetBoundingSphereRadius() * size / extent : size);
    }
    case 1:
        return SelectLOD(context->camera->GetDeviceCamera()->CalcPixelSize(GetBoundingSphereRadius(), lodDistance));
    case 2: {
        // An index past the end draws the last level: 5 with three levels gives 2.
        const int32_t last = GetLODCount() - 1;
        return lodIndex < last ? lodIndex : last;
    }
    default:
        return 0;
    }
}

void CSimVisual::AddToRenderList(const SViewDrawContext* context, CDrawList* list) {
    float size = 0, depth = 0;
    if (!IsInView(context, size, depth))
        return;
    const int32_t lod = ChooseLOD(context, size);
    float opacity = alpha;
    // IsInView let only sizes above MinPixelSize through, so the divisor is above zero here. With
    // limits 2 and 10, size 4 gives a quarter of alpha.
    if ((renderFlags & kVisualRenderFades) && size < frame->FadePixelSize)
        opacity = (size - frame->MinPixelSize) * alpha / (frame->FadePixelSize - frame->MinPixelSize);
    if (frame->globalFrame)
        opacity *= frame->globalFrame->GetOpacity();
    if (opacity > kVisualOpacityMin)
        list->Add({lod, opacity, size, depth, this});
}

void CSimVisual::PickGlobal(const SSimPickRay* ray, int32_t lod, CQ3DPickedFaceArray* faces) {
    const SDouble4x4& inverse = *frame->GetGlobalMatrixInv();
    // The caller's ray stays untouched; the copy keeps its other fields. The direction is only
    // rotated, since a translation must not change it.
    SSimPickRay local = *ray;
    VecTransform_d3_d4x4(ray->origin, inverse, local.origin);
    VecRotate_d3_d4x4(ray->direction, inverse, local.direction);
    Pick(&local, 1, lod, faces);
}
