// The downwind sails' cloth programs: what they make of the streamed vertices against numpy's
// evaluation of the same parabolas and band records, and pictures on the software device beside
// llvmpipe drawing the same triangles: a spinnaker set to starboard and gybed to port, and a
// gennaker half hoisted with its shape, then with its shape values zeroed. The light is set so that
// every picture draws flat colours: what is compared is where the cloth lands.
#include "SimObj/Sails/SimGennakerVisual.h"
#include "SimObj/Sails/SimSpinnakerVisual.h"

#include "SailPictureCloth.h"
#include "SailPictureDownwind.h"

#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/SimBoat.h"

#include "SimObj/PictureOracleFixture.h"

#include "Sim/Mesh/SimMesh.h"

#include "fx/FXSail.h"
#include "platform/d3d9/SoftObjects.h"
#include "platform/d3d9/SoftRaster.h"
#include "support/RunTool.h"

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

class DownwindPictureScene : public FakeScene {
public:
    CFXGennaker* GetGennakerEffect() override { return gennaker; }
    CFXSpinnaker* GetSpinnakerEffect() override { return spinnaker; }
    CFXGennaker* gennaker = nullptr;
    CFXSpinnaker* spinnaker = nullptr;
};

// The vertex program's input as the downwind declaration fetches it from a 112-byte vertex.
d3d9::VertexInput DownwindPictureInput(const SDownwindGpuVertex& g) {
    d3d9::VertexInput in{};
    auto put = [](float* to, std::initializer_list<float> values) {
        int k = 0;
        for (float v : values)
            to[k++] = v;
    };
    put(in.position, {g.Pos.x, g.Pos.y, g.Pos.z, 1});
    put(in.position1, {g.Offset.x, g.Offset.y, g.Offset.z, 1});
    put(in.normal, {g.Normal.x, g.Normal.y, g.Normal.z, 0});
    put(in.texcoord[0], {g.TexCoord.x, g.TexCoord.y, 0, 1});
    put(in.texcoord[1], {g.TexLabel.x, g.TexLabel.y, 0, 1});
    put(in.blendWeight, {g.ForeX, 0, 0, 1});
    put(in.blendWeightMore[0], {g.AftX, 0, 0, 1});
    put(in.blendWeightMore[1], {g.DeepX, 0, 0, 1});
    put(in.blendWeightMore[2], {g.ForeParabola[0], g.ForeParabola[1], g.ForeParabola[2], 1});
    put(in.blendWeightMore[3], {g.AftParabola[0], g.AftParabola[1], g.AftParabola[2], 1});
    put(in.blendWeightMore[4], {g.ClewWeight, 0, 0, 1});
    put(in.blendWeightMore[5], {g.ChordPos, 0, 0, 1});
    put(in.texcoord[2], {g.Item, 0, 0, 1});
    put(in.blendIndices, {float(g.BandLow), float(g.BandHigh), 0, 0});
    put(in.blendWeightMore[6], {g.WeightLow, g.WeightHigh, 0, 1});
    return in;
}

// Input: per case a line "case", the draw values (mirror sign, collapse size, sheet scales, reef
// length, reef point, tan of the lean), the 35 band values, the 160 ripple samples, then one line per
// vertex: position, fore, aft and deep x, the two parabolas, clew weight, chord position, the two
// bands and their weights. Output: the shaped position of every vertex.
const char* kDownwindShapeScript = R"(
import sys
import numpy as np
for block in sys.stdin.read().split("case\n")[1:]:
    lines = block.strip().split("\n")
    p = np.array(lines[0].split(), float)
    seg = np.array(lines[1].split(), float).reshape(5, 7)
    wave = np.array(lines[2].split(), float)
    V = np.array([l.split() for l in lines[3:]], float)
    m = -1.0 if p[0] < 0 else 1.0
    x, y, z = m * V[:, 0], V[:, 1], V[:, 2]
    fore, aft, deep = V[:, 3], V[:, 4], V[:, 5]
    fp, ap = V[:, 6:9], V[:, 9:12]
    cw, cp = V[:, 12], V[:, 13]
    lo, hi = np.clip(V[:, 14].astype(int), 0, 4), np.clip(V[:, 15].astype(int), 0, 4)
    b = V[:, 16:17] * seg[lo] + V[:, 17:18] * seg[hi]
    maxx, minx, fill, flap, side = m * b[:, 0], m * b[:, 1], b[:, 2], b[:, 3], b[:, 6]
    cs = b[:, 4] + (p[2] - b[:, 4]) * cw
    ds = b[:, 5] + (p[3] - b[:, 5]) * cw
    par = lambda q, a: (q[:, 0] * a + q[:, 1]) * a + q[:, 2]
    camber = np.where(x >= deep, par(fp, x), par(ap, x))
    chord = fore - aft
    t = np.where(chord > 0, np.clip((fore - x) / np.where(chord > 0, chord, 1), 0, 1), 0)
    yf, ya = par(fp, fore), par(ap, aft)
    depth = camber - (yf + (ya - yf) * t)
    ys = y + (ds * fill * side - 1) * depth
    at = np.clip(cp, 0, 1) * 159
    i = np.minimum(at.astype(int), 158)
    f = at - i
    leech = np.where(minx < 0, np.clip(x / np.where(minx < 0, minx, 1), 0, 1), 0)
    ys = ys + 0.05 * flap * np.maximum(chord, 0) * leech * ((1 - f) * wave[i] + f * wave[i + 1])
    xs = x * cs
    limit = np.maximum(np.minimum(p[1], maxx), 0) * np.clip(fill, 0, 1)
    xs = np.where(xs > 0, np.minimum(xs, limit), xs)
    zs = z - p[8] * (xs - x)
    q = np.stack([m * xs, ys, zs], 1)
    d = p[5:8] - q
    dist = np.linalg.norm(d, axis=1)
    k = np.where(dist > p[4], np.where(dist > 0, p[4] / np.where(dist > 0, dist, 1), 0), 1)
    q = q + d * np.maximum(k, 0)[:, None]
    for r in q:
        print(repr(r[0]), repr(r[1]), repr(r[2]))
)";

class SimDownwindPictureOracle : public SimObjPictureOracle {
protected:
    void SetUp() override {
        SimObjPictureOracle::SetUp();
        scene.gennaker = new CFXGennaker(&manager, 4);
        scene.spinnaker = new CFXSpinnaker(&manager, 4);
    }
    void BeforeDeviceEnd() override {
        SimObjPictureOracle::BeforeDeviceEnd();
        // A plain gennaker, though the class is not final (the spinnaker derives it).
        std::destroy_at(scene.gennaker);
        CFXGennaker::operator delete(scene.gennaker);
        delete scene.spinnaker;
    }

    std::vector<uint32_t> Draw(CSimVisual* visual, CFXSail* effect) {
        return SimObjPictureOracle::Draw(visual, [&](const SDouble4x4& projection) {
            effect->SetFrameParams(projection, {0, 0, 0}, kSky, {0, 0, 0}, 1e6f, {0, 0, 0}, nullptr, {}, {}, 0, 0);
            effect->SetRenderPass(kFXPassMain, {kPictureSize, kPictureSize}, 1, 0);
        });
    }

    // A boat `ahead` m in front of the eye, `right` m to its right and `below` m under it, its bow
    // pointing right and `towards` radians towards the eye: a sail's cloth spreads across the picture.
    CSimBoat* MakeBoat(double ahead, double right, double below, double towards) {
        auto* boat = new CSimBoat(&manager, StrW(), StrW(), nullptr, RECT{});
        root->AddChild(boat);
        const double c = std::cos(towards), s = std::sin(towards);
        const SDouble4x4 placed = {{{-s, -c, 0, 0}, {c, -s, 0, 0}, {0, 0, 1, 0}, {ahead, right, -below, 1}}};
        boat->SetMatrix(&placed);
        return boat;
    }

    // The cloth: a grid 3 m along the foot and 6 m up the luff whose leech narrows to half, cambered
    // 0.35 m; columns by rows cells.
    void Configure(CSimDownwindVisual* visual, int columns, int rows) {
        SailPictureConfigure(visual, SailClothGrid(columns, rows, 3, 6, 0.35f));
        root->SetSceneTree(&scene);
    }

    // A spinnaker on a 1 m pole swung 0.4 rad to starboard, its halyard 6 m up the mast, its sheets led aft.
    CSimSpinnaker* MakeSpinnaker(int columns = 12, int rows = 24) {
        CSimBoat* boat = MakeBoat(4.5, -0.3, 3, 0.52);
        CSimMast* mast = boat->CreateMast(GUID{});
        CSimSpinnakerPole* pole = mast->CreateSpinnakerPole(GUID{}, GUID{});
        pole->SetRzMax(1.2f);
        pole->SetRzMin(-1.2f);
        pole->SetLen(1);
        pole->rz.SetCurrent(pole, 0.4f);
        CSimSpinnaker* s = pole->CreateSpinnaker(GUID{});
        s->SetMastPos({0, 0, 6});
        s->SetBoatReefPos({-0.5f, 0, 0.5f});
        Configure(static_cast<CSimDownwindVisual*>(s->visual), columns, rows);
        for (CSimSheet* sheet : {boat->CreateSpinnakerSheetP(GUID{}), boat->CreateSpinnakerSheetS(GUID{})}) {
            sheet->AddFixedPoint(s, s->clew, 1, -1);
            sheet->AddFixedPoint(boat, {-2.5f, sheet == boat->spinnakerSheetP ? 1.2f : -1.2f, 0}, 4, -1);
        }
        return s;
    }

    // A gennaker tacked 1 m ahead of the mast, its luff 6 m up the mast, stowed below the tack.
    CSimGennaker* MakeGennaker(int columns = 12, int rows = 24) {
        CSimBoat* boat = MakeBoat(2.5, 0.6, 0.5, 0.3);
        boat->CreateMast(GUID{});
        CSimGennaker* g = boat->CreateGennaker(GUID{});
        g->SetMastPos({0, 0, 6});
        g->SetBoatOrigin0({1, 0, 0});
        g->SetBoatReefPos({1, 0, -0.5f});
        Configure(static_cast<CSimDownwindVisual*>(g->visual), columns, rows);
        CSimSheet* sheet = boat->CreateGennakerSheetS(GUID{});
        sheet->AddFixedPoint(g, g->clew, 1, -1);
        sheet->AddFixedPoint(boat, {-2.6f, -1.4f, 0}, 4, -1);
        return g;
    }

    // A step with the bands filled to the given level on the given side; the sheets trim them.
    static void Fill(CSimPointedSail* sail, float level, float side) {
        for (int32_t i = 0; i < kSailSegments; ++i) {
            CSimDownwindSegment* s = sail->Segment(i);
            s->fillLevel = s->fillTarget = level;
            s->side = s->sideTarget = side;
        }
        sail->windAngle = sail->windAngleLagged = 1.2f;
        SSimStep step{};
        step.dt = 0.02f;
        sail->Update(&step);
    }

    SFloat3 Colour(const CSimDownwindVisual& visual) const { return SailPictureColour(visual, kSky); }

    // What the registered program gives every streamed vertex with the constants the effect set for
    // the last draw: the shaped point it passes to the pixel programs.
    std::vector<SFloat3> ProgramOutput(const CSimDownwindVisual& visual, const char* program) {
        auto* soft = dynamic_cast<d3d9::SoftDevice*>(device->Direct3DDevice());
        const d3d9::BuiltinProgram* vertex = d3d9::FindBuiltinProgram(program, true);
        std::vector<SFloat3> out;
        if (!soft || !vertex)
            return out;
        for (int32_t i = 0; i < visual.gpu.count; ++i) {
            d3d9::VertexOutput o{};
            vertex->runVertex(DownwindPictureInput(visual.gpu[i]), soft->state, o);
            out.push_back({o.varyings[1][0], o.varyings[1][1], o.varyings[1][2]});
        }
        return out;
    }

    DownwindPictureScene scene;
};

void DownwindPictureWriteCase(std::ostringstream& input, const CSimDownwindVisual& visual, const SFXDownwindParams& p) {
    input << "case\n"
          << p.mirrorSign << ' ' << p.collapseSize << ' ' << p.scaleSheet[0] << ' ' << p.scaleSheet[1] << ' '
          << p.reefLen << ' ' << p.reefPos[0] << ' ' << p.reefPos[1] << ' ' << p.reefPos[2] << ' ' << p.tanRy << '\n';
    for (int i = 0; i < kSailSegments; ++i)
        for (int k = 0; k < 7; ++k)
            input << p.segments[i][k] << ' ';
    input << '\n';
    for (int i = 0; i < kFXWavePoints; ++i)
        input << p.wavePoints[i] << ' ';
    input << '\n';
    for (int32_t i = 0; i < visual.gpu.count; ++i) {
        const SDownwindGpuVertex& g = visual.gpu[i];
        input << g.Pos.x << ' ' << g.Pos.y << ' ' << g.Pos.z << ' ' << g.ForeX << ' ' << g.AftX << ' ' << g.DeepX;
        for (float v : g.ForeParabola)
            input << ' ' << v;
        for (float v : g.AftParabola)
            input << ' ' << v;
        input << ' ' << g.ClewWeight << ' ' << g.ChordPos << ' ' << int(g.BandLow) << ' ' << int(g.BandHigh) << ' '
              << g.WeightLow << ' ' << g.WeightHigh << '\n';
    }
}

// Both programs at three hoists, the spinnaker set to either side, with random fills, sides and
// ripples: every one of the 1,025 vertices lands within 1 mm of numpy's evaluation.
TEST_F(SimDownwindPictureOracle, ProgramsShapeTheClothAsNumpyEvaluatesIt) {
    CSimSpinnaker* spinnaker = MakeSpinnaker(24, 40);
    CSimGennaker* gennaker = MakeGennaker(24, 40);
    auto* spinnakerVisual = static_cast<CSimDownwindVisual*>(spinnaker->visual);
    auto* gennakerVisual = static_cast<CSimDownwindVisual*>(gennaker->visual);
    ASSERT_EQ(spinnakerVisual->gpu.count, 1025);
    std::mt19937 random(61);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::ostringstream input;
    input.precision(9);
    std::vector<std::vector<SFloat3>> outputs;
    for (int gybe = 0; gybe < 3; ++gybe)
        for (float hoist : {0.35f, 0.7f, 1.0f}) {
            CSimPointedSail* sail = gybe < 2 ? static_cast<CSimPointedSail*>(spinnaker) : gennaker;
            CSimDownwindVisual* visual = gybe < 2 ? spinnakerVisual : gennakerVisual;
            if (gybe == 1 && hoist == 0.35f)
                spinnaker->pole->Gybe(-0.4f, 3.0f);
            sail->SetHoist(hoist);
            Fill(sail, 0.6f + 0.4f * unit(random), 1);
            for (int32_t i = 0; i < kSailSegments; ++i) {
                CSimDownwindSegment* s = sail->Segment(i);
                s->fill = 0.5f + 0.5f * unit(random);
                s->fillHigh = unit(random);
                s->side = unit(random) < 0.2f ? -1.0f : 1.0f;
            }
            for (float& w : sail->flapHistory)
                w = 2 * unit(random) - 1;
            const float sign = gybe < 2 ? spinnaker->direction : 1.0f;
            const float lean = gybe < 2 ? spinnaker->ry : 0.0f;
            Draw(visual, gybe < 2 ? static_cast<CFXSail*>(scene.spinnaker) : scene.gennaker);
            outputs.push_back(ProgramOutput(*visual, gybe < 2 ? "fx_spinnaker" : "fx_gennaker"));
            ASSERT_EQ(int32_t(outputs.back().size()), visual->gpu.count);
            DownwindPictureWriteCase(input, *visual, DownwindPictureParams(*visual, sign, lean));
        }
    EXPECT_EQ(spinnaker->direction, -1.0f);
    std::istringstream out(RunPythonOracle(kDownwindShapeScript, input.str()));
    double worstMove = 0;
    for (size_t c = 0; c < outputs.size(); ++c)
        for (size_t i = 0; i < outputs[c].size(); ++i) {
            double x, y, z;
            ASSERT_TRUE(out >> x >> y >> z) << c << ' ' << i;
            const SFloat3& p = outputs[c][i];
            ASSERT_NEAR(p.x, x, 1e-3) << c << ' ' << i;
            ASSERT_NEAR(p.y, y, 1e-3) << c << ' ' << i;
            ASSERT_NEAR(p.z, z, 1e-3) << c << ' ' << i;
            const SDownwindGpuVertex& g = (c < 6 ? spinnakerVisual : gennakerVisual)->gpu[int32_t(i)];
            worstMove = std::max(worstMove, double(std::hypot(p.x - g.Pos.x, p.y - g.Pos.y, p.z - g.Pos.z)));
        }
    // The programs do move the cloth: the comparison is not of the template with itself.
    EXPECT_GT(worstMove, 0.3);
}

TEST_F(SimDownwindPictureOracle, SpinnakerToStarboardThenGybedToPort) {
    CSimSpinnaker* spinnaker = MakeSpinnaker();
    auto* visual = static_cast<CSimSpinnakerVisual*>(spinnaker->visual);
    spinnaker->SetHoist(0.9f);
    Fill(spinnaker, 0.75f, 1);
    std::vector<uint32_t> starboardPixels;
    for (bool port : {false, true}) {
        if (port) {
            spinnaker->pole->Gybe(-0.4f, 3.0f);
            Fill(spinnaker, 0.75f, 1);
        }
        const std::vector<uint32_t> pixels = Draw(visual, scene.spinnaker);
        if (port)
            EXPECT_GT(glref::ComparePictures(pixels, starboardPixels).differing, 200) << "the gybe shows";
        else
            starboardPixels = pixels;
        const SFXDownwindParams p = DownwindPictureParams(*visual, spinnaker->direction, spinnaker->ry);
        Compare(port ? "spinnaker-port" : "spinnaker-starboard", pixels,
                Reference(spinnaker, {{DownwindPictureShapedTriangles(*visual, p), Colour(*visual)}}));
    }
}

TEST_F(SimDownwindPictureOracle, GennakerHalfHoistedAndAtRest) {
    CSimGennaker* gennaker = MakeGennaker();
    auto* visual = static_cast<CSimGennakerVisual*>(gennaker->visual);
    gennaker->SetHoist(0.5f);
    Fill(gennaker, 0.9f, 1);
    // The top two bands backwinded: their camber turns over.
    gennaker->Segment(3)->side = gennaker->Segment(4)->side = -1;
    std::vector<uint32_t> shapedPixels;
    for (bool rest : {false, true}) {
        if (rest) {
            // The shape values zeroed: the upright cloth, gathered as before.
            for (int32_t i = 0; i < visual->vertices.count; ++i) {
                SDownwindShape& s = visual->vertices[i].Shape;
                s.ForeX = s.AftX = s.DeepX = s.ClewWeight = s.ChordPos = 0;
                for (int k = 0; k < 3; ++k)
                    s.ForeParabola[k] = s.AftParabola[k] = 0;
            }
            visual->VerticesChanged();
            visual->UpdateCloth();
            for (int32_t i = 0; i < kSailSegments; ++i) {
                CSimDownwindSegment* s = gennaker->Segment(i);
                s->fill = s->side = s->chordScale = s->depthScale = 1;
                s->fillHigh = s->fillFull = 0;
            }
        }
        const std::vector<uint32_t> pixels = Draw(visual, scene.gennaker);
        // Gathered to half its height the cloth shows its shape mostly at the head.
        if (rest)
            EXPECT_GT(glref::ComparePictures(pixels, shapedPixels).differing, 30) << "the shape shows";
        else
            shapedPixels = pixels;
        const SFXDownwindParams p = DownwindPictureParams(*visual, 1, 0);
        Compare(rest ? "gennaker-rest" : "gennaker-half", pixels,
                Reference(gennaker, {{DownwindPictureShapedTriangles(*visual, p), Colour(*visual)}}));
    }
}

} // namespace
