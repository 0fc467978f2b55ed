// The design tools: frame, visual and mass aids moved into camera coordinates and handed to the
// device tools' batches.
#include "Sim/View/SimDesignTools.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimVisual.h"
#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Mesh/SimMesh.h"
#include "Sim/Mesh/SimMeshVisual.h"
#include "Sim/Phys/SimMass.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Q3DDesignTools.h"
#include "Q3D/Q3DDevice.h"
#include "foundation/core/Exception.h"
#include "foundation/core/HandleKind.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kAxisRadiusFraction = 0.75f; // shortest axes, as a fraction of the bounding radius
constexpr float kVertexLineLength = 0.05f;   // metres in the mesh's frame
// Makes 4096 slots; CameraMatrix takes this many top bits of its hash as the index.
constexpr int kProductSlotBits = 12;

// A host may pass null or an object of another kind: both draw nothing.
CSimFrame* FrameOf(ISimFrame* frame) { return HandleObjectOf<CSimFrame>(frame); }
CSimVisual* VisualOf(ISimVisual* visual) { return HandleObjectOf<CSimVisual>(visual); }

// Null counts as hidden, so one test covers both.
bool IsVisible(CSimFrame* frame) { return frame && (frame->flags & kFrameVisible) != 0; }

} // namespace

float SimDesignMassRadius(float mass) {
    // Mass over density gives the volume, and 4.1887903 is 4/3 pi, so the cube root is the radius:
    // 1000 kg fill 1 cubic metre, a sphere of about 0.62 m radius. A negative mass gives NaN.
    return std::pow(mass * 0.001f / 4.1887903f, 0.33333334f);
}

void SimDesignPlaneAxes(const SFloat3& n, SFloat3& a, SFloat3& b) {
    // The chosen axis must not lie close to n, or its projection onto the plane would be too short
    // to normalise well. Below 0.5 the projected x axis keeps a length of at least 0.86; otherwise
    // the projected y axis keeps at least 0.5. For n = (0, 0, 1), a is (1, 0, 0) and b is (0, 1,
    // 0).
    if (std::fabs(n.x) < 0.5f) {
        a = VecNormalize_f3({1 - n.x * n.x, -n.y * n.x, -n.z * n.x});
        b = VecCross_f3(n, a);
    } else {
        // Here b comes first, and a is b x n so that a x b still gives n: n = (1, 0, 0) leads to b
        // = (0, 1, 0) and a = (0, 0, -1).
        b = VecNormalize_f3({-n.x * n.y, 1 - n.y * n.y, -n.z * n.y});
        a = VecCross_f3(b, n);
    }
}

CSimDesignTools::CSimDesignTools(CSimManager* manager) {
    CQ3DDevice* device = manager ? manager->GetDevice() : nullptr;
    if (!device)
        return;
    // The exception ends here, so the object is still constructed, only without device tools;
    // Create turns that state into null.
    try {
        deviceTools = ObjectCreate<CQ3DDesignTools>(device);
    } catch (CException&) {
        deviceTools = nullptr;
    }
}

CSimDesignTools::~CSimDesignTools() {
    delete deviceTools;
}

CSimDesignTools* CSimDesignTools::Create(CSimManager* manager) {
    auto* tools = ObjectCreate<CSimDesignTools>(manager);
    if (tools && !tools->deviceTools) {
        delete tools;
        return nullptr;
    }
    return tools;
}

// Looks the product up in a table with one possible slot per frame address. The frame pointer kept
// in a slot is only compared, never followed, so a slot may outlive its frame; the bytewise check
// of the global matrix keeps the result right even if a new frame takes over the address.
void CSimDesignTools::CameraMatrix(CSimFrame* frame, SDouble4x4& m) {
    const SDouble4x4& global = *frame->GetGlobalMatrix();
    if (products.empty())
        products.resize(size_t(1) << kProductSlotBits);
    // A new view raises the generation, which outdates all the slots at once without touching
    // them. Generation 0 marks an unused slot, so the first call must move on to 1 even if the
    // view equals the initial productView.
    if (productGeneration == 0 || std::memcmp(&productView, &viewMatrix, sizeof viewMatrix) != 0) {
        productView = viewMatrix;
        if (++productGeneration == 0) { // wrapped: no slot may look current
            for (SProductSlot& slot : products)
                slot.generation = 0;
            productGeneration = 1;
        }
    }
    // The multiplication spreads the address over the high bits, and the shift by 52 keeps 12 of
    // them, an index from 0 to 4095. Two frames that share a slot simply overwrite each other's
    // product.
    const uint64_t hash = uint64_t(reinterpret_cast<uintptr_t>(frame)) * 0x9E3779B97F4A7C15ull;
    SProductSlot& slot = products[size_t(hash >> (64 - kProductSlotBits))];
    if (slot.frame != frame || slot.generation != productGeneration ||
        std::memcmp(&slot.global, &global, sizeof global) != 0) {
        slot.frame = frame;
        slot.generation = productGeneration;
        slot.global = global;
        MatrixMultiplyAffine_d4x4(global, productView, slot.product);
    }
    m = slot.product;
}

// True also tells the caller that deviceTools is there; on false m is left unwritten.
bool CSimDesignTools::VisibleFrameMatrix(CSimFrame* frame, SDouble4x4& m) {
    if (!deviceTools || !IsVisible(frame))
        return false;
    CameraMatrix(frame, m);
    return true;
}

bool CSimDesignTools::VisibleVisualMatrix(CSimVisual* visual, SDouble4x4& m) {
    // The visual's own flag decides; the frame only supplies the matrix and must exist.
    if (!deviceTools || !visual || (visual->stateFlags & kVisualVisible) == 0 || !visual->GetFrame())
        return false;
    CameraMatrix(visual->GetFrame(), m);
    return true;
}

void CSimDesignTools::BeginDraw(ISimCamera* cameraInterface) {
    auto* camera = HandleObjectOf<CSimCamera>(cameraInterface);
    if (!deviceTools || !camera)
        return;
    // Must be set before the drawing calls, whose matrices are computed from this view.
    viewMatrix = *camera->GetInverseMatrix();
    SFloat4x4 projection;
    MatrixToFloat_d4x4(camera->GetDeviceCamera()->projection, projection);
    CFXDesignTools* effect = deviceTools->effect;
    // Points reach the effect already in camera coordinates, so its object-to-projection matrix is
    // the projection alone.
    effect->Effect()->SetMatrix(effect->matrixObjToPrj, reinterpret_cast<const D3DMATRIX*>(&projection));
    // The InView calls pass global matrices, so the device tools need the view themselves.
    deviceTools->SetView(viewMatrix);
    deviceTools->BeginDraw();
}

void CSimDesignTools::EndDraw() {
    if (deviceTools)
        deviceTools->EndDraw();
}

void CSimDesignTools::DrawFrameAxes(ISimFrame* frameInterface, bool recursive, float length) {
    CSimFrame* frame = FrameOf(frameInterface);
    if (!frame)
        return;
    if (deviceTools && IsVisible(frame)) {
        // The requested length has a lower bound: at radius 4, a length of 1 gives 3, while a
        // length of 5 stays 5.
        const float shortest = kAxisRadiusFraction * frame->GetBoundingSphereRadius();
        deviceTools->DrawAxesInView(*frame->GetGlobalMatrix(), length >= shortest ? length : shortest);
    }
    // Stands outside the visibility test, so visible children of a hidden frame still get their
    // axes. Each child receives the caller's length and applies its own radius.
    if (recursive)
        for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
            DrawFrameAxes(frame->GetChild(i), true, length);
}

void CSimDesignTools::DrawCollisionSpheres(ISimFrame* frameInterface, int32_t selected) {
    CSimFrame* frame = FrameOf(frameInterface);
    if (!deviceTools || !IsVisible(frame))
        return;
    const SDouble4x4& global = *frame->GetGlobalMatrix();
    CSimCollision* collision = frame->GetCollision();
    // Only the index equal to selected changes colour, so -1 highlights none.
    for (int32_t i = collision->GetSphereCount() - 1; i >= 0; --i)
        deviceTools->DrawMarkerInView(collision->GetSphereCenter(i), global, collision->GetSphereRadius(i),
                                      i == selected ? kDesignSelectedCollisionSphere
                                                    : kDesignCollisionSphere);
}

void CSimDesignTools::DrawCross(ISimFrame* frame, const SFloat3& point, float size, uint32_t colour) {
    SDouble4x4 m;
    if (VisibleFrameMatrix(FrameOf(frame), m))
        deviceTools->DrawCross(m, point, colour, size);
}

void CSimDesignTools::DrawBoundingSpheres(ISimFrame* frameInterface, bool recursive) {
    CSimFrame* frame = FrameOf(frameInterface);
    if (!frame)
        return;
    if (deviceTools && IsVisible(frame))
        deviceTools->DrawMarker2InView(*frame->GetBoundingSphereCenter(), *frame->GetGlobalMatrix(),
                                       frame->GetBoundingSphereRadius(), kDesignFrameBounds);
    if (recursive)
        for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
            DrawBoundingSpheres(frame->GetChild(i), true);
}

void CSimDesignTools::DrawFrameVisualBounds(ISimFrame* frameInterface, bool recursive) {
    CSimFrame* frame = FrameOf(frameInterface);
    if (!frame)
        return;
    // The frame's own flag is not consulted; DrawVisualBounds tests each visual.
    for (int32_t i = frame->GetVisualCount() - 1; i >= 0; --i)
        DrawVisualBounds(frame->GetVisual(i));
    if (recursive)
        for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
            DrawFrameVisualBounds(frame->GetChild(i), true);
}

void CSimDesignTools::DrawVisualBounds(ISimVisual* visualInterface) {
    CSimVisual* visual = VisualOf(visualInterface);
    if (deviceTools && visual && visual->GetFrame() && (visual->stateFlags & kVisualVisible) != 0)
        deviceTools->DrawMarker2InView(*visual->GetBoundingSphereCenter(),
                                       *visual->GetFrame()->GetGlobalMatrix(),
                                       visual->GetBoundingSphereRadius(), kDesignVisualBounds);
}

void CSimDesignTools::DrawLine(ISimFrame* frame, const SFloat3& from, const SFloat3& to, uint32_t colour) {
    SDouble4x4 m;
    if (!VisibleFrameMatrix(FrameOf(frame), m))
        return;
    SFloat3 a, b;
    // The batch takes finished camera coordinates, so both ends are transformed here.
    VecTransform_f3_d4x4(from, m, a);
    VecTransform_f3_d4x4(to, m, b);
    deviceTools->AddLine(a, b, colour);
}

void CSimDesignTools::DrawMassPoints(CSimMass* massInterface, float size) {
    CSimMass* mass = HandleObjectOf<CSimMass>(massInterface);
    if (!deviceTools || !mass || !mass->frame || !IsVisible(mass->frame))
        return;
    const SDouble4x4& global = *mass->frame->GetGlobalMatrix();
    const int32_t selected = mass->GetSelectedIndex();
    for (int32_t i = mass->GetPointMassCount() - 1; i >= 0; --i) {
        const SPointMass* point = mass->GetPointMass(i);
        // A size of zero or less asks for a radius derived from the point's mass.
        const float radius = size > 0 ? size : SimDesignMassRadius(point->mass);
        deviceTools->DrawMarkerInView(point->position, global, radius,
                                      i == selected ? kDesignSelectedPointMass : kDesignPointMass);
    }
}

void CSimDesignTools::DrawTriangles(ISimFrame* frame, const void* vertices, int32_t vertexCount, int32_t stride,
                                    int32_t positionOffset, const int32_t* indices, int32_t indexCount,
                                    uint32_t colour) {
    SDouble4x4 m;
    // A request over the vertex limit is dropped whole, not cut short. A null array is refused
    // only when its count is positive.
    if (!VisibleFrameMatrix(FrameOf(frame), m) || vertexCount > kDesignMaxTriangleVertices ||
        (vertexCount > 0 && !vertices) || (indexCount > 0 && !indices))
        return;
    deviceTools->AddTriangles(m, vertices, vertexCount, stride, positionOffset, indices, indexCount, colour);
}

void CSimDesignTools::VertexLines(CSimVisual* visual, const SMeshVertex* vertices, int32_t count, bool frames) {
    SDouble4x4 m;
    if (!VisibleVisualMatrix(visual, m))
        return;
    if (frames)
        deviceTools->DrawTangentFrames(m, vertices, count, kVertexLineLength);
    else
        deviceTools->DrawNormals(m, vertices, count, kVertexLineLength);
}

void CSimDesignTools::DrawDsgnMeshNormals(ISimDsgnMeshVisual* visualInterface, int32_t level) {
    auto* visual = HandleObjectOf<CSimDsgnMeshVisual>(visualInterface);
    // The whole && chain is the condition of the ?:, so a null visual or a level outside 0 to
    // count - 1 gives null and draws nothing.
    if (CSimDsgnMeshLOD* lod = visual && level >= 0 && level < visual->GetLODCount() ? visual->GetLOD(level) : nullptr)
        VertexLines(visual, lod->GetVertices(), lod->GetVertexCount(), false);
}

void CSimDesignTools::DrawDsgnMeshTangentFrames(ISimDsgnMeshVisual* visualInterface, int32_t level) {
    auto* visual = HandleObjectOf<CSimDsgnMeshVisual>(visualInterface);
    if (CSimDsgnMeshLOD* lod = visual && level >= 0 && level < visual->GetLODCount() ? visual->GetLOD(level) : nullptr)
        VertexLines(visual, lod->GetVertices(), lod->GetVertexCount(), true);
}

void CSimDesignTools::DrawMeshNormals(ISimMeshVisual* visualInterface, int32_t level) {
    auto* visual = HandleObjectOf<CSimMeshVisual>(visualInterface);
    CSimMesh* mesh = visual ? visual->GetMesh() : nullptr;
    // The level is checked against the visual's count, but the LOD itself comes from the mesh,
    // which may be absent.
    if (CSimMeshLOD* lod = mesh && level >= 0 && level < visual->GetLODCount() ? mesh->GetLOD(level) : nullptr)
        VertexLines(visual, lod->GetVertices(), lod->GetVertexCount(), false);
}

void CSimDesignTools::DrawMeshTangentFrames(ISimMeshVisual* visualInterface, int32_t level) {
    auto* visual = HandleObjectOf<CSimMeshVisual>(visualInterface);
    CSimMesh* mesh = visual ? visual->GetMesh() : nullptr;
    if (CSimMeshLOD* lod = mesh && level >= 0 && level < visual->GetLODCount() ? mesh->GetLOD(level) : nullptr)
        VertexLines(visual, lod->GetVertices(), lod->GetVertexCount(), true);
}

void CSimDesignTools::DrawFramePlane(ISimFrame* frameInterface, const SFloat3& centre, const SFloat3& normal,
                                     const float* size, uint32_t front, uint32_t back) {
    CSimFrame* frame = FrameOf(frameInterface);
    if (deviceTools && IsVisible(frame) && size)
        DrawPlane(frame->GetGlobalMatrix(), centre, normal, size, front, back);
}

void CSimDesignTools::DrawPlane(const SDouble4x4* matrix, const SFloat3& centre, const SFloat3& normal,
                                const float* size, uint32_t front, uint32_t back) {
    if (!deviceTools || !matrix || !size)
        return;
    SDouble4x4 m;
    // Multiplied directly, since the product table is keyed by frame and this call receives only a
    // matrix.
    MatrixMultiplyAffine_d4x4(*matrix, viewMatrix, m);
    SFloat3 a, b;
    // The normal must have unit length, as the projection in SimDesignPlaneAxes relies on it.
    SimDesignPlaneAxes(normal, a, b);
    deviceTools->DrawQuad(m, centre, {size[0], size[1]}, a, b, front, back);
}

void CSimDesignTools::DrawRectangle(ISimFrame* frame, const SFloat3& centre, const SFloat3& axisA,
                                   const SFloat3& axisB, const float* size, uint32_t front, uint32_t back) {
    SDouble4x4 m;
    // size is tested first, as two floats are read from it; the axes go on as given, without being
    // normalised here.
    if (size && VisibleFrameMatrix(FrameOf(frame), m))
        deviceTools->DrawQuad(m, centre, {size[0], size[1]}, axisA, axisB, front, back);
}
