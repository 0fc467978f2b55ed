// Every rope of a full rig per frame (backstay, two stays, eight sheets, the traveler and 20 free
// ropes of 10 points and 16 segments a span) through the step's solve, the sounds and the tube's
// vertex fill while the boom swings and the mast bends; and the traveler's fixed-pass foot point
// beside an exact one, found by bisection on the ellipse's distance equation (D. Eberly, "Distance
// from a Point to an Ellipse, an Ellipsoid, or a Hyperellipsoid", Geometric Tools, 2013).
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimMastVisual.h"
#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/LibInit.h"
#include "foundation/maths/Matrix.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

SDouble4x4 RopeBenchPlaced(double x, double y, double z) {
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A boat with a mast, a boom and every rope of the rig, laid out once.
struct RopeBenchRig {
    RopeBenchRig() {
        boat = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
        const SDouble3 geo = {0.9, 0.1, 0};
        boat->SetGeoPosition(&geo);
        mast = boat->CreateMast(GUID{});
        Place(mast, 0, 0, 0.5);
        mast->visual->height = 12;
        mast->SetBendParams0({0.2f, 0.3f, 0.5f});
        CSimBoomBracket* bracket = mast->CreateBoomBracket(GUID{}, GUID{});
        Place(bracket, 0, 0, 1);
        bracket->SetRzMax(1.5f);
        bracket->SetRzMin(-1.5f);
        this->bracket = bracket;
        boom = bracket->boom;
        CSimRope* backstay = boat->CreateBackstay(GUID{});
        backstay->AddFixedPoint(boat, {-4, 0, 0.3f}, 8, -1);
        backstay->AddPoint(mast, {0, 0, 6}, 8);
        backstay->AddFixedPoint(mast, {0, 0, 11.5f}, 8, -1);
        ropes.push_back(backstay);
        for (CSimRope* stay : {boat->CreateJibStay(GUID{}), boat->CreateRope(GUID{})}) {
            stay->AddFixedPoint(boat, {3, 0, 0.3f}, 8, -1);
            stay->AddFixedPoint(mast, {0, 0, 10}, 8, -1);
            ropes.push_back(stay);
        }
        CSimSheet* sheets[8] = {boat->CreateMainSheet(GUID{}),       boat->CreateForeSheetP(GUID{}),
                                boat->CreateForeSheetS(GUID{}),      boat->CreateGennakerSheetP(GUID{}),
                                boat->CreateGennakerSheetS(GUID{}),  boat->CreateSpinnakerSheetP(GUID{}),
                                boat->CreateSpinnakerSheetS(GUID{}), boat->CreateSelfTackingJibSheet(GUID{})};
        for (int i = 0; i < 8; ++i) {
            CSimSheet* sheet = sheets[i];
            const float side = i % 2 ? -1.0f : 1.0f;
            sheet->AddFixedPoint(boom, {-2, 0, 0}, 8, 0);
            sheet->AddPoint(boat, {-2, 0.6f * side, 0.2f}, 8);
            sheet->AddPoint(boat, {-1, 0.8f * side, 0.3f}, 8);
            sheet->AddPoint(boat, {0, 0.9f * side, 0.3f}, 8);
            sheet->AddPoint(boat, {0.5f, 0.5f * side, 0.4f}, 8);
            sheet->length = 12;
            ropes.push_back(sheet);
        }
        for (int r = 0; r < 20; ++r) {
            CSimRope* rope = boat->CreateRope(GUID{});
            for (int k = 0; k < 10; ++k)
                rope->AddPoint(k % 3 == 0 ? static_cast<CSimFrame*>(boom) : boat,
                               {-0.3f * float(k), 0.1f * float(r % 5), 0.05f * float(k + r)}, 16);
            rope->length = 6;
            ropes.push_back(rope);
        }
        traveler = boat->CreateTraveler(GUID{});
        traveler->SetDeckPoints({-2, -0.5f, 0}, {-2, 0.5f, 0}, {-1.5f, 0, 0});
        traveler->SetLoopLen(3);
        traveler->SetPBoom({-2, 0, 0});
        traveler->Start(nullptr);
        ropes.push_back(traveler);
        size_t most = 0;
        for (CSimRope* rope : ropes) {
            rope->UpdateLayout();
            most = std::max(most, size_t(RopeTubeCounts(*rope).vertices));
        }
        vertices.resize(most);
    }
    ~RopeBenchRig() {
        traveler->Stop();
        delete boat;
    }
    static void Place(CSimFrame* frame, double x, double y, double z) {
        const SDouble4x4 m = RopeBenchPlaced(x, y, z);
        frame->SetMatrix(&m);
    }
    // One frame: the rig moves, then every rope steps and fills its tube.
    void Frame(int i) {
        bracket->SetRz(std::sin(0.05f * float(i)));
        mast->SetBending(0.1f + 0.05f * std::sin(0.02f * float(i)));
        for (CSimRope* rope : ropes) {
            rope->PrepareStep();
            rope->Update(nullptr);
            rope->visual->FillVertices(vertices.data());
        }
    }

    CSimBoat* boat;
    CSimMast* mast;
    CSimBoomBracket* bracket;
    CSimBoom* boom;
    CSimTraveler* traveler;
    std::vector<CSimRope*> ropes;
    std::vector<SRopeTubeVertex> vertices;
};

void BM_RigRopesPerFrame(benchmark::State& state) {
    LibStart();
    {
        RopeBenchRig rig;
        int i = 0;
        for (auto _ : state) {
            rig.Frame(i++);
            benchmark::DoNotOptimize(rig.vertices.data());
        }
        state.counters["ropes"] = double(rig.ropes.size());
    }
    LibEnd();
}
BENCHMARK(BM_RigRopesPerFrame)->Unit(benchmark::kMicrosecond);

struct FootCase {
    float a, b, ecc2, ecc2Second;
    SFloat2 q;
};

// Boom points up to a semi-major axis outside ellipses of eccentricity 0 to 0.99.
std::vector<FootCase> FootCases() {
    std::mt19937 random(58);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<FootCase> out;
    for (int i = 0; i < 1024; ++i) {
        const float e = 0.99f * unit(random), a = 0.3f + 0.7f * unit(random), b = a * std::sqrt(1 - e * e);
        const float f = (a - b) / a, ecc2 = 2 * f - f * f;
        const float t = 3.1415927f * (2 * unit(random) - 1);
        const float nx = std::cos(t) / a, ny = std::sin(t) / b, n = std::hypot(nx, ny), d = a * unit(random);
        out.push_back({a, b, ecc2, ecc2 / (1 - ecc2), {a * std::cos(t) + d * nx / n, b * std::sin(t) + d * ny / n}});
    }
    return out;
}

// The exact nearest point of the first quadrant's arc to (x, y) >= 0 outside the ellipse: the root
// s of (a x / (s + a^2))^2 + (b y / (s + b^2))^2 = 1 by bisection to the last bit.
SFloat2 ExactFootPoint(double a, double b, double x, double y) {
    const double ax = a * x, by = b * y;
    double low = -b * b + b * y, high = -b * b + std::sqrt(ax * ax + by * by);
    for (int i = 0; i < 200; ++i) {
        const double s = 0.5 * (low + high);
        if (s == low || s == high)
            break;
        const double u = ax / (s + a * a), v = by / (s + b * b);
        (u * u + v * v - 1 > 0 ? low : high) = s;
    }
    const double s = 0.5 * (low + high);
    return {float(a * a * x / (s + a * a)), float(b * b * y / (s + b * b))};
}

void BM_TravelerFootPoint(benchmark::State& state) {
    const std::vector<FootCase> cases = FootCases();
    for (auto _ : state)
        for (const FootCase& c : cases)
            benchmark::DoNotOptimize(TravelerFootPoint(c.a, c.b, c.ecc2, c.ecc2Second, c.q));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cases.size()));
}
BENCHMARK(BM_TravelerFootPoint);

void BM_ExactFootPointByBisection(benchmark::State& state) {
    const std::vector<FootCase> cases = FootCases();
    for (auto _ : state)
        for (const FootCase& c : cases) {
            const SFloat2 quadrant = ExactFootPoint(c.a, c.b, std::fabs(c.q.x), std::fabs(c.q.y));
            benchmark::DoNotOptimize(SFloat2{std::copysign(quadrant.x, c.q.x), std::copysign(quadrant.y, c.q.y)});
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cases.size()));
}
BENCHMARK(BM_ExactFootPointByBisection);

} // namespace
