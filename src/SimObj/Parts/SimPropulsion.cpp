// The propulsion frames: their tree, their matrices, the propeller's shown spin and the engine sound.
#include "SimObj/Parts/SimPropulsion.h"

#include "Sim/Frame/SimLinks.h"
#include "Sim/Scene/SimStep.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/text/Guid.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kEngineSoundDistance = 40.0f; // m
// Hz: the bounds UpdateSound holds the smoothed frequency within.
constexpr float kEngineFrequencyMin = 8000.0f, kEngineFrequencyMax = 100000.0f;
} // namespace

CSimEngine::CSimEngine(CSimManager* manager, const GUID& guid) : CSimPartFrame(manager, guid) {
    sound = AddSound(true, 1);
    if (sound)
        sound->SetMinDistance(kEngineSoundDistance);
}

void CSimEngine::UpdateSound(float rate, float dt) {
    if (!(state & kSimEngineRunning)) {
        if (sound && sound->IsPlaying())
            sound->Stop();
        return;
    }
    if (sound && !sound->IsPlaying())
        sound->Play();
    // Share of the gap closed in this step: dt 0.02 gives 0.2, so from 8000 towards 20000 the
    // frequency moves to 10400. The cap at 0.9 keeps a long step from overshooting.
    const float k = std::min(dt / 0.1f, 0.9f);
    // The absolute value makes a propeller turning astern sound like one turning ahead.
    frequency += k * (std::fabs(rate * 100.0f) - frequency);
    // Upper bound first so that NaN lands on the lower one.
    if (!(frequency < kEngineFrequencyMax))
        frequency = kEngineFrequencyMax;
    if (!(frequency > kEngineFrequencyMin))
        frequency = kEngineFrequencyMin;
    if (sound)
        sound->SetFrequency(uint32_t(std::lround(frequency)));
}

void CSimAxleObject::ApplyRotation(SDouble4x4& m) {
    float s, c;
    SinCosF(rx, s, c);
    MatrixPreRotateX_d4x4(c, s, m);
}

CSimSimpleScrew::CSimSimpleScrew(CSimManager* manager, CSimSimpleEngine* owner)
    : CSimAxleObject(manager, GUID{}), engine(owner) {}

float CSimSimpleScrew::ShownRate(float rate, int32_t blades, float dt) {
    // Both tests guard the divisions below; the negated form also catches a NaN step.
    if (blades == 0 || !(dt > 0))
        return rate;
    // Half a blade spacing per step: 3 blades at dt 0.02 give 1.047 rad, or about 52.4 rad/s, so a
    // rate of -200 is shown as -52.4.
    const float limit = (2 * kPiF / float(2 * blades)) / dt;
    return std::clamp(rate, -std::fabs(limit), std::fabs(limit));
}

void CSimSimpleScrew::StepUpdate(const SSimStep* step) {
    // A stopped propeller keeps its angle and does not dirty its frame.
    if (rotationSpeed == 0)
        return;
    // A positive rate lowers rx. The angle is reduced at each turn of the propeller so that it
    // does not grow and lose float precision.
    rx = ReduceAngleF(rx - ShownRate(rotationSpeed, bladeCount, step->dt) * step->dt);
    MarkDirty();
}

CSimSimpleEngine::CSimSimpleEngine(CSimManager* manager, const GUID& guid) : CSimEngine(manager, guid) {
    screw = SimAttachNew<CSimSimpleScrew>(this, manager, this);
    screwBase = screw;
}

CSimSimpleScrewUnit::CSimSimpleScrewUnit(CSimManager* manager, const GUID& guid) : CSimPropulsionUnit(manager, guid) {
    // The engine is a frame of its own: it never answers to the unit's GUID.
    engine = SimAttachNew<CSimSimpleEngine>(this, manager, GUIDCreateNew());
    // The same engine under its base type, for code that knows only the propulsion unit.
    engineBase = engine;
}

void CSimSimpleScrewUnit::ApplyRotation(SDouble4x4& m) {
    float s, c;
    // Steering goes in before tilt; rotations about different axes do not commute, so swapping
    // them changes the pose whenever both angles are nonzero.
    SinCosF(rz.current, s, c);
    MatrixPreRotateZ_d4x4(c, s, m);
    SinCosF(ry.current, s, c);
    MatrixPreRotateY_d4x4(c, s, m);
}

CSimFrame* CSimSimpleScrewUnit::CreateHydroFoil(const GUID& guid) {
    return hydroFoil = SimAttachNew<CSimPartFrame>(this, GetManager(), guid);
}
