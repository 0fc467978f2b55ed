// The scene's start, stop and per-frame step, and its environment queries (wind with shelter and wind
// shadows, air and water, collisions).
#include "Sim/Scene/SimScene.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Phys/SimClocks.h"
#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Phys/SimPhysFrame.h"
#include "Sim/Phys/SimWindShadow.h"
#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimSound.h"
#include "Sim/Sky/SimMoon.h"
#include "Sim/Sky/SimSunMoon.h"

#include "foundation/core/ArgumentChecks.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Metres from the earth's centre of the moon and the sun as the fixed sky places them.
constexpr double kFixedMoonDistance = 384399000.0;
constexpr double kFixedSunDistance = 149597870691.0;

// Both clock reads use the frame's ticks, while dt comes from the frame and is scaled by the
// clock: a frame of 0.02 s at time scale 2 gives dt 0.04 and dtInverse 25.
void ReadClock(CSimClock* clock, const SFrameTime* frame, SSimStep& step) {
    step.time = clock->GetTime(int64_t(frame->ticks));
    step.timeScale = clock->GetTimeScale();
    step.dt = frame->dt[0] * step.timeScale;
    // A zero dt gets a zero inverse, so a speed worked out as distance times dtInverse, as the
    // sounds do, comes out as 0 and not as infinity or NaN.
    step.dtInverse = step.dt == 0 ? 0.0f : 1.0f / step.dt;
    step.date = clock->GetDate(int64_t(frame->ticks));
}

// A NaN or infinite frame time would step every body of the scene to NaN: refused before anything
// of the step record changes.
void RequireFiniteFrameTime(const SFrameTime* frame) {
    // dt[0] is the one float that ReadClock takes from the frame, so it is the one tested.
    if (!AllFinite({frame->dt[0]}))
        ThrowInvalidArgument(u"CSimScene: the frame time is not a finite number", u"" __FILE__, __LINE__);
}

// A body at an angle b below the horizon and azimuth a, at distance d, in global coordinates.
SDouble3 FixedBody(const SDouble4x4& horToGlb, float below, float azimuth, double d) {
    // Worked in double because d reaches 1.5e11 m. z points up, hence the minus: 30 degrees below
    // the horizon at azimuth 0 gives (0.866 d, 0, -0.5 d), and a negative angle puts the body
    // above the horizon.
    double cb = std::cos(double(below));
    SDouble3 local = {cb * std::cos(double(azimuth)) * d, cb * std::sin(double(azimuth)) * d,
                      -std::sin(double(below)) * d};
    SDouble3 out;
    VecTransform_d3_d4x4(local, horToGlb, out);
    return out;
}

} // namespace

// --- start, stop, update ---

void CSimSceneImpl::Start(const SFrameTime* frame) {
    // A null frame or a scene already running changes nothing, but a frame time that is not finite
    // throws even while the scene runs, since that test comes first.
    if (!frame)
        return;
    RequireFiniteFrameTime(frame);
    if (running)
        return;
    running = true;
    step.paused = clock->IsPaused();
    ReadClock(clock, frame, step);
    // There is no earlier step yet, so both history values take the current dt and code that
    // compares step lengths sees a steady rate.
    step.dtPrevious = step.dt;
    step.dtBeforeThat = step.dt;
    SceneryStart(scenery, &step);
    SceneSeaStart(waveEngine, &step);
    for (int32_t i = views.count - 1; i >= 0; --i)
        views[i]->Start();
    for (int32_t i = simulatedFrames.count - 1; i >= 0; --i)
        simulatedFrames[i]->StartTree(&step);
    for (int32_t i = drvFrames.count - 1; i >= 0; --i)
        drvFrames[i]->StartTree(&step);
    for (int32_t i = floaters.count - 1; i >= 0; --i)
        floaters[i]->ResetMotion();
    for (int32_t i = physFrames.count - 1; i >= 0; --i)
        physFrames[i]->StartTree(&step);
    for (int32_t i = sprays.count - 1; i >= 0; --i)
        sprays[i]->ResetPosition();
    // Comes after running is set: CSimSoundImpl::CanPlay refuses a sound whose scene is not
    // running.
    RefreshSounds();
}

// Undoes Start in the opposite order: physics frames, floaters, driven frames, simulated frames,
// views, then the scenery. A second call does nothing.
void CSimSceneImpl::Stop() {
    if (!running)
        return;
    for (int32_t i = physFrames.count - 1; i >= 0; --i)
        physFrames[i]->StopTree();
    for (int32_t i = floaters.count - 1; i >= 0; --i)
        floaters[i]->fresh = false;
    for (int32_t i = drvFrames.count - 1; i >= 0; --i)
        drvFrames[i]->StopTree();
    for (int32_t i = simulatedFrames.count - 1; i >= 0; --i)
        simulatedFrames[i]->StopTree();
    for (int32_t i = views.count - 1; i >= 0; --i)
        views[i]->StopWindSound();
    SceneryStop(scenery);
    // Cleared before the sounds are refreshed, so that CanPlay already answers no for them.
    running = false;
    RefreshSounds();
}

void CSimSceneImpl::Update(const SFrameTime* frame) {
    if (!frame)
        return;
    RequireFiniteFrameTime(frame);
    if (!running)
        return;
    // The pause flag is updated even when the step is skipped. A paused frame returns before the
    // dt history moves, so after the pause dtPrevious is still the length of the last step really
    // taken.
    step.paused = clock->IsPaused();
    if (step.paused)
        return;
    // The oldest value is overwritten first. With dt 0.03 and dtPrevious 0.02, a new frame of 0.04
    // leaves 0.04, 0.03 and 0.02; in the other order both history values would be 0.03.
    step.dtBeforeThat = step.dtPrevious;
    step.dtPrevious = step.dt;
    ReadClock(clock, frame, step);
    PrepareStep();
    Step();
}

// Runs before Step moves anything, so what is saved here is the state at the start of the step.
void CSimSceneImpl::PrepareStep() {
    for (int32_t i = simulatedFrames.count - 1; i >= 0; --i)
        simulatedFrames[i]->PrepareStepTree();
    for (int32_t i = drvFrames.count - 1; i >= 0; --i)
        drvFrames[i]->PrepareStepTree();
    for (int32_t i = floaters.count - 1; i >= 0; --i)
        floaters[i]->PrepareStep();
    for (int32_t i = physFrames.count - 1; i >= 0; --i)
        physFrames[i]->PrepareStepTree();
    // The collision test compares the two matrices to know how far each frame moved in the step.
    for (CPtrList<CSimFrame>* list : {&collisionFramesA, &collisionFramesB})
        for (int32_t i = list->count - 1; i >= 0; --i) {
            CSimFrame* frame = (*list)[i];
            // A copy, not a pointer: the global matrix changes during the step and the old one
            // must survive beside it.
            frame->GetCollision()->previousGlobalMatrix = *frame->GetGlobalMatrix();
        }
}

// --- the step ---

namespace {

// Advances floaters and physics frames together in three substeps. Each phase covers all bodies
// before the next begins, so no force is worked out while some bodies have moved on and others
// have not. The begin and end calls run once for the whole step, outside the substeps.
void StepPhysics(CPtrList<CPhysFloater>& floaters, CPtrList<CSimPhysFrame>& roots, const SSimStep* step,
                 int32_t& substepIndex) {
    for (int32_t i = 0; i < floaters.count; ++i)
        floaters[i]->BeginStep(step);
    for (int32_t i = 0; i < roots.count; ++i)
        roots[i]->BeginStepTree(step);
    for (int32_t k = 0; k < 3; ++k) {
        // Holds 0, 1 or 2 while a substep runs and -1 once they are over, so code called from the
        // phases can tell where it is.
        substepIndex = k;
        // Forces start from zero in each substep; otherwise those of the substep before would
        // count again.
        for (int32_t i = 0; i < floaters.count; ++i)
            for (float& v : floaters[i]->forces)
                v = 0;
        // Mass, zeroed forces and the substep hook, down each tree.
        for (int32_t i = 0; i < roots.count; ++i)
            roots[i]->BeginSubstepTree();
        for (int32_t i = 0; i < floaters.count; ++i)
            floaters[i]->AddForces(step);
        for (int32_t i = 0; i < roots.count; ++i)
            roots[i]->AddForcesTree(step);
        // Needs the forces of the whole tree, so it follows AddForcesTree for all roots and
        // precedes the first Integrate.
        for (int32_t i = 0; i < roots.count; ++i)
            roots[i]->SumForces();
        for (int32_t i = 0; i < floaters.count; ++i)
            floaters[i]->Integrate(step);
        for (int32_t i = 0; i < roots.count; ++i)
            roots[i]->Integrate(step);
    }
    substepIndex = -1;
    for (int32_t i = 0; i < roots.count; ++i)
        roots[i]->EndStepTree(step);
    // A separate loop, so that every root has ended its step before the first tree is updated.
    for (int32_t i = roots.count - 1; i >= 0; --i)
        roots[i]->UpdateTree(step);
}

} // namespace

// The order carries the data: sky, scenery, sea and wind shadows are brought up to date before the
// bodies that meet them, driven frames move before the physics and simulated frames after it.
// Views and sounds come last and so see the final positions of the step.
void CSimSceneImpl::Step() {
    PlaceSunAndMoon();
    ScenerySceneStep(scenery, &step);
    SceneSeaStepTrains(waveEngine, &step);
    for (int32_t i = windShadows.count - 1; i >= 0; --i)
        windShadows[i]->Update(&step);
    for (int32_t i = 0; i < drvFrames.count; ++i)
        drvFrames[i]->UpdateTree(&step);
    if (floaters.count > 0 || physFrames.count > 0)
        StepPhysics(floaters, physFrames, &step, substepIndex);
    for (int32_t i = simulatedFrames.count - 1; i >= 0; --i)
        simulatedFrames[i]->UpdateTree(&step);
    // The callback finds the frames already moved, but the sprays, views and sounds still as the
    // last step left them.
    if (stepCallback)
        stepCallback(callbackData, this, &step);
    for (int32_t i = sprays.count - 1; i >= 0; --i)
        sprays[i]->Step(&step);
    for (int32_t i = views.count - 1; i >= 0; --i)
        views[i]->Update(&step);
    // Sounds are updated for one scene only, the current sound scene, and need a listener; a
    // manager of another class gives a null cast and ends the step here.
    auto* soundOwner = dynamic_cast<CSimManagerImpl*>(manager);
    if (!soundOwner || !soundOwner->SoundIsOn() || SimSoundScene() != this || !listener)
        return;
    for (int32_t i = sounds.count - 1; i >= 0; --i)
        sounds[i]->Update(listener, &step);
    // The sources change their 3D settings deferred: one commit a step hands them all to the listener.
    SDSListener* ears = soundOwner->GetSoundManager()->listener;
    if (ears && ears->listener)
        ears->listener->CommitDeferredSettings();
}

void CSimSceneImpl::PlaceSunAndMoon() {
    SDouble3 moonAt;
    if (skyFixed) {
        SDouble3 p;
        // A fixed sky ignores the date: both bodies are placed by their angles in the horizontal
        // frame at the fixed geographic position.
        SimGeoToGlobal3(&p, &fixedSky.geo);
        SDouble4x4 m;
        SimMatrixCreateHorToGlb(&m, &p);
        moonAt = FixedBody(m, fixedSky.moonAngleBelowHorizon, fixedSky.moonAzimuth, kFixedMoonDistance);
        sunPosition = FixedBody(m, fixedSky.sunAngleBelowHorizon, fixedSky.sunAzimuth, kFixedSunDistance);
    } else {
        SSunState state;
        // SunPosition must run first, because it fills the state from which MoonPosition works.
        SunPosition(step.date, state, sunPosition);
        MoonPosition(state, moonAt);
    }
    // The moon is optional and is written only when its place differs; sunPosition has been stored
    // either way.
    if (moon && (moon->position.x != moonAt.x || moon->position.y != moonAt.y || moon->position.z != moonAt.z))
        moon->position = moonAt;
}

// --- environment queries ---

float SimWindProfileFactor(float h, float speed, float exponent) {
    // In light wind the exponent slides from 1 at 2.5 m/s to the given one at 3.5 m/s. For an
    // exponent of 0.2 and 3 m/s it is 1 - 0.8 * 0.5 = 0.6.
    float e = exponent;
    if (speed <= 2.5f)
        e = 1;
    else if (speed < 3.5f)
        e = 1 + (exponent - 1) * (speed - 2.5f);
    // A power law around 10 m, where the factor is 1 for any exponent. Above 250 m it stays at 25
    // to the power e. h must not be negative, as a fractional power of a negative number is NaN.
    return std::pow(std::min(h, 250.0f) * 0.1f, e);
}

void SimShelterAt(const SSceneryShelterCell* cells, int32_t cellCount, const SSceneryGridCell& where, float h,
                  float& factor, float& exponent) {
    // The answer for open water, kept when the point has no cell in the grid: no shelter and the
    // lowest exponent.
    factor = 1;
    exponent = 0.1f;
    int32_t c = where.index, n = where.columns;
    if (c < 0 || n <= 0 || c >= cellCount)
        return;
    float fx = where.rowFraction, fy = where.columnFraction;
    // On the last column or row the neighbour has weight 0; reading it would leave the row or grid.
    int32_t right = (c % n) + 1 < n ? c + 1 : c;
    // With 4 columns and 12 cells, cell 7 ends its row, so right stays 7 while below and diagonal
    // are 11. Cell 9 is in the last row, so below stays 9 and diagonal falls back to right, 10.
    int32_t below = c + n < cellCount ? c + n : c;
    int32_t diagonal = (right != c && below != c) ? c + n + 1 : (below != c ? below : right);
    const int32_t index[4] = {c, right, below, diagonal};
    // The weights add up to 1; fx shifts weight to the next row and fy to the next column. fx 0.25
    // and fy 0.5 give 0.375, 0.375, 0.125 and 0.125.
    const float weight[4] = {(1 - fx) * (1 - fy), (1 - fx) * fy, fx * (1 - fy), fx * fy};
    float sumExponent = 0, sumHeight = 0, sumFloor = 0;
    for (int k = 0; k < 4; ++k) {
        const SSceneryShelterCell& cell = cells[index[k]];
        // The obstacle height is an unsigned word: 65535 is 9000 m.
        sumExponent += weight[k] * float(cell.shelter);
        sumHeight += weight[k] * float(uint16_t(cell.depth));
        sumFloor += weight[k] * float(cell.ratio);
    }
    exponent = float(0.1 + double(sumExponent) * 0.0015686274);
    float obstacle = sumHeight * 0.1373312f;
    // Below the obstacle's top the factor rises linearly from s at the water to 1. A blended ratio
    // of 51 gives s = 0.2, so halfway up it is 0.2 + 0.5 * 0.8 = 0.6. For h above 0 an obstacle
    // height of 0 never reaches the division.
    if (h < obstacle) {
        float s = float(double(sumFloor) * 0.003921568859);
        factor = s + (h / obstacle) * (1 - s);
    }
}

void CSimSceneImpl::GetWindAt(SFloat3* wind, float* heightAboveWater, const SFloat3* baseWind,
                              const SDouble4x4* horToGlb, const SFloat3* point, bool withDisturbance) {
    if (AnyNull(wind, heightAboveWater, baseWind, horToGlb, point))
        return;
    SSceneryGridCell cell;
    // Also fills cell, which the shelter lookup then uses, so water height and shelter belong to
    // the same place.
    const float water = SceneSeaWaterHeightAt(waveEngine, cell, horToGlb, point);
    GetWindAboveWater(wind, heightAboveWater, baseWind, horToGlb, point, withDisturbance, water, cell);
}

void CSimSceneImpl::GetWindAboveWater(SFloat3* wind, float* heightAboveWater, const SFloat3* baseWind,
                                      const SDouble4x4* horToGlb, const SFloat3* point, bool withDisturbance,
                                      float water, const SSceneryGridCell& cell) {
    float h = point->z - water;
    *heightAboveWater = h;
    // Written as a negation so that a NaN height also counts as calm. The height itself has
    // already been handed out.
    if (!(h > 1e-6f)) {
        *wind = {0, 0, 0};
        return;
    }
    float f, e;
    SimShelterAt(shelterGrid, shelterCount, cell, h, f, e);
    float k = SimWindProfileFactor(h, VecLength_f3(*baseWind), e) * f;
    SFloat3 added = {0, 0, 0};
    if (withDisturbance && windShadows.count > 0) {
        // The wind shadows take a global point, so it is transformed once, and only when there are
        // shadows to ask.
        SDouble3 g;
        VecTransform_f3_d4x4_d3(*point, *horToGlb, g);
        float m = 1;
        for (int32_t i = windShadows.count - 1; i >= 0; --i) {
            float factor;
            SFloat3 velocity;
            windShadows[i]->GetWindEffect(g, factor, velocity);
            // Overlapping shadows do not multiply: the strongest one counts, so factors 0.7 and
            // 0.5 give 0.5, not 0.35. Their velocities do add up, and k does not scale them.
            m = std::min(m, factor);
            added = {added.x + velocity.x, added.y + velocity.y, added.z + velocity.z};
        }
        k *= m;
    }
    *wind = {baseWind->x * k + added.x, baseWind->y * k + added.y, baseWind->z * k + added.z};
}

void CSimSceneImpl::GetHorizontalWindAt(const SDouble3* point, SFloat3* wind) {
    if (AnyNull(point, wind))
        return;
    *wind = {0, 0, 0};
    // The earth's centre and a NaN or infinite point have no horizontal frame: calm there.
    if (!AllFinite({point->x, point->y, point->z}) || (point->x == 0 && point->y == 0 && point->z == 0))
        return;
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, point);
    // Only rotates: the wind is a direction, and the matrix's translation would add the point's
    // own position to it.
    VecRotate_f3_d4x4({windHorizontal.x, windHorizontal.y, 0}, m, *wind);
}

void CSimSceneImpl::GetAirProperties(const SDouble3* point, float* density, float* viscosity) {
    if (!point)
        return;
    // Subtracted in double and only then narrowed: near 6.4 million metres a float moves in steps
    // of half a metre.
    float h = float(VecLength_d3(*point) - kSimEarthRadius);
    float pressure, temperature;
    SimAtmosphereAtHeight(pressure, temperature, h, weatherState.pressureFactor, weatherState.temperatureFactor);
    // Density follows pressure over absolute temperature: 101325 Pa and 288.15 K give about 1.225
    // kg/m3.
    if (density)
        *density = float(double(pressure) * 0.0034836126 / double(temperature));
    if (viscosity)
        *viscosity = SimAirViscosity(temperature);
}

void CSimSceneImpl::GetWaterProperties(const SDouble3* point, float* density, float* viscosity) {
    if (!point)
        return;
    // Positive below sea level, the opposite sign to the height used for air.
    float depth = float(GetSeaLevelRadius() - VecLength_d3(*point));
    float t = SimWaterTemperatureAtDepth(depth, SceneSeaWaterTemperature(waveEngine, waveSettings));
    if (density)
        *density = 1000.0f + 750.0f * ScenerySalinity(scenery);
    // Warmer water is thinner. At t = 293.15 the power is 247.8 / 153.15 = 1.618, which gives
    // about 0.0010. t is in kelvin and must stay above 140.
    if (viscosity)
        *viscosity = 2.414e-5f * PowF(10.0f, 247.8f / (t - 140.0f));
}

void CSimSceneImpl::CollidePhysFrame(CSimPhysFrame* frame, const SSimStep* stepRecord) {
    CSimFrame* driven = frame->drivenFrame;
    if (driven->GetCollision()->spheres.count == 0)
        return;
    for (int32_t i = collisionFramesA.count - 1; i >= 0; --i)
        frame->CollideWithFrame(collisionFramesA[i], stepRecord);
    // The second list can hold the frame that this body drives, which must not collide with
    // itself.
    for (int32_t i = collisionFramesB.count - 1; i >= 0; --i)
        if (collisionFramesB[i] != driven)
            frame->CollideWithFrame(collisionFramesB[i], stepRecord);
}

// Floaters are tested against the first list only; one without a frame or without collision
// spheres is skipped.
void CSimSceneImpl::CollideFloater(CPhysFloater* floater, const SSimStep* stepRecord) {
    CSimFrame* frame = floater->GetFrame();
    if (!frame || frame->GetCollision()->spheres.count == 0)
        return;
    for (int32_t i = collisionFramesA.count - 1; i >= 0; --i)
        floater->CollideWithFrame(collisionFramesA[i], stepRecord);
}
