// Chart calibration: the fitted rotation-and-scale transform between an image's pixels and the
// projected coordinates of a geodetic reference, from two or three reference points.
#pragma once

#include "korvanel/Geodesy.h"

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

class CGeodeticCalibration : public CObject {
public:
    CGeodeticCalibration() { Reset(); }
    ~CGeodeticCalibration() override = default;

    virtual void Assign(const CGeodeticCalibration* other);
    virtual void GeoToPixel(SDouble2* outPixel, const SDouble2* geo);
    virtual void WGS84ToPixel(SDouble2* outPixel, const SDouble2* geo);
    virtual const SDouble2* GetPixelOrigin();
    virtual const SDouble2* GetProjOrigin();
    virtual int32_t GetPixelPoints(SDouble2* p1, SDouble2* p2, SDouble2* p3);
    virtual int32_t GetPointCount();
    virtual int32_t GetProjPoints(SDouble2* q1, SDouble2* q2, SDouble2* q3);
    virtual const SDouble2* GetScale();
    virtual int32_t GetStatus();
    virtual void GetStatusText(StrW* out);
    virtual int32_t GetHeight();
    virtual int32_t IsWeak();
    virtual double GetNorthAngle(const SDouble2* pixel);
    virtual void GetBottomLeft(SDouble2* out);
    virtual void GetBottomRight(SDouble2* out);
    virtual void GetCentre(SDouble2* out);
    virtual void GetTopLeft(SDouble2* out);
    virtual void GetTopRight(SDouble2* out);
    virtual const GeodeticRef* GetGeodeticRef();
    virtual void GetPixelRect(double out[4]);
    virtual double GetAngle();
    virtual double GetPixelGroundSize(const SDouble2* pixel, const SDouble2* direction);
    virtual double GetMaxPixelGroundSize(const SDouble2* pixel);
    virtual int32_t GetWidth();
    virtual int32_t SetCalibration2(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* proj1,
                                    const SDouble2* proj2, int32_t width, int32_t height, const GeodeticRef* ref,
                                    int32_t* error);
    virtual int32_t SetCalibration3(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* pixel3,
                                    const SDouble2* proj1, const SDouble2* proj2, const SDouble2* proj3,
                                    int32_t width, int32_t height, const GeodeticRef* ref, int32_t* error);
    virtual bool IsEqual(const CGeodeticCalibration* other);
    virtual void PixelToGeo(SDouble2* outGeo, const SDouble2* pixel);
    virtual void PixelToWGS84(SDouble2* outGeo, const SDouble2* pixel);
    virtual void PixelToProj(SDouble2* outProj, const SDouble2* pixel);
    virtual void ProjToPixel(SDouble2* outPixel, const SDouble2* proj);
    virtual void Reset();
    virtual void SetSize(int32_t width, int32_t height, int32_t* error);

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
