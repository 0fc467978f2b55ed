// Arbitrary bytes as cloth mesh levels in memory with label and telltale lists, built into a mainsail's
// cloth visual twice (the second build replaces the first): open borders, degenerate and flipped
// triangles, indices past the vertices, labels off the cloth and telltales anywhere must give an error
// or a cloth, never a crash, and the reef must shape whatever was built.
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimMainsailVisual.h"

#include "foundation/core/LibInit.h"

#include <cstring>
#include <vector>

namespace {

struct SailFuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Small coordinates keep the cloth plausible; every eighth value is taken raw, NaN and all.
    float Coordinate() {
        const uint8_t kind = Byte();
        if ((kind & 7) == 7) {
            float f;
            uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
            std::memcpy(&f, raw, 4);
            return f;
        }
        return float(int8_t(Byte())) / 16.0f;
    }
};

struct SailFuzzLevel {
    std::vector<SMeshVertex> vertices;
    std::vector<uint32_t> indices;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SailFuzzBytes in{data, size};
    auto* sail = new CSimMainsail(nullptr, GUID{});
    CSimSailVisual* visual = sail->visual;
    for (int round = 0; round < 2 && visual; ++round) {
        const int levelCount = 1 + in.Byte() % 4;
        std::vector<SailFuzzLevel> levels(static_cast<size_t>(levelCount));
        std::vector<SSailMeshLevel> views;
        for (SailFuzzLevel& l : levels) {
            const int vertexCount = in.Byte() % 40;
            for (int i = 0; i < vertexCount; ++i) {
                SMeshVertex v{};
                v.position = {in.Coordinate(), in.Coordinate(), in.Coordinate()};
                v.normal = {0, (in.Byte() & 1) ? -1.0f : 1.0f, 0};
                v.u = in.Coordinate(), v.v = in.Coordinate();
                l.vertices.push_back(v);
            }
            const int indexCount = in.Byte() % 120;
            for (int i = 0; i < indexCount; ++i)
                l.indices.push_back(uint32_t(in.Byte()) % uint32_t(vertexCount + 2));
            views.push_back({l.vertices.data(), int32_t(l.vertices.size()), l.indices.data(),
                             int32_t(l.indices.size()), int32_t(in.Byte()) * 4});
        }
        CItemArray<SSailLabel> labels;
        for (int i = in.Byte() % 10; i > 0; --i) {
            SSailLabel label{};
            label.Pos = {in.Coordinate(), in.Coordinate()};
            label.Height = in.Coordinate();
            label.R = in.Coordinate();
            label.Side = in.Coordinate();
            label.Type = int32_t(in.Byte() % 5) - 1;
            label.Align = int32_t(in.Byte() % 4);
            labels.Add(label);
        }
        CItemArray<SFloat3> telltales;
        for (int i = in.Byte() % 26; i > 0; --i)
            telltales.Add({in.Coordinate(), (in.Byte() & 1) ? 0.0f : in.Coordinate(), in.Coordinate()});
        const float rect[4] = {0, 0, 1, 1};
        CSimMeshMaterial* material = nullptr;
        int32_t error = 0;
        visual->ConfigureLevels(views.data(), int32_t(views.size()), material, false, labels, telltales,
                                {in.Coordinate(), in.Coordinate()}, {in.Coordinate(), in.Coordinate()}, rect, &error);
        sail->SetHoist(float(in.Byte()) / 255.0f);
        visual->SelectLOD(in.Coordinate());
    }
    delete sail;
    return 0;
}
