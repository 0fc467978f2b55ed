#include "Sim/Sky/SimClouds.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <chrono>
#include <cmath>

namespace {

constexpr float kTextureSpan = 20000.0f; // metres of the layer one texture covers

// The fractional part with the sign of its argument.
float Frac(float x) { return x - std::trunc(x); }

} // namespace

CSimCloudLayer::CSimCloudLayer(const SCloudLayerSettings& s, CSimClouds* owner, float u, float v)
    : grey(s.grey), white(s.white), cover(s.cover), clouds(owner), sharpness(s.sharpness), height(s.height),
      offset{u, v} {}

void CSimCloudLayer::Update(const SSimStep* step, const SDouble3& p, float windSpeed, float windDirection) {
    const float dt = step ? step->dt : 0.0f;
    offset[0] = Frac(offset[0] + windSpeed * std::sin(windDirection) * dt / kTextureSpan);
    offset[1] = Frac(offset[1] + windSpeed * std::cos(windDirection) * dt / kTextureSpan);
    const double length = VecLength_d3(p);
    if (!(length > 0))
        return; // no line from the centre through the camera
    const double k = (kSimEarthRadius + double(height)) / length;
    const SDouble3 onLayer = {p.x * k, p.y * k, p.z * k};
    const SDouble3 previous = {horToGlb.m[3][0], horToGlb.m[3][1], horToGlb.m[3][2]};
    SimMatrixCreateHorToGlb(&horToGlb, &onLayer);
    MatrixInvert_d4x4(horToGlb, glbToHor);
    SDouble3 d;
    VecTransform_d3_d4x4(previous, glbToHor, d);
    // On the first update the previous point is the centre, straight below: no horizontal part.
    if (previous.x == 0 && previous.y == 0 && previous.z == 0)
        d = {0, 0, d.z};
    offset[0] = Frac(offset[0] - float(d.x) / kTextureSpan);
    offset[1] = Frac(offset[1] - float(d.y) / kTextureSpan);
}

int32_t CompareCloudLayerHeight(const CSimCloudLayer* a, const CSimCloudLayer* b) {
    return a->height < b->height ? -1 : (a->height > b->height ? 1 : 0);
}

CSimClouds::CSimClouds()
    : randomState(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())) {
    layers.ownsItems = true;
}

float CSimClouds::NextRandom() {
    randomState = randomState * 214013u + 2531011u;
    // Rounding to float must not reach 1.
    return std::fmin(float(double(randomState) / 4294967296.0), 0.99999994f);
}

void CSimClouds::Generate(const SCloudLayerSettings settings[2]) {
    layers.Clear();
    for (int k = 0; k < 2; ++k) {
        if (!(settings[k].cover > 0))
            continue;
        const float u = NextRandom();
        const float v = NextRandom();
        if (auto* layer = ObjectCreate<CSimCloudLayer>(settings[k], this, u, v))
            layers.Append(layer);
    }
    if (layers.count > 1 && CompareCloudLayerHeight(layers.items[0], layers.items[1]) > 0) {
        CSimCloudLayer* first = layers.items[0];
        layers.items[0] = layers.items[1];
        layers.items[1] = first;
    }
}
