// The geodetic globals: the datum and ellipsoid catalogue with its custom and shifted rows, the old
// datum names, and the ellipsoid series that the projections use.
#pragma once

#include "korvanel/Geodesy.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"

#include <cstdint>
#include <mutex>

// Error codes of the catalogue and the references.
constexpr int32_t kErrGeoInvalidSystem = 0x90000;
constexpr int32_t kErrGeoLatitudeRange = 0x90001;
constexpr int32_t kErrGeoUnknownEllipsoid = 0x9000a;
constexpr int32_t kErrGeoUnknownDatum = 0x90014;
constexpr int32_t kErrGeoInvalidDatum = 0x90015;
constexpr int32_t kErrGeoUnknownProjection = 0x9001e;
constexpr int32_t kErrGeoK0 = 0x90020;
constexpr int32_t kErrGeoLat0 = 0x90021;
constexpr int32_t kErrGeoLong0 = 0x90022;
constexpr int32_t kErrGeoLat1 = 0x90023;
constexpr int32_t kErrGeoLat2 = 0x90024;

// A custom or shifted row, or a custom ellipsoid: the record on the library heap.
struct SGeodeticDatumItem : CObject {
    SGeodeticDatum row{};
};
struct SGeodeticEllipsoidItem : CObject {
    SGeodeticEllipsoid record{};
};

// Code packing: up to four UTF-16 units from the top byte down (further ones are ignored).
uint32_t GeodeticEllipsoidCodeToKey(const char16_t* code);
// Fills every derived constant from a and the inverse flattening.
void GeodeticEllipsoidInit(SGeodeticEllipsoid& e, const char16_t* name, const char16_t* region,
                           const char16_t* citation, int32_t origin, uint8_t level, double a, double invF);
// Values in the stored form (engine frame, radians, factor); builds both matrices.
void GeodeticDatumInit(SGeodeticDatum& d, const char16_t* code, const char16_t* name, const char16_t* region,
                       const char16_t* citation, int32_t origin, uint8_t level, SGeodeticEllipsoid* ellipsoid,
                       double dX, double dY, double dZ, double rX, double rY, double rZ, double scale,
                       const SDouble2& refPosition, const SDouble2& refOffset);

// Series of the ellipsoid (Snyder, Map Projections: A Working Manual, USGS PP 1395, 1987, eqs. 3-5,
// 3-18, 3-21, 3-26), truncated after e^8 (e1^4 for the footpoint): errors below 1e-10 rad.
double ConformalLatitude(const SGeodeticEllipsoid& e, double phi);
double GeodeticLatitude(const SGeodeticEllipsoid& e, double chi);
double FootpointLatitude(const SGeodeticEllipsoid& e, double mu);
double MeridianArc(const SGeodeticEllipsoid& e, double phi);

class CGeodeticEllipsoids : public CObject {
public:
    CGeodeticEllipsoids();
    ~CGeodeticEllipsoids() override;
    // Exact code through the packed key; null and 0x9000a when missing or above maxLevel.
    virtual SGeodeticEllipsoid* FindByCode(const char16_t* code, uint8_t maxLevel, int32_t* error);
    // The custom record with exactly this a and 1/f, made when there is none.
    virtual SGeodeticEllipsoid* GetCustom(double a, double invF);
    virtual int32_t GetCount(uint8_t maxLevel);
    virtual void GetAll(SGeodeticEllipsoid** out, uint8_t maxLevel);

    // Guards this table's custom list and the datum table's custom and shifted lists.
    std::mutex lock;

private:
    CPtrList<SGeodeticEllipsoidItem> custom;
};

class CGeodeticDatums : public CObject {
public:
    CGeodeticDatums();
    ~CGeodeticDatums() override;
    // Case-insensitive (A-Z only); null and 0x90014 when missing or above maxLevel.
    virtual SGeodeticDatum* FindByCode(const char16_t* code, uint8_t maxLevel, int32_t* error);
    virtual SGeodeticDatum* GetCustom(SGeodeticEllipsoid* ellipsoid, double dX, double dY, double dZ, double rX,
                                      double rY, double rZ, double scale);
    // The datum in which the WGS 84 position + offset reads as position.
    virtual SGeodeticDatum* GetShifted(const SDouble2* position, const SDouble2* offset);
    virtual int32_t GetCount(uint8_t maxLevel);
    virtual void GetAll(SGeodeticDatum** out, uint8_t maxLevel);
    virtual bool IsKnown(const SGeodeticDatum* datum);

    CGeodeticEllipsoids* Ellipsoids() const { return ellipsoids; }

private:
    CPtrList<SGeodeticDatumItem> shifted;
    CPtrList<SGeodeticDatumItem> custom;
    CGeodeticEllipsoids* ellipsoids = nullptr;
};

class CGeodeticDatumsOld : public CObject {
public:
    explicit CGeodeticDatumsOld(CGeodeticDatums* datums) : datums(datums) {}
    ~CGeodeticDatumsOld() override = default;
    // The row of an old name (case-insensitive), looked up at level 1; null and 0x90014 when unknown.
    virtual SGeodeticDatum* FindByOldName(const char16_t* oldName, int32_t* error);
    // The last old name whose code is the row's; null and 0x90015 when there is none.
    virtual void GetOldName(const SGeodeticDatum* datum, const char16_t** oldName, int32_t* error);

private:
    CGeodeticDatums* datums; // not owned
};

class CGeodetics : public CObject {
public:
    CGeodetics();
    ~CGeodetics() override;
    virtual CGeodeticDatums* GetDatums();
    // Reserved for the datum lists of other chart families: they throw.
    virtual CGeodeticDatums* GetDatumsBSB();
    virtual CGeodeticDatums* GetDatumsNKF();
    virtual CGeodeticDatumsOld* GetDatumsOld();
    virtual CGeodeticDatums* GetDatumsKeldor3();
    virtual CGeodeticEllipsoids* GetEllipsoids();

    GeodeticRef defaultRef{};

private:
    CGeodeticDatums* datums = nullptr;
    CGeodeticDatumsOld* datumsOld = nullptr;
};

// Start step: registers the finalizer that deletes the globals, then creates them. When the
// allocation fails the global stays null.
void GeodeticsCreateGlobals();
// Null outside the started library.
CGeodetics* GeodeticsGetGlobals();
SGeodeticEllipsoid* GeodeticsWGS84Ellipsoid();
SGeodeticDatum* GeodeticsWGS84Datum();
SGeodeticDatum* GeodeticsRDOldDatum();
GeodeticRef* GeodeticsDefaultRef();
