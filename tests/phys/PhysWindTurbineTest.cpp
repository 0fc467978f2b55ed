// The wind-turbine drive: rates from the rotor diameter, the lookup tables against numpy.interp, the
// turning direction, the seeded speed factor and start phase against numpy, and the nacelle's turn.
#include "phys/WindTurbines/PhysWindTurbine.h"

#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "support/RunTool.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Nacelle, hub and three blades whose bounding spheres have a radius of 20 m: a rotor of 40 m.
struct TurbineTree {
    explicit TurbineTree(bool withHub = true) {
        turbine = new CSimWindTurbine(nullptr, GUID{});
        CSimNacelle* nacelle = turbine->CreateNacelle(GUID{});
        if (!withHub)
            return;
        CSimHub* hub = nacelle->CreateHub(GUID{});
        for (int i = 0; i < 3; ++i) {
            auto* blade = new CSimBlade(nullptr, GUID{}, nacelle);
            hub->blades.Append(blade);
            hub->AddChild(blade);
            blade->sphereRadius = 20;
        }
    }
    ~TurbineTree() {
        delete physics;
        delete turbine;
    }
    CPhysWindTurbine* Build() { return physics = new CPhysWindTurbine(turbine); }
    CSimWindTurbine* turbine;
    CPhysWindTurbine* physics = nullptr;
};

uint32_t gSeed = 0;
uint32_t FixedSeed() { return gSeed; }

class PhysWindTurbineTest : public StartedLibrary {
protected:
    void TearDown() override {
        PhysHubSetSeedSource(nullptr);
        StartedLibrary::TearDown();
    }
};

class PhysWindTurbineOracle : public PhysWindTurbineTest {};

TEST_F(PhysWindTurbineTest, RatesFollowTheRotorDiameter) {
    TurbineTree tree;
    CPhysWindTurbine* physics = tree.Build();
    ASSERT_NE(physics->nacelle, nullptr);
    ASSERT_NE(physics->nacelle->hub, nullptr);
    EXPECT_FLOAT_EQ(physics->nacelle->yawRate, 40 * 3.14159265f / 4800);
    EXPECT_FLOAT_EQ(physics->nacelle->hub->pitchRate, 40 * 3.14159265f / 1200);
    EXPECT_FLOAT_EQ(physics->nacelle->hub->speedTimeConstant, 60);
    EXPECT_EQ(physics->nacelle->hub->blades.count, 3);
    EXPECT_EQ(physics->children.count, 1);
}

TEST_F(PhysWindTurbineTest, ANacelleWithoutHubStaysPut) {
    TurbineTree tree(false);
    CPhysWindTurbine* physics = tree.Build();
    EXPECT_EQ(physics->nacelle->hub, nullptr);
    EXPECT_EQ(physics->nacelle->yawRate, 0);
    SSimStep step = {};
    step.dt = 1;
    physics->nacelle->Update(&step);
    EXPECT_EQ(tree.turbine->nacelle->yaw, 0);
}

TEST_F(PhysWindTurbineTest, DirectionMinusOneReversesThePitchOfEveryBlade) {
    TurbineTree tree;
    CPhysHub* hub = tree.Build()->nacelle->hub;
    hub->Direction = -1;
    hub->SetPitch(0.25f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tree.turbine->nacelle->hub->blades[i]->pitch, 0.25f);
    hub->Direction = 1;
    hub->SetPitch(0.5f);
    EXPECT_EQ(tree.turbine->nacelle->hub->blades[0]->pitch, -0.5f);
}

TEST_F(PhysWindTurbineTest, TheRotorFollowsItsTargetAtMost90PercentAFrame) {
    TurbineTree tree;
    CPhysHub* hub = tree.Build()->nacelle->hub;
    hub->targetRotorSpeed = 2;
    SSimStep step = {};
    step.dt = 1000;
    hub->Update(&step);
    EXPECT_FLOAT_EQ(hub->rotorSpeed, 1.8f);
    hub->targetPitch = hub->pitch + 0.008f;
    step.dt = 0.1f;
    hub->Update(&step);
    EXPECT_EQ(hub->pitch, 0) << "within half a degree the blades stay";
}

// The tables against numpy.interp, which agrees inside the table and holds the end values outside;
// an empty table gives 0, and equal x takes the first pair's y (where interp takes the last).
TEST_F(PhysWindTurbineOracle, LookupsMatchNumpyInterp) {
    CItemArray<SFloat2> table;
    for (SFloat2 p : {SFloat2{3, 0.1f}, SFloat2{5, 0.4f}, SFloat2{9, 1.2f}, SFloat2{14, 1.25f}, SFloat2{25, 0.3f}})
        table.Add(p);
    std::mt19937 random(66);
    std::uniform_real_distribution<float> speed(-2, 30);
    std::ostringstream input;
    input << std::hexfloat;
    std::vector<float> xs;
    for (int i = 0; i < 500; ++i) {
        xs.push_back(speed(random));
        input << double(xs.back()) << "\n";
    }
    xs.push_back(3);
    xs.push_back(25);
    input << 3.0 << "\n" << 25.0 << "\n";
    TempFolder folder;
    std::ofstream(folder.Path("interp.py")) << R"(
import sys
import numpy as np
x = np.array([3, 5, 9, 14, 25], dtype=np.float32)
y = np.array([0.1, 0.4, 1.2, 1.25, 0.3], dtype=np.float32)
for line in sys.stdin:
    print(repr(float(np.interp(np.float64(float.fromhex(line.strip())), x, y))))
)";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + folder.Path("interp.py") + "'", input.str(), output), 0)
        << "python3-numpy missing";
    std::istringstream lines(output);
    for (float x : xs) {
        double expected;
        ASSERT_TRUE(lines >> expected);
        // Single precision against numpy's double interpolation of the same pairs.
        EXPECT_NEAR(PhysTableLookup(table, x), expected, 2e-6) << x;
    }
    CItemArray<SFloat2> empty, step;
    EXPECT_EQ(PhysTableLookup(empty, 7), 0);
    step.Add({5, 1});
    step.Add({5, 2});
    step.Add({8, 3});
    EXPECT_EQ(PhysTableLookup(step, 4), 1);
    EXPECT_EQ(PhysTableLookup(step, 6.5f), 2.5f);
    EXPECT_TRUE(std::isfinite(PhysTableLookup(step, 5)));
}

// The hub's speed factor and start phase from an injected seed, against the generator evaluated by
// numpy in the same precisions; two seeds give two rotors.
TEST_F(PhysWindTurbineOracle, SeededSpeedFactorAndPhaseMatchNumpy) {
    const uint32_t seeds[] = {0, 1, 12345, 0x89ABCDEFu, 0xFFFFFFFFu};
    std::ostringstream input;
    std::vector<std::pair<float, float>> values;
    for (uint32_t seed : seeds) {
        gSeed = seed;
        PhysHubSetSeedSource(FixedSeed);
        TurbineTree tree;
        CPhysHub* hub = tree.Build()->nacelle->hub;
        values.push_back({hub->speedFactor, hub->startPhase});
        input << seed << "\n";
    }
    EXPECT_NE(values[1], values[2]);
    TempFolder folder;
    std::ofstream(folder.Path("lcg.py")) << R"(
import sys
import numpy as np
for line in sys.stdin:
    s = np.uint32(int(line))
    with np.errstate(over='ignore'):
        x1 = s * np.uint32(214013) + np.uint32(2531011)
        x2 = x1 * np.uint32(214013) + np.uint32(2531011)
    factor = np.float32(0.995 + float(x1 & np.uint32(0xFFFF)) * 1.52590075686021e-07)
    phase = np.float32(float(x2) * 2.0 ** -32 * 2 * np.pi - np.pi)
    print(float(factor).hex(), float(phase).hex())
)";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + folder.Path("lcg.py") + "'", input.str(), output), 0)
        << "python3-numpy missing";
    std::istringstream lines(output);
    for (const auto& [factor, phase] : values) {
        std::string f, p;
        ASSERT_TRUE(lines >> f >> p);
        EXPECT_EQ(factor, float(std::strtod(f.c_str(), nullptr)));
        EXPECT_EQ(phase, float(std::strtod(p.c_str(), nullptr)));
        EXPECT_GE(factor, 0.995f);
        EXPECT_LE(factor, 1.005f);
    }
}

} // namespace
