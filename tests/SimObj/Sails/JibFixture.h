// A boat with a jib of a triangular cloth (foot 3 m, luff 6 m) and its sheets.
#pragma once

#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/SimBoat.h"

#include "Sim/support/SimDoubles.h"

#include <memory>

namespace jibtest {

class JibConstantDepth : public ISailTemplateDepth {
public:
    float GetDepthAtHeight(const CItemArray<SFloat3>&, float) override { return depth; }
    float depth = 0.3f;
};

struct JibBoat {
    JibBoat() : boat(std::make_unique<CSimBoat>(&manager, StrW(), StrW(), nullptr, RECT{})) {
        jib = boat->CreateJib(GUID{});
        jib->height = 6;
        jib->footLength = 3;
        jib->clew = {-3, 0, 0};
        for (SFloat3 p : {SFloat3{0, 0, 0}, {-3, 0, 0}, {0, 0, 6}, {0, 0, 0}})
            outline.Add(p);
        jib->templateDepth = &depth;
        jib->SetTemplate(vertices, outline);
    }
    ~JibBoat() {
        jib->templateDepth = nullptr;
        boat.reset();
    }
    // A sheet from the jib's clew to a lead on the boat.
    CSimSheet* AddSheet(CSimSheet* sheet, const SFloat3& lead) {
        sheet->AddFixedPoint(jib, jib->clew, 1, -1);
        sheet->AddFixedPoint(boat.get(), lead, 4, -1);
        return sheet;
    }
    FakeManager manager;
    std::unique_ptr<CSimBoat> boat;
    CSimJib* jib;
    JibConstantDepth depth;
    CItemArray<SFloat3> vertices, outline;
};

} // namespace jibtest
