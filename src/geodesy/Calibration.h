// Chart calibration: the fitted rotation-and-scale transform between an image's pixels and the
// projected coordinates of a geodetic reference, from two or three reference points.
#pragma once

#include "foundation/core/HandleKind.h"

#include "korvanel/Geodesy.h"
#include "korvanel/Geodesy.hpp"

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

constexpr int32_t kErrCalNotInitialized = 0x90028;
constexpr int32_t kErrCalWidth = 0x90029;
constexpr int32_t kErrCalHeight = 0x9002a;
constexpr int32_t kErrCalPointCount = 0x9002b;
constexpr int32_t kErrCalTooClose = 0x9002c;
constexpr int32_t kErrCalSamePixel = 0x9002d;
constexpr int32_t kErrCalSameProj = 0x9002e;
constexpr int32_t kErrCalUpsideDown = 0x9002f;
constexpr int32_t kErrCalMirrored = 0x90030;

// One direction of the transform: out = (a00 v.x + a10 v.y, a01 v.x + a11 v.y) + target, with
// v = in + minusSource.
struct SCalibrationTransform {
    double a00, a01, a10, a11;
    SDouble2 target;
    SDouble2 minusSource;
};

class CGeodeticCalibration : public IGeodeticCalibration {
public:
    CGeodeticCalibration() { Reset(); }
    ~CGeodeticCalibration() override = default;

    void Assign(const IGeodeticCalibration* other) override;
    void GeoToPixel(SDouble2* outPixel, const SDouble2* geo) override;
    void WGS84ToPixel(SDouble2* outPixel, const SDouble2* geo) override;
    const SDouble2* GetPixelOrigin() override;
    const SDouble2* GetProjOrigin() override;
    int32_t GetPixelPoints(SDouble2* p1, SDouble2* p2, SDouble2* p3) override;
    int32_t GetPointCount() override;
    int32_t GetProjPoints(SDouble2* q1, SDouble2* q2, SDouble2* q3) override;
    const SDouble2* GetScale() override;
    int32_t GetStatus() override;
    void GetStatusText(StrW* out) override;
    int32_t GetHeight() override;
    int32_t IsWeak() override;
    double GetNorthAngle(const SDouble2* pixel) override;
    void GetBottomLeft(SDouble2* out) override;
    void GetBottomRight(SDouble2* out) override;
    void GetCentre(SDouble2* out) override;
    void GetTopLeft(SDouble2* out) override;
    void GetTopRight(SDouble2* out) override;
    const GeodeticRef* GetGeodeticRef() override;
    void GetPixelRect(double out[4]) override;
    double GetAngle() override;
    double GetPixelGroundSize(const SDouble2* pixel, const SDouble2* direction) override;
    double GetMaxPixelGroundSize(const SDouble2* pixel) override;
    int32_t GetWidth() override;
    int32_t SetCalibration2(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* proj1,
                            const SDouble2* proj2, int32_t width, int32_t height, const GeodeticRef* ref,
                            int32_t* error) override;
    int32_t SetCalibration3(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* pixel3,
                            const SDouble2* proj1, const SDouble2* proj2, const SDouble2* proj3,
                            int32_t width, int32_t height, const GeodeticRef* ref, int32_t* error) override;
    bool IsEqual(const IGeodeticCalibration* other) override;
    void PixelToGeo(SDouble2* outGeo, const SDouble2* pixel) override;
    void PixelToWGS84(SDouble2* outGeo, const SDouble2* pixel) override;
    void PixelToProj(SDouble2* outProj, const SDouble2* pixel) override;
    void ProjToPixel(SDouble2* outPixel, const SDouble2* proj) override;
    void Reset() override;
    void SetSize(int32_t width, int32_t height, int32_t* error) override;

    // The three-point fit; throws CException when no triangle of the points is usable.
    void CalcParams3();

private:
    void SetTransform(const SDouble2& pixOrigin, const SDouble2& projOrigin, double s, double c,
                      const SDouble2& scale);

    SDouble2 pixel[3];
    int32_t pointCount;
    SDouble2 proj[3];
    double angle;
    SDouble2 scale;
    int32_t status;
    int32_t height;
    int32_t weak;
    SCalibrationTransform projToPixel;
    SCalibrationTransform pixelToProj;
    GeodeticRef ref;
    int32_t width;
};

// 1 for points that pass but are weak, 0 otherwise; *error 0 or the first failing check.
int32_t ValidateCalibrationPoints2(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* proj1,
                                   const SDouble2* proj2, int32_t width, int32_t height, const GeodeticRef* ref,
                                   int32_t* error);
int32_t ValidateCalibrationPoints3(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* pixel3,
                                   const SDouble2* proj1, const SDouble2* proj2, const SDouble2* proj3, int32_t width,
                                   int32_t height, const GeodeticRef* ref, int32_t* error);
// A pixel of calibration `from` to the pixel of the same place in calibration `to`.
void PixTransformPixel(SDouble2* out, CGeodeticCalibration* to, const SDouble2* in, CGeodeticCalibration* from);

// The engine calibration behind an interface a host passed; null for null or an object of another kind.
inline const CGeodeticCalibration* CalibrationOf(const IGeodeticCalibration* calibration) {
    return HandleObjectOf<const CGeodeticCalibration>(calibration);
}
