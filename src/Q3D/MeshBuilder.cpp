// The mesh builder: curves, bands between them, caps, orientation and smooth normals.
#include "Q3D/MeshBuilder.h"

#include "foundation/core/Exception.h"

#include <cmath>
#include <cstring>

namespace {

// Turns a stack of cross-section curves into an indexed triangle list with smooth normals.
// BuildCylinder and BuildSphere drop the previous result, add curves from the first end to the
// other and hand over to Mesh, which numbers the nodes, stitches neighbouring curves, adds caps,
// settles the winding and computes normals. The order inside Mesh matters: stitching reads the
// vertex numbers, and normals follow from the final winding. Curves are scaffolding that Mesh
// empties at the end, while vertices and faces stay for GetMeshData until the next build.
constexpr float kHalfPiF = 1.5707964f;
// The float nearest to 2 pi, so a span from -pi to pi in floats compares equal and counts as a
// full turn.
constexpr float kTwoPiF = 6.2831855f;
// A normal shorter than this (squared) has no direction and points up instead.
constexpr float kMinNormalSquared = 1e-10f;

float SquaredDistance(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Nearest integer, halves upwards.
int32_t RoundHalfUp(float x) { return int32_t(std::floor(x + 0.5f)); }

} // namespace

void CQ3DMeshBuilderCurve::PrepareForMeshing() {
    // JoinCurves takes node numbers modulo the node count, so an empty curve would divide by zero
    // there.
    if (nodes.count == 0)
        throw CException(u"CQ3DMeshBuilderCurve.PrepareForMeshing: The curve does not contain any nodes.");
    // JoinCurves counts the first node of a closed curve twice. A lone node left closed would add
    // a triangle without area; open, it becomes the tip of a clean fan.
    if (nodes.count == 1)
        closed = false;
    for (int32_t i = nodes.count - 1; i >= 0; --i)
        nodes.data[i].vertex = builder->AddVertex(nodes.data[i].position);
}

CQ3DMeshBuilder::CQ3DMeshBuilder() { curves.ownsItems = true; }

void CQ3DMeshBuilder::Clear() {
    vertices.Clear();
    faces.Clear();
    curves.Clear();
}

// Returns the index of the new vertex; its normal stays zero until ComputeNormals. The three
// floats are copied into a new item before Add runs, so position may point into the vertices array
// itself, as it does when Mesh copies the back side.
int32_t CQ3DMeshBuilder::AddVertex(const float position[3]) {
    vertices.Add({{position[0], position[1], position[2]}, {0, 0, 0}});
    return vertices.count - 1;
}

CQ3DMeshBuilderCurve* CQ3DMeshBuilder::NewCurve(bool closed) {
    CQ3DMeshBuilderCurve* curve = new CQ3DMeshBuilderCurve(this, closed);
    // The list owns the curve only once Append has succeeded; until then a throw would leak it.
    try {
        curves.Append(curve);
    } catch (...) {
        delete curve;
        throw;
    }
    return curve;
}

void CQ3DMeshBuilder::BuildCylinder(float z0, float z1, float rx0, float ry0, float rx1, float ry1, int32_t sides,
                                    int32_t rings, bool capStart, bool capEnd, int32_t) {
    Clear();
    // With 4 sides the step is a quarter turn and the nodes lie at 0, 90, 180 and 270 degrees. No
    // node is placed at 360, because the closed curve links its last node to the first.
    const float angleStep = sides != 0 ? float(2 * M_PI / sides) : 0.0f;
    for (int32_t r = 0; r <= rings; ++r) {
        // One ring (rings = 0) has no spacing; dividing would give 0 / 0.
        const float z = rings > 0 ? z0 + float(r) * (z1 - z0) / float(rings) : z0;
        // Radii run linearly from one end to the other: rx0 = 2, rx1 = 1 and 2 rings give 2, 1.5
        // and 1. There is one curve more than there are rings.
        const float rx = rings > 0 ? rx0 - float(r) * (rx0 - rx1) / float(rings) : rx0;
        const float ry = rings > 0 ? ry0 - float(r) * (ry0 - ry1) / float(rings) : ry0;
        CQ3DMeshBuilderCurve* curve = NewCurve(true);
        for (int32_t s = 0; s < sides; ++s) {
            const float theta = float(s) * angleStep;
            curve->AddNode(rx * std::cos(theta), ry * std::sin(theta), z);
        }
    }
    // For z1 above z0, JoinCurves and AddCap wind the faces towards the inside. Asking for the
    // back side alone makes Mesh flip them outwards.
    Mesh(false, true, capStart, capEnd);
}

void CQ3DMeshBuilder::BuildSphere(float radius, float latitudeFrom, float latitudeTo, float longitudeFrom,
                                  float longitudeTo, int32_t rings, bool front, bool back) {
    Clear();
    const bool southPole = latitudeFrom <= -kHalfPiF;
    const bool northPole = latitudeTo >= kHalfPiF;
    const float span = longitudeTo - longitudeFrom;
    const bool closed = span >= kTwoPiF;
    const float ringStep = rings > 0 ? (latitudeTo - latitudeFrom) / float(rings) : 0.0f;
    const float arc = ringStep * radius;
    for (int32_t i = 0; i <= rings; ++i) {
        CQ3DMeshBuilderCurve* curve = NewCurve(closed);
        // A pole is one exact node instead of a ring of nearly zero radius, so the band next to it
        // becomes a fan of triangles.
        if (i == 0 && southPole) {
            curve->AddNode(0, 0, -radius);
            continue;
        }
        if (i == rings && northPole) {
            curve->AddNode(0, 0, radius);
            continue;
        }
        const float phi = latitudeFrom + float(i) * ringStep;
        const float r = radius * std::cos(phi);
        const float z = radius * std::sin(phi);
        // Segments about as long as the ring spacing; a zero spacing leaves one segment.
        const float segments = arc != 0 ? r * span / arc : 0.0f;
        // For a full sphere with 4 rings the ring spacing is pi / 4: the equator gets 8 segments
        // and the rings at 45 degrees get 5.66, rounded to 6. The bounds keep infinite, NaN or
        // huge values away from the integer conversion.
        int32_t n = std::isfinite(segments) && segments < 1e6f ? RoundHalfUp(segments) : 1;
        if (n < 1)
            n = 1;
        const float step = span / float(n);
        // An open arc needs both end nodes, n + 1 in all; a closed ring stops one earlier, since
        // its last segment returns to the first node.
        const int32_t last = closed ? n - 1 : n;
        for (int32_t j = 0; j <= last; ++j) {
            const float lambda = longitudeFrom + float(j) * step;
            curve->AddNode(r * std::cos(lambda), r * std::sin(lambda), z);
        }
    }
    Mesh(front, back, false, false);
}

void CQ3DMeshBuilder::Mesh(bool front, bool back, bool capStart, bool capEnd) {
    // One curve encloses no band. The builders have already cleared vertices and faces, so the
    // mesh stays empty here.
    if (curves.count < 2 || (!front && !back)) {
        curves.Clear();
        return;
    }
    // Fewer than three nodes, such as a pole, span no area to cap.
    if (curves.items[0]->nodes.count < 3)
        capStart = false;
    if (curves.items[curves.count - 1]->nodes.count < 3)
        capEnd = false;
    // Every curve is numbered before the first join, because each join reads the vertex numbers of
    // two curves. Running backwards gives vertex 0 to the last node of the last curve.
    for (int32_t k = curves.count - 1; k >= 0; --k)
        curves.items[k]->PrepareForMeshing();
    for (int32_t k = curves.count - 2; k >= 0; --k)
        JoinCurves(*curves.items[k], *curves.items[k + 1]);
    if (capStart)
        AddCap(*curves.items[0], false);
    if (capEnd)
        AddCap(*curves.items[curves.count - 1], true);

    // Swapping two corners reverses the winding of bands and caps alike without adding vertices.
    if (back && !front) {
        for (int32_t f = 0; f < faces.count; ++f) {
            int32_t* v = faces.data[f].v;
            const int32_t first = v[0];
            v[0] = v[1];
            v[1] = first;
        }
    } else if (front && back) {
        // The back side gets its own vertices so that each side keeps its own normals.
        const int32_t made = faces.count, vertexCount = vertices.count;
        int32_t* duplicate = static_cast<int32_t*>(MemMgrHeapAllocOrThrow(size_t(vertexCount) * sizeof(int32_t)));
        for (int32_t i = 0; i < vertexCount; ++i)
            duplicate[i] = -1;
        try {
            // Only the faces present before the loop are read, so the ones appended here are not
            // mirrored again and v stays below vertexCount. Each vertex is copied at its first use
            // and then reused, which keeps the back side as smoothly connected as the front.
            for (int32_t f = 0; f < made; ++f) {
                int32_t copy[3];
                for (int k = 0; k < 3; ++k) {
                    const int32_t v = faces.data[f].v[k];
                    if (duplicate[v] < 0)
                        duplicate[v] = AddVertex(vertices.data[v].position);
                    copy[k] = duplicate[v];
                }
                AddFace(copy[0], copy[2], copy[1]);
            }
        } catch (...) {
            MemMgrHeapFree(duplicate);
            throw;
        }
        MemMgrHeapFree(duplicate);
    }
    // Must follow the winding changes. If both sides shared vertices, their opposite face normals
    // would cancel out in the sum.
    ComputeNormals();
    curves.Clear();
}

// Walks both curves at once and adds one triangle per step, so the node counts may differ. A
// closed curve counts its first node again at the end: rings of 6 and 8 nodes give 7 + 9 - 2 = 14
// triangles, and a pole against 8 nodes gives 1 + 9 - 2 = 8.
void CQ3DMeshBuilder::JoinCurves(const CQ3DMeshBuilderCurve& a, const CQ3DMeshBuilderCurve& b) {
    const int32_t ca = a.nodes.count, cb = b.nodes.count;
    const int32_t na = a.closed ? ca + 1 : ca, nb = b.closed ? cb + 1 : cb;
    auto A = [&](int32_t k) { return a.nodes.data[k % ca].vertex; };
    auto B = [&](int32_t k) { return b.nodes.data[k % cb].vertex; };
    auto P = [&](int32_t vertex) { return vertices.data[vertex].position; };
    int32_t i = 0, j = 0;
    for (int32_t made = 0; made < na + nb - 2; ++made) {
        bool advanceB;
        // A curve that has reached its end can't advance, so the other one takes the remaining
        // steps.
        if (i == na - 1)
            advanceB = true;
        else if (j == nb - 1)
            advanceB = false;
        else // the shorter diagonal wins; ties advance on a
            advanceB = SquaredDistance(P(A(i)), P(B(j + 1))) < SquaredDistance(P(A(i + 1)), P(B(j)));
        if (advanceB) {
            AddFace(A(i), B(j), B(j + 1));
            ++j;
        } else {
            AddFace(A(i + 1), A(i), B(j));
            ++i;
        }
    }
}

// Fans triangles from a centre point to the rim. The rim gets vertices of its own, so the flat
// normals of the cap don't blend with those of the side and the edge stays sharp. Mesh makes sure
// that there are at least three nodes.
void CQ3DMeshBuilder::AddCap(const CQ3DMeshBuilderCurve& curve, bool end) {
    const int32_t count = curve.nodes.count;
    float centre[3] = {0, 0, 0};
    if (curve.closed) {
        for (int32_t k = 0; k < count; ++k)
            for (int axis = 0; axis < 3; ++axis)
                centre[axis] += curve.nodes.data[k].position[axis];
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] /= float(count);
    } else {
        // The middle of the line between the two ends, so the fan of an open curve is complete
        // without a closing triangle.
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] = (curve.nodes.data[0].position[axis] + curve.nodes.data[count - 1].position[axis]) * 0.5f;
    }
    const int32_t c = AddVertex(centre);
    const int32_t first = AddVertex(curve.nodes.data[0].position);
    int32_t previous = first;
    for (int32_t k = 1; k < count; ++k) {
        const int32_t vk = AddVertex(curve.nodes.data[k].position);
        if (end)
            AddFace(vk, previous, c);
        else
            AddFace(previous, vk, c);
        previous = vk;
    }
    if (curve.closed) {
        if (end)
            AddFace(first, previous, c);
        else
            AddFace(previous, first, c);
    }
}

// Adds up the unit normals of the faces around each vertex and normalises the sum. Dividing by the
// length first gives a small face the same weight as a large one.
void CQ3DMeshBuilder::ComputeNormals() {
    for (int32_t i = 0; i < vertices.count; ++i)
        std::memset(vertices.data[i].normal, 0, sizeof vertices.data[i].normal);
    for (int32_t f = faces.count - 1; f >= 0; --f) {
        const int32_t* v = faces.data[f].v;
        const float* p0 = vertices.data[v[0]].position;
        const float* p1 = vertices.data[v[1]].position;
        const float* p2 = vertices.data[v[2]].position;
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        // The test below is written as a negation so that a NaN length is skipped as well.
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A face without area has no direction to give.
        if (!(length > 0))
            continue;
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                vertices.data[v[k]].normal[axis] += n[axis] / length;
    }
    for (int32_t i = 0; i < vertices.count; ++i) {
        float* n = vertices.data[i].normal;
        const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (squared < kMinNormalSquared) {
            n[0] = 0;
            n[1] = 0;
            n[2] = 1;
            continue;
        }
        const float scale = 1 / std::sqrt(squared);
        for (int axis = 0; axis < 3; ++axis)
            n[axis] *= scale;
    }
}

// The caller provides room for 6 floats a vertex, 3 indices a face and 6 bounds. The single copy
// per vertex relies on SMeshBuilderVertex being position followed by normal. Reversing the face
// order leaves the corner order, and so the winding, as it is.
void CQ3DMeshBuilder::GetMeshData(float* verticesOut, uint16_t* indicesOut, double* boundsOut) const {
    for (int32_t i = 0; i < vertices.count; ++i)
        std::memcpy(verticesOut + int64_t(i) * 6, &vertices.data[i], 6 * sizeof(float));
    for (int32_t k = 0; k < faces.count; ++k) {
        const int32_t* v = faces.data[faces.count - 1 - k].v;
        for (int i = 0; i < 3; ++i)
            indicesOut[int64_t(k) * 3 + i] = uint16_t(v[i]);
    }
    for (int i = 0; i < 6; ++i)
        boundsOut[i] = 0;
    if (vertices.count == 0)
        return;
    // Starts from a real vertex rather than from zero, which would pull the origin into the box of
    // a mesh lying away from it.
    for (int axis = 0; axis < 3; ++axis)
        boundsOut[axis] = boundsOut[axis + 3] = vertices.data[0].position[axis];
    for (int32_t i = 1; i < vertices.count; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            const double p = vertices.data[i].position[axis];
            if (p < boundsOut[axis])
                boundsOut[axis] = p;
            if (p > boundsOut[axis + 3])
                boundsOut[axis + 3] = p;
        }
}
