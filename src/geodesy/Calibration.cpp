// Chart calibration: validation of the reference points, the two- and three-point fits and the
// conversions between pixels, projected and geographic coordinates.
#include "geodesy/Calibration.h"

#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

#include "korvanel/foundation/Angles.h"
#include "korvanel/foundation/Errors.h"
#include "korvanel/foundation/Geometry.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Angles.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

SDouble2 Sub(const SDouble2& a, const SDouble2& b) { return {a.x - b.x, a.y - b.y}; }
SDouble2 Add(const SDouble2& a, const SDouble2& b) { return {a.x + b.x, a.y + b.y}; }
SDouble2 Mul(const SDouble2& a, double f) { return {a.x * f, a.y * f}; }
double Length(const SDouble2& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// Divides by the length, so the vector must not be zero; callers pass differences of points that
// do not coincide.
SDouble2 Unit(const SDouble2& a) { return Mul(a, 1 / Length(a)); }
bool Same(const SDouble2& a, const SDouble2& b) { return a.x == b.x && a.y == b.y; }

// An out record a caller may leave null.
void Put(SDouble2* out, const SDouble2& value) {
    if (out)
        *out = value;
}

void Fill(SDouble2* a, SDouble2* b, SDouble2* c, const SDouble2 points[3]) {
    Put(a, points[0]);
    Put(b, points[1]);
    Put(c, points[2]);
}

// Shifts first, then applies the matrix, then adds the target. The source origin therefore lands
// exactly on the target, because v is (0, 0) there whatever the matrix holds.
SDouble2 Apply(const SCalibrationTransform& t, const SDouble2& in) {
    const SDouble2 v = Add(in, t.minusSource);
    return {t.a00 * v.x + t.a10 * v.y + t.target.x, t.a01 * v.x + t.a11 * v.y + t.target.y};
}

SDouble2 Centroid(const SDouble2 p[3]) {
    return {(p[0].x + p[1].x + p[2].x) * (1.0 / 3), (p[0].y + p[1].y + p[2].y) * (1.0 / 3)};
}

// One pass over a pixel axis (the line through (0, 0) and `axisEnd`): the projected coordinates of
// the pixel origin, and the farther axis point with its projected coordinates.
struct AxisResult {
    SDouble2 origin, far, farProj;
};

// Draws a line from the centroid C through each corner and cuts it with the axis. Two of these
// cuts are carried over to projected coordinates, and since an affine map keeps ratios along a
// line, the image of the pixel origin follows from them. C must not lie on the axis, or a cut
// could fall on C and have no direction.
AxisResult AxisPass(const SDouble2& axisEnd, const SDouble2& C, const SDouble2& Cp, const SDouble2 P[3],
                    const SDouble2 Q[3]) {
    const SDouble2 zero{0, 0};
    SDouble2 X[3], u[3];
    bool counts[3];
    for (int k = 2; k >= 0; --k) {
        // A line that does not meet the axis yields no cut; its X and u stay unset, so the pair
        // loop must skip it.
        counts[k] = IntersectLinesD(&zero, &axisEnd, &C, &P[k], &X[k]);
        if (counts[k])
            u[k] = Unit(Sub(X[k], C));
    }
    const int pairs[3][2] = {{2, 0}, {1, 2}, {0, 1}};
    int a = -1, b = -1;
    double best = 0;
    for (const auto& pair : pairs) {
        const int pa = pair[0], pb = pair[1];
        if (!counts[pa] || !counts[pb])
            continue;
        // Takes the three angles of the triangle C, X[pa], X[pb] and scores the pair by the
        // smallest. A thin triangle would magnify rounding errors, so the pair with the largest
        // smallest angle wins: angles of 60, 70 and 50 degrees beat 20, 80 and 80. On a tie the
        // earlier pair stays.
        const SDouble2 side = Unit(Sub(X[pa], X[pb]));
        const double alpha = AngleAbsNormalized_d2_d2(&u[pa], &u[pb]);
        const double beta = AngleAbsNormalized_d2_d2(&u[pa], &side);
        const double gamma = kPiD - alpha - beta;
        const double score = std::fmin(alpha, std::fmin(beta, gamma));
        if (a < 0 || score > best)
            a = pa, b = pb, best = score;
    }
    if (a < 0)
        throw CException(u"CGeodeticCalibration::CalcParams3: No suitable calibration triangle found.");
    auto projected = [&](int k) {
        const SDouble2 toX = Sub(X[k], C), toP = Sub(P[k], C);
        // t says how far along the line from C through P[k] the cut lies, measured on the larger
        // component to avoid dividing by a value near zero. With C = (2, 2), P = (4, 6) and the x
        // axis, X is (1, 0) and t = -2 / 4 = -0.5. The projected cut is then Cp - 0.5 * (Q - Cp).
        const double t = std::fabs(toP.y) >= std::fabs(toP.x) ? toX.y / toP.y : toX.x / toP.x;
        return Add(Cp, Mul(Sub(Q[k], Cp), t));
    };
    const SDouble2 Xa = X[a], Xb = X[b], Xap = projected(a), Xbp = projected(b);
    // s is the place of the pixel origin on the line from Xa to Xb, again on the larger component.
    // For Xa = (1, 0) and Xb = (5, 0), s = -1 / 4 = -0.25, and the same fraction between Xap and
    // Xbp gives the origin's projected position.
    const bool useY = std::fabs(Xb.y - Xa.y) >= std::fabs(Xb.x - Xa.x);
    const double s = useY ? (0 - Xa.y) / (Xb.y - Xa.y) : (0 - Xa.x) / (Xb.x - Xa.x);
    AxisResult r;
    r.origin = Add(Xap, Mul(Sub(Xbp, Xap), s));
    // The cut farther from the origin is handed back because the scale is a ratio of distances
    // from the origin, and a longer distance makes it less sensitive to rounding. Being the
    // farther of two different points, it cannot be the origin itself.
    const bool bCloser = Xb.x * Xb.x + Xb.y * Xb.y < Xa.x * Xa.x + Xa.y * Xa.y;
    r.far = bCloser ? Xa : Xb;
    r.farProj = bCloser ? Xap : Xbp;
    return r;
}

const char16_t* KindName(int32_t kind) {
    switch (kind) {
    case kGeodeticKindGeographic:
        return u"Geographic";
    case kGeodeticKindGlobal:
        return u"Global";
    case kGeodeticKindHorizontal:
        return u"Horizontal";
    case kGeodeticKindProjection:
        return u"Projection";
    default:
        return u"Invalid";
    }
}

// The reference and the picture size, checked before the points.
bool RefAndSizeValid(const GeodeticRef* ref, int32_t width, int32_t height, int32_t* error) {
    // *error is 0 when this function returns true, and the validators rely on that: they write it
    // again just to refuse the points.
    GeodeticRefValidate(ref, error);
    if (*error)
        return false;
    if (width < 1)
        return *error = kErrCalWidth, false;
    if (height < 1)
        return *error = kErrCalHeight, false;
    return true;
}

} // namespace

// Returns 1 for usable but weak points. A 0 can mean good points or a refusal, so the caller has
// to look at *error to tell them apart.
int32_t ValidateCalibrationPoints2(const SDouble2* p1, const SDouble2* p2, const SDouble2* q1, const SDouble2* q2,
                                   int32_t width, int32_t height, const GeodeticRef* ref, int32_t* error) {
    if (!RefAndSizeValid(ref, width, height, error))
        return 0;
    // Sharing even one coordinate is refused, since the two-point fit divides by the difference on
    // each axis separately.
    if (p1->x == p2->x || p1->y == p2->y)
        return *error = kErrCalSamePixel, 0;
    if (q1->x == q2->x || q1->y == q2->y)
        return *error = kErrCalSameProj, 0;
    // Pixel y grows downwards and projected y upwards, so they must run in opposite directions.
    // Pixel y going from 100 to 900 passes with projected y going from 8000 to 0 and is refused
    // with 0 to 8000.
    if ((p2->y > p1->y && q2->y > q1->y) || (p2->y < p1->y && q2->y < q1->y))
        return *error = kErrCalUpsideDown, 0;
    if ((p2->x > p1->x && q2->x < q1->x) || (p2->x < p1->x && q2->x > q1->x))
        return *error = kErrCalMirrored, 0;
    // The part of the picture that the points span on each axis. In a picture 1000 wide, points 10
    // apart give 0.01 and are refused, 200 apart give 0.2 and count as weak, and 250 or more are
    // good on that axis.
    const double rx = std::fabs(p1->x - p2->x) / width, ry = std::fabs(p1->y - p2->y) / height;
    if (rx < 0.02 || ry < 0.02)
        return *error = kErrCalTooClose, 0;
    return rx < 0.25 || ry < 0.25 ? 1 : 0;
}

int32_t ValidateCalibrationPoints3(const SDouble2* p1, const SDouble2* p2, const SDouble2* p3, const SDouble2* q1,
                                   const SDouble2* q2, const SDouble2* q3, int32_t width, int32_t height,
                                   const GeodeticRef* ref, int32_t* error) {
    if (!RefAndSizeValid(ref, width, height, error))
        return 0;
    if (Same(*p2, *p1) || Same(*p3, *p2) || Same(*p3, *p1))
        return *error = kErrCalSamePixel, 0;
    if (Same(*q2, *q1) || Same(*q3, *q2) || Same(*q3, *q1))
        return *error = kErrCalSameProj, 0;
    // Area of the pixel triangle as a share of the picture, from half the cross product of two
    // sides. In a 1000 by 1000 picture, right-angled legs of 50 give 0.00125 and are refused,
    // while legs of 300 give 0.045 and are weak. Points on one line have area 0, so they are
    // refused here as well.
    const double ratio = std::fabs((p2->x - p1->x) * (p3->y - p1->y) - (p2->y - p1->y) * (p3->x - p1->x)) * 0.5 /
                         (double(width) * double(height));
    if (ratio < 0.001953125)
        return *error = kErrCalTooClose, 0;
    return ratio < 0.0625 ? 1 : 0;
}

// Leaves a null datum and a size of 0, with a status other than 0. Code that needs a datum has to
// test the status first, as GetNorthAngle does.
void CGeodeticCalibration::Reset() {
    std::memset(pixel, 0, sizeof pixel);
    std::memset(proj, 0, sizeof proj);
    pointCount = 0;
    angle = 0;
    scale = {0, 0};
    status = kErrCalNotInitialized;
    height = width = 0;
    weak = 0;
    projToPixel = {};
    pixelToProj = {};
    std::memset(static_cast<void*>(&ref), 0, sizeof ref);
}

void CGeodeticCalibration::Assign(const IGeodeticCalibration* source) {
    const CGeodeticCalibration* other = CalibrationOf(source);
    if (other && other != this)
        *this = *other;
}

// Builds both directions from one rotation (sine s, cosine c) and the pixels per projected unit on
// each axis. They are exact inverses, with the origins exchanged and the scales inverted, so
// neither scale may be 0. The minus signs on the c terms of the y axis turn the upward projected
// axis into the downward pixel axis.
void CGeodeticCalibration::SetTransform(const SDouble2& pixOrigin, const SDouble2& projOrigin, double s, double c,
                                        const SDouble2& newScale) {
    scale = newScale;
    angle = std::atan2(s, c);
    const double sx = newScale.x, sy = newScale.y;
    projToPixel = {sx * c, sy * s, sx * s, -sy * c, pixOrigin, {-projOrigin.x, -projOrigin.y}};
    pixelToProj = {c / sx, s / sx, s / sy, -c / sy, projOrigin, {-pixOrigin.x, -pixOrigin.y}};
}

// Null arguments or a missing datum change nothing in the object. Otherwise the input is stored
// before it is checked, so after a refusal the getters return the refused points and the status
// holds the reason, while the transforms still have their previous values.
int32_t CGeodeticCalibration::SetCalibration2(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* proj1,
                                              const SDouble2* proj2, int32_t w, int32_t h, const GeodeticRef* r,
                                              int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(pixel1, pixel2, proj1, proj2, r) || !r->datum) {
        *error = kErrorInvalidParameter;
        return 0;
    }
    pointCount = 2;
    pixel[0] = *pixel1, pixel[1] = *pixel2, pixel[2] = {0, 0};
    proj[0] = *proj1, proj[1] = *proj2, proj[2] = {0, 0};
    width = w, height = h, ref = *r;
    weak = ValidateCalibrationPoints2(pixel1, pixel2, proj1, proj2, w, h, r, error);
    status = *error;
    if (*error)
        return 0;
    // With pixels (100, 100) and (1100, 900) for (0, 8000) and (10000, 0), sx is 1000 / 10000 =
    // 0.1 and sy is 800 / 8000 = 0.1. The y difference is taken the other way round, which makes
    // sy positive for points that passed validation. Two points fix no rotation, so sine 0 and
    // cosine 1 are used.
    const double sx = (pixel[1].x - pixel[0].x) / (proj[1].x - proj[0].x);
    const double sy = (pixel[1].y - pixel[0].y) / (proj[0].y - proj[1].y);
    SetTransform(pixel[0], proj[0], 0, 1, {sx, sy});
    return weak;
}

// Stores and checks in the same order as SetCalibration2, but leaves the transform to CalcParams3,
// which also finds a rotation.
int32_t CGeodeticCalibration::SetCalibration3(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* pixel3,
                                              const SDouble2* proj1, const SDouble2* proj2, const SDouble2* proj3,
                                              int32_t w, int32_t h, const GeodeticRef* r, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(pixel1, pixel2, pixel3, proj1, proj2, proj3, r) || !r->datum) {
        *error = kErrorInvalidParameter;
        return 0;
    }
    pointCount = 3;
    pixel[0] = *pixel1, pixel[1] = *pixel2, pixel[2] = *pixel3;
    proj[0] = *proj1, proj[1] = *proj2, proj[2] = *proj3;
    width = w, height = h, ref = *r;
    weak = ValidateCalibrationPoints3(pixel1, pixel2, pixel3, proj1, proj2, proj3, w, h, r, error);
    status = *error;
    if (*error)
        return 0;
    CalcParams3();
    return weak;
}

// Finds the image of the pixel origin and of one far point on each pixel axis, then reads scales
// and rotation from them. Working on copies P and Q keeps the stored reference points as the user
// gave them.
void CGeodeticCalibration::CalcParams3() {
    SDouble2 P[3] = {pixel[0], pixel[1], pixel[2]}, Q[3] = {proj[0], proj[1], proj[2]};
    auto side2 = [&](int i, int j) { const SDouble2 d = Sub(P[i], P[j]); return d.x * d.x + d.y * d.y; };
    // A sixth of the triangle's shortest side. The centroid must be at least this far from both
    // pixel axes, or the cuts in AxisPass would crowd together near it.
    const double thr = std::sqrt(std::fmin(side2(0, 1), std::fmin(side2(1, 2), side2(2, 0)))) * 0.1666666716337204;
    SDouble2 C = Centroid(P);
    auto clear = [&](const SDouble2& c) { return std::fabs(c.x) >= thr && std::fabs(c.y) >= thr; };
    if (!clear(C)) {
        // A point reflection of both point sets through corresponding corners keeps the fit.
        bool found = false;
        // Tries the corners in turn and takes the first whose reflection moves the centroid clear.
        // For (-6, 0), (6, 0), (0, 12) the threshold is 2 and the centroid (0, 4) is too near the
        // y axis; reflecting through the first corner moves it to (-12, -4), which passes.
        for (int k = 0; k < 3 && !found; ++k) {
            SDouble2 RP[3], RQ[3];
            for (int i = 0; i < 3; ++i) {
                RP[i] = Sub(Mul(P[k], 2), P[i]);
                RQ[i] = Sub(Mul(Q[k], 2), Q[i]);
            }
            const SDouble2 RC = Centroid(RP);
            if (clear(RC)) {
                std::memcpy(P, RP, sizeof P);
                std::memcpy(Q, RQ, sizeof Q);
                C = RC;
                found = true;
            }
        }
        if (!found)
            throw CException(u"CGeodeticCalibration::CalcParams3: No suitable calibration triangle found.");
    }
    const SDouble2 Cp = Centroid(Q);
    const AxisResult ax = AxisPass({1, 0}, C, Cp, P, Q);
    const AxisResult ay = AxisPass({0, 1}, C, Cp, P, Q);
    // Both passes follow the same affine map, so their two origins differ just by rounding, which
    // the mean evens out.
    const SDouble2 O = Mul(Add(ax.origin, ay.origin), 0.5);
    const double sx = std::fabs(ax.far.x) / Length(Sub(ax.farProj, O));
    const double sy = std::fabs(ay.far.y) / Length(Sub(ay.farProj, O));
    // The rotation comes from the x axis alone; the y axis contributes its scale. If the far point
    // lies on the negative side, the direction is turned round so that it points towards growing
    // pixel x.
    SDouble2 d = Sub(ax.farProj, O);
    if (ax.far.x < 0)
        d = Mul(d, -1);
    const double len = Length(d);
    // The transform is anchored at the centroid, or at its reflected counterpart, together with
    // the matching projected point, so that pair is mapped exactly.
    SetTransform(C, Cp, d.y / len, d.x / len, {sx, sy});
}

void CGeodeticCalibration::ProjToPixel(SDouble2* outPixel, const SDouble2* p) {
    if (!AnyNull(outPixel, p))
        *outPixel = Apply(projToPixel, *p);
}

void CGeodeticCalibration::PixelToProj(SDouble2* outProj, const SDouble2* p) {
    if (!AnyNull(outProj, p))
        *outProj = Apply(pixelToProj, *p);
}

void CGeodeticCalibration::GeoToPixel(SDouble2* outPixel, const SDouble2* geo) {
    if (AnyNull(outPixel, geo))
        return;
    SDouble2 projected{0, 0}; // stays defined for a reference that is no projection
    GeoToProj(&projected, geo, &ref);
    ProjToPixel(outPixel, &projected);
}

// Goes from WGS84 to the chart's datum, then through the projection to pixels. The height is taken
// as 0 for the datum change.
void CGeodeticCalibration::WGS84ToPixel(SDouble2* outPixel, const SDouble2* geo) {
    if (AnyNull(outPixel, geo))
        return;
    SDouble3 onDatum{geo->x, geo->y, 0}; // stays defined without a datum (uncalibrated)
    GeodeticDatumTransform2(&onDatum, ref.datum, geo, GeodeticsWGS84Datum());
    const SDouble2 g{onDatum.x, onDatum.y};
    GeoToPixel(outPixel, &g);
}

void CGeodeticCalibration::PixelToGeo(SDouble2* outGeo, const SDouble2* p) {
    if (AnyNull(outGeo, p))
        return;
    SDouble2 projected;
    PixelToProj(&projected, p);
    SDouble2 geo{0, 0};
    ProjToGeo(&geo, &projected, &ref);
    *outGeo = geo;
}

// The reverse of WGS84ToPixel: pixel to geographic on the chart's datum first, then the datum
// change, again with height 0.
void CGeodeticCalibration::PixelToWGS84(SDouble2* outGeo, const SDouble2* p) {
    if (AnyNull(outGeo, p))
        return;
    SDouble2 geo;
    PixelToGeo(&geo, p);
    const SDouble3 withHeight{geo.x, geo.y, 0};
    SDouble3 wgs84 = withHeight; // stays defined without a datum (uncalibrated)
    GeodeticDatumTransform3(&wgs84, GeodeticsWGS84Datum(), &withHeight, ref.datum);
    *outGeo = {wgs84.x, wgs84.y};
}

// After a two-point fit these are the first reference point in pixels and projected units; after a
// three-point fit they are the anchor chosen by CalcParams3. The pointers lead into this object,
// so their values change with the next calibration.
const SDouble2* CGeodeticCalibration::GetPixelOrigin() { return &projToPixel.target; }
const SDouble2* CGeodeticCalibration::GetProjOrigin() { return &pixelToProj.target; }

// Any of the outputs may be null. After a two-point calibration the third point is (0, 0), so the
// returned count tells whether it means anything.
int32_t CGeodeticCalibration::GetPixelPoints(SDouble2* p1, SDouble2* p2, SDouble2* p3) {
    Fill(p1, p2, p3, pixel);
    return pointCount;
}

int32_t CGeodeticCalibration::GetPointCount() { return pointCount; }

int32_t CGeodeticCalibration::GetProjPoints(SDouble2* q1, SDouble2* q2, SDouble2* q3) {
    Fill(q1, q2, q3, proj);
    return pointCount;
}

const SDouble2* CGeodeticCalibration::GetScale() { return &scale; }
int32_t CGeodeticCalibration::GetStatus() { return status; }

void CGeodeticCalibration::GetStatusText(StrW* out) {
    if (!out)
        return;
    if (status == 0) {
        out->AssignChars(u"");
        return;
    }
    StrW text(ErrorToStr(status));
    text = StrWConcatChars(text, u"\r\n\r\nCoordinate system: ");
    text = StrWConcatChars(text, KindName(ref.kind));
    text = StrWConcatChars(text, u"\r\nProjection: ");
    text = StrWConcatChars(text, GeodeticProjectionName(ref.projection));
    *out = text;
}

int32_t CGeodeticCalibration::GetHeight() { return height; }
int32_t CGeodeticCalibration::IsWeak() { return weak; }

// Steps a short way along the x axis of a local horizontal frame at p, brings that point back to
// pixels and measures its direction from p. The path is pixel, geographic, global, geographic,
// pixel, on the chart's own datum throughout.
double CGeodeticCalibration::GetNorthAngle(const SDouble2* p) {
    // Without a calibration there is no reference to find north in.
    if (!p || status != 0)
        return 0;
    SDouble2 g;
    PixelToGeo(&g, p);
    GeodeticRef horizontal;
    const SDouble3 origin{g.x, g.y, 0};
    GeodeticRefInitHorizontal(&horizontal, &origin, ref.datum);
    SDouble3 global, north;
    VecTransform_d3_d4x4(SDouble3{10000, 0, 0}, GeodeticRefHorToGlb(horizontal), global);
    GlobalToGeo(&north, &global, ref.datum->ellipsoid);
    const SDouble2 northGeo{north.x, north.y};
    SDouble2 q;
    GeoToPixel(&q, &northGeo);
    // Measured clockwise from straight up, with the y difference reversed because pixel y grows
    // downwards. A north point 10 pixels right and 10 above gives atan2(10, 10), a quarter of pi.
    return std::atan2(q.x - p->x, p->y - q.y);
}

// Whole numbers are pixel centres, so the picture's edges lie half a pixel outside them. A width
// of 100 runs from -0.5 to 99.5 with its centre at 49.5.
void CGeodeticCalibration::GetBottomLeft(SDouble2* out) { Put(out, {-0.5, height - 0.5}); }
void CGeodeticCalibration::GetBottomRight(SDouble2* out) { Put(out, {width - 0.5, height - 0.5}); }
void CGeodeticCalibration::GetCentre(SDouble2* out) { Put(out, {width * 0.5 - 0.5, height * 0.5 - 0.5}); }
void CGeodeticCalibration::GetTopLeft(SDouble2* out) { Put(out, {-0.5, -0.5}); }
void CGeodeticCalibration::GetTopRight(SDouble2* out) { Put(out, {width - 0.5, -0.5}); }
const GeodeticRef* CGeodeticCalibration::GetGeodeticRef() { return &ref; }

// The order is left, top, right, bottom, and the array must have room for four values.
void CGeodeticCalibration::GetPixelRect(double out[4]) {
    if (!out)
        return;
    out[0] = -0.5, out[1] = -0.5, out[2] = width - 0.5, out[3] = height - 0.5;
}

double CGeodeticCalibration::GetAngle() { return angle; }

double CGeodeticCalibration::GetPixelGroundSize(const SDouble2* p, const SDouble2* direction) {
    if (AnyNull(p, direction))
        return 0;
    // Scales the direction to half a pixel, so the two ends lie one pixel apart with p in the
    // middle. The direction may have any length except 0, which would divide by zero.
    const SDouble2 w = Mul(*direction, 0.5 / Length(*direction));
    const SDouble2 before = Sub(*p, w), after = Add(*p, w);
    SDouble2 a, b;
    PixelToGeo(&a, &before);
    PixelToGeo(&b, &after);
    return DistAlongGreatCircle(&a, &b);
}

double CGeodeticCalibration::GetMaxPixelGroundSize(const SDouble2* p) {
    if (!p)
        return 0;
    double largest = 0.0;
    // Samples 0 to 150 degrees in steps of 30. The other half turn would swap the two ends and
    // measure the same distances again.
    for (int i = 5; i >= 0; --i) {
        const SDouble2 direction{std::cos(i * kPiD / 6), std::sin(i * kPiD / 6)};
        const double size = GetPixelGroundSize(p, &direction);
        if (size > largest)
            largest = size;
    }
    return largest;
}

int32_t CGeodeticCalibration::GetWidth() { return width; }

// Compares the input and not the derived transforms, status or weakness. Coordinates must match
// exactly, without a tolerance, and the unused third point does not disturb two-point calibrations
// because it is stored as (0, 0).
bool CGeodeticCalibration::IsEqual(const IGeodeticCalibration* otherCalibration) {
    const CGeodeticCalibration* other = CalibrationOf(otherCalibration);
    if (!other)
        return false;
    if (pointCount != other->pointCount || width != other->width || height != other->height)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!Same(pixel[i], other->pixel[i]) || !Same(proj[i], other->proj[i]))
            return false;
    return GeodeticRefIsEqual(&ref, &other->ref);
}

// Changes the size alone: points, transforms, status and weakness stay as they are, and the share
// of the picture the points cover is not checked again. A refused size leaves both old values in
// place.
void CGeodeticCalibration::SetSize(int32_t w, int32_t h, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (w < 1) {
        *error = kErrCalWidth;
        return;
    }
    if (h < 1) {
        *error = kErrCalHeight;
        return;
    }
    *error = 0;
    width = w;
    height = h;
}

// Carries a pixel of one chart to the matching pixel of another by way of projected coordinates,
// taking the longer path through geographic ones when the references differ.
void PixTransformPixel(SDouble2* out, CGeodeticCalibration* to, const SDouble2* in, CGeodeticCalibration* from) {
    SDouble2 projected;
    from->PixelToProj(&projected, in);
    const GeodeticRef* rFrom = from->GetGeodeticRef();
    const GeodeticRef* rTo = to->GetGeodeticRef();
    // Two datum objects at different addresses count as the same if their parameters agree.
    const bool sameDatum = rFrom->datum == rTo->datum || GeodeticDatumIsEqualParams(rFrom->datum, rTo->datum);
    const bool sameSystem = GeodeticRefIsEqualExceptDatum(rFrom, rTo);
    // With the same system and datum, the projected coordinates are valid for both charts and go
    // straight to pixels. If just the system differs, they are unprojected and projected again; if
    // the datum differs, the geographic position is also moved to the target datum in between,
    // with the height that results dropped.
    if (!(sameSystem && sameDatum)) {
        SDouble2 geo{0, 0};
        ProjToGeo(&geo, &projected, rFrom);
        if (!sameDatum) {
            SDouble3 moved;
            GeodeticDatumTransform2(&moved, rTo->datum, &geo, rFrom->datum);
            geo = {moved.x, moved.y};
        }
        GeoToProj(&projected, &geo, rTo);
    }
    to->ProjToPixel(out, &projected);
}
