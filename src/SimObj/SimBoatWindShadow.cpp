// The boat's wind-shadow feed: one sample per trail step behind the hoisted sails.
#include "SimObj/SimBoat.h"
#include "SimObj/SimShadowRect.h"

#include "Sim/Phys/SimWindShadow.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// A sail lowered this far or more casts no shadow.
constexpr float kHoistedMin = 0.025f;

} // namespace

// The sine s and cosine c of the wind's angle turn each corner into u, its distance across the
// wind. With the wind along +y, s = 1 and c = 0, so a corner at x = 2 lies at u = -2. Heights are
// kept as they are.
SShadowRect ShadowRectFromSail(const SSailOutline& outline, float s, float c) {
    SShadowRect r;
    for (const SFloat3& p : outline.corners) {
        const float u = c * p.y - s * p.x;
        r.uMin = std::min(r.uMin, u);
        r.uMax = std::max(r.uMax, u);
        r.zMin = std::min(r.zMin, p.z);
        r.zMax = std::max(r.zMax, p.z);
    }
    r.area = (r.uMax - r.uMin) * (r.zMax - r.zMin);
    r.blocking = outline.blocking;
    r.centre = outline.centreOfEffort;
    return r;
}

// Replaces a by one rectangle for both, centred on their area-weighted middle and shaped like
// their common bounds, but shrunk to the area they really cover. Two 2 by 2 squares at u 0..2 and
// 4..6 have bounds of 12 and cover 8, so k = sqrt(8 / 12) = 0.816 and the result is about 4.90 by
// 1.63, again 8.
void ShadowRectMerge(SShadowRect& a, const SShadowRect& b) {
    const float t = a.area + b.area;
    const float aMidU = (a.uMin + a.uMax) / 2, aMidZ = (a.zMin + a.zMax) / 2;
    const float bMidU = (b.uMin + b.uMax) / 2, bMidZ = (b.zMin + b.zMax) / 2;
    float wa = 0.5f, wb = 0.5f;
    // Two rectangles of almost no area share the weight equally, which avoids dividing by zero.
    if (t > 1e-6f) {
        wa = a.area / t;
        wb = b.area / t;
    }
    a.blocking = wa * a.blocking + wb * b.blocking;
    a.centre = {wa * a.centre.x + wb * b.centre.x, wa * a.centre.y + wb * b.centre.y,
                wa * a.centre.z + wb * b.centre.z};
    const float uc = wa * aMidU + wb * bMidU, zc = wa * aMidZ + wb * bMidZ;
    // Each side is clamped on its own; otherwise two negative sides would multiply into a false
    // positive overlap.
    const float overlap = std::max(0.0f, std::min(a.uMax, b.uMax) - std::max(a.uMin, b.uMin)) *
                          std::max(0.0f, std::min(a.zMax, b.zMax) - std::max(a.zMin, b.zMin));
    const float uMin = std::min(a.uMin, b.uMin), uMax = std::max(a.uMax, b.uMax);
    const float zMin = std::min(a.zMin, b.zMin), zMax = std::max(a.zMax, b.zMax);
    const float unionArea = (uMax - uMin) * (zMax - zMin);
    const float k = unionArea > 1e-6f ? std::sqrt((t - overlap) / unionArea) : 0.0f;
    const float width = k * (uMax - uMin), height = k * (zMax - zMin);
    a.uMin = uc - width / 2;
    a.uMax = uc + width / 2;
    a.zMin = zc - height / 2;
    a.zMax = zc + height / 2;
    a.area = width * height;
}

namespace {

// A new sample is due when the newest one has moved a twentieth of the trail from the one before.
bool SampleDue(const CSimWindShadow& shadow) {
    // Two samples are needed before a distance can be judged. With a trail length of 300 the next
    // one is due once Sample(1) is more than 15 away.
    return shadow.GetSampleCount() < 2 || shadow.Sample(1).trailDistance > shadow.trailLength / 20;
}

} // namespace

void CSimBoat::UpdateWindShadow() {
    if (!windShadow || !mast || !scene || !SampleDue(*windShadow))
        return;
    CSimSail* candidates[4] = {mast->boomBracket ? mast->boomBracket->mainsail : nullptr, jib, gennaker,
                               mast->spinnakerPole ? mast->spinnakerPole->spinnaker : nullptr};
    CSimSail* sails[4];
    int32_t count = 0;
    SFloat3 query = {0, 0, 0};
    float weight = 0;
    for (CSimSail* sail : candidates)
        if (sail && sail->hoisted > kHoistedMin) {
            sails[count++] = sail;
            const SFloat3& ce = sail->outline.centreOfEffort;
            // Weighted by how far each sail is hoisted, so a half-lowered sail pulls the query
            // point half as much. The sum is divided by weight below, which the hoist threshold
            // keeps above zero.
            query = {query.x + sail->hoisted * ce.x, query.y + sail->hoisted * ce.y, query.z + sail->hoisted * ce.z};
            weight += sail->hoisted;
        }
    if (count > 0) {
        query = {query.x / weight, query.y / weight, query.z / weight};
    } else {
        // With no sail up, the wind is asked for at half the mast's height, brought into the
        // boat's horizontal frame, where the query point is expected.
        SDouble3 global;
        VecTransform_f3_d4x4_d3({0, 0, mast->length / 2}, *mast->GetGlobalMatrix(), global);
        VecTransform_d3_d4x4_f3(global, *GetGlbToHorMatrix(), query);
    }
    SFloat3 wind, local;
    float heightAboveWater;
    scene->GetWindAt(&wind, &heightAboveWater, &windAtBoat, GetHorToGlbMatrix(), &query, false);
    VecRotate_f3_d4x4(wind, *GetGlbToHorMatrix(), local);
    // In a dead calm atan2(0, 0) gives 0, so u is simply y.
    const float a = std::atan2(local.y, local.x), s = std::sin(a), c = std::cos(a);
    SShadowRect rect;
    // Stands as the sample's position when no sail is merged in.
    rect.centre = query;
    for (int32_t i = 0; i < count; ++i)
        ShadowRectMerge(rect, ShadowRectFromSail(sails[i]->outline, s, c));
    SDouble3 position;
    VecTransform_f3_d4x4_d3(rect.centre, *GetHorToGlbMatrix(), position);
    // Without a covered area a sample of zero size is still added, so the trail continues while
    // the sails are down.
    if (rect.area > 0)
        windShadow->AddSample(position, wind, std::fabs(rect.uMax - rect.uMin), std::fabs(rect.zMax - rect.zMin),
                              rect.blocking);
    else
        windShadow->AddSample(position, wind, 0, 0, 1);
}
