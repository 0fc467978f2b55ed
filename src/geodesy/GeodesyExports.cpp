// Exports of the geodesy that are more than the operation itself: the globals, code text and the
// datum finder's handle.
#include "korvanel/Geodesy.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/HandleKind.h"
#include "foundation/core/NullArgs.h"
#include "geodesy/Calibration.h"
#include "geodesy/DatumFinder.h"
#include "geodesy/Geodetics.h"

#include "foundation/maths/Numeric.h"
#include "foundation/text/StrW.h"

namespace {

// Null for null or a handle of another kind.
CGeodeticDatumFinder* ToFinder(KvGeodeticDatumFinder* handle) {
    return HandleObjectOf<CGeodeticDatumFinder>(handle);
}

// The calibration counterpart of ToFinder: null for null or a handle of another kind, which the
// exports below test with AnyNull.
CGeodeticCalibration* ToCalibration(KvGeodeticCalibration* handle) {
    return HandleObjectOf<CGeodeticCalibration>(handle);
}

} // namespace

// Each output is optional, and a null pointer skips it. The call without arguments is the internal
// overload that returns the globals object.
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

// Unpacks up to four characters from the key, highest byte first, and stops at the first zero
// byte. 0x41420000 gives "AB", and a key of 0 gives an empty text.
void GeodeticEllipsoidCodeToStr(StrW* out, uint32_t key) {
    if (!StrWIsLibraryRecord(out))
        return;
    // Room for four characters and the terminator.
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
    // The cast to CObject comes first because a handle carries the address of the CObject base. A
    // null finder stays null through both casts, so failure reaches the caller as a null handle.
    return reinterpret_cast<KvGeodeticDatumFinder*>(static_cast<CObject*>(GeodeticDatumFinderNew(maxLevel)));
}

// An exhausted heap during a search answers false with the matches made so far.
bool GeodeticDatumFinderFind(KvGeodeticDatumFinder* finder, const StrW* query) {
    // A null query returns here, before Find can clear the list, so the results of the previous
    // search remain readable.
    if (AnyNull(ToFinder(finder), query))
        return false;
    try {
        return ToFinder(finder)->Find(query);
    } catch (...) {
        return false;
    }
}

int32_t GeodeticDatumFinderGetCount(KvGeodeticDatumFinder* finder) {
    if (AnyNull(ToFinder(finder)))
        return 0;
    // The count of the latest search, 0 before the first one.
    return ToFinder(finder)->GetCount();
}

// The result points into the finder's own match list, so the caller must not free it, and the next
// search makes it invalid.
const SGeodeticDatumMatch* GeodeticDatumFinderGetResult(KvGeodeticDatumFinder* finder, int32_t index) {
    if (AnyNull(ToFinder(finder)))
        return nullptr;
    CGeodeticDatumFinder* f = ToFinder(finder);
    return index >= 0 && index < f->GetCount() ? f->GetResult(index) : nullptr;
}

KvGeodeticCalibration* GeodeticCalibrationCreate() {
    // Exceptions are turned into a null handle here so that none leaves the exported function.
    try {
        return reinterpret_cast<KvGeodeticCalibration*>(static_cast<CObject*>(ObjectCreate<CGeodeticCalibration>()));
    } catch (...) {
        return nullptr;
    }
}

int32_t ValidateCalibration2(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* proj1,
                             const SDouble2* proj2, int32_t width, int32_t height, const GeodeticRef* ref,
                             int32_t* error) {
    // Has to come before the null test, which writes through error without checking it.
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(pixel1, pixel2, proj1, proj2, ref)) {
        *error = kErrorInvalidParameter;
        // 0 is also the answer for good points, so a caller has to read *error to tell rejection
        // from success; 1 means the points passed but are weak.
        return 0;
    }
    return ValidateCalibrationPoints2(pixel1, pixel2, proj1, proj2, width, height, ref, error);
}

int32_t ValidateCalibration3(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* pixel3,
                             const SDouble2* proj1, const SDouble2* proj2, const SDouble2* proj3, int32_t width,
                             int32_t height, const GeodeticRef* ref, int32_t* error) {
    // Same order as in ValidateCalibration2: the error slot is prepared before anything writes to
    // it.
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(pixel1, pixel2, pixel3, proj1, proj2, proj3, ref)) {
        *error = kErrorInvalidParameter;
        return 0;
    }
    return ValidateCalibrationPoints3(pixel1, pixel2, pixel3, proj1, proj2, proj3, width, height, ref, error);
}

// The destination calibration comes before the source: in is a pixel of from, and out receives the
// pixel of the same place in to. If a pointer is null or a handle is of the wrong kind, out keeps
// its old value.
void PixTransform(SDouble2* out, KvGeodeticCalibration* to, const SDouble2* in, KvGeodeticCalibration* from) {
    if (AnyNull(out, ToCalibration(to), in, ToCalibration(from)))
        return;
    PixTransformPixel(out, ToCalibration(to), in, ToCalibration(from));
}

void PixTransform1(int32_t out[2], KvGeodeticCalibration* to, const int32_t in[2], KvGeodeticCalibration* from) {
    if (AnyNull(out, ToCalibration(to), in, ToCalibration(from)))
        return;
    // The input is copied before out is written, so both may be the same array.
    const SDouble2 p{double(in[0]), double(in[1])};
    SDouble2 q;
    PixTransformPixel(&q, ToCalibration(to), &p, ToCalibration(from));
    // Rounding happens once, on the final pixel; the transform itself runs in doubles.
    out[0] = RoundD(q.x), out[1] = RoundD(q.y);
}

void PixTransform2(int32_t out[2], KvGeodeticCalibration* to, const SDouble2* in, KvGeodeticCalibration* from) {
    if (AnyNull(out, ToCalibration(to), in, ToCalibration(from)))
        return;
    // The transform needs a double target, so the result passes through q before it is rounded
    // into the integer output.
    SDouble2 q;
    PixTransformPixel(&q, ToCalibration(to), in, ToCalibration(from));
    out[0] = RoundD(q.x), out[1] = RoundD(q.y);
}

void PixTransform3(SDouble2* out, KvGeodeticCalibration* to, const int32_t in[2], KvGeodeticCalibration* from) {
    if (AnyNull(out, ToCalibration(to), in, ToCalibration(from)))
        return;
    // Integer pixels convert to double exactly, and the result is left unrounded, so out keeps the
    // fraction.
    const SDouble2 p{double(in[0]), double(in[1])};
    PixTransformPixel(out, ToCalibration(to), &p, ToCalibration(from));
}
