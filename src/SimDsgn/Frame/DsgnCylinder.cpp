// The cylinder design part.
#include "SimDsgn/Frame/DsgnCylinder.h"

#include "SimObj/Parts/SimCrew.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"

// Keeps the design of a telescopic cylinder in step with a simulated one, which is built when an
// attach frame is set. The rod has its own child frame, created with the cylinder and linked to
// the simulated rod. The attach frame is registered with the root, which calls DropFrame when that
// frame goes away. Position and rotation are stored in the design first, so they can be sent again
// to a newly built simulated cylinder.
CDsgnCylinder::CDsgnCylinder(CDsgnFrame* parent, const GUID& guid)
    : TDsgnFrameFace(parent, nullptr, guid), telescope(new CDsgnTelescopeFrame(this, nullptr, kGUIDNull)) {}

// The registration must end here, or the root would keep a holder that no longer exists.
CDsgnCylinder::~CDsgnCylinder() { Hold(nullptr); }

CSimCylinder* CDsgnCylinder::Sim() const { return static_cast<CSimCylinder*>(simFrame); }

void CDsgnCylinder::Hold(CDsgnFrame* frame) {
    // The old registration is found by the old frame, so it is ended before attachFrame is
    // overwritten.
    if (attachFrame && root)
        root->UnregisterFrameHolder(attachFrame, this);
    attachFrame = frame;
    if (attachFrame && root)
        root->RegisterFrameHolder(attachFrame, this);
}

// The frame's simulated twin goes with it: the cylinder no longer has one to aim at.
void CDsgnCylinder::DropFrame(CDsgnFrame* frame) {
    if (frame != attachFrame)
        return;
    attachFrame = nullptr;
    DropSim();
}

void CDsgnCylinder::DropSim() {
    CSimCylinder* sim = Sim();
    if (!sim)
        return;
    // The rod's link is cleared while the simulated cylinder still stands, because the rod goes
    // with it.
    telescope->SetSimFrame(nullptr, false);
    if (CSimFrame* parentSim = parent ? parent->GetSimFrame() : nullptr)
        parentSim->RemoveChild(sim);
    // The visuals go with the simulated cylinder and its rod.
    for (CDsgnFrame* frame : {static_cast<CDsgnFrame*>(this), static_cast<CDsgnFrame*>(telescope)})
        for (int32_t i = 0; i < frame->GetMeshCount(); ++i)
            frame->Visual(i)->ForgetSimVisual();
    delete sim;
    SetSimFrame(nullptr, false);
    Modified();
}

bool CDsgnCylinder::CanAttachTo(CDsgnFrame* frame) const {
    return frame && frame->Root() == root && frame->GetSimFrame() && parent && parent->GetSimFrame();
}

void CDsgnCylinder::SetAttachFrame(IDsgnFrame* face, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    CDsgnFrame* frame = CDsgnFrame::FrameOf(face);
    // FrameOf gives null for a foreign object, so testing face as well tells such an object, which
    // is refused, from a plain null. A refusal leaves the held frame unchanged.
    if (face && !CanAttachTo(frame)) {
        *error = kErrorFileFormat;
        return;
    }
    Modified();
    Hold(frame);
    if (!frame)
        return;
    // The simulated cylinder receives its target in its constructor, so a new target means
    // replacing the old one.
    DropSim();
    CSimFrame* parentSim = parent->GetSimFrame();
    auto* sim = new CSimCylinder(parentSim->GetManager(), frame->GetSimFrame(), guid);
    parentSim->AddChild(sim);
    // The new cylinder takes the design's name, GUID and matrix, while the rod's design frame
    // below takes the simulated rod's name.
    SetSimFrame(sim, true);
    Modified();
    telescope->SetSimFrame(sim->telescope, false);
    Modified();
    ReloadTelescopeMeshes(error);
    if (*error != 0)
        return;
    for (int32_t i = GetMeshCount() - 1; i >= 0; --i) {
        Visual(i)->ReloadSimVisual(error);
        if (*error != 0)
            return;
    }
    // The setters write to the simulated cylinder too, which brings the stored values to the new
    // one.
    SetAttachPos(&attachPos);
    SetRotation(rotation);
}

void CDsgnCylinder::SetAttachPos(const SFloat3* point) {
    if (!DsgnFinite(point))
        return;
    attachPos = *point;
    if (CSimCylinder* sim = Sim())
        sim->attachPoint = attachPos;
    Modified();
}

void CDsgnCylinder::SetRotation(int32_t value) {
    rotation = value;
    // The design stores any value, but just 0 and 1 are passed on: after 2, GetRotation gives 2
    // and the simulated mode stays as it was.
    if (CSimCylinder* sim = Sim(); sim && (value == 0 || value == 1))
        sim->rotationMode = value;
    Modified();
}

void CDsgnCylinder::ReloadTelescopeMeshes(int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    Modified();
    CSimCylinder* sim = Sim();
    if (!sim)
        return;
    CSimFrame* rod = sim->telescope;
    while (rod->GetVisualCount() > 0) {
        ISimVisual* visual = rod->GetVisual(rod->GetVisualCount() - 1);
        rod->RemoveVisual(visual);
        delete visual;
    }
    for (int32_t i = telescope->GetMeshCount() - 1; i >= 0; --i) {
        // The design visual may still point to one of the visuals deleted above, so that link is
        // dropped before reloading.
        telescope->Visual(i)->ForgetSimVisual();
        telescope->Visual(i)->ReloadSimVisual(error);
        if (*error != 0)
            return;
    }
}
