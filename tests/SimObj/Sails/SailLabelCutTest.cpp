// The cut of a sail cloth into label pieces and the rest.
#include "SimObj/Sails/SailLabels.h"

#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace {

// A cloth of n x n squares over x -5..0, z 0..5, each cut into two triangles; u, v follow x, z.
struct SailCutGrid {
    // Stored row by row from z = 0 upwards, n + 1 vertices to a row, each row running aft from x =
    // 0.
    std::vector<SMeshVertex> vertices;
    std::vector<uint32_t> indices;
    explicit SailCutGrid(int n) {
        const float step = 5.0f / float(n);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                SMeshVertex v{};
                v.position = {-float(i) * step, 0, float(j) * step};
                v.normal = {0, 1, 0};
                v.u = float(i) / float(n), v.v = float(j) / float(n);
                v.extra[0] = 7; // the cut's own vertices clear these
                vertices.push_back(v);
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Corners a and b lie on the lower row, c and d above them, and both triangles
                // share the diagonal a-d. For n = 5, row 1, column 2 gives a = 8, b = 9, c = 14, d
                // = 15.
                const uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
                for (uint32_t k : {a, b, d, a, d, c})
                    indices.push_back(k);
            }
    }
};

// Sums half the cross product of two edges in x and z, in double. The absolute value is taken for
// each triangle, so winding does not matter, but overlapping triangles would count twice and show
// up as too much area.
double SailCutArea(const SSailClothPiece& piece) {
    double sum = 0;
    for (int32_t t = 0; t + 2 < piece.indices.count; t += 3) {
        const SFloat3 &a = piece.vertices[piece.indices[t]].position, &b = piece.vertices[piece.indices[t + 1]].position,
                      &c = piece.vertices[piece.indices[t + 2]].position;
        sum += std::fabs((double(b.z) - a.z) * (double(c.x) - a.x) - (double(c.z) - a.z) * (double(b.x) - a.x)) * 0.5;
    }
    return sum;
}

// Pos holds x and z, although its second member is called y. Fields not set here stay zero.
SSailLabel SailCutLabel(float x, float z, float height, float r, float side, int32_t type, int32_t align) {
    SSailLabel l{};
    l.Pos = {x, z};
    l.Height = height;
    l.R = r;
    l.Side = side;
    l.Type = type;
    l.Align = align;
    return l;
}

} // namespace

TEST(SailLabelCut, AnAxisAlignedLabelTakesItsRectangle) {
    SailCutGrid grid(5);
    CItemArray<SSailLabel> labels;
    // Type 1, aspect 2: 1.2 wide; align 0 on side > 0 runs from x = -3.3 to -2.1.
    labels.Add(SailCutLabel(-3.3f, 2.5f, 0.6f, 0, 1, kSailLabelFirstText, kSailLabelAlignStart));
    // The cut writes one piece for each label, in label order, so the array needs at least as many
    // entries as there are labels.
    SSailClothPiece rest, pieces[1];
    // The aspects are indexed by label type, so type 1 takes the 2 from {3, 2, 5}.
    SailCutLabelsLevel(grid.vertices.data(), int32_t(grid.vertices.size()), grid.indices.data(),
                       int32_t(grid.indices.size()), labels, {{3, 2, 5}}, rest, pieces);
    EXPECT_NEAR(SailCutArea(pieces[0]), 1.2 * 0.6, 1e-5);
    EXPECT_NEAR(SailCutArea(rest), 25 - 1.2 * 0.6, 1e-4);
    for (int32_t i = 0; i < pieces[0].vertices.count; ++i) {
        const SMeshVertex& v = pieces[0].vertices[i];
        EXPECT_GE(v.position.x, -3.3f - 1e-5f);
        EXPECT_LE(v.position.x, -2.1f + 1e-5f);
        EXPECT_NEAR(v.u, -v.position.x / 5, 1e-5) << "texture coordinates follow the position";
        // Vertices taken over from the grid keep their 7 and those made by the cut have 0. Another
        // value would mean that the field had been interpolated.
        EXPECT_TRUE(v.extra[0] == 0 || v.extra[0] == 7);
    }
}

// The label is anchored at x = -2.5 and is 0.5 high; the flag's aspect of 2 makes it 1 wide. Start
// runs forward from the anchor for a positive side and aft for a negative one, end does the
// opposite, and centre reaches 0.5 both ways.
TEST(SailLabelCut, AlignAndSidePickTheRectangleEnd) {
    struct Case {
        int32_t align;
        float side;
        float x0, x1;
    } cases[] = {
        {kSailLabelAlignStart, 1, -2.5f, -1.5f}, {kSailLabelAlignStart, -1, -3.5f, -2.5f},
        {kSailLabelAlignCentre, 1, -3.0f, -2.0f}, {kSailLabelAlignEnd, 1, -3.5f, -2.5f},
        {kSailLabelAlignEnd, -1, -2.5f, -1.5f},
    };
    SailCutGrid grid(4);
    for (const Case& c : cases) {
        CItemArray<SSailLabel> labels;
        labels.Add(SailCutLabel(-2.5f, 2.5f, 0.5f, 0, c.side, kSailLabelFlag, c.align));
        SSailClothPiece rest, pieces[1];
        SailCutLabelsLevel(grid.vertices.data(), int32_t(grid.vertices.size()), grid.indices.data(),
                           int32_t(grid.indices.size()), labels, {{1, 1, 2}}, rest, pieces);
        // An empty piece leaves these limits at their starting values, so both checks below fail
        // instead of passing unnoticed.
        float x0 = 1e9f, x1 = -1e9f;
        for (int32_t i = 0; i < pieces[0].vertices.count; ++i)
            x0 = std::min(x0, pieces[0].vertices[i].position.x), x1 = std::max(x1, pieces[0].vertices[i].position.x);
        EXPECT_NEAR(x0, c.x0, 1e-5) << c.align << ' ' << c.side;
        EXPECT_NEAR(x1, c.x1, 1e-5) << c.align << ' ' << c.side;
    }
}

TEST(SailLabelCut, ALabelOffTheClothLeavesItWhole) {
    SailCutGrid grid(3);
    CItemArray<SSailLabel> labels;
    labels.Add(SailCutLabel(20, 20, 1, 0.4f, 1, 0, 0));
    labels.Add(SailCutLabel(-1, 1, 0, 0, 1, 0, 0)); // no height: no rectangle
    SSailClothPiece rest, pieces[2];
    SailCutLabelsLevel(grid.vertices.data(), int32_t(grid.vertices.size()), grid.indices.data(),
                       int32_t(grid.indices.size()), labels, {{1, 1, 1}}, rest, pieces);
    EXPECT_EQ(pieces[0].indices.count, 0);
    EXPECT_EQ(pieces[1].indices.count, 0);
    // The index count must match as well as the area: a label that misses the cloth may not split
    // its triangles.
    EXPECT_EQ(rest.indices.count, int32_t(grid.indices.size()));
    EXPECT_NEAR(SailCutArea(rest), 25, 1e-4);
}

// shapely cuts the same cloth by the same rectangles, each from what the earlier labels left: the piece
// areas and the rest must agree within 1e-5 of the cloth's area (float positions carry 1e-7 of 5 m), and
// every output triangle must lie wholly inside or wholly outside each rectangle.
TEST(SailLabelCutOracle, PiecesAndRestMatchShapely) {
    // A fixed seed starts the generator from the same state in each run, so a failing round can be
    // repeated.
    std::mt19937 random(59);
    std::uniform_real_distribution<float> unit(0, 1);
    SailCutGrid grid(12);
    std::ostringstream input;
    input.precision(9);
    // The script reads the aspects in the order of types 1, 2, 0, while the call below takes them
    // as 0, 1, 2. Changing a value means changing it in both places.
    input << "aspects 1.5 3 0.8\n";
    for (size_t t = 0; t < grid.indices.size(); t += 3) {
        input << "cloth";
        for (int k = 0; k < 3; ++k)
            input << ' ' << grid.vertices[grid.indices[t + k]].position.x << ' '
                  << grid.vertices[grid.indices[t + k]].position.z;
        input << '\n';
    }
    for (int round = 0; round < 8; ++round) {
        CItemArray<SSailLabel> labels;
        // One to four labels, each count used in two of the eight rounds; four is also the size of
        // the pieces array.
        const int count = 1 + round % 4;
        // Scaling by 2.99 before truncation keeps type and align within 0 to 2. C++ leaves the
        // order in which arguments are evaluated open, so the labels drawn may differ between
        // compilers. The test does not depend on it, as the labels actually used are written out
        // for the script.
        for (int i = 0; i < count; ++i)
            labels.Add(SailCutLabel(-5 * unit(random), 5 * unit(random), 0.2f + unit(random), 6 * unit(random) - 3,
                                    unit(random) - 0.5f, int32_t(unit(random) * 2.99f), int32_t(unit(random) * 2.99f)));
        SSailClothPiece rest, pieces[4];
        SailCutLabelsLevel(grid.vertices.data(), int32_t(grid.vertices.size()), grid.indices.data(),
                           int32_t(grid.indices.size()), labels, {{0.8f, 1.5f, 3}}, rest, pieces);
        input << "round " << round << '\n';
        // Writes one line for each triangle: the kind, then x and z of its three corners.
        auto triangles = [&](const char* kind, const SSailClothPiece& p) {
            for (int32_t t = 0; t + 2 < p.indices.count; t += 3) {
                input << kind;
                for (int k = 0; k < 3; ++k)
                    input << ' ' << p.vertices[p.indices[t + k]].position.x << ' '
                          << p.vertices[p.indices[t + k]].position.z;
                input << '\n';
            }
        };
        // The script adds a piece to the label read last, so each label line has to come directly
        // before its own triangles. Label order matters too, since an earlier label takes the
        // cloth where two overlap.
        for (int i = 0; i < count; ++i) {
            const SSailLabel& l = labels[i];
            input << "label " << l.Pos.x << ' ' << l.Pos.y << ' ' << l.Height << ' ' << l.R << ' ' << l.Side << ' '
                  << l.Type << ' ' << l.Align << '\n';
            triangles("piece", pieces[i]);
        }
        triangles("rest", rest);
    }
    input << "end\n";
    TempFolder folder;
    const std::string script = folder.Path("cut.py");
    // The script rebuilds each rectangle around the anchor and turns it by -R * Side, so the size
    // of Side counts as well as its sign: R = 2 with Side = 0.5 turns it by -1 radian. After each
    // label its rectangle is taken out of the remaining cloth. The areas alone would not reveal a
    // triangle that crosses a label's edge, so each one is also tested against the rectangles.
    std::ofstream(script) << R"(
import math, sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
aspect = {}
cloth, rounds = [], []
for line in sys.stdin:
    w = line.split()
    if w[0] == 'aspects':
        aspect = {1: float(w[1]), 2: float(w[2]), 0: float(w[3])}
    elif w[0] == 'cloth':
        v = list(map(float, w[1:])); cloth.append(Polygon([(v[0], v[1]), (v[2], v[3]), (v[4], v[5])]))
    elif w[0] == 'round':
        rounds.append({'labels': [], 'rest': []})
    elif w[0] == 'label':
        rounds[-1]['labels'].append((list(map(float, w[1:6])) + [int(w[6]), int(w[7])], []))
    elif w[0] in ('piece', 'rest'):
        v = list(map(float, w[1:]))
        t = Polygon([(v[0], v[1]), (v[2], v[3]), (v[4], v[5])])
        (rounds[-1]['labels'][-1][1] if w[0] == 'piece' else rounds[-1]['rest']).append(t)
whole = unary_union(cloth)
def rect(px, pz, h, r, side, typ, align):
    wd = h * aspect[typ]
    if align == 1: lo, hi = -wd / 2, wd / 2
    elif (align == 0) == (side > 0): lo, hi = 0, wd
    else: lo, hi = -wd, 0
    a = -r * side; c, s = math.cos(a), math.sin(a)
    return Polygon([(px + x * c - z * s, pz + x * s + z * c) for x, z in ((lo, -h/2), (hi, -h/2), (hi, h/2), (lo, h/2))])
tol = 1e-5 * whole.area
for n, rd in enumerate(rounds):
    left = whole
    rects = []
    for params, tris in rd['labels']:
        R = rect(*params); rects.append(R)
        want = left.intersection(R).area
        got = sum(t.area for t in tris)
        if abs(want - got) > tol: print('FAIL round %d piece want %.9g got %.9g' % (n, want, got))
        for t in tris:
            if t.area - t.intersection(R).area > 1e-6: print('FAIL round %d piece triangle leaves its label' % n)
        left = left.difference(R)
    got = sum(t.area for t in rd['rest'])
    if abs(left.area - got) > tol: print('FAIL round %d rest want %.9g got %.9g' % (n, left.area, got))
    for t in rd['rest']:
        for R in rects:
            if t.intersection(R).area > 1e-6: print('FAIL round %d rest triangle inside a label' % n)
print('checked %d rounds' % len(rounds))
)";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "'", input.str(), output), 0) << "python3-shapely missing";
    // Each mismatch prints a line of its own, so this exact text appears alone only when all eight
    // rounds agree.
    EXPECT_EQ(output, "checked 8 rounds\n");
}
