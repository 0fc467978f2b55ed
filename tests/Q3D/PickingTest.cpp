// Picking: ray against triangle beside an independent Moeller-Trumbore, quads, spheres and the
// picked-face array.
#include "Q3D/Picking.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

SPickRay Ray(SDouble3 origin, SDouble3 direction, float nearDistance = 0, float farDistance = 1000, float scale = 1,
             bool nearestOnly = false) {
    return {origin, direction, nearDistance, farDistance, scale, nearestOnly};
}

// The textbook form (Moeller and Trumbore 1997, section 2.3), in long double: the determinant
// culls back faces, u and v are divided before their tests.
struct Reference {
    bool hit;
    long double det, u, v, t, distance;
};

Reference MollerTrumbore(const SPickRay& ray, const long double v0[3], const long double v1[3], const long double v2[3]) {
    auto cross = [](const long double a[3], const long double b[3], long double out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const long double a[3], const long double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const long double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const long double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    long double e1[3], e2[3], s[3], h[3], q[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = v1[i] - v0[i];
        e2[i] = v2[i] - v0[i];
        s[i] = o[i] - v0[i];
    }
    cross(d, e2, h);
    Reference r{};
    r.det = dot(e1, h);
    if (r.det < 0.0001L)
        return r;
    r.u = dot(s, h) / r.det;
    cross(s, e1, q);
    r.v = dot(d, q) / r.det;
    r.t = dot(e2, q) / r.det;
    r.distance = r.t * ray.scale;
    r.hit = r.u >= 0 && r.u <= 1 && r.v >= 0 && r.u + r.v <= 1 && r.distance >= ray.nearDistance &&
            r.distance <= ray.farDistance;
    return r;
}

// A disagreement is rounding when the reference lies this close to one of the tests' limits.
bool NearALimit(const Reference& r, const SPickRay& ray) {
    constexpr long double kEps = 1e-9L;
    const long double distanceEps = 1e-6L * (1 + std::fabs(r.distance)); // t is kept as float
    return std::fabs(r.det - 0.0001L) < kEps || std::fabs(r.u) < kEps || std::fabs(r.v) < kEps ||
           std::fabs(r.u - 1) < kEps || std::fabs(r.u + r.v - 1) < kEps ||
           std::fabs(r.distance - ray.nearDistance) < distanceEps || std::fabs(r.distance - ray.farDistance) < distanceEps;
}

TEST(Picking, TrianglesAgreeWithAnIndependentMollerTrumboreOnAMillionRays) {
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> unit(-1, 1), box(-3, 3), bary(-0.2, 1.2), nearEnd(0, 0.5),
        farEnd(8, 20), scale(0.5, 1.5);
    int64_t hits = 0, rounding = 0, disagreements = 0;
    double worstT = 0, worstUV = 0;
    for (int n = 0; n < 1000000; ++n) {
        double v[3][3];
        for (auto& vertex : v)
            for (double& c : vertex)
                c = unit(random);
        // Every other triangle goes through the single-precision entry. The reference reads the very
        // floats the engine gets: g++ 12 at -O3 once kept stale unrounded copies of a rounded array.
        const bool asFloat = n % 2 == 0;
        float rounded[3][3];
        long double l[3][3];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                rounded[i][k] = float(v[i][k]);
                l[i][k] = asFloat ? static_cast<long double>(rounded[i][k]) : static_cast<long double>(v[i][k]);
            }
        SDouble3 origin = {box(random), box(random), box(random)};
        // Most rays aim at a point near the triangle, so that hits, misses and edges all occur.
        double a = bary(random), b = bary(random) * (1 - a);
        double target[3];
        for (int i = 0; i < 3; ++i)
            target[i] = double(l[0][i] + a * (l[1][i] - l[0][i]) + b * (l[2][i] - l[0][i]));
        SDouble3 direction = {target[0] - origin.x, target[1] - origin.y, target[2] - origin.z};
        if (n % 5 == 0)
            direction = {unit(random), unit(random), unit(random)};
        const double length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        direction = {direction.x / length, direction.y / length, direction.z / length};
        const SPickRay ray = Ray(origin, direction, float(nearEnd(random)), float(farEnd(random)), float(scale(random)));

        SPickHit hit{};
        bool engine;
        if (asFloat) {
            engine = IntersectRayAndTriangleF(ray, {rounded[0][0], rounded[0][1], rounded[0][2]},
                                              {rounded[1][0], rounded[1][1], rounded[1][2]},
                                              {rounded[2][0], rounded[2][1], rounded[2][2]}, &hit);
        } else {
            engine = IntersectRayAndTriangleD(ray, {v[0][0], v[0][1], v[0][2]}, {v[1][0], v[1][1], v[1][2]},
                                              {v[2][0], v[2][1], v[2][2]}, &hit);
        }
        const Reference r = MollerTrumbore(ray, l[0], l[1], l[2]);
        if (engine != r.hit) {
            ++(NearALimit(r, ray) ? rounding : disagreements);
            continue;
        }
        if (!engine)
            continue;
        ++hits;
        worstT = std::max(worstT, double(std::fabs(hit.t - r.t) / (1 + std::fabs(r.t))));
        worstUV = std::max(worstUV, double(std::max(std::fabs(hit.u - r.u), std::fabs(hit.v - r.v))));
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(hits, 150000) << "the rays should hit often";
    EXPECT_LT(rounding, 100);
    // t, u and v are stored as float: half a unit in the last place.
    EXPECT_LT(worstT, 1.2e-7);
    EXPECT_LT(worstUV, 1.2e-7);
}

TEST(Picking, OneSidedTrianglesTwoSidedQuadsAndEdges) {
    const SFloat3 v0 = {0, 0, 0}, v1 = {2, 0, 0}, v2 = {0, 2, 0}; // faces +z
    struct Case {
        SDouble3 origin, direction;
        bool hit;
        float u, v;
    };
    const Case cases[] = {
        {{0.5, 0.5, 5}, {0, 0, -1}, true, 0.25f, 0.25f},
        {{0.5, 0.5, -5}, {0, 0, 1}, false, 0, 0}, // from behind
        {{1, 0, 5}, {0, 0, -1}, true, 0.5f, 0},   // on an edge
        {{1, 1, 5}, {0, 0, -1}, true, 0.5f, 0.5f}, // on the long edge: u + v = 1
        {{0, 0, 5}, {0, 0, -1}, true, 0, 0},       // on a vertex
        {{1.5, 1.5, 5}, {0, 0, -1}, false, 0, 0},
        {{0.5, 0.5, 5}, {1, 0, 0}, false, 0, 0},   // parallel
    };
    for (const Case& c : cases) {
        SPickHit hit{};
        EXPECT_EQ(IntersectRayAndTriangleF(Ray(c.origin, c.direction), v0, v1, v2, &hit), c.hit)
            << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        if (c.hit) {
            EXPECT_FLOAT_EQ(hit.u, c.u);
            EXPECT_FLOAT_EQ(hit.v, c.v);
            EXPECT_FLOAT_EQ(hit.t, 5);
        }
    }
    // Distances equal to the range ends count; beyond them nothing.
    SPickHit hit{};
    EXPECT_TRUE(IntersectRayAndTriangleF(Ray({0.5, 0.5, 5}, {0, 0, -1}, 10, 20, 2), v0, v1, v2, &hit));
    EXPECT_FLOAT_EQ(hit.distance, 10);
    EXPECT_TRUE(IntersectRayAndTriangleF(Ray({0.5, 0.5, 5}, {0, 0, -1}, 0, 10, 2), v0, v1, v2, &hit));
    EXPECT_FALSE(IntersectRayAndTriangleF(Ray({0.5, 0.5, 5}, {0, 0, -1}, 10.01f, 20, 2), v0, v1, v2, &hit));
    EXPECT_FALSE(IntersectRayAndTriangleF(Ray({0.5, 0.5, 5}, {0, 0, -1}, 0, 9.99f, 2), v0, v1, v2, &hit));

    // A quad is hit from both sides; the point lies on it.
    const SFloat3 p0 = {0, 0, 0}, p1 = {2, 0, 0}, p2 = {2, 2, 0}, p3 = {0, 2, 0};
    for (double side : {5.0, -5.0}) {
        SFloat3 point{};
        ASSERT_TRUE(IntersectRayAndQuadF(Ray({1.5, 0.5, side}, {0, 0, side > 0 ? -1.0 : 1.0}), p0, p1, p2, p3, &hit, &point))
            << side;
        EXPECT_FLOAT_EQ(point.x, 1.5f);
        EXPECT_FLOAT_EQ(point.y, 0.5f);
        EXPECT_FLOAT_EQ(hit.t, 5);
    }
    SFloat3 point{};
    EXPECT_FALSE(IntersectRayAndQuadF(Ray({2.5, 0.5, 5}, {0, 0, -1}), p0, p1, p2, p3, &hit, &point));
}

TEST(Picking, Spheres) {
    SPickSphereHit hit{};
    ASSERT_TRUE(IntersectRayAndSphereD(Ray({-10, 0, 0}, {1, 0, 0}, 0, 100, 2), {0, 0, 0}, 3, &hit));
    EXPECT_DOUBLE_EQ(hit.tNear, 7);
    EXPECT_DOUBLE_EQ(hit.tFar, 13);
    EXPECT_DOUBLE_EQ(hit.distanceNear, 14);
    EXPECT_DOUBLE_EQ(hit.nearPoint.x, -3);
    EXPECT_DOUBLE_EQ(hit.farPoint.x, 3);
    // From inside: a negative near t.
    ASSERT_TRUE(IntersectRayAndSphereD(Ray({1, 0, 0}, {1, 0, 0}), {0, 0, 0}, 3, &hit));
    EXPECT_DOUBLE_EQ(hit.tNear, -4);
    // Entirely behind the origin, beyond the range, or beside the ray.
    EXPECT_FALSE(IntersectRayAndSphereD(Ray({10, 0, 0}, {1, 0, 0}), {0, 0, 0}, 3, &hit));
    EXPECT_FALSE(IntersectRayAndSphereD(Ray({-10, 0, 0}, {1, 0, 0}, 0, 6.9f), {0, 0, 0}, 3, &hit));
    EXPECT_FALSE(IntersectRayAndSphereD(Ray({-10, 3.01, 0}, {1, 0, 0}), {0, 0, 0}, 3, &hit));
}

class PickedFaces : public StartedLibrary {};

TEST_F(PickedFaces, RecordingKeepsOrderOrTheNearest) {
    CQ3DPickedFaceArray* array = new CQ3DPickedFaceArray;
    EXPECT_EQ(array->capacity, 1);
    int object = 0, part = 0;
    const SFloat3 a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 8, 0};
    for (int i = 0; i < 20; ++i)
        AddFace(array, &object, &part, float(20 - i), float(40 - 2 * i), 7, i, 0.25f, 0.5f, a, b, c, false);
    ASSERT_EQ(array->GetCount(), 20);
    EXPECT_EQ(array->capacity, 25); // 1, 5, 9, 25 by the list rule: + 4 below 9, then + 16
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(array->GetFace(i)->face, i);
    const SPickedFace* f = array->GetFace(3);
    EXPECT_EQ(f->object, &object);
    EXPECT_EQ(f->kind, 7);
    EXPECT_FLOAT_EQ(f->point[0], 1);
    EXPECT_FLOAT_EQ(f->point[1], 4);

    array->Clear();
    EXPECT_EQ(array->capacity, 0);
    AddHit(array, &object, nullptr, 5, 5, 0, 0, true);
    AddHit(array, &part, nullptr, 5, 5, 0, 0, true); // equal t: the first stays
    EXPECT_EQ(array->GetCount(), 1);
    EXPECT_EQ(array->GetFace(0)->object, &object);
    EXPECT_EQ(array->GetFace(0)->face, -1);
    AddFaceD(array, &part, nullptr, 4, 4, 3, 0.5f, 0.5f, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, true);
    EXPECT_EQ(array->GetCount(), 1);
    EXPECT_EQ(array->GetFace(0)->object, &part);
    EXPECT_EQ(array->GetFace(0)->kind, 0);
    EXPECT_FLOAT_EQ(array->GetFace(0)->point[1], 1);

    array->SetCount(3);
    EXPECT_EQ(array->GetFace(2)->object, nullptr);
    EXPECT_EQ(array->GetFace(0)->object, &part);
    array->SetCount(0);
    EXPECT_EQ(array->GetCount(), 0);
    delete array;
}

} // namespace
