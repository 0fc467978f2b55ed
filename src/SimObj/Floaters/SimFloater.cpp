// The floater's waterline box, its wind and its anchor line.
#include "SimObj/Floaters/SimFloater.h"

#include "SimObj/Ropes/SimRope.h"

#include "Sim/Frame/SimLinks.h"
#include "foundation/maths/Vectors.h"

#include <new>

// Gives a floater its wind, its waterline box and an optional rope to the ground. The anchor adds
// its rope as a child of the floater, with both points in floater coordinates. SetAnchorPoint
// stores the ground point, and StepUpdate converts it on every step, so the ground end stays put
// while the floater moves.
CSimFloaterAnchor::CSimFloaterAnchor(CSimFloater* floater, CSimManager* manager) : Floater(floater) {
    Rope = new CSimRope(manager, GUID{});
    floater->AddChild(Rope);
    Rope->SetRadius(0.01f);
    Rope->length = 100.0f;
    Rope->AddFixedPoint(floater, SFloat3{0, 0, 0}, 1, 0.0f);
    Rope->AddFixedPoint(floater, AttachPos, 15, 1.0f);
}

CSimFloaterAnchor::~CSimFloaterAnchor() {
    Floater->RemoveChild(Rope);
    delete Rope;
}

void CSimFloaterAnchor::SetAnchorPoint(const SDouble3& groundPoint, float length) {
    GroundPoint = groundPoint;
    // A length of 30 is kept; 150 is cut to the rope's 100.
    Rope->points[1].fixedLength = length < Rope->length ? length : Rope->length;
}

CSimFloater::CSimFloater(CSimManager* manager, const GUID& guid) : CSimCGFrame(guid, guid, manager) {}

CSimFloater::~CSimFloater() {
    // Deleted in the body, since the anchor's destructor still calls RemoveChild on this floater.
    delete Anchor;
    Anchor = nullptr;
}

CSimFloaterAnchor* CSimFloater::CreateAnchor() {
    void* block = MemMgrHeapAlloc(sizeof(CSimFloaterAnchor));
    if (!block)
        return nullptr;
    // The old anchor goes only once the new block exists, so a full heap leaves it in place.
    delete Anchor;
    Anchor = ::new (block) CSimFloaterAnchor(this, GetManager());
    return Anchor;
}

namespace {

void FloaterWaterlineAxis(float low, float high, float& storedLow, float& storedHigh) {
    // Narrow or reversed limits are centred: 2 and 2 become 1.995 and 2.005.
    if (high - low >= 0.01f) {
        storedLow = low;
        storedHigh = high;
        return;
    }
    const float centre = (low + high) / 2;
    storedLow = centre - 0.005f;
    storedHigh = centre + 0.005f;
}

} // namespace

void CSimFloater::SetWaterlineArea(float xMin, float xMax, float yMin, float yMax) {
    FloaterWaterlineAxis(xMin, xMax, WaterlineXMin, WaterlineXMax);
    FloaterWaterlineAxis(yMin, yMax, WaterlineYMin, WaterlineYMax);
}

void CSimFloater::RefreshWind() {
    if (scene)
        scene->GetHorizontalWindAt(GetGlobalPosition(), &Wind);
}

void CSimFloater::Start(const SSimStep* /*step*/) { RefreshWind(); }

void CSimFloater::StepUpdate(const SSimStep* /*step*/) {
    RefreshWind();
    if (!Anchor)
        return;
    SFloat3 local;
    VecTransform_d3_d4x4_f3(Anchor->GroundPoint, *GetGlobalMatrixInv(), local);
    Anchor->Rope->SetPointPos(0, local);
}
