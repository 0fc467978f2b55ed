// The sail frame: five bands from the cloth template, hoist and twist, and the per-step animation of
// fill, side, flutter, telltales and the flapping ripple with its sound.
#include "SimObj/Parts/SimSails.h"

#include "SimObj/Parts/SimHull.h"

#include "Sim/Frame/SimLinks.h"
#include "korvanel/foundation/Angles.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kSailFlapSampleTime = 0.00625f; // s between ripple samples
constexpr float kSailFlapSoundThreshold = 0.1f;  // m of fluttering chord before the cloth is heard
constexpr float kSailTwoPi = 2 * std::numbers::pi_v<float>;

float SailPhaseWrap(float phase) {
    // A negative result moves up one turn: -0.5 becomes about 5.78.
    const float p = ReduceAngleF(phase);
    return p < 0 ? p + kSailTwoPi : p;
}

} // namespace

CSimSail::CSimSail(CSimManager* manager, const GUID& guid) : CSimFrame(guid, manager, 0) {
    flappingSound = AddSound(true, 1);
    if (flappingSound)
        flappingSound->SetMinDistance(40.0f);
    notHoistedSound = AddSound(true, 1);
    if (notHoistedSound)
        notHoistedSound->SetMinDistance(4.0f);
}

void CSimSail::Start(const SSimStep* /*step*/) { UpdateSegments(); }

// Clamps to 0..1 and does nothing when the result is already held. The not-hoisted sound runs
// while the sail is fully down and stops at any hoist above 0.
void CSimSail::SetHoist(float value) {
    const float h = value > 0 ? (value < 1 ? value : 1.0f) : 0.0f; // NaN gives 0
    if (h == hoisted)
        return;
    hoisted = h;
    if (notHoistedSound) {
        if (h == 0) {
            if (!notHoistedSound->IsPlaying())
                notHoistedSound->Play();
        } else if (notHoistedSound->IsPlaying()) {
            notHoistedSound->Stop();
        }
    }
    // ApplyTwist reads each band's frameZ, so it comes after the bands have been updated.
    UpdateSegments();
    ApplyTwist();
}

void CSimSail::SetTwistAbs(float value) {
    const float t = value <= 0 ? 0.0f : (value >= twistAbsMax ? twistAbsMax : value);
    if (t == twistAbs)
        return;
    twistAbs = t;
    ApplyTwist();
}

void CSimSail::SetTwistAbsMax(float value) {
    const float m = value < 0 ? 0.0f : value;
    if (m == twistAbsMax)
        return;
    twistAbsMax = m;
    // Runs the held twist through the new limit: lowering the maximum from 0.3 to 0.2 cuts a twist
    // of 0.25 to 0.2, while raising it changes nothing.
    SetTwistAbs(twistAbs);
}

void CSimSail::ApplyTwist() {
    for (int32_t i = kSailSegments - 1; i >= 0; --i) {
        CSimSailSegment* s = segments[i];
        if (!s)
            continue;
        // Twist grows in proportion to height: a band at 4 of 10 under a total of 0.5 gets 0.2.
        // Bands are marked dirty only on a real change.
        const float t = height != 0 ? s->frameZ * twistAbs / height : 0.0f;
        if (t != s->twist) {
            s->twist = t;
            s->MarkDirty();
        }
    }
}

// Cuts the outline into equal horizontal bands and sums their design values. At height 10 the band
// with index 1 spans 2 to 4. The divisor 5 has to match kSailSegments, or the bands wouldn't cover
// the height exactly.
void CSimSail::SetTemplate(const CItemArray<SFloat3>& templateVertices, const CItemArray<SFloat3>& clothOutline) {
    const float h = height / 5.0f;
    designArea = 0;
    CItemArray<SFloat3> band;
    for (int32_t i = 0; i < kSailSegments; ++i) {
        SailClipOutlineToBand(clothOutline, float(i) * h, float(i + 1) * h, band);
        if (!segments[i])
            continue;
        // SetShape has to run before the band's area is added up below.
        segments[i]->SetShape(templateVertices, i, h, float(i + 1) * h, footLength * height * 0.0001f, band);
        designArea += segments[i]->area;
    }
    SFloat3 sum = {0, 0, 0};
    for (CSimSailSegment* s : segments)
        if (s) {
            sum.x += s->centreOfEffort.x * s->area;
            sum.y += s->centreOfEffort.y * s->area;
            // Each band's z counts from its own centre, so bandCentre brings it to the sail frame
            // before the mean is weighted by area: areas 3 and 1 at z 1 and 5 give 2.
            sum.z += (s->bandCentre + s->centreOfEffort.z) * s->area;
        }
    designCentreOfEffort = designArea > 0 ? SFloat3{sum.x / designArea, sum.y / designArea, sum.z / designArea}
                                          : SFloat3{0, 0, 0};
}

void CSimSail::GetPlanPoints(SailPlanPoints& out) {
    SDouble4x4 toHorizon;
    MatrixMultiply_d4x4(*GetGlobalMatrix(), *GetGlbToHorMatrix(), toHorizon);
    const SFloat3 origin = {0, 0, 0};
    VecTransform_f3_d4x4(origin, toHorizon, out.Tack);
    // A partly hoisted sail is drawn as the full one shrunk towards the tack at the origin.
    VecTransform_f3_d4x4({head.x * hoisted, head.y * hoisted, head.z * hoisted}, toHorizon, out.Head);
    VecTransform_f3_d4x4({clew.x * hoisted, clew.y * hoisted, clew.z * hoisted}, toHorizon, out.Clew);
    VecTransform_f3_d4x4(centreOfEffort, toHorizon, out.CentreOfEffort);
    // Runs from 0.25 with the wind along the sail to 1 with it square on; a sine of 0.5 gives
    // 0.625.
    out.WindFactor = std::fabs(std::sin(windAngle)) * 0.75f + 0.25f;
}

void CSimSail::StepUpdate(const SSimStep* step) {
    const float dt = step ? step->dt : 0.0f;
    windAngleLagged = LagFilterAngleF(windAngle, windAngleLagged, 0.5f, dt);

    const bool wasLuffing = luffing;
    luffing = false;
    // One luffing band puts the whole sail into the luffing state, so this is settled before any
    // band is changed.
    for (CSimSailSegment* s : segments)
        if (s && s->luff > 0)
            luffing = true;

    // The share of the remaining gap closed in this step: 0.04 at dt = 0.02. The cap at 0.9 keeps
    // a long step from overshooting the target.
    const float k = std::min(2 * dt, 0.9f);
    for (CSimSailSegment* s : segments) {
        if (!s)
            continue;
        if (luffing) {
            // The side stands still while luffing and only the fill moves: a luff of 0.4 gives 0.8
            // near the target side and 0.2 across from it. At a luff of 1 both branches give 0.5,
            // so the fill doesn't jump there.
            s->fill = std::fabs(s->side - s->sideTarget) <= 1 ? 1 - 0.5f * s->luff : 0.5f * s->luff;
        } else {
            // On the first step after luffing the side goes straight to its target; later steps
            // approach it gradually.
            s->side = wasLuffing ? s->sideTarget : s->side + k * (s->sideTarget - s->side);
            s->fill = 1 - s->luff;
        }
        s->flutterLevel += k * (s->flutterTarget - s->flutterLevel);
        s->flutter = std::min(1.5f * s->flutterLevel, 1.0f);
    }

    AdvanceTelltales(dt);
    // Needs the flutter values set in the loop above.
    UpdateFlapping(dt);
}

void CSimSail::AdvanceTelltales(float dt) {
    if (telltales)
        for (int32_t i = telltales->count - 1; i >= 0; --i) {
            SSailTelltale& t = (*telltales)[i];
            // Frequency is in cycles per unit of time, hence the factor of one turn; the wrap
            // keeps the phase from growing without bound.
            t.Phase = SailPhaseWrap(t.Phase + t.Frequency * dt * kSailTwoPi);
            t.Deflection = std::sin(t.Phase) * t.Amplitude;
        }
}

void CSimSail::UpdateFlapping(float dt) {
    // The largest fluttering chord of the bands. It stays 0 for a sail with no visible width,
    // which silences the sound.
    float m = 0;
    if (visibleWidth > 0.001f)
        for (CSimSailSegment* seg : segments)
            if (seg)
                m = std::max(m, seg->flutter * seg->shapeChord);
    AdvanceRipple(dt, m);
    const float ratio = visibleWidth > 0.001f ? m / visibleWidth : 0.0f;
    SetFlapSound(m > kSailFlapSoundThreshold,
                 double(ratio) * (double(windSpeed) + 3.0) * (double(windSpeed) + 3.0), ratio);
}

void CSimSail::AdvanceRipple(float dt, float m) {
    // dt = 0.02 is 3.2 samples: n = 3 whole ones and a remainder f = 0.2.
    const float s = dt / kSailFlapSampleTime;
    // Beyond the history a step refills it whole; also keeps NaN and huge steps in range.
    const int32_t n = s >= 0 && s < float(kSailFlapSamples) ? int32_t(s) : (s >= 0 ? kSailFlapSamples : 0);
    const float f = s - float(n);
    // Ages the history, blending between neighbours for the remainder: with n = 3 and f = 0.2,
    // entry j becomes 0.8 of entry j - 3 plus 0.2 of entry j - 4. Going downwards reads each
    // source before it is overwritten.
    for (int32_t j = kSailFlapSamples - 1; j >= n + 1; --j)
        flapHistory[j] = (1 - f) * flapHistory[j - n] + f * flapHistory[j - n - 1];

    flapAmplitude = 0;
    const int32_t newest = std::min(n, kSailFlapSamples - 1);
    if (visibleWidth <= 0.001f) {
        for (int32_t j = 0; j <= newest; ++j)
            flapHistory[j] = 0;
        return;
    }
    // The floor keeps the period above zero, as it is divided by below.
    const float amplitude = std::max(m / 1.75f, 0.01f);
    flapAmplitude = amplitude;
    // Stronger flutter makes a slower wave: m = 0.7 gives an amplitude of 0.4, and a width of 4
    // then gives a period of 0.1.
    const float period = amplitude / visibleWidth;
    flapPhase = SailPhaseWrap(dt * kSailTwoPi / period + flapPhase);
    // Entry 0 is the present phase and each later entry lies one sample time further back. The
    // values are plain sines; the size is kept apart in flapAmplitude.
    for (int32_t j = newest; j >= 0; --j)
        flapHistory[j] = std::sin(flapPhase - float(j) * kSailFlapSampleTime * kSailTwoPi / period);
}

void CSimSail::SetFlapSound(bool on, double x, float ratio) {
    if (!flappingSound)
        return;
    if (!on) {
        if (flappingSound->IsPlaying())
            flappingSound->Stop();
        return;
    }
    // The arctangent scaled to 0..1 maps loudness to -5000..0: x = 10 gives -4648 and x = 100
    // about -445.
    const double volume = std::nearbyint((std::atan(std::pow(std::log10(x), 6) / 9.0) * 0.6366197 - 1.0) * 5000.0);
    // Falls from 44000 to 22000 as the ratio goes from 0 to 1.
    const double frequency = std::nearbyint(22000.0 * (2 - std::min(ratio, 1.0f)));
    if (int32_t(volume) != flappingSound->volume)
        flappingSound->SetVolume(int32_t(volume));
    if (uint32_t(frequency) != flappingSound->frequency)
        flappingSound->SetFrequency(uint32_t(frequency));
    if (!flappingSound->IsPlaying())
        flappingSound->Play();
}

bool CSimSail::CreateSegments() {
    // Fills only empty places, so after a failure the bands already made stay and another call
    // goes on from there.
    for (CSimSailSegment*& s : segments)
        if (!s && !(s = SimAttachNew<CSimSailSegment>(this, GetManager(), this)))
            return false;
    return true;
}

void CSimSailFacet::SetHoist(float hoist) {
    // When a sink is set it receives the raw request in place of the sail, so the clamp in
    // CSimSail::SetHoist isn't applied here.
    if (sail->hoistSink.function)
        sail->hoistSink.function(sail->hoistSink.context, hoist);
    else
        sail->SetHoist(hoist);
}
void CSimSailFacet::SetTwistAbs(float twist) { sail->SetTwistAbs(twist); }

void CSimSailFacet::GetPlanPoints(SailPlanPoints* points) {
    if (points)
        sail->GetPlanPoints(*points);
}

// The sail's area field, which is separate from the designArea summed in SetTemplate.
float CSimSailFacet::GetArea() { return sail->area; }
