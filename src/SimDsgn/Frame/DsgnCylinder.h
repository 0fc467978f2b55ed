// The design part of a telescopic cylinder. Any frame can own cylinders; the cylinder's simulated twin
// exists only while it has an attach frame to reach to.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"

class CSimCylinder;

// The rod's frame: a plain frame that carries the rod's meshes.
class CDsgnTelescopeFrame final : public TDsgnFrameFace<IDsgnFrame> {
public:
    using TDsgnFrameFace::TDsgnFrameFace;
};

class CDsgnCylinder final : public TDsgnFrameFace<IDsgnCylinder>, private IDsgnFrameHolder {
public:
    CDsgnCylinder(CDsgnFrame* parent, const GUID& guid);
    ~CDsgnCylinder() override;

    const SFloat3* GetAttachPos() override { return &attachPos; }
    IDsgnFrame* GetAttachFrame() override { return CDsgnFrame::FaceOf(attachFrame); }
    int32_t GetRotation() override { return rotation; }
    IDsgnFrame* GetTelescopeFrame() override { return telescope; }
    void SetAttachFrame(IDsgnFrame* frame, int32_t* error) override;
    void SetAttachPos(const SFloat3* point) override;
    void SetRotation(int32_t value) override;
    void ReloadTelescopeMeshes(int32_t* error) override;

    // The frame an attach frame must be: one of this document with a simulated twin.
    bool CanAttachTo(CDsgnFrame* frame) const;
    CDsgnFrame* AttachFrame() const { return attachFrame; }
    CDsgnTelescopeFrame* Telescope() const { return telescope; }

private:
    CSimCylinder* Sim() const;
    // Takes the simulated cylinder off the parent's simulated frame with the links to it.
    void DropSim();
    void DropFrame(CDsgnFrame* frame) override;
    void Hold(CDsgnFrame* frame);

    SFloat3 attachPos = {0, 0, 0};
    CDsgnFrame* attachFrame = nullptr; // held: cleared when it is deleted
    int32_t rotation = 0;
    CDsgnTelescopeFrame* telescope;     // a child; deleted with the cylinder
};
