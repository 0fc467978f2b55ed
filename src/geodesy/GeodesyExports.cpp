// Exports of the geodesy that are more than the operation itself: the globals, code text and the
// datum finder's handle.
#include "korvanel/Geodesy.h"

#include "geodesy/DatumFinder.h"
#include "geodesy/Geodetics.h"

#include "foundation/text/StrW.h"

namespace {

CGeodeticDatumFinder* ToFinder(KvGeodeticDatumFinder* handle) {
    return static_cast<CGeodeticDatumFinder*>(reinterpret_cast<CObject*>(handle));
}

} // namespace

void GeodeticsGetGlobals(KvGeodetics** geodetics, SGeodeticEllipsoid** wgs84Ellipsoid, SGeodeticDatum** wgs84Datum,
                         SGeodeticDatum** rdOldDatum, GeodeticRef** defaultRef) {
    if (geodetics)
        *geodetics = reinterpret_cast<KvGeodetics*>(static_cast<CObject*>(GeodeticsGetGlobals()));
    if (wgs84Ellipsoid)
        *wgs84Ellipsoid = GeodeticsWGS84Ellipsoid();
    if (wgs84Datum)
        *wgs84Datum = GeodeticsWGS84Datum();
    if (rdOldDatum)
        *rdOldDatum = GeodeticsRDOldDatum();
    if (defaultRef)
        *defaultRef = GeodeticsDefaultRef();
}

void GeodeticEllipsoidCodeToStr(StrW* out, uint32_t key) {
    char16_t code[5];
    int32_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char16_t c = char16_t((key >> shift) & 0xff);
        if (c == 0)
            break;
        code[n++] = c;
    }
    code[n] = 0;
    out->Assign(code, n);
}

KvGeodeticDatumFinder* GeodeticDatumFinderCreate(uint8_t maxLevel) {
    return reinterpret_cast<KvGeodeticDatumFinder*>(static_cast<CObject*>(GeodeticDatumFinderNew(maxLevel)));
}

bool GeodeticDatumFinderFind(KvGeodeticDatumFinder* finder, const StrW* query) { return ToFinder(finder)->Find(query); }

int32_t GeodeticDatumFinderGetCount(KvGeodeticDatumFinder* finder) { return ToFinder(finder)->GetCount(); }

const SGeodeticDatumMatch* GeodeticDatumFinderGetResult(KvGeodeticDatumFinder* finder, int32_t index) {
    CGeodeticDatumFinder* f = ToFinder(finder);
    return index >= 0 && index < f->GetCount() ? f->GetResult(index) : nullptr;
}
