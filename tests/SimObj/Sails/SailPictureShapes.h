// Where the sail programs put a streamed vertex, written out again in double precision for the
// pictures drawn beside llvmpipe.
#pragma once

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/Sails/SimJibVisual.h"
#include "SimObj/Sails/SimMainsailRig.h"
#include "SimObj/Sails/SimMainsailVisual.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The mainsail program's shaping written out again in double precision from the streams' values.
inline SFloat3 SailPictureShaped(const SMainsailStreamVertex& v, const SMainsailSegmentValues& s, const SMainsailRig& rig,
                                 const CSimMainsail& sail) {
    double x = v.Pos.x, y = v.Pos.y;
    const double z = v.Pos.z, t = v.ChordPos;
    // A scale of 1 leaves x alone, and so does t = 0; scale 1.1 at t 0.5 on a chord of 2 moves the
    // point 0.1 towards negative x.
    x -= (double(s.ChordScale) - 1) * t * v.Chord;
    if (v.DraftDepth > 0) {
        const double d = std::clamp(double(v.DraftPos), 0.05, 0.95);
        // u is 0 at the draft and 1 at t 0 and t 1, so 1 - u * u is a parabola on either side: d
        // 0.4 and t 0.7 give u 0.5, hence 0.75 of the depth. The clamp on d keeps both divisors at
        // 0.05 or more.
        const double u = t <= d ? (d - t) / d : (t - d) / (1 - d);
        // The streamed y counts as cambered at factor 1, so only the difference is added: factor 0
        // flattens the camber, -1 turns it over.
        y += (double(s.DepthScale) * s.Fill * s.Side - 1) * v.DraftDepth * (1 - u * u);
    }
    const double a = double(s.TwistSide) * sail.twistAbs * z / sail.height;
    const double dx = x - v.LuffX;
    const double tx = v.LuffX + dx * std::cos(a) - y * std::sin(a), ty = dx * std::sin(a) + y * std::cos(a);
    auto apply = [](const SDouble4x4& m, const double q[3], double r[3]) {
        for (int k = 0; k < 3; ++k)
            r[k] = q[0] * m.m[0][k] + q[1] * m.m[1][k] + q[2] * m.m[2][k] + m.m[3][k];
    };
    const double shaped[3] = {tx, ty, z};
    double m[3], back[3];
    apply(rig.sailToMast0, shaped, m);
    const double h = m[2];
    const double off = ((double(rig.curveA) * h + rig.curveB) * h + rig.curveC) * h * rig.bending;
    // k is the slope of off over h. With n it gives the curve's unit normal, along which the point
    // keeps its distance m[0] from the bent curve.
    const double k = ((3.0 * rig.curveA * h + 2.0 * rig.curveB) * h + rig.curveC) * rig.bending;
    const double n = 1 / std::sqrt(1 + k * k);
    const double bent[3] = {m[0] * n + off, m[1], h - m[0] * n * k};
    apply(rig.mastToSail, bent, back);
    const double boom[3] = {tx, ty, z + tx * rig.boomTan};
    double out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = v.Weights[0] * back[c] + v.Weights[1] * boom[c];
    for (int32_t i = 0; i < sail.battens[0].count; ++i) {
        const SSailBatten& b = sail.battens[0][i];
        const double ex = b.P2.x - b.P1.x, ez = b.P2.y - b.P1.y;
        const double f = std::clamp(((out[0] - b.P1.x) * ex + (out[2] - b.P1.y) * ez) / (ex * ex + ez * ez), 0.0, 1.0);
        const double px = b.P1.x + f * ex, pz = b.P1.y + f * ez;
        const double distance = std::hypot(out[0] - px, out[2] - pz);
        // This also skips a radius of 0, which would otherwise divide below.
        if (distance >= b.InfluenceRadius) {
            continue;
        }
        // Full influence up to half the radius, then a linear fall to none at the edge: half of it
        // at three quarters. The next batten starts from the moved point.
        const double pull = b.Influence * std::min(2 * (1 - distance / b.InfluenceRadius), 1.0);
        out[0] += (px - out[0]) * pull, out[2] += (pz - out[2]) * pull;
    }
    return {float(out[0]), float(out[1]), float(out[2])};
}

inline float JibPictureChordFactor(const CSimJib& j) { return j.visibleWidth > 0 ? -2 * j.curveCenter.x / j.visibleWidth : 0; }

// The jib program's shaping written out again in double precision from the streams' values.
inline SFloat3 JibPictureShaped(const SJibStreamVertex& v, const SJibSegmentValues& s, const CSimJib& j) {
    double x = v.Pos.x, y = v.Pos.y;
    const double z = v.Pos.z;
    const double chordFactor = JibPictureChordFactor(j);
    if (chordFactor > 0) {
        // x of 0 sits at the start angle, x of -curveCirc one full turn further.
        const double phi = j.curveStartAngle - 2 * std::numbers::pi * x / j.curveCirc;
        // At z 0 the cloth follows the arc alone, at full height the scaled straight chord alone.
        const double w = std::clamp(1 - z / j.height, 0.0, 1.0);
        const double ax = j.curveRadius * std::cos(phi) + j.curveCenter.x;
        const double ay = j.curveRadius * std::sin(phi) + j.curveCenter.y;
        x = w * ax + (1 - w) * x * chordFactor;
        y += w * ay;
    }
    if (v.DraftDepth > 0) {
        const double t = v.ChordPos, d = std::clamp(double(v.DraftPos), 0.05, 0.95);
        const double u = t <= d ? (d - t) / d : (t - d) / (1 - d);
        y += (double(s.Fill) * s.Side - 1) * v.DraftDepth * (1 - u * u);
    }
    const double z0 = j.clewNow.z;
    if (z > z0 && s.TwistSide != 0) {
        // Twist grows from the clew's height, not from z 0 as in the mainsail: clew at 1, height 5
        // and z 3 give half of twistAbs.
        const double a = double(s.TwistSide) * j.twistAbs * (z - z0) / (j.height - z0);
        const double dx = x - v.LuffX;
        const double tx = v.LuffX + dx * std::cos(a) - y * std::sin(a), ty = dx * std::sin(a) + y * std::cos(a);
        x = tx, y = ty;
    }
    return {float(x), float(y), float(z)};
}
