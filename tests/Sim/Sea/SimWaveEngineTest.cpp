/*
 * Checks the heights and flow that the wave engine gives for points of a frame, either against a
 * formula or by asking the same thing in two ways. Most tests follow one order: SetConditions
 * builds the wave trains around a reference point, Start sets the sea running, Step on each train
 * advances its phase and fade-in weight, and the queries then read the trains through a frame
 * matrix. A train that has not faded in adds nothing, so tests either step past the fade or set
 * the weight themselves. The device tests follow the trains into their textures, and the last test
 * runs the engine over a real scenery grid.
 */
#include "Sim/Sea/SimWaveEngine.h"

#include "Sim/Sea/SeaFixtures.h"
#include "Sim/Sea/SimSeaTextures.h"

#include "Sim/Phys/SimExpTable.h"
#include "Sim/Scenery/SceneryGrid.h"
#include "foundation/maths/Matrix.h"
#include "support/ThrownMessage.h"

#include <cstring>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace seatest;

// The trains are set up around the point in geo, latitude and longitude in radians; calm is a wind
// of no speed. Reference gives the horizontal frame at that same point.
class SimWaveEngineTest : public StartedLibrary {
protected:
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    SDouble4x4 Reference() const { return HorizontalFrame(geo[0], geo[1]); }
};

TEST_F(SimWaveEngineTest, FlatSeaIsTheSphereUnderTheFrame) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    const SDouble4x4 frame = HorizontalFrame(0.3, -0.2);
    const SFloat3 origin = {0, 0, 0}, far = {600, 800, 5};
    // Filled with values that no query here would give, so the -1 below shows that the query
    // writes the cell even when there is no grid.
    SSceneryGridCell cell = {1, 1, 7, 7};
    EXPECT_NEAR(engine.GetWaterHeightAt(&cell, &frame, &origin), 0.0f, 1e-6f);
    EXPECT_EQ(cell.index, -1);
    // 1000 m out the surface has dropped by the curvature, R - sqrt(R^2 - 1000^2).
    EXPECT_NEAR(engine.GetWaterHeightAt(nullptr, &frame, &far), -0.0784806f, 1e-5f);
    // Raised by the sea level; a frame 10 m above the sphere sees the water 10 m below.
    engine.SetSeaLevel(2.5f);
    // Exactly under the frame's origin there is no curvature drop, so the height is the sea level
    // alone.
    EXPECT_NEAR(engine.GetWaterHeightAt(nullptr, &frame, &origin), 2.5f, 1e-6f);
    // The third argument raises the frame by 10 m: 2.5 - 10 = -7.5.
    const SDouble4x4 high = HorizontalFrame(0.3, -0.2, 10);
    EXPECT_NEAR(engine.GetWaterHeightAt(nullptr, &high, &origin), -7.5f, 1e-6f);
    EXPECT_EQ(engine.GetSeaRadius(), 6371007.181 + 2.5);
}

TEST_F(SimWaveEngineTest, OnAStillSeaTheJoinedQueryGivesTheCurrentBelowTheSurfaceOnly) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    engine.current = {0.5f, -0.25f, 0};
    const SDouble4x4 frame = HorizontalFrame(0.3, -0.2);
    // Pairs of height and whether the current is expected there. NAN counts as flowing: the flow
    // is withheld only from a point found above the surface, and a comparison with NAN never finds
    // that.
    const std::pair<float, bool> cases[] = {{-1.0f, true}, {-0.01f, true}, {2.0f, false}, {NAN, true}};
    for (auto [z, flows] : cases) {
        SHydroPoint points[2] = {};
        points[0].position = {3, 4, 0};
        points[1].position = {1, 2, z};
        // The joined query fills the heights of all points but returns the flow of the last one
        // only, which is why the case's z goes into points[1].
        const SFloat3 flow = engine.FillWaterHeightsAndFlow(&frame, points, 2);
        const SFloat3 single = engine.GetFlowAt(&frame, &points[1].position);
        EXPECT_EQ(flow.x, flows ? 0.5f : 0.0f) << z;
        // Compared as bytes: both queries must give the very same floats, not merely close ones.
        EXPECT_EQ(std::memcmp(&flow, &single, sizeof flow), 0) << z;
        for (SHydroPoint& p : points) {
            SHydroPoint alone = {};
            alone.position = p.position;
            engine.FillWaterHeights(&frame, &alone, 1);
            EXPECT_EQ(p.waterHeight, alone.waterHeight) << z;
        }
    }
}

TEST_F(SimWaveEngineTest, TrainsFromTheSettings) {
    struct Case {
        const char* what;
        SWaveSettings settings;
        float wind[2];
        int32_t trains;
        float firstLength;
    };
    SWaveSettings windSea = {};
    windSea.mode = 1;
    windSea.spread = 0.4f;
    windSea.windFactor[0] = windSea.windFactor[1] = 1;
    windSea.steepness[0] = windSea.steepness[1] = 0.05f;
    // Trains that are switched off are not made at all. With none left the engine must still
    // answer, with a total amplitude of 0.
    SWaveSettings disabled = Manual({{1, 20, 0, false}, {1, 20, 0, false}});
    // Four entries, the second switched off, so three trains are made and their numbers close up:
    // the entry of zero length becomes train 2, not 3.
    SWaveSettings three = Manual({{1, 20, 0, true}, {1, 30, 0, false}, {2, 40, 1, true}, {0.5f, 0, 2, true}});
    SWaveSettings other = three;
    other.mode = 3;
    const Case cases[] = {
        {"calm wind sea", windSea, {0, 0}, 2, kSimWaveMinLength},
        {"manual, all disabled", disabled, {5, 0}, 0, 0},
        {"manual, three enabled", three, {5, 0}, 3, 20},
        {"unknown mode", other, {5, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        CSimWaveEngineImpl engine(nullptr, nullptr);
        engine.SetConditions(geo, &c.settings, c.wind, 25.0f);
        ASSERT_EQ(engine.GetTrainCount(), c.trains) << c.what;
        if (c.trains == 0) {
            EXPECT_EQ(engine.GetTotalAmplitude(), 0.0f) << c.what;
            continue;
        }
        EXPECT_EQ(engine.GetTrain(0)->length, c.firstLength) << c.what;
        float sum = 0;
        // Exact equality is possible because the sum here runs from 0 in train order; adding the
        // same floats in another order could differ in the last bit.
        for (int32_t i = 0; i < engine.GetTrainCount(); ++i)
            sum += engine.GetTrain(i)->amplitude;
        EXPECT_EQ(engine.GetTotalAmplitude(), sum) << c.what;
    }
    // A zero length becomes the minimum, and the calm trains are flat.
    CSimWaveEngineImpl engine(nullptr, nullptr);
    engine.SetConditions(geo, &three, calm, 25);
    EXPECT_EQ(engine.GetTrain(2)->length, kSimWaveMinLength);
    // Calm does not reduce the number of trains. A wind sea keeps its two, with the minimum length
    // and no amplitude, so code that asks for a length does not meet 0.
    engine.SetConditions(geo, &windSea, calm, 25);
    EXPECT_EQ(engine.GetTrain(0)->amplitude, 0.0f);
    EXPECT_EQ(engine.GetShortestTrainLength(), kSimWaveMinLength);
}

TEST_F(SimWaveEngineTest, WindSeaFollowsTheWindAndTheDepth) {
    // Deep water: c = 0.8 sqrt(g d) tanh(U / sqrt(g d)), L = 2 pi c^2 / g / tanh(g d / c^2).
    float length, height, period;
    // Depth 25 m, wind 10 m/s, steepness 0.1. With s = 15.66 the phase speed c is about 7.06 m/s,
    // which gives a length of about 32 m, a height of 3.2 m and a period of 4.5 s.
    WaveTrainFromWind(25, 1, 0.1f, 10, &length, &height, &period);
    const double s = std::sqrt(9.80665 * 25), c = 0.8 * s * std::tanh(10 / s);
    const double expected = 2 * kPi * c * c / 9.80665 / std::tanh(9.80665 * 25 / (c * c));
    EXPECT_NEAR(length, expected, 1e-4 * expected);
    EXPECT_NEAR(height, 0.1 * expected, 1e-4 * expected);
    EXPECT_NEAR(period, expected / c, 1e-4);
    // A depth of 0 is taken as 1e-6 m: the phase speed is capped by the shallow-water speed.
    WaveTrainFromWind(0, 1, 0.1f, 10, &length, &height, &period);
    // With d = 1e-6 the length comes to about 4.4e-6 m: tiny, but above zero and finite, where a
    // depth of 0 would divide by zero.
    EXPECT_GT(length, 0.0f);
    EXPECT_LT(length, 1e-5f);

    SWaveSettings windSea = {};
    windSea.mode = 1;
    windSea.spread = 0.5f;
    windSea.windFactor[0] = windSea.windFactor[1] = 1;
    windSea.steepness[0] = windSea.steepness[1] = 0.05f;
    windSea.currentSpeed = 0.5f;
    windSea.currentDirection = float(kPi / 2);
    const float wind[2] = {10, 3.0f};
    CSimWaveEngineImpl engine(nullptr, nullptr);
    engine.SetConditions(geo, &windSea, wind, 25);
    ASSERT_EQ(engine.GetTrainCount(), 2);
    // The two trains lie half the spread to either side of the wind's direction: 3.0 - 0.25 and
    // 3.0 + 0.25.
    EXPECT_FLOAT_EQ(engine.GetTrain(0)->direction, 2.75f);
    // 3.25 reduced into -pi..pi.
    EXPECT_FLOAT_EQ(engine.GetTrain(1)->direction, 3.25f - 2 * float(kPi));
    // The current flows east plus the trains' drift.
    const SFloat3 current = engine.GetWaterCurrent();
    const float driftX = engine.GetTrain(0)->drift[0] + engine.GetTrain(1)->drift[0];
    // A current towards pi/2 has no northward part, so x must come from the drift of the trains
    // alone.
    EXPECT_NEAR(current.x, driftX, 1e-6f);
    EXPECT_GT(current.y, 0.49f);
}

TEST_F(SimWaveEngineTest, NewTrainsFadeInAtTheStartAndWhileRunning) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    const SWaveSettings one = Manual({{1, 20, 0, true}});
    engine.SetConditions(geo, &one, calm, 25);
    const uint32_t generation = engine.GetGeneration();
    // Before the start a new train adds nothing.
    const SDouble4x4 frame = Reference();
    const SFloat3 point = {0, 0, 0};
    SSimStep step = StepAt(0, 0);
    // Stepping before Start must not begin the fade; the height stays that of the flat sea.
    engine.GetTrain(0)->Step(&step);
    EXPECT_NEAR(engine.GetWaterHeightAt(nullptr, &frame, &point), 0.0f, 1e-6f);

    engine.Start(&step);
    double t = 0;
    // Advances the sea by dt and steps each train once with the same time, so the time and the
    // step length stay consistent.
    const auto stepBy = [&](float dt) {
        t += dt;
        step = StepAt(t, dt);
        for (int32_t i = engine.GetTrainCount() - 1; i >= 0; --i)
            engine.GetTrain(i)->Step(&step);
    };
    stepBy(1.5f);
    // The fade is linear over 3 s: 1.5 / 3 = 0.5, and the next 1.5 s complete it.
    EXPECT_FLOAT_EQ(engine.GetTrain(0)->weight, 0.5f);
    stepBy(1.5f);
    EXPECT_EQ(engine.GetTrain(0)->weight, 1.0f);
    EXPECT_FALSE(engine.GetTrain(0)->fadingIn);

    // Conditions set on a running sea: the new trains fade in over 3 s and the generation moves on.
    const SWaveSettings two = Manual({{2, 30, 1, true}, {1, 10, -1, true}});
    engine.SetConditions(geo, &two, calm, 25);
    // The number rises by one with each SetConditions, so a holder of the old value can tell that
    // the trains have been replaced.
    EXPECT_EQ(engine.GetGeneration(), generation + 1);
    ASSERT_EQ(engine.GetTrainCount(), 2);
    stepBy(0.75f);
    // 0.75 s of 3 s. Both new trains start from 0, although the train they replace had reached
    // full weight.
    EXPECT_FLOAT_EQ(engine.GetTrain(0)->weight, 0.25f);
    EXPECT_FLOAT_EQ(engine.GetTrain(1)->weight, 0.25f);
    stepBy(3);
    EXPECT_EQ(engine.GetTrain(1)->weight, 1.0f);
    // The phase follows omega t.
    const SWaveTrain* train = engine.GetTrain(0);
    // The phase is counted in cycles and kept below 1. It follows the sea's time and not the
    // train's age: t is 6.75 s here, while this train was made at 3 s.
    EXPECT_NEAR(train->phase, std::fmod(double(train->omega) * t / (2 * kPi), 1.0), 1e-6);
}

TEST_F(SimWaveEngineTest, TrainsReachFiveHundredKilometres) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    const SWaveSettings one = Manual({{2, 100, 0.3f, true}}, false);
    engine.SetConditions(geo, &one, calm, 25);
    SSimStep step = StepAt(0, 0);
    engine.Start(&step);
    // One step of 4 s is longer than the 3 s fade, so the train has its full weight.
    step = StepAt(4, 4);
    engine.GetTrain(0)->Step(&step);
    const SWaveTrain* train = engine.GetTrain(0);
    // From here the weight falls over the last 10 km to the limit: at 495 km, (500 - 495) / 10 =
    // 0.5.
    ASSERT_EQ(train->fadeRadius, 490000.0f);
    // Frames north of the reference point along the meridian: full within r0, linear to 0 at 500 km.
    const double metresPerRadian = 6371007.181;
    struct Case {
        double distance;
        float attenuation;
    } cases[] = {{1000, 1}, {489000, 1}, {495000, 0.5f}, {600000, 0}};
    for (const Case& c : cases) {
        // Distances are measured in the reference point's tangent plane: R sin(arc / R).
        const double arc = 6371007.181 * std::asin(c.distance / 6371007.181);
        const SDouble4x4 frame = HorizontalFrame(geo[0] + arc / metresPerRadian, geo[1]);
        const SDouble3 origin = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
        double offset;
        float attenuation;
        train->GetLocalPhase(origin, &offset, &attenuation);
        EXPECT_NEAR(attenuation, c.attenuation, 1e-4f) << c.distance;
        // Phase offset: minus the distance along the travel direction in wavelengths.
        if (c.attenuation > 0)
            EXPECT_NEAR(offset, -c.distance * std::cos(0.3) / 100, 1e-3 * c.distance / 100) << c.distance;
        else
            EXPECT_EQ(offset, 0.0);
    }
    const SDouble4x4 far = HorizontalFrame(geo[0] + 600000 / metresPerRadian, geo[1]);
    const SFloat3 point = {3, 4, 0};
    // The drop is a negative height, about 2 micrometres at 5 m from the origin. Nothing else may
    // remain of the train out here.
    const float drop = float(SimEarthCurvatureDrop(&engine.radius, &point.x));
    EXPECT_NEAR(engine.GetWaterHeightAt(nullptr, &far, &point), drop, 1e-6f);
}

TEST_F(SimWaveEngineTest, ExposureMixesTheFourCellsAndClampsAtTheLastRowAndColumn) {
    GridOfCells grid(3, 4, 10.0);
    CSimWaveEngineImpl engine(nullptr, &grid);
    const SWaveSettings one = Manual({{1, 20, 0, true}});
    engine.SetConditions(geo, &one, calm, 25);
    // The exposure is swept once for each train that is made, as it depends on the train's
    // direction.
    EXPECT_EQ(grid.sweeps, 1);
    SWaveTrain* train = engine.GetTrain(0);
    // One byte per cell of the 3 x 4 grid. 204 stands for full exposure, so the expected values
    // below are divided by it.
    ASSERT_EQ(train->exposure.count, 12);
    const auto b = [&](int i) { return float(train->exposure[i]); };
    // A cell is its row fraction, column fraction, index and number of columns. For {0.25, 0.5, 5,
    // 4} the cell's own row weighs 0.75 and the next 0.25, each halved between two columns: 0.375
    // for cells 5 and 6, 0.125 for 9 and 10. Index -1 lies off the grid and counts as fully
    // exposed.
    struct Case {
        SSceneryGridCell cell;
        float expected;
    } cases[] = {
        {{0.25f, 0.5f, 5, 4}, (b(5) * 0.375f + b(9) * 0.125f + b(6) * 0.375f + b(10) * 0.125f) / 204},
        // Last column: the right neighbours are the cell's own column.
        {{0.5f, 0.0f, 7, 4}, (b(7) * 0.5f + b(11) * 0.5f) / 204},
        {{0.5f, 0.5f, 7, 4}, (b(7) * 0.5f + b(11) * 0.5f) / 204},
        // Last row: nothing below is read.
        {{0.5f, 0.5f, 9, 4}, (b(9) + b(10)) * 0.5f / 204},
        {{0.5f, 0.5f, 11, 4}, b(11) / 204},
        {{0, 0, -1, 0}, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(train->GetExposure(c.cell), c.expected, 1e-6f) << c.cell.index;

    // Queries locate their cell in the grid through the reference frame.
    const SDouble4x4 frame = Reference();
    // In cells of 10 m the point lies at row 1.25 and column 2.5: x runs along the rows' count and
    // y along the columns'.
    const SFloat3 point = {12.5f, 25, 0};
    SSceneryGridCell cell;
    engine.GetWaterHeightAt(&cell, &frame, &point);
    EXPECT_EQ(cell.index, 1 * 4 + 2);
    EXPECT_NEAR(cell.rowFraction, 0.25f, 1e-4f);
    EXPECT_NEAR(cell.columnFraction, 0.5f, 1e-4f);
}

TEST_F(SimWaveEngineTest, ATrainWhoseBuildFailsIsNotKept) {
    GridOfCells grid(3, 3, 10.0);
    CSimWaveEngineImpl engine(nullptr, &grid);
    const SWaveSettings two = Manual({{1, 20, 0, true}, {2, 30, 1, true}});
    // A first set of trains is built successfully, so that the failure below has something to
    // leave behind.
    engine.SetConditions(geo, &two, calm, 25);
    ASSERT_EQ(engine.GetTrainCount(), 2);
    grid.failSweeps = true;
    EXPECT_EQ(ThrownMessage([&] { engine.SetConditions(geo, &two, calm, 25); }), u"sweep failed");
    // Neither the old trains nor a half-built new one survives, and the totals that are kept
    // beside the list are cleared with it.
    EXPECT_EQ(engine.GetTrainCount(), 0);
    EXPECT_EQ(engine.GetTotalAmplitude(), 0.0f);
    EXPECT_EQ(engine.GetLongestTrainLength(), 0.0f);
}

TEST_F(SimWaveEngineTest, HydroPointsAgreeWithSingleQueries) {
    GridOfCells grid(40, 40, 5.0);
    CSimWaveEngineImpl engine(nullptr, &grid);
    const SWaveSettings settings = Manual({{1.5f, 25, 0.2f, true}, {0.6f, 9, 2.0f, true}, {0.3f, 4, -1.0f, false}});
    const float wind[2] = {6, 0};
    engine.SetConditions(geo, &settings, wind, 25);
    // Adds a wake to the trains, so that the comparisons below cover both kinds of wave.
    SHullWaveSource* source = engine.AddHullWaveSource(10, 3);
    ASSERT_NE(source, nullptr);
    CSimGlobalFrame hull(TestGuid(1), TestGuid(2), nullptr, 0, 0);
    const SDouble3 hullGeo = {geo[0] + 50 / 6371007.181, geo[1], 0};
    hull.SetGeoPosition(&hullGeo);
    SSimStep step = StepAt(0, 0);
    engine.Start(&step);
    step = StepAt(5, 0.05f);
    for (int32_t i = engine.GetTrainCount() - 1; i >= 0; --i)
        engine.GetTrain(i)->Step(&step);
    const float crest = 3;
    // The same 0.05 s step forty times, 2 s in all, so that the wake has built up before it is
    // queried.
    for (int k = 0; k < 40; ++k)
        engine.UpdateHullWaveSource(source, 8, 0.3f, false, -5, 5, &step, &crest, &hull);

    // Points of a frame 20 m behind the hull, on its wake, some under water, some above.
    const SDouble4x4 frame = HorizontalFrame(geo[0] + 70 / 6371007.181, geo[1] + 1 / 6371007.181);
    // A fixed seed gives the same points on each run. The range of z reaches from 3 m below the
    // frame to 2 m above it, so that both sides of the surface occur.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> xy(-30, 30), z(-3, 2);
    std::vector<SHydroPoint> points(300);
    for (SHydroPoint& p : points)
        p.position = {xy(random), xy(random), z(random)};
    engine.FillHydroPoints(&frame, points.data(), int32_t(points.size()), nullptr);
    int under = 0, covered = 0;
    for (const SHydroPoint& p : points) {
        SSceneryGridCell cell;
        const float single = engine.GetWaterHeightAt(&cell, &frame, &p.position);
        // The batch leaves out the curvature drop under each point.
        const double drop = SimEarthCurvatureDrop(&engine.radius, &p.position.x);
        EXPECT_NEAR(p.waterHeight + drop, single, 2e-5f) << p.position.x << " " << p.position.y;
        EXPECT_EQ(p.cell.index, cell.index);
        // Depth counts downwards from the surface: positive under water, and the side is 1 there
        // and -1 in the air.
        EXPECT_EQ(p.depth, p.waterHeight - p.position.z);
        EXPECT_EQ(p.side, p.depth > 0 ? 1 : -1);
        const SFloat3 flow = engine.GetFlowAt(&frame, &p.position);
        // The batch keeps a water velocity for points above the surface too, while GetFlowAt gives
        // zero there; so the two are compared only where the point is under water.
        EXPECT_EQ(flow.x, p.side >= 0 ? p.waterVelocity.x : 0.0f);
        EXPECT_EQ(flow.z, p.side >= 0 ? p.waterVelocity.z : 0.0f);
        under += p.side > 0;
        float h;
        SDouble4x4 localToSource;
        MatrixMultiplyAffine_d4x4(frame, source->glbToSource, localToSource);
        covered += source->GetHeightAt(&localToSource, &p.position, &h) && h != 0;
    }
    // These two counts keep the loop from passing on nothing: enough points must lie under water,
    // and enough must be raised or lowered by the wake.
    EXPECT_GT(under, 50);
    EXPECT_GT(covered, 10);

    // Heights alone are the same heights, bit for bit.
    std::vector<SHydroPoint> heights(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        heights[i].position = points[i].position;
    engine.FillWaterHeights(&frame, heights.data(), int32_t(heights.size()));
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(heights[i].waterHeight, points[i].waterHeight) << i;

    // Surface samples with a flow point in one query: the same heights, and the flow of the last
    // point as GetFlowAt gives it, bit for bit.
    for (size_t first = 0; first + 5 <= points.size(); first += 5) {
        SHydroPoint group[5] = {};
        for (int i = 0; i < 5; ++i)
            group[i].position = points[first + size_t(i)].position;
        const SFloat3 flow = engine.FillWaterHeightsAndFlow(&frame, group, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(group[i].waterHeight, points[first + size_t(i)].waterHeight) << first + size_t(i);
        // Point 4 is the last of its group of five, the one whose flow the joined query returns.
        const SFloat3 single = engine.GetFlowAt(&frame, &group[4].position);
        EXPECT_EQ(std::memcmp(&flow, &single, sizeof flow), 0) << first + 4;
    }

    // An excluded source is left out of the batch only.
    source->excluded = true;
    std::vector<SHydroPoint> again = points;
    engine.FillHydroPoints(&frame, again.data(), int32_t(again.size()), nullptr);
    int changed = 0;
    for (size_t i = 0; i < points.size(); ++i)
        changed += again[i].waterHeight != points[i].waterHeight;
    EXPECT_GT(changed, 10);

    // A plane adds a x + b y + d.
    const float plane[4] = {0.01f, -0.02f, 99, 0.5f};
    std::vector<SHydroPoint> tilted = again;
    engine.FillHydroPoints(&frame, tilted.data(), int32_t(tilted.size()), plane);
    for (size_t i = 0; i < tilted.size(); ++i)
        EXPECT_NEAR(tilted[i].waterHeight,
                    again[i].waterHeight + 0.01f * again[i].position.x - 0.02f * again[i].position.y + 0.5f, 1e-5f);
}

// Queries of one frame share the trains' set-up: every change between them must still show.
TEST_F(SimWaveEngineTest, ARepeatedFrameSeesEveryChangeOfTheSea) {
    const SWaveSettings settings = Manual({{1.5f, 25, 0.2f, true}, {0.6f, 9, 2.0f, true}});
    struct Change {
        const char* name;
        void (*apply)(CSimWaveEngineImpl& engine);
    } changes[] = {
        {"time", [](CSimWaveEngineImpl& e) {
             const SSimStep later = StepAt(7.3, 0.05f);
             for (int32_t i = 0; i < e.GetTrainCount(); ++i)
                 e.GetTrain(i)->Step(&later);
         }},
        {"weight", [](CSimWaveEngineImpl& e) { e.GetTrain(1)->weight = 0.5f; }},
        {"train", [](CSimWaveEngineImpl& e) { e.GetTrain(0)->Setup(1.0f, 1.5f, 40, true); }},
        {"sea level", [](CSimWaveEngineImpl& e) { e.SetSeaLevel(0.4f); }},
        {"conditions", [](CSimWaveEngineImpl& e) {
             const double elsewhere[2] = {0.9 + 300 / 6371007.181, 0.1};
             const SWaveSettings one = Manual({{1.5f, 25, 0.2f, true}});
             e.SetConditions(elsewhere, &one, nullptr, 25);
         }},
    };
    const SDouble4x4 frame = HorizontalFrame(geo[0] + 40 / 6371007.181, geo[1]);
    const SDouble4x4 other = HorizontalFrame(geo[0], geo[1] + 90 / 6371007.181);
    const SFloat3 point = {3, -7, 0};
    for (const Change& c : changes) {
        // Two engines go through the same history and the same change. Only queried has already
        // answered for the frame, so a result kept from before the change would set it apart from
        // fresh.
        CSimWaveEngineImpl queried(nullptr, nullptr), fresh(nullptr, nullptr);
        for (CSimWaveEngineImpl* e : {&queried, &fresh}) {
            e->SetConditions(geo, &settings, calm, 25);
            const SSimStep start = StepAt(2, 0);
            e->Start(&start);
            for (int32_t i = 0; i < e->GetTrainCount(); ++i)
                e->GetTrain(i)->weight = 1;
        }
        // This query makes the engine prepare its trains for the frame; the change comes after it.
        const float before = queried.GetWaterHeightAt(nullptr, &frame, &point);
        c.apply(queried);
        c.apply(fresh);
        // Asking for another frame first makes fresh prepare anew for the one that counts, so that
        // its answer can serve as the reference.
        fresh.GetWaterHeightAt(nullptr, &other, &point);
        const float after = fresh.GetWaterHeightAt(nullptr, &frame, &point);
        // A change that left the height as it was would prove nothing, so each must be large
        // enough to show at this point.
        EXPECT_NE(after, before) << c.name;
        // Exact equality: the repeated query must do the same arithmetic as a first one. The flow
        // is checked too, as it is asked for separately.
        EXPECT_EQ(queried.GetWaterHeightAt(nullptr, &frame, &point), after) << c.name;
        EXPECT_EQ(queried.GetFlowAt(&frame, &point).x, fresh.GetFlowAt(&frame, &point).x) << c.name;
    }
}

TEST_F(SimWaveEngineTest, OrbitalVelocityDecaysWithDepthAndThePressureTermGrows) {
    CSimWaveEngineImpl engine(nullptr, nullptr);
    const SWaveSettings one = Manual({{2, 40, 0, true}});
    engine.SetConditions(geo, &one, calm, 25);
    SSimStep step = StepAt(0, 0);
    engine.Start(&step);
    // 10 s in one step, well past the fade, so the train's own tables can be compared without a
    // weight.
    step = StepAt(10, 10);
    engine.GetTrain(0)->Step(&step);
    const SWaveTrain* train = engine.GetTrain(0);
    const SDouble4x4 frame = Reference();
    SHydroPoint p[3] = {};
    // For the 40 m wave k is about 0.157. At 8 m the decay is exp(-1.26), about 0.28; at 200 m the
    // table index would be about 3200, past its last entry of 1023, and the decay is taken as 0.
    p[0].position = {0, 0, -1};
    p[1].position = {0, 0, -8};
    p[2].position = {0, 0, -200};
    engine.FillHydroPoints(&frame, p, 3, nullptr);
    for (int i = 0; i < 3; ++i) {
        // The entry of the train's surface tables that the query chose for this point; the
        // velocity and pressure at the surface are read from it and then scaled by depth.
        const int32_t n = p[i].trainIndex[0];
        const float g = std::exp(-train->k * p[i].depth);
        // The table's decay factor is exp(-10 i / 1023) with i = round(102.4 k depth).
        const float table = 102.4f * train->k * p[i].depth < 1023.5f ? g : 0.0f;
        EXPECT_NEAR(p[i].waterVelocity.z, train->velocity[n].z * table, 0.02f * std::fabs(train->velocity[n].z) + 1e-6f);
        // The counterpart of the velocity: it is 0 at the surface and grows to the train's full
        // pressure term as the decay goes to 0.
        EXPECT_NEAR(p[i].pressureCorrection, (1 - table) * train->pressure[n], 0.02f * std::fabs(train->pressure[n]) + 1e-6f);
    }
    // Deep down only the current remains.
    EXPECT_EQ(p[2].waterVelocity.x, engine.GetWaterCurrent().x);
}

TEST_F(SimWaveEngineTest, TexelEncodings) {
    // Includes values outside -1..1, where the formats part: after (v + 1) / 2 the 16-bit integers
    // clamp to 0..65535, while both float formats keep -0.5 and 2.
    const float values[] = {-2.0f, -1.0f, -0.3f, 0.0f, 1e-5f, 0.5f, 1.0f, 3.0f};
    uint16_t unorm[8], half[8];
    float single[8];
    SimSeaEncodeTexels(D3DFMT_A16B16G16R16, unorm, values, 8);
    SimSeaEncodeTexels(D3DFMT_A16B16G16R16F, half, values, 8);
    SimSeaEncodeTexels(D3DFMT_A32B32G32R32F, single, values, 8);
    // Rounded to nearest: 0.35 * 65535 = 22937.25 gives 22937, and 0.5 * 65535 = 32767.5 gives
    // 32768.
    const uint16_t expectedUnorm[] = {0, 0, 22937, 32768, 32768, 49151, 65535, 65535};
    // Half floats of (v + 1) / 2: -0.5, 0, 0.35, 0.5, 0.5, 0.75, 1, 2.
    const uint16_t expectedHalf[] = {0xB800, 0x0000, 0x359A, 0x3800, 0x3800, 0x3A00, 0x3C00, 0x4000};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(unorm[i], expectedUnorm[i]) << values[i];
        EXPECT_EQ(half[i], expectedHalf[i]) << values[i];
        EXPECT_EQ(single[i], (values[i] + 1) * 0.5f);
    }
    uint8_t out[8];
    // Any other format is refused by an exception, which the caller sees before a texture is
    // filled with wrong bytes.
    EXPECT_EQ(ThrownMessage([&] { SimSeaEncodeTexels(D3DFMT_A8R8G8B8, out, values, 2); }), u"Unsupported texture format");
}

class SimWaveTextureTest : public SeaDeviceTest {};

TEST_F(SimWaveTextureTest, TrainTexturesTakeTheFirstFormatTheDeviceOffers) {
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    const SWaveSettings one = Manual({{1.2f, 15, 0.5f, true}});
    struct Case {
        // The formats the device claims not to have; taking away one more each time makes the
        // engine go on to its next choice.
        std::vector<D3DFORMAT> without;
        D3DFORMAT format;
        size_t texelBytes;
    } cases[] = {
        {{}, D3DFMT_A16B16G16R16, 8},
        {{D3DFMT_A16B16G16R16}, D3DFMT_A16B16G16R16F, 8},
        {{D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F}, D3DFMT_A32B32G32R32F, 16},
    };
    for (const Case& c : cases) {
        MakeDevice(c.without);
        {
            // The engine lives in a block of its own, because its textures must be released before
            // the device is deleted below.
            CSimWaveEngineImpl engine(&manager, nullptr);
            engine.SetConditions(geo, &one, calm, 25);
            CQ3DTexture* texture = engine.GetTrain(0)->texture;
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetFormat(), c.format);
            EXPECT_EQ(texture->GetWidth(), 1024u);
            // A full chain from 1024 texels down to 1: 1024 is 2^10, which makes 11 levels.
            EXPECT_EQ(texture->levelCount, 11u);
            // The top level holds the encoded channels, red first.
            std::vector<float> values(4 * 1024);
            for (int32_t i = 0; i < 1024; ++i)
                engine.GetTrain(0)->GetTexelValues(i, values.data() + 4 * i);
            std::vector<uint8_t> expected(1024 * c.texelBytes);
            SimSeaEncodeTexels(c.format, expected.data(), values.data(), 4 * 1024);
            // The expected bytes come from the train's own values and the encoder tested above, so
            // this checks what was written into the texture, not the encoding.
            EXPECT_EQ(TopLevel(texture, expected.size()), expected);

            SHullWaveSource* source = engine.AddHullWaveSource(12, 4);
            ASSERT_NE(source, nullptr);
            // The hull wave's texture goes through the same choice of formats as the trains'.
            EXPECT_EQ(source->texture->GetFormat(), c.format);
            EXPECT_EQ(source->texture->levelCount, 6u);
        }
        root->DeleteDevice(device);
        ObjectDestroy(root);
        root = nullptr;
    }
    // None of the three: the train is not made, and neither is a hull wave source.
    MakeDevice({D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F});
    CSimWaveEngineImpl engine(&manager, nullptr);
    EXPECT_EQ(ThrownMessage([&] { engine.SetConditions(geo, &one, calm, 25); }), u"Unsupported texture format");
    // The refusal comes while a train is being made, so neither the train nor its amplitude may be
    // counted.
    EXPECT_EQ(engine.GetTrainCount(), 0);
    EXPECT_EQ(engine.GetTotalAmplitude(), 0.0f);
    EXPECT_EQ(ThrownMessage([&] { engine.AddHullWaveSource(10, 3); }), u"Unsupported texture format");
    // A source whose texture cannot be made is not left in the list either.
    EXPECT_EQ(engine.GetHullWaveSourceCount(), 0);
}

} // namespace

namespace {

using namespace seatest;

class SimSceneryWaveGridTest : public StartedLibrary {};

// A scenery grid of 10 x 10 cells of 10 m: deep water in rows 0 to 4, land from row 5 on.
TEST_F(SimSceneryWaveGridTest, TheSceneryGridLocatesAndShadesTheTrains) {
    SceneryGrid grid;
    grid.rows = grid.columns = 10;
    grid.cellSize = 10;
    grid.cells.SetSize(100);
    for (int32_t i = 0; i < 100; ++i)
        grid.cells[i] = {i / 10 >= 5 ? 5.0f : -20.0f, 0, 0, 1};
    MatrixIdentity_d4x4(grid.pointToGrid);
    // Scales metres to cells of 10 m: x = 25 becomes row 2.5. The diagonal has to agree with
    // cellSize, which is set separately.
    grid.pointToGrid.m[0][0] = grid.pointToGrid.m[1][1] = grid.pointToGrid.m[2][2] = 0.1;
    CSimWaveEngineImpl* engine = CSimWaveEngineImpl::CreateForScenery(nullptr, &grid);
    ASSERT_NE(engine, nullptr);
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    // Travelling north: from row 0 towards the land.
    const SWaveSettings one = Manual({{1, 20, 0, true}});
    // Direction 0 is north, along growing rows, so the waves cross the deep rows before they meet
    // the land.
    engine->SetConditions(geo, &one, calm, 25);
    const SWaveTrain* train = engine->GetTrain(0);
    ASSERT_EQ(train->exposure.count, 100);
    // Cell 3 is in row 0, open to the incoming waves, and keeps the full 204. Cell 73 is in row 7,
    // on the land with two more rows of land before it, and must get less.
    EXPECT_EQ(train->exposure[3], 204);
    EXPECT_LT(train->exposure[73], 204);

    const SDouble4x4 frame = HorizontalFrame(geo[0], geo[1]);
    const SFloat3 point = {25, 35, 0};
    SSceneryGridCell cell;
    engine->GetWaterHeightAt(&cell, &frame, &point);
    // Row 2 and column 3, from x = 25 and y = 35.
    EXPECT_EQ(cell.index, 2 * 10 + 3);
    EXPECT_EQ(cell.columns, 10);
    // x = -5 is row -0.5. It must be rounded down and refused; cutting off the fraction would
    // place it in row 0.
    const SFloat3 outside = {-5, 35, 0};
    engine->GetWaterHeightAt(&cell, &frame, &outside);
    EXPECT_EQ(cell.index, -1);
    // The engine refers to the grid, a local of this test, so it is destroyed while the grid still
    // exists.
    ObjectDestroy(engine);
}

} // namespace
