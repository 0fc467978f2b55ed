// Sun and moon from their mean orbital elements.
#include "Sim/Sky/SimSunMoon.h"

#include <cmath>

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kSimSunMoonTwoPi = 6.283185307179586;
// Metres: 60.2666 earth radii of 6371007.181 m.
constexpr double kMoonDistance = 383958941.37445456;

// Into the earth-fixed frame by the rotation angle h.
SDouble3 SimSunMoonRotate(double xe, double ye, double ze, double sinH, double cosH) {
    return {xe * cosH + ye * sinH, ye * cosH - xe * sinH, ze};
}

} // namespace

void SunPosition(DateTime t, SSunState& state, SDouble3& sun) {
    const double d = t - 36525.0;
    const double e = 0.016709 - 1.151e-9 * d;
    const double Ms = (356.047 + 0.9856002585 * d) * kDeg;
    const double ws = (282.9404 + 4.70935e-5 * d) * kDeg;
    const double E = Ms + e * std::sin(Ms) * (1 + e * std::cos(Ms));
    const double xv = std::cos(E) - e;
    const double yv = std::sqrt(1 - e * e) * std::sin(E);
    const double r = std::sqrt(xv * xv + yv * yv) * kAstronomicalUnit;
    const double v = std::atan2(yv, xv);
    const double lon = v + ws;
    const double xs = r * std::cos(lon), ys = r * std::sin(lon);
    const double ecl = (23.4393 - 3.563e-7 * d) * kDeg;
    const double sinEcl = std::sin(ecl), cosEcl = std::cos(ecl);
    const double xe = xs, ye = ys * cosEcl, ze = ys * sinEcl;
    // The time of day, with the sign of d: for negative d a whole turn off, which h does not see.
    const double f = std::fmod(d, 1.0);
    const double h = std::atan2(-ye, -xe) - kSimSunMoonTwoPi * f;
    const double sinH = std::sin(h), cosH = std::cos(h);
    sun = SimSunMoonRotate(xe, ye, ze, sinH, cosH);
    state = {d, Ms, ws, sinEcl, cosEcl, sinH, cosH};
}

void MoonPosition(const SSunState& s, SDouble3& moon) {
    const double d = s.d;
    const double Mm = (115.3654 + 13.0649929509 * d) * kDeg;
    const double wm = (318.0634 + 0.1643573223 * d) * kDeg;
    const double N = (125.1228 - 0.0529538083 * d) * kDeg;
    const double i = 0.08980417133211624;
    const double e = 0.0549;
    const double E = Mm + e * std::sin(Mm) * (1 + e * std::cos(Mm));
    const double xv = std::cos(E) - e;
    const double yv = std::sqrt(0.99698599) * std::sin(E);
    const double r = std::sqrt(xv * xv + yv * yv) * kMoonDistance;
    const double v = std::atan2(yv, xv);
    const double u = v + wm;
    const double xh = r * (std::cos(N) * std::cos(u) - std::sin(N) * std::sin(u) * std::cos(i));
    const double yh = r * (std::sin(N) * std::cos(u) + std::cos(N) * std::sin(u) * std::cos(i));
    const double zh = r * std::sin(u) * std::sin(i);
    double lon = std::atan2(yh, xh);
    double lat = std::atan2(zh, std::sqrt(xh * xh + yh * yh));

    const double Ms = s.Ms;
    const double Ls = Ms + s.ws;
    const double Lm = Mm + wm + N;
    const double D = Lm - Ls;
    const double F = Lm - N;
    lon += 0.011484266478122689 * std::sin(2 * D) - 0.022235494670407755 * std::sin(Mm - 2 * D) -
           0.0032463124087094525 * std::sin(Ms) - 0.0010297442586766543 * std::sin(2 * Mm - 2 * D) -
           0.0009948376736367678 * std::sin(Mm - 2 * D + Ms) + 0.0009250245035569946 * std::sin(Mm + 2 * D) +
           0.0008028514559173916 * std::sin(2 * D - Ms) + 0.0007155849933176752 * std::sin(Mm - Ms) -
           0.0006108652381980154 * std::sin(D) - 0.0005410520681182421 * std::sin(Mm + Ms) -
           0.0002617993877991494 * std::sin(2 * F - 2 * D) + 0.00019198621771937622 * std::sin(Mm - 4 * D);
    lat += 0.0005759586531581287 * std::sin(F + 2 * D) - 0.00301941960595019 * std::sin(F - 2 * D) -
           0.0009599310885968812 * std::sin(Mm - F - 2 * D) - 0.0008028514559173916 * std::sin(Mm + F - 2 * D) +
           0.000296705972839036 * std::sin(2 * Mm + F);
    const double rp = r - 3695184.16498 * std::cos(Mm - 2 * D) - 2930663.30326 * std::cos(2 * D);

    const double xg = rp * std::cos(lon) * std::cos(lat);
    const double yg = rp * std::sin(lon) * std::cos(lat);
    const double zg = rp * std::sin(lat);
    const double xe = xg;
    const double ye = yg * s.cosEcl - zg * s.sinEcl;
    const double ze = yg * s.sinEcl + zg * s.cosEcl;
    // Turning by h alone would mirror the moon about the sun's meridian: the global y axis points
    // west, so the sidereal angle is atan2(-ye, -xe) + 2 pi f (that is h + 4 pi f) turned towards the
    // east, and y is negated after. For the sun both ways give the same vector.
    const double turn = 2 * kSimSunMoonTwoPi * std::fmod(d, 1.0);
    const double sinTurn = std::sin(turn), cosTurn = std::cos(turn);
    const double sinTheta = s.sinH * cosTurn + s.cosH * sinTurn;
    const double cosTheta = s.cosH * cosTurn - s.sinH * sinTurn;
    const SDouble3 east = SimSunMoonRotate(xe, ye, ze, sinTheta, cosTheta);
    moon = {east.x, -east.y, east.z};
}
