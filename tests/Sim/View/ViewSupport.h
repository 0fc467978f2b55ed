// Cameras and trackers on a real controller manager, and a scene that only lifts cameras.
#pragma once

#include "Sim/View/SimCamera.h"
#include "Sim/View/SimGlobalTracker.h"
#include "Sim/support/SimDoubles.h"

#include "Q3D/CameraMath.h"
#include "Sim/Frame/SimGlobalFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

inline constexpr double kEarthR = kSimEarthRadius;

struct CameraDeleter {
    void operator()(CSimCameraImpl* camera) const { delete camera; }
};
using CameraPtr = std::unique_ptr<CSimCameraImpl, CameraDeleter>;

// A scene whose ground is a sphere of the given radius: cameras below it are lifted onto it.
class SphereGroundScene : public FakeScene {
public:
    void KeepCameraAboveGround(CSimCamera*, SDouble3* p) override {
        ++calls;
        const double r = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
        if (r >= groundRadius)
            return;
        if (r == 0) {
            *p = {groundRadius, 0, 0};
            return;
        }
        *p = {p->x * groundRadius / r, p->y * groundRadius / r, p->z * groundRadius / r};
    }
    double groundRadius = kEarthR;
    int calls = 0;
};

inline SDouble3 RowOf(const SDouble4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
inline SDouble3 Plus(const SDouble3& a, const SDouble3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline SDouble3 Times(const SDouble3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline SDouble3 Combine(double a, const SDouble3& u, double b, const SDouble3& v, double c, const SDouble3& w) {
    return {a * u.x + b * v.x + c * w.x, a * u.y + b * v.y + c * w.y, a * u.z + b * v.z + c * w.z};
}
inline double Dot(const SDouble3& a, const SDouble3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(const SDouble3& a) { return std::sqrt(Dot(a, a)); }
