// Section payloads of the chart file format.
#include "charts/RVK2Sections.h"

#include "charts/RVK2Errors.h"
#include "charts/RVK2Format.h"
#include "geodesy/Geodetics.h"

#include "foundation/io/Files.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/MultiByteBuf.h"

#include <cmath>
#include <cstring>

namespace {

// Windows Western European, one byte for each character. Reading and writing must use the same
// page.
constexpr uint32_t kCodePage = 1252;

} // namespace

// A 32-bit byte count and then the bytes: "abc" takes 4 + 3 = 7 bytes, an empty text 4.
void RVK2WriteText(RVK2Writer& w, const StrW& text) {
    const MultiByteBuf bytes = StrWToMultiByteBuf(text, kCodePage);
    w.U32(uint32_t(bytes.byteLength));
    w.Bytes(bytes.bytes, size_t(bytes.byteLength));
}

// A negative count or one past the data is a format error, as the stream reader has it.
bool RVK2ReadText(RVK2Reader& r, StrW& out) {
    const int32_t count = int32_t(r.U32());
    if (r.error)
        return false;
    // Compares the count with the bytes left instead of moving the pointer first, so no pointer
    // past the end is ever formed.
    if (count < 0 || size_t(count) > size_t(r.end - r.p)) {
        r.error = files::kErrFormat;
        return false;
    }
    out = count ? StrW(reinterpret_cast<const char*>(r.p), count, kCodePage) : StrW();
    r.p += count;
    return true;
}

// Takes 4 bytes: a 16-bit year, the month and the day. The weekday is decoded but not stored, and
// any time of day in the value is lost.
void RVK2WriteDate(RVK2Writer& w, DateTime value) {
    uint16_t y = 0, m = 0, d = 0, weekday;
    DecodeDateAndWeekday(value, y, m, d, weekday);
    w.U16(y), w.U8(m), w.U8(d);
}

bool RVK2ReadDate(RVK2Reader& r, DateTime& out) {
    // The three reads are separate initialisers and so run in file order. One check of r.error
    // after them is enough.
    const uint32_t y = r.U16(), m = r.U8(), d = r.U8();
    if (r.error)
        return false;
    // The bytes can be complete and still name no real day, such as month 13. That is a format
    // error too.
    if (!EncodeDateTry(uint16_t(y), uint16_t(m), uint16_t(d), out)) {
        r.error = files::kErrFormat;
        return false;
    }
    return true;
}

// The 4 bytes of the date, then hour, minute and second in one byte each and 16 bits of
// milliseconds: 9 bytes in all.
void RVK2WriteDateTime(RVK2Writer& w, DateTime value) {
    RVK2WriteDate(w, value);
    uint16_t h, mi, s, ms;
    DecodeTime(value, h, mi, s, ms);
    w.U8(h), w.U8(mi), w.U8(s), w.U16(ms);
}

bool RVK2ReadDateTime(RVK2Reader& r, DateTime& out) {
    const uint32_t y = r.U16(), m = r.U8(), d = r.U8(), h = r.U8(), mi = r.U8(), s = r.U8(), ms = r.U16();
    if (r.error)
        return false;
    if (!EncodeDateTimeTry(uint16_t(y), uint16_t(m), uint16_t(d), uint16_t(h), uint16_t(mi), uint16_t(s),
                           uint16_t(ms), out)) {
        r.error = files::kErrFormat;
        return false;
    }
    return true;
}

void RVK2WritePoint(RVK2Writer& w, const SDouble2& p) { w.F64(p.x), w.F64(p.y); }
SDouble2 RVK2ReadPoint(RVK2Reader& r) {
    // x is read in a statement of its own because it comes before y in the file.
    const double x = r.F64();
    return {x, r.F64()};
}

// Reads what WriteDatum stores after type 2: seven shift parameters in v[0] to v[6], then the
// ellipsoid's axis and inverse flattening. Null is returned with r.error set on short data,
// missing globals or a value out of range.
SGeodeticDatum* RVK2ReadCustomDatum(RVK2Reader& r) {
    CGeodetics* geodetics = GeodeticsGetGlobals();
    double v[9];
    for (double& x : v)
        x = r.F64();
    if (r.error)
        return nullptr;
    if (!geodetics)
        return r.error = kErrUnknownDatum, nullptr;
    // An ellipsoid needs a positive axis and a flattening below one; the rest must be finite.
    for (double x : v)
        if (!std::isfinite(x))
            return r.error = files::kErrFormat, nullptr;
    // v[8] is the inverse flattening, so above 1 means a flattening below 1: 298.25 passes, while
    // 0 or 1 is refused.
    if (!(v[7] > 0 && v[8] > 1))
        return r.error = files::kErrFormat, nullptr;
    // The ellipsoid comes first because the datum is looked up with it.
    SGeodeticEllipsoid* e = geodetics->GetEllipsoids()->GetCustom(v[7], v[8]);
    return geodetics->GetDatums()->GetCustom(e, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

namespace {

// Writes a type byte and the fields ReadDatum expects for it. On an error the writer may already
// hold bytes, but RVK2TagPayloadWrite then returns without handing them out.
int32_t WriteDatum(RVK2Writer& w, const SGeodeticDatum* d) {
    if (!d)
        return kErrUnknownDatum;
    if (d->origin == 1) {
        w.U8(1);
        RVK2WritePoint(w, d->refPosition);
        RVK2WritePoint(w, d->refOffset);
    } else if (d->origin == 2 || (d->origin == 0 && d->level > 2)) {
        // The reader finds built-in codes only up to level 2: others travel as their parameters.
        w.U8(2);
        // This order is the file's, and RVK2ReadCustomDatum takes the values back by position.
        for (double v : {d->dX, d->dY, d->dZ, d->rX, d->rY, d->rZ, d->scale})
            w.F64(v);
        w.F64(d->ellipsoid->a);
        w.F64(d->ellipsoid->invF);
    } else if (d->origin == 0) {
        w.U8(0);
        RVK2WriteText(w, StrW(d->code));
    } else {
        return kErrDatumType;
    }
    return 0;
}

SGeodeticDatum* ReadDatum(RVK2Reader& r) {
    CGeodetics* geodetics = GeodeticsGetGlobals();
    const uint32_t type = r.U8();
    if (r.error)
        return nullptr;
    if (!geodetics) {
        r.error = kErrUnknownDatum;
        return nullptr;
    }
    if (type == 0) {
        StrW code;
        if (!RVK2ReadText(r, code))
            return nullptr;
        // The limit of 2 matches the level test in WriteDatum; the two must change together, or a
        // datum written by its code would not be found again. The lookup's own error is passed on
        // through r.error.
        int32_t error = 0;
        SGeodeticDatum* d = geodetics->GetDatums()->FindByCode(code.chars, 2, &error);
        r.error = error;
        return d;
    }
    if (type == 1) {
        // The position is read before the offset, as WriteDatum stores them.
        const SDouble2 position = RVK2ReadPoint(r), offset = RVK2ReadPoint(r);
        return r.error ? nullptr : geodetics->GetDatums()->GetShifted(&position, &offset);
    }
    if (type == 2)
        return RVK2ReadCustomDatum(r);
    r.error = kErrDatumType;
    return nullptr;
}

} // namespace

std::vector<uint8_t> RVK2UpdatePayloadWrite(const CRVK2UpdateTag& tag) {
    RVK2Writer w;
    RVK2WriteText(w, *tag.GetText());
    RVK2WriteDateTime(w, tag.GetDate1());
    RVK2WriteDateTime(w, tag.GetDate2());
    RVK2WriteDateTime(w, tag.GetDate3());
    return w.bytes;
}

// The tag is changed only after the text and all three dates have been read, so a damaged section
// leaves it as it was.
int32_t RVK2UpdatePayloadRead(const uint8_t* data, size_t size, CRVK2UpdateTag& tag) {
    RVK2Reader r{data, data + size};
    r.shortError = files::kErrFormat;
    StrW text;
    DateTime d1, d2, d3;
    if (RVK2ReadText(r, text) && RVK2ReadDateTime(r, d1) && RVK2ReadDateTime(r, d2) && RVK2ReadDateTime(r, d3)) {
        tag.SetText(text);
        tag.SetDate1(d1), tag.SetDate2(d2), tag.SetDate3(d3);
    }
    return r.error;
}

namespace {

// Whole pixels, exact halves up; false for a value no int32 holds.
bool StoredCorner(double v, int32_t* out) {
    // The first half moves a corner from the pixel edge to a whole number, the second rounds. So
    // -0.5 becomes 0, 999.5 becomes 1000 and 10.2 becomes 11. The reader subtracts the 0.5 again,
    // giving 999.5 back for 1000.
    const double stored = std::floor((v + 0.5) + 0.5);
    // Written as a negated test so that a NaN, which fails each comparison, is refused as well.
    // Converting such a value to int32 would be undefined.
    if (!(stored >= double(INT32_MIN) && stored <= double(INT32_MAX)))
        return false;
    *out = int32_t(stored);
    return true;
}

} // namespace

int32_t RVK2BoundsPayloadWrite(const CRVK2BoundsTag& bounds, std::vector<uint8_t>& out) {
    const int32_t count = bounds.GetCount();
    // A count of 0 is allowed and stands for a chart without a polygon.
    if (count == 1 || count == 2)
        return kErrBoundsCount; // the reader would refuse the chart
    RVK2Writer w;
    w.U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const SPolygonEdgeD* p = bounds.GetPoint(i);
        int32_t x, y;
        if (!StoredCorner(p->x, &x) || !StoredCorner(p->y, &y))
            return files::kErrFormat;
        w.U32(uint32_t(x));
        w.U32(uint32_t(y));
    }
    // Reached only on success; a refused corner leaves the caller's buffer untouched.
    out = std::move(w.bytes);
    return 0;
}

int32_t RVK2BoundsPayloadRead(const uint8_t* data, size_t size, CRVK2BoundsTag& bounds) {
    RVK2Reader r{data, data + size};
    r.shortError = files::kErrFormat;
    const int32_t count = int32_t(r.U32());
    if (r.error)
        return r.error;
    if (count < 0 || count == 1 || count == 2)
        return kErrBoundsCount;
    // Each corner takes 8 bytes, so with 24 bytes left a count of 3 passes and 4 is refused.
    if (size_t(count) > size_t(r.end - r.p) / 8) // checked before anything is added
        return files::kErrFormat;
    bounds.Clear();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = int32_t(r.U32()), y = int32_t(r.U32());
        bounds.AddPoint({x - 0.5, y - 0.5});
    }
    return r.error;
}

// Takes unsigned values on purpose: a negative number cast by the caller becomes very large and
// fails. The limits are 1048575 and 47, both allowed.
bool RVK2TagNumbersValid(uint32_t number1, uint32_t number2) { return number1 <= 0xFFFFF && number2 <= 47; }

// The GUID goes back to the caller and not into the tag, because a null one is replaced at the end
// of the payload read. The numbers are set only once both are valid.
int32_t RVK2ReadTagHead(RVK2Reader& r, GUID& guid, CRVK2Tag& tag) {
    r.Bytes(&guid, sizeof guid);
    const uint32_t number1 = r.U32(), number2 = r.U32();
    if (r.error)
        return r.error;
    if (!RVK2TagNumbersValid(number1, number2))
        return files::kErrFormat;
    tag.SetNumber1(int32_t(number1));
    tag.SetNumber2(int32_t(number2));
    return 0;
}

int32_t RVK2TagPayloadWrite(const CRVK2Tag& tag, std::vector<uint8_t>& out) {
    // Values the reader refuses are refused here, so that no rewrite leaves a chart that cannot load.
    if (!RVK2TagNumbersValid(uint32_t(tag.GetNumber1()), uint32_t(tag.GetNumber2())))
        return files::kErrFormat;
    // The links are looked through before anything is written. The reader accepts only types 0 and
    // 1.
    for (int32_t i = 0; i < tag.GetLinkCount(); ++i) {
        int32_t key;
        StrW name, value;
        tag.GetLink(i, &key, &name, &value);
        if (key != 0 && key != 1)
            return kErrLinkType;
    }
    const int32_t count = tag.GetCalibrationCount();
    if (count != 2 && count != 3)
        return kErrPointCount;
    RVK2Writer w;
    w.Bytes(tag.GetGUID(), sizeof(GUID));
    w.U32(uint32_t(tag.GetNumber1()));
    w.U32(uint32_t(tag.GetNumber2()));
    // The order of the texts is fixed by the file, not by their numbers. RVK2TagPayloadRead goes
    // through the same lists, so a change here must be made there as well.
    for (int n : {10, 9, 7, 8, 1, 2})
        RVK2WriteText(w, *tag.GetText(n));
    w.U16(tag.GetNumber16());
    RVK2WriteText(w, *tag.GetText(11));
    RVK2WriteDate(w, tag.GetDate());
    for (int n : {3, 5, 6, 13, 15, 14, 12, 16, 17})
        RVK2WriteText(w, *tag.GetText(n));
    // One byte says whether the dated values follow. When it is 0 nothing is stored for them, and
    // the next text comes at once.
    w.U8(tag.GetDatedValuesPresent() ? 1 : 0);
    if (tag.GetDatedValuesPresent()) {
        w.F64(tag.GetDatedValue1());
        RVK2WriteDate(w, tag.GetDatedValuesDate());
        w.F64(tag.GetDatedValue2());
    }
    RVK2WriteText(w, *tag.GetText(4));
    w.U32(uint32_t(tag.GetLinkCount()));
    for (int32_t i = 0; i < tag.GetLinkCount(); ++i) {
        int32_t key;
        StrW name, value;
        tag.GetLink(i, &key, &name, &value);
        w.U8(uint32_t(key));
        RVK2WriteText(w, name);
        RVK2WriteText(w, value);
    }
    w.U8(uint32_t(count));
    // All pixel points come first and then all projected points, not in pairs. With 3 points that
    // is 6 times 16 bytes, 96 in all.
    for (int32_t i = 0; i < count && i < 3; ++i)
        RVK2WritePoint(w, *tag.GetCalibrationPixel(i));
    for (int32_t i = 0; i < count && i < 3; ++i)
        RVK2WritePoint(w, *tag.GetCalibrationProj(i));
    const GeodeticRef* ref = tag.GetGeodeticRef();
    int32_t error = 0;
    // The code byte decides what follows: 0 is Mercator with a datum, 1 is RD with nothing more, 2
    // is transverse Mercator with k0, Long0 and a datum. Other references cannot be stored.
    if (ref->kind == kGeodeticKindProjection && ref->projection == kProjectionMercator) {
        w.U8(0);
        error = WriteDatum(w, ref->datum);
    } else if (ref->kind == kGeodeticKindProjection && ref->projection == kProjectionRD) {
        w.U8(1);
    } else if (ref->kind == kGeodeticKindProjection && ref->projection == kProjectionTransverseMercator) {
        w.U8(2);
        w.F64(ref->k0);
        w.F64(ref->Long0);
        error = WriteDatum(w, ref->datum);
    } else {
        error = kErrProjection;
    }
    if (error)
        return error;
    w.U8(tag.GetByte1());
    const int32_t format = tag.GetSourceFormat();
    if (format < 0 || format > 2)
        return kErrSourceFormat;
    // Source formats 0 and 1 are stored as they are and 2 is stored as 3. The reader maps 3 back
    // to 2 and refuses a stored 2.
    w.U8(format == 2 ? 3 : uint32_t(format));
    out = std::move(w.bytes);
    return 0;
}

int32_t RVK2TagPayloadRead(const uint8_t* data, size_t size, CRVK2Tag& tag, uint32_t* warnings) {
    *warnings = 0;
    // The tag is filled while reading, so after an error it holds only the part read so far and
    // must not be used as a chart's tag.
    tag.Clear();
    RVK2Reader r{data, data + size};
    r.shortError = files::kErrFormat;
    GUID guid;
    if (const int32_t error = RVK2ReadTagHead(r, guid, tag))
        return error;
    struct Expected {
        int n;
        uint32_t warning;
    };
    // These six texts may be empty, but each empty one sets its own warning bit. The texts read
    // further down raise none.
    for (const Expected& e : {Expected{10, kRVK2WarnText10}, Expected{9, kRVK2WarnText9}, Expected{7, kRVK2WarnText7},
                              Expected{8, kRVK2WarnText8}, Expected{1, kRVK2WarnText1}, Expected{2, kRVK2WarnText2}}) {
        StrW text;
        if (!RVK2ReadText(r, text))
            return r.error;
        if (text.length == 0)
            *warnings |= e.warning;
        tag.SetText(e.n, text);
    }
    // No check is needed here: a short read stays in r.error and the next RVK2ReadText returns
    // false on it.
    tag.SetNumber16(uint16_t(r.U16()));
    StrW text;
    if (!RVK2ReadText(r, text))
        return r.error;
    tag.SetText(11, text);
    DateTime date;
    if (!RVK2ReadDate(r, date))
        return r.error;
    tag.SetDate(date);
    for (int n : {3, 5, 6, 13, 15, 14, 12, 16, 17}) {
        if (!RVK2ReadText(r, text))
            return r.error;
        tag.SetText(n, text);
    }
    const bool present = r.U8() != 0;
    if (present) {
        // The date lies between the two values in the file, so the first is kept aside until the
        // date has been read.
        const double v1 = r.F64();
        DateTime when = 0;
        if (!RVK2ReadDate(r, when))
            return r.error;
        tag.SetDatedValues(true, v1, r.F64(), when);
    }
    if (!RVK2ReadText(r, text))
        return r.error;
    tag.SetText(4, text);
    const int32_t links = int32_t(r.U32());
    if (r.error)
        return r.error;
    // Each link takes at least 9 bytes: a count past the data is refused before anything is made.
    if (links < 0 || size_t(links) > size_t(r.end - r.p) / 9)
        return files::kErrFormat;
    // An unknown link type ends the read with its own error, before the link's texts are looked
    // at.
    for (int32_t i = 0; i < links; ++i) {
        const uint32_t type = r.U8();
        StrW name, value;
        if (r.error)
            return r.error;
        if (type > 1)
            return kErrLinkType;
        if (!RVK2ReadText(r, name) || !RVK2ReadText(r, value))
            return r.error;
        tag.AddLink(int32_t(type), name, value);
    }
    const uint32_t count = r.U8();
    if (r.error)
        return r.error;
    if (count != 2 && count != 3)
        return kErrPointCount;
    // Zeroed, so that with 2 points the third pair passed to SetCalibration is (0, 0) and not
    // leftover memory.
    SDouble2 pixel[3] = {}, proj[3] = {};
    for (uint32_t i = 0; i < count; ++i)
        pixel[i] = RVK2ReadPoint(r);
    for (uint32_t i = 0; i < count; ++i)
        proj[i] = RVK2ReadPoint(r);
    tag.SetCalibration(int32_t(count), pixel[0], pixel[1], pixel[2], proj[0], proj[1], proj[2]);
    const uint32_t code = r.U8();
    // Also catches data that ended among the calibration points, whose reads were not checked one
    // by one.
    if (r.error)
        return r.error;
    GeodeticRef ref;
    if (code == 0) {
        SGeodeticDatum* d = ReadDatum(r);
        // ReadDatum can return null without an error, when a lookup finds nothing; that case is
        // reported as an unknown datum.
        if (!d)
            return r.error ? r.error : kErrUnknownDatum;
        GeodeticRefInitMercator(&ref, 0, d);
    } else if (code == 1) {
        // An RD reference stores no datum in the file, so the built-in one has to be available
        // before the reference is made.
        if (!GeodeticsRDOldDatum())
            return kErrUnknownDatum;
        GeodeticRefInitRD(&ref);
    } else if (code == 2) {
        const double k0 = r.F64(), long0 = r.F64();
        SGeodeticDatum* d = ReadDatum(r);
        if (!d)
            return r.error ? r.error : kErrUnknownDatum;
        GeodeticRefInitTransverseMercator(&ref, k0, 0, long0, d);
    } else {
        return kErrProjection;
    }
    tag.SetGeodeticRef(ref);
    tag.SetByte1(uint8_t(r.U8()));
    const uint32_t format = r.U8();
    // One check for both bytes just read, made before the format is judged, so that short data is
    // not reported as a wrong source format.
    if (r.error)
        return r.error;
    if (format != 0 && format != 1 && format != 3)
        return kErrSourceFormat;
    tag.SetSourceFormat(format == 3 ? 2 : int32_t(format));
    static const GUID zero = kGUIDNull;
    // A null GUID in the file means none was stored. One is made from the whole payload instead,
    // and the warning tells the caller that it did not come from the file.
    if (std::memcmp(&guid, &zero, sizeof guid) == 0) {
        files::GUIDFromDataXor(data, &guid, int32_t(size));
        *warnings |= kRVK2WarnNoGUID;
    }
    tag.SetGUID(guid);
    return 0;
}
