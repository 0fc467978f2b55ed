// A boat with a mast, a spinnaker on its pole and a gennaker, each with a triangular upright cloth
// (tack at the origin, clew 5 m aft, head 10 m up) answered by a stand-in cloth.
#pragma once

#include "SimObj/Rig/SimMast.h"
#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/Sails/SimDownwindSail.h"
#include "SimObj/SimBoat.h"

#include "Sim/support/SimDoubles.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <memory>

namespace downwindtest {

// The cloth of a triangle with a constant camber depth, border crossings answered in closed form.
class TriangleCloth : public ISailDownwindCloth, public ISailTemplateDepth {
public:
    explicit TriangleCloth(CSimPointedSail* sail) : sail(sail) {
        for (SFloat3 p : {SFloat3{0, 0, 0}, {0, 0, 10}, {-5, 0, 0}, {0, 0, 0}})
            sail->clothOutline.Add(p);
        sail->head = {0, 0, 10};
        sail->clew = {-5, 0, 0};
        sail->height = 10;
        sail->outlineWidth = 5;
        sail->templateDepth = this;
        sail->cloth = this;
    }
    ~TriangleCloth() {
        sail->templateDepth = nullptr;
        sail->cloth = nullptr;
    }
    bool HasCloth() const override { return true; }
    void OutlineAtHeight(float h, SFloat3& aft, SFloat3& fore) override {
        aft = {sail->clew.x * (1 - h / 10), 0, h};
        fore = {0, 0, h};
        if (aft.x > fore.x)
            std::swap(aft, fore);
    }
    void UpdateCloth() override {
        ++updates;
        sail->visibleWidth = 5 * sail->hoisted;
        sail->visibleHeight = 10 * sail->hoisted;
    }
    void MirrorCloth() override { ++mirrors; }
    float GetDepthAtHeight(const CItemArray<SFloat3>&, float) override { return depth; }

    CSimPointedSail* sail;
    float depth = 1.0f;
    int updates = 0, mirrors = 0;
};

struct DownwindBoat {
    DownwindBoat() : boat(std::make_unique<CSimBoat>(&manager, StrW(), StrW(), nullptr, RECT{})) {
        mast = boat->CreateMast(GUID{});
        pole = mast->CreateSpinnakerPole(GUID{}, GUID{});
        pole->SetRzMax(1.2f);
        pole->SetRzMin(-1.2f);
        pole->SetLen(2);
        spinnaker = pole->CreateSpinnaker(GUID{});
        gennaker = boat->CreateGennaker(GUID{});
    }
    ~DownwindBoat() {
        spinnakerCloth.reset();
        gennakerCloth.reset();
        boat.reset();
    }
    // The spinnaker's cloth, adopted: luff from the pole end (2, 0, 0) to the mast at 10.2 m, so that
    // the luff is 10.2 m long and leans aft.
    void ShapeSpinnaker() {
        spinnakerCloth = std::make_unique<TriangleCloth>(spinnaker);
        spinnaker->SetMastPos({0, 0, 10});
        spinnaker->AdoptTemplate(vertices);
    }
    void ShapeGennaker() {
        gennakerCloth = std::make_unique<TriangleCloth>(gennaker);
        gennaker->SetMastPos({0, 0, 10});
        gennaker->SetBoatOrigin0({3, 0, 0});
        gennaker->AdoptTemplate(vertices);
    }
    // A sheet from the sail's clew to a lead given in boat coordinates.
    CSimSheet* AddSheet(CSimSheet* sheet, CSimFrame* sail, const SFloat3& lead) {
        sheet->AddFixedPoint(sail, {-5, 0, 0}, 1, -1);
        sheet->AddFixedPoint(boat.get(), lead, 4, -1);
        return sheet;
    }
    // A point of the sail's frame in boat coordinates.
    SFloat3 BoatPoint(CSimFrame* sail, const SFloat3& p) const {
        SDouble3 world;
        VecTransform_f3_d4x4_d3(p, *sail->GetGlobalMatrix(), world);
        SFloat3 out;
        VecTransform_d3_d4x4_f3(world, *boat->GetGlobalMatrixInv(), out);
        return out;
    }
    // The sail's frame in boat coordinates.
    SDouble4x4 InBoat(CSimFrame* sail) const {
        SDouble4x4 out;
        MatrixMultiply_d4x4(*sail->GetGlobalMatrix(), *boat->GetGlobalMatrixInv(), out);
        return out;
    }

    FakeManager manager;
    std::unique_ptr<CSimBoat> boat;
    CSimMast* mast;
    CSimSpinnakerPole* pole;
    CSimSpinnaker* spinnaker;
    CSimGennaker* gennaker;
    std::unique_ptr<TriangleCloth> spinnakerCloth, gennakerCloth;
    CItemArray<SFloat3> vertices;
};

} // namespace downwindtest
