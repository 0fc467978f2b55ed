// The rope design part: its points on design parts, kept one with the simulated rope's points and
// with the frames' attached-rope lists, and its cross section, material and tube.
#include "SimDsgn/Boat/DsgnRope.h"

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "SimObj/Ropes/SimRope.h"
#include "SimObj/Ropes/SimRopeVisual.h"

#include "foundation/containers/Growth.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

#include <algorithm>

namespace {

// What the simulated rope gives a span at most, and at least.
constexpr int32_t kDsgnRopeSegmentsMax = 64;

// A count of 0 gives 1 and 200 gives 64. The design's own point keeps the count as it was given.
int32_t DsgnRopeSimSegments(int32_t value) { return std::clamp(value, 1, kDsgnRopeSegmentsMax); }

} // namespace

CDsgnRopeVisual::CDsgnRopeVisual(CDsgnFrame* ownerFrame, CSimRopeVisual* simVisual)
    : owner(ownerFrame), sim(simVisual) {
    // A rope may have no simulated visual; the texture values then keep their defaults, and the
    // setters below change the design alone.
    if (sim) {
        textureFileName = sim->textureFileName;
        textureRepeat = sim->textureRepeat;
    }
}

void CDsgnRopeVisual::SetFileNames(const StrW* file, const StrW* source, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    const StrW noSource;
    // Checked before either assignment, so a refused pair leaves both old names in place.
    if (!DsgnVisualFileNamesValid(file, source, noSource, error))
        return;
    fileName = *file;
    sourceFileName = *source;
}

void CDsgnRopeVisual::SetName(const StrW* value) {
    if (!value)
        return;
    name = *value;
    owner->Modified();
}

void CDsgnRopeVisual::SetTextureFileName(const StrW* value) {
    if (!value)
        return;
    if (!value->Equals(textureFileName))
        textureFileName = *value;
    // Outside the comparison above: the twin is told the name even when the design already had it.
    if (sim)
        sim->SetTextureFileName(textureFileName);
    owner->Modified();
}

void CDsgnRopeVisual::SetTextureRepeat(float value) {
    if (!DsgnFinite(value))
        return;
    textureRepeat = value;
    if (sim)
        sim->textureRepeat = value;
    owner->Modified();
}

CDsgnRopeCore::CDsgnRopeCore(CDsgnFrame* parentFrame, CSimRope* sim, const GUID& guidValue)
    : CDsgnFrame(parentFrame, sim, guidValue), faceCount(sim->faceCount), radius(sim->radius), ropeLen(sim->length),
      visual(new CDsgnRopeVisual(this, sim->visual)) {
    points.SetCapacity(1);
}

// Takes the rope out of the frames' lists once per remaining point, to match the one Append that
// each point made. The simulated rope is not touched here.
CDsgnRopeCore::~CDsgnRopeCore() {
    // The entry was taken while the rope was whole: no face answers in a destructor.
    for (int32_t i = pointFrames.count - 1; i >= 0; --i)
        pointFrames[i]->attachedRopes.Remove(entry);
    delete visual;
}

// Fetched at first use and then kept. PutPoint calls it for each new point, so whenever
// pointFrames holds something, the destructor finds entry set.
CObject* CDsgnRopeCore::Entry() {
    if (!entry)
        entry = ListEntry();
    return entry;
}

CSimRope* CDsgnRopeCore::SimRope() const { return static_cast<CSimRope*>(simFrame); }

// False once the root is closing, when DeletePoint and DropFrame must leave the simulated rope
// alone. A rope without a root counts as live.
bool CDsgnRopeCore::SimLive() const { return !(root && root->Closing()); }

// The gate for frames that come from outside: the result has a simulated twin, is no crew member
// and, when the rope has a root, shares it. Callers may therefore use GetSimFrame without a null
// test.
CDsgnFrame* CDsgnRopeCore::PointFrameFor(IDsgnFrame* face) const {
    CDsgnFrame* frame = CDsgnFrame::FrameOf(face);
    // A crew member's simulated twin comes and goes with its figure: a point there would outlive it.
    if (!frame || !frame->GetSimFrame() || dynamic_cast<CDsgnCrewMember*>(frame))
        return nullptr;
    if (root && frame->Root() != root)
        return nullptr;
    return frame;
}

// The pointer leads into the points array. Adding, inserting or deleting a point can move the
// elements, so it must not be kept across such a call.
SDsgnRopePoint* CDsgnRopeCore::GetPoint(int32_t index) {
    return index >= 0 && index < points.count ? &points[index] : nullptr;
}

// Puts one point at the same index into the simulated rope, points and pointFrames, which must
// stay parallel. It checks nothing itself: the callers have tested the index, the frame and the
// numbers.
SDsgnRopePoint* CDsgnRopeCore::PutPoint(int32_t index, CDsgnFrame* frame, const SFloat3& pos, int32_t segmentCount,
                                        float lTotal, bool fixed) {
    CSimRope* sim = SimRope();
    // An index equal to the count appends. Only this branch can make a fixed point, and
    // InsertPoint always passes fixed as false.
    if (index == points.count) {
        if (fixed)
            sim->AddFixedPoint(frame->GetSimFrame(), pos, segmentCount, lTotal);
        else
            sim->AddPoint(frame->GetSimFrame(), pos, segmentCount);
    } else {
        sim->InsertPoint(index, frame->GetSimFrame(), pos, segmentCount);
    }
    // An LTotal of -1 stands for no fixed length on a free point.
    const SDsgnRopePoint point = {fixed ? lTotal : -1.0f, segmentCount, frame->Face(), pos, fixed};
    if (index == points.count) {
        points.Add(point);
        pointFrames.Add(frame);
    } else {
        // The slot is opened with the old count, which is raised afterwards. With 3 points and
        // index 1, the elements at 1 and 2 move to 2 and 3, the count becomes 4 and slot 1 is
        // filled.
        ArrayOpenSlot(points.data, points.capacity, points.count, index);
        ++points.count;
        points[index] = point;
        ArrayOpenSlot(pointFrames.data, pointFrames.capacity, pointFrames.count, index);
        ++pointFrames.count;
        pointFrames[index] = frame;
    }
    Layout();
    // One entry per point, so a frame that holds two points of this rope lists it twice.
    frame->attachedRopes.Append(Entry());
    Modified();
    return &points[index];
}

SDsgnRopePoint* CDsgnRopeCore::AddPoint(IDsgnFrame* face, const SFloat3* pos, int32_t segmentCount) {
    if (!DsgnFinite(pos))
        return nullptr;
    CDsgnFrame* frame = PointFrameFor(face);
    return frame ? PutPoint(points.count, frame, *pos, segmentCount, -1.0f, false) : nullptr;
}

SDsgnRopePoint* CDsgnRopeCore::AddPointFixed(IDsgnFrame* face, const SFloat3* pos, int32_t segmentCount,
                                             float lTotal) {
    if (!DsgnFinite(pos, lTotal))
        return nullptr;
    CDsgnFrame* frame = PointFrameFor(face);
    return frame ? PutPoint(points.count, frame, *pos, segmentCount, lTotal, true) : nullptr;
}

SDsgnRopePoint* CDsgnRopeCore::InsertPoint(int32_t index, IDsgnFrame* face, const SFloat3* pos, int32_t segmentCount) {
    if (!DsgnFinite(pos))
        return nullptr;
    CDsgnFrame* frame = PointFrameFor(face);
    // The count itself is a valid index: with 3 points, 0 to 3 are accepted, and 3 appends.
    if (!frame || index < 0 || index > points.count)
        return nullptr;
    return PutPoint(index, frame, *pos, segmentCount, -1.0f, false);
}

void CDsgnRopeCore::DeletePoint(int32_t index) {
    if (index < 0 || index >= points.count)
        return;
    // Must come before the slot is closed, because pointFrames[index] then names the next point's
    // frame or lies past the end.
    pointFrames[index]->attachedRopes.Remove(Entry());
    ArrayCloseSlot(points.data, points.count, index);
    --points.count;
    ArrayCloseSlot(pointFrames.data, pointFrames.count, index);
    --pointFrames.count;
    if (SimLive()) {
        SimRope()->RemovePoint(index);
        Layout();
    }
    Modified();
}

void CDsgnRopeCore::ClearPoints() {
    // As DeletePoint, so that a sheet's indices, the simulated rope and the frames' lists follow.
    for (int32_t i = points.count - 1; i >= 0; --i)
        DeletePoint(i);
    points.SetCapacity(0);
    pointFrames.SetCapacity(0);
}

void CDsgnRopeCore::DropFrame(CDsgnFrame* frame) {
    // The simulated twins of the frame and of its subtree may be gone already: no point of the
    // simulated rope may read them while the points are taken out and the rope is laid out. Points on
    // the subtree go when their own frames die, a moment later.
    if (SimLive())
        for (int32_t i = 0; i < pointFrames.count; ++i)
            for (CDsgnFrame* up = pointFrames[i]; up; up = up->Parent())
                if (up == frame) {
                    SimRope()->points[i].frame = nullptr;
                    // One match on the way up to the root is enough for this point.
                    break;
                }
    // Runs backwards because DeletePoint shifts the later points down. With the frame at points 1
    // and 2, a forward loop would delete 1, find the old 2 in its place and step past it.
    for (int32_t i = pointFrames.count - 1; i >= 0; --i)
        if (pointFrames[i] == frame)
            DeletePoint(i);
}

SDsgnRopePoint* CDsgnRopeCore::SetPointFrame(int32_t index, IDsgnFrame* face) {
    CDsgnFrame* frame = PointFrameFor(face);
    if (!frame || index < 0 || index >= points.count)
        return nullptr;
    // The old frame's list is corrected while pointFrames still names that frame. Setting the same
    // frame again removes the entry and appends it anew.
    pointFrames[index]->attachedRopes.Remove(Entry());
    frame->attachedRopes.Append(Entry());
    pointFrames[index] = frame;
    points[index].Frame = frame->Face();
    SimRope()->points[index].frame = frame->GetSimFrame();
    Layout();
    Modified();
    return &points[index];
}

void CDsgnRopeCore::SetPointPos(int32_t index, const SFloat3* pos) {
    if (!DsgnFinite(pos))
        return;
    if (index < 0 || index >= points.count)
        return;
    points[index].Pos = *pos;
    SimRope()->SetPointPos(index, *pos);
    Layout();
    Modified();
}

void CDsgnRopeCore::SetPointFixed(int32_t index, bool fixed) {
    if (index < 0 || index >= points.count)
        return;
    points[index].Fixed = fixed;
    SSimRopePoint& sim = SimRope()->points[index];
    sim.fixed = fixed;
    // Reset whichever way the flag goes, so a fixed length has to be given through SetPointLTotal
    // after this call, not before.
    sim.fixedLength = -1.0f;
    Modified();
}

void CDsgnRopeCore::SetPointLTotal(int32_t index, float value) {
    if (!DsgnFinite(value))
        return;
    if (index < 0 || index >= points.count)
        return;
    points[index].LTotal = value;
    SimRope()->points[index].fixedLength = value;
    Modified();
}

void CDsgnRopeCore::SetPointSegmentCount(int32_t index, int32_t value) {
    if (index < 0 || index >= points.count)
        return;
    points[index].SegmentCount = value;
    // The design stores the count as given and the twin gets the limited one: for 100, GetPoint
    // shows 100 and the simulated span has 64.
    SimRope()->points[index].segments = DsgnRopeSimSegments(value);
    Modified();
}

// Run after a change of points or of their frames and positions, once the simulated rope has it.
// If this rope is the boat's jib stay, the simulated jib is marked dirty first, since it depends
// on where the stay runs.
void CDsgnRopeCore::Layout() {
    if (auto* boat = dynamic_cast<CDsgnBoat*>(root)) {
        CDsgnRope* stay = boat->GetJibStay();
        CDsgnJib* jib = boat->GetJib();
        // The stay is cast to CDsgnFrame so that both pointers are compared as the same base
        // class.
        if (stay && static_cast<CDsgnFrame*>(stay) == this && jib && jib->GetSimFrame())
            jib->GetSimFrame()->MarkDirty();
    }
    SimRope()->UpdateLayout();
}

void CDsgnRopeCore::SetEFactor(float value) {
    if (!DsgnFinite(value))
        return;
    // Kept in the design only, like the four material values below: none of these setters passes
    // anything to the simulated rope.
    eFactor = value;
    Modified();
}

void CDsgnRopeCore::SetFaceCount(int32_t value) {
    faceCount = value;
    CSimRope* sim = SimRope();
    // Compared with the twin, so that an unchanged count does not cause the tube's buffers to be
    // rebuilt.
    if (sim->faceCount != value) {
        sim->SetFaceCount(value);
        if (sim->visual)
            sim->visual->rebuildBuffers = true;
    }
    Modified();
}

void CDsgnRopeCore::SetMatE(float value) {
    if (!DsgnFinite(value))
        return;
    matE = value;
    Modified();
}

void CDsgnRopeCore::SetMatName(const StrW* value) {
    if (!value)
        return;
    matName = *value;
    Modified();
}

void CDsgnRopeCore::SetMatStrainMax(float value) {
    if (!DsgnFinite(value))
        return;
    matStrainMax = value;
    Modified();
}

void CDsgnRopeCore::SetMatStressMax(float value) {
    if (!DsgnFinite(value))
        return;
    matStressMax = value;
    Modified();
}

void CDsgnRopeCore::SetRadius(float value) {
    if (!DsgnFinite(value))
        return;
    radius = value;
    // An unordered comparison counts as a change.
    if (!(SimRope()->radius == value))
        SimRope()->SetRadius(value);
    Modified();
}

void CDsgnRopeCore::SetRopeLen(float value) {
    if (!DsgnFinite(value))
        return;
    ropeLen = value;
    // Written straight into the twin's field. Unlike a moved point, a new length does not run
    // Layout.
    SimRope()->length = value;
    Modified();
}
