// A wind-turbine design as the file writer reads it: turbine, nacelle, hub and blades with fields a
// test sets. Mesh and sound names are given as the design holds them.
#pragma once

#include "SimObj/WindTurbines/SimWindTurbineFile.h"

#include "Sim/Frame/SimFrame.h"

#include <memory>
#include <vector>

// Implements the writer's source interfaces over plain public fields, so a test can set a value
// and save it at once. TurbinePartOf supplies the getters shared by turbine, nacelle, hub and
// blade, and the derived classes add what their own interface asks for. Ownership runs downwards
// from the design through unique pointers, while the getters hand out raw pointers into it that
// hold only while the part stays unchanged. TurbineDesignFromSim refills an existing design from a
// loaded turbine and borrows that turbine's frame and mesh visuals.
template <class Base>
class TurbinePartOf : public Base {
public:
    // The id makes each part recognisable twice: as the GUID's first field and, modulo 16, as the
    // z translation. 0x7B gives z = 11 and 0xB1 gives z = 1.
    explicit TurbinePartOf(uint32_t id) : guid{id, 0x66, 2, {1, 2, 3, 4, 5, 6, 7, 8}} {
        matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, double(id % 16), 1}}};
    }
    const StrW* GetName() override { return &name; }
    const GUID* GetGUID() override { return &guid; }
    const SDouble4x4* GetMatrix() override { return &matrix; }
    CSimFrame* GetSimFrame() override { return simFrame; }
    int32_t GetMeshCount() override { return int32_t(meshes.size()); }
    // Points into the vector, so adding or clearing meshes ends its validity. The index must be
    // below GetMeshCount.
    const StrW* GetMeshName(int32_t i) override { return &meshes[size_t(i)].name; }
    const StrW* GetMeshFileName(int32_t i) override { return &meshes[size_t(i)].file; }
    CSimVisual* GetMeshSimVisual(int32_t i) override { return meshes[size_t(i)].visual; }

    struct Mesh {
        StrW name, file;
        // Borrowed from a loaded turbine, or null for a mesh known by file name only.
        CSimVisual* visual;
    };
    StrW name;
    GUID guid;
    SDouble4x4 matrix;
    // Not owned. Only the turbine itself sets it; nacelle, hub and blades leave it null.
    CSimFrame* simFrame = nullptr;
    std::vector<Mesh> meshes;
};

class TurbineBladeDesign : public TurbinePartOf<IWindTurbineDesignPart> {
public:
    using TurbinePartOf::TurbinePartOf;
};

class TurbineHubDesign : public TurbinePartOf<IWindTurbineHubSource> {
public:
    using TurbinePartOf::TurbinePartOf;
    const StrW* GetBladeMeshFileName() override { return &bladeMesh; }
    float GetBladeRadius() override { return bladeRadius; }
    float GetBladeX() override { return bladeX; }
    int32_t GetBladeCount() override { return int32_t(blades.size()); }
    IWindTurbineDesignPart* GetBlade(int32_t i) override { return blades[size_t(i)].get(); }
    const StrW* GetBladeTipSound(int32_t i) override { return &tipSounds[size_t(i)]; }
    // Adds to both lists together, since GetBladeTipSound uses the blade's index. An empty name
    // stands for a blade without a tip sound.
    void AddBlade(uint32_t id, const StrW& tip) {
        blades.push_back(std::make_unique<TurbineBladeDesign>(id));
        blades.back()->name = StrW(u"Blade");
        tipSounds.push_back(tip);
    }

    StrW bladeMesh;
    float bladeRadius = 1.5f;
    float bladeX = 0.25f;
    std::vector<std::unique_ptr<TurbineBladeDesign>> blades;
    std::vector<StrW> tipSounds;
};

class TurbineNacelleDesign : public TurbinePartOf<IWindTurbineNacelleSource> {
public:
    using TurbinePartOf::TurbinePartOf;
    IWindTurbineHubSource* GetHub() override { return hub.get(); }
    // Null means a nacelle without a hub.
    std::unique_ptr<TurbineHubDesign> hub;
};

class TurbineDesign : public TurbinePartOf<IWindTurbineDesignSource> {
public:
    TurbineDesign() : TurbinePartOf(0x7B), frame(GUID{}, nullptr, 0) {
        name = StrW(u"Mill");
        // Points at the design's own frame, which supplies the collision sphere and material,
        // until TurbineDesignFromSim replaces it with the loaded turbine.
        simFrame = &frame;
        frame.collision.AddSphere(SFloat3{0, 0, 40}, 3);
        frame.collision.SetMaterial(3);
        nacelle = std::make_unique<TurbineNacelleDesign>(0x7C);
        nacelle->name = StrW(u"Nacelle");
        nacelle->hub = std::make_unique<TurbineHubDesign>(0x7D);
        nacelle->hub->name = StrW(u"Hub");
        for (uint32_t i = 0; i < 3; ++i)
            nacelle->hub->AddBlade(0xB1 + i, i == 0 ? StrW(u"tip.wav") : StrW());
    }
    IWindTurbineNacelleSource* GetNacelle() override { return nacelle.get(); }

    std::unique_ptr<TurbineNacelleDesign> nacelle;
    CSimFrame frame;
};

// A design over a loaded turbine, as a design made from it would give its values back: frame values,
// mesh visuals, the blades' parameters from their placement and the tip sounds.
#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "Sim/Mesh/SimMeshVisual.h"

// Copies what all parts have in common. Visuals that are not meshes are skipped, and the old mesh
// list is dropped first so that a reused design does not collect duplicates.
template <class Part>
void TurbinePartFromSim(CSimFrame* frame, Part& part) {
    part.name = frame->name;
    part.guid = frame->guid;
    part.matrix = frame->matrix;
    part.meshes.clear();
    for (int32_t i = 0; i < frame->visuals.count; ++i)
        if (auto* mesh = dynamic_cast<CSimMeshVisual*>(frame->visuals[i]))
            part.meshes.push_back({mesh->name, mesh->fileName, mesh});
}

// Expects a design that still has its nacelle and hub wherever the turbine has them, because it
// fills them in place and creates neither. The turbine must outlive any later save of the design.
inline void TurbineDesignFromSim(CSimWindTurbine* turbine, TurbineDesign& design) {
    const SDouble4x4 kept = design.matrix; // the turbine's own matrix is its placement, not the file's
    TurbinePartFromSim(turbine, design);
    design.matrix = kept;
    design.simFrame = turbine;
    if (!turbine->nacelle) {
        design.nacelle.reset();
        return;
    }
    TurbinePartFromSim(turbine->nacelle, *design.nacelle);
    CSimHub* hub = turbine->nacelle->hub;
    if (!hub) {
        design.nacelle->hub.reset();
        return;
    }
    TurbineHubDesign& h = *design.nacelle->hub;
    TurbinePartFromSim(hub, h);
    h.blades.clear();
    h.tipSounds.clear();
    for (int32_t i = 0; i < hub->blades.count; ++i) {
        CSimBlade* blade = hub->blades[i];
        // The id 0 and the name set by AddBlade are only temporary; the next call overwrites them
        // with the loaded blade's values.
        h.AddBlade(0, blade->tipSound ? blade->tipSound->fileName : StrW());
        TurbinePartFromSim(blade, *h.blades.back());
        // The blades' mesh is saved once, as the hub's blade mesh, so it is not listed again for
        // each blade.
        h.blades.back()->meshes.clear();
        const SDouble4x4& m = *blade->GetMatrix();
        // Only the first blade is unturned, so its translation gives the parameters directly: y =
        // -1.5 means a radius of 1.5. The second of three blades stands at y = 0.75 and would give
        // -0.75.
        if (i == 0) {
            h.bladeX = float(m.m[3][0]);
            h.bladeRadius = float(-m.m[3][1]);
            auto* mesh = dynamic_cast<CSimMeshVisual*>(blade->GetVisual(0));
            h.bladeMesh = mesh ? mesh->fileName : StrW();
        }
    }
}
