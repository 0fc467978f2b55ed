// Chart calibrations and the datum finder as C++ hosts reach them.
//
// A host converts a handle with KvInterfaceOf (IGeodeticCalibration for GeodeticCalibrationCreate,
// IGeodeticDatumFinder for GeodeticDatumFinderCreate) and frees it with ObjectDelete. Only the engine
// implements these classes: a calibration a host passes in must come from the engine.
#pragma once

#include "korvanel/Geodesy.h"
#include "korvanel/Object.hpp"
#include "korvanel/foundation/Strings.h"

// The fitted rotation-and-scale transform between an image's pixels (centres at whole numbers) and
// the projected coordinates of a geodetic reference, from two or three reference points. Geographic
// positions are (latitude, longitude) in radians. A null point or out record is no error: an operation
// given one fills nothing through it and answers 0 (false for IsEqual); Assign(null) changes nothing.
class IGeodeticCalibration : public CObject {
public:
    // Copies everything, the reference and both transforms included.
    virtual void Assign(const IGeodeticCalibration* other) = 0;
    // geo on the reference's datum.
    virtual void GeoToPixel(SDouble2* outPixel, const SDouble2* geo) = 0;
    virtual void WGS84ToPixel(SDouble2* outPixel, const SDouble2* geo) = 0;
    virtual const SDouble2* GetPixelOrigin() = 0;
    virtual const SDouble2* GetProjOrigin() = 0;
    // Each returns the point count.
    virtual int32_t GetPixelPoints(SDouble2* p1, SDouble2* p2, SDouble2* p3) = 0;
    virtual int32_t GetPointCount() = 0;
    virtual int32_t GetProjPoints(SDouble2* q1, SDouble2* q2, SDouble2* q3) = 0;
    virtual const SDouble2* GetScale() = 0;
    // 0 when calibrated, else the error code (0x90028 before any calibration).
    virtual int32_t GetStatus() = 0;
    // `out` is a string made by StrWCreate.
    virtual void GetStatusText(StrW* out) = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t IsWeak() = 0;
    // Radians; 0 while uncalibrated (GetStatus not 0).
    virtual double GetNorthAngle(const SDouble2* pixel) = 0;
    // The image's corners and centre, on the outer edges of its pixels.
    virtual void GetBottomLeft(SDouble2* out) = 0;
    virtual void GetBottomRight(SDouble2* out) = 0;
    virtual void GetCentre(SDouble2* out) = 0;
    virtual void GetTopLeft(SDouble2* out) = 0;
    virtual void GetTopRight(SDouble2* out) = 0;
    virtual const GeodeticRef* GetGeodeticRef() = 0;
    // Left, top, right, bottom.
    virtual void GetPixelRect(double out[4]) = 0;
    virtual double GetAngle() = 0;
    // Metres.
    virtual double GetPixelGroundSize(const SDouble2* pixel, const SDouble2* direction) = 0;
    virtual double GetMaxPixelGroundSize(const SDouble2* pixel) = 0;
    virtual int32_t GetWidth() = 0;
    // Both return 1 for points that passed but are weak; *error gets 0 or the first failing check. A
    // null point or reference, or a reference without a datum, gives 0 with 0xc and keeps what the
    // calibration held.
    virtual int32_t SetCalibration2(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* proj1,
                                    const SDouble2* proj2, int32_t width, int32_t height,
                                    const GeodeticRef* ref, int32_t* error) = 0;
    virtual int32_t SetCalibration3(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* pixel3,
                                    const SDouble2* proj1, const SDouble2* proj2, const SDouble2* proj3,
                                    int32_t width, int32_t height, const GeodeticRef* ref,
                                    int32_t* error) = 0;
    virtual bool IsEqual(const IGeodeticCalibration* other) = 0;
    virtual void PixelToGeo(SDouble2* outGeo, const SDouble2* pixel) = 0;
    virtual void PixelToWGS84(SDouble2* outGeo, const SDouble2* pixel) = 0;
    virtual void PixelToProj(SDouble2* outProj, const SDouble2* pixel) = 0;
    virtual void ProjToPixel(SDouble2* outPixel, const SDouble2* proj) = 0;
    // Back to uncalibrated.
    virtual void Reset() = 0;
    virtual void SetSize(int32_t width, int32_t height, int32_t* error) = 0;
};

// Ranks the catalogue's datum rows by the words they share with a query.
class IGeodeticDatumFinder : public CObject {
public:
    // True when any row matched; a null query matches nothing.
    virtual bool Find(const StrW* query) = 0;
    // Matches of the last Find (0 before the first).
    virtual int32_t GetCount() = 0;
    // Index 0 to GetCount() - 1 (null outside); owned by the finder until the next Find.
    virtual SGeodeticDatumMatch* GetResult(int32_t index) = 0;
};
