// The elevation file: reader, data reader, height encoding and the writer with its resampling onto a
// local horizontal plane.
#include "grid/ElevationFile.h"

#include "grid/GridFile.h"

#include "bitmap/HeapBlock.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/maths/Numeric.h"
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads and writes an elevation raster as one binary file: a header, then one 32-bit word per
// cell, row after row. OpenElevationFile checks the header against the file size and leaves
// dimensions, data offset and calibration in the CGridFile. ReadElevationData opens the file again
// and decodes a rectangle from those fields, so it needs a successful open first.
// SaveElevationFile goes the other way: it checks projection and datum, resamples onto a plane
// when asked, encodes the cells and then writes. The header fields carry no tags, so reader and
// writer must keep the same field order.
constexpr uint8_t kElevationFileSignature[12] = {8, 0, 0, 0, 'm', 'v', 'd', 'e', 'm', '1', '.', '0'};
constexpr int32_t kErrorUnknownProjection = 0x9001e;
constexpr int32_t kElevationFileErrorInvalidProjection = 0x9001f;
constexpr int32_t kErrorInvalidK0 = 0x90020;
constexpr int32_t kErrorInvalidLat0 = 0x90021;
constexpr int32_t kErrorTooClose = 0x9002c;

// These numbers are stored in the file. Changing one would make existing files open with another
// projection or fail.
enum : uint8_t {
    kCodeEquidistantCylindrical = 2,
    kCodeMercator = 3,
    kCodeTransverseMercator = 4,
    kCodeRD = 5,
    kCodeHorizontal = 6,
};

// Inset of the horizontal grid on every side, in cells.
constexpr int32_t kHorizontalInset = 20;

// The calibration is built from the edges, W, H, code, param2 and the datum name. The other fields
// are read to keep the stream in step with the layout.
struct SHeader {
    int32_t W = 0, H = 0;
    uint8_t code = 0;
    double param1 = 0, param2 = 0, cellX = 0, cellY = 0;
    StrW datumName;
    double west = 0, east = 0, south = 0, north = 0;
};

bool ReadDoubles(CStream* s, double* v, int32_t n, int32_t* error) { return StreamReadBuf(s, v, n * 8, error); }

// Reads in the order SaveElevationFile writes and stops at the first failure. Name and description
// go straight into gridFile, so they may already be changed when a later field fails.
bool ElevationFileReadHeader(CStream* s, CGridFile* gridFile, SHeader* h, int32_t* error) {
    uint8_t signature[12];
    if (!StreamReadBuf(s, signature, 12, error) ||
        !StreamMagicCompare(signature, kElevationFileSignature, 12, error))
        return false;
    if (!StreamReadStrA(s, &gridFile->name, error) || !StreamReadStrA(s, &gridFile->description, error) ||
        !StreamReadBuf(s, &h->W, 4, error) || !StreamReadBuf(s, &h->H, 4, error) ||
        !StreamReadBuf(s, &h->code, 1, error) || !ReadDoubles(s, &h->param1, 1, error) ||
        !ReadDoubles(s, &h->param2, 1, error) || !ReadDoubles(s, &h->cellX, 1, error) ||
        !ReadDoubles(s, &h->cellY, 1, error) || !StreamReadStrA(s, &h->datumName, error))
        return false;
    double edges[4];
    if (!ReadDoubles(s, edges, 4, error))
        return false;
    // The file order is west, east, south, north, not two corner pairs.
    h->west = edges[0];
    h->east = edges[1];
    h->south = edges[2];
    h->north = edges[3];
    return true;
}

// Ties two opposite outer corners of the raster to projected coordinates. Codes 2 and 3 store
// their edges as latitude and longitude, which have to be projected first; codes 4 and 5 store
// projected coordinates already. When the datum is not found, no calibration is set.
void CalibrateFromHeader(CGridFile* gridFile, const SHeader& h, int32_t* error) {
    SGeodeticDatum* datum = GeodeticsGetGlobals()->GetDatumsOld()->FindByOldName(h.datumName.length ? h.datumName.chars : u"", error);
    if (!datum)
        return;
    GeodeticRef ref;
    // Geographic pairs hold latitude in x and longitude in y, hence south before west. The
    // projected pairs in the cases below hold the easting first.
    SDouble2 southWest{h.south, h.west}, northEast{h.north, h.east};
    switch (h.code) {
    case kCodeEquidistantCylindrical:
        GeodeticRefInitEquidistantCylindrical(&ref, 0.0, 0.0, datum);
        GeoToEquidistantCylindrical(&southWest, &southWest, &ref);
        GeoToEquidistantCylindrical(&northEast, &northEast, &ref);
        break;
    case kCodeMercator:
        GeodeticRefInitMercator(&ref, 0.0, datum);
        GeoToMercator(&southWest, &southWest, &ref);
        GeoToMercator(&northEast, &northEast, &ref);
        break;
    case kCodeTransverseMercator:
        // Scale 0.9996 and latitude 0 are fixed here because the header carries just the central
        // meridian, in param2. SaveElevationFile refuses other values, which could not be restored
        // on reading.
        GeodeticRefInitTransverseMercator(&ref, 0.9996, 0.0, h.param2, datum);
        southWest = {h.west, h.south};
        northEast = {h.east, h.north};
        break;
    case kCodeRD:
        GeodeticRefInitRD(&ref);
        southWest = {h.west, h.south};
        northEast = {h.east, h.north};
        break;
    case kCodeHorizontal:
        *error = kElevationFileErrorInvalidProjection;
        return;
    default:
        *error = kErrorUnknownProjection;
        return;
    }
    // Pixel centres lie on whole numbers, so the outer edges are half a pixel further out. With W
    // = 100 and H = 50 the corners are (-0.5, 49.5) in the south-west and (99.5, -0.5) in the
    // north-east.
    const SDouble2 p0{-0.5, h.H - 0.5}, p1{h.W - 0.5, -0.5};
    CGeodeticCalibration calibration;
    calibration.SetCalibration2(&p0, &p1, &southWest, &northEast, h.W, h.H, &ref, error);
    if (*error == 0)
        gridFile->SetCalibrationFrom(&calibration);
}

// The new raster of the horizontal save.
struct SHorizontal {
    int32_t W = 0, H = 0;
    double param1 = 0, param2 = 0;
    double west = 0, east = 0, south = 0, north = 0;
    double d = 0; // cell size, metres
    GeodeticRef plane;
};

// Treats v as a row vector: the first three rows of m carry the axes and row 3 the translation. A
// matrix laid out for column vectors would have to be transposed first.
SDouble3 ElevationFileTransform(const SDouble3& v, const SDouble4x4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
}

// The plane around the model's centre and the square cells that cover the model there, inset by 20
// cells on every side.
void PlanHorizontal(CGeodeticCalibration* calibration, SHorizontal* result, int32_t* error) {
    const int32_t W = calibration->GetWidth(), H = calibration->GetHeight();
    // The middle in pixel coordinates: for W = 100 it is 49.5, between pixels 49 and 50.
    const SDouble2 centre{W / 2.0 - 0.5, H / 2.0 - 0.5};
    SDouble2 origin;
    calibration->PixelToWGS84(&origin, &centre);
    result->param1 = origin.x;
    result->param2 = origin.y;
    SGeodeticEllipsoid* wgs84 = GeodeticsWGS84Ellipsoid();
    const SDouble3 origin3{origin.x, origin.y, 0};
    GeodeticRefInitHorizontal(&result->plane, &origin3, GeodeticsWGS84Datum());
    const SDouble4x4& toPlane = GeodeticRefGlbToHor(result->plane);

    // In the plane x runs north and y runs east, so local.x feeds the N bounds and local.y the E
    // bounds. If no point yields a comparable number, these start values remain and the span test
    // below refuses the plane.
    double minN = 3.4028234663852886e38, maxN = -3.4028234663852886e38;
    double minE = minN, maxE = maxN;
    auto include = [&](double px, double py) {
        const SDouble2 pixel{px, py};
        SDouble2 geo;
        calibration->PixelToWGS84(&geo, &pixel);
        SDouble3 global;
        GeoToGlobal2(&global, &geo, wgs84);
        const SDouble3 local = ElevationFileTransform(global, toPlane);
        minN = std::min(minN, local.x);
        maxN = std::max(maxN, local.x);
        minE = std::min(minE, local.y);
        maxE = std::max(maxE, local.y);
    };
    // Visits the pixel corners along the outline. This loop takes the top and bottom edges with
    // all four corners, from W - 0.5 down to -0.5; the next one takes the sides without repeating
    // the corners.
    for (int32_t x = W; x >= 0; --x) {
        include(x - 0.5, -0.5);
        include(x - 0.5, H - 0.5);
    }
    for (int32_t y = H - 1; y >= 1; --y) {
        include(-0.5, y - 0.5);
        include(W - 0.5, y - 0.5);
    }
    const SDouble2 across{1, 0}, down{0, 1};
    // Averaging the two directions gives one size for square cells: 30 m across and 20 m down
    // become 25 m.
    const double d =
        (calibration->GetPixelGroundSize(&centre, &across) + calibration->GetPixelGroundSize(&centre, &down)) / 2;
    // Cell counts must stay countable: a cell size of nothing gives no plane.
    const double span = std::max({std::fabs(minN), std::fabs(maxN), std::fabs(minE), std::fabs(maxE)});
    // Written as !(d > 0) so that a NaN is refused too. The limit of 1e9 cells keeps each bound,
    // and the difference of two bounds, within a 32-bit integer.
    if (!(d > 0) || !std::isfinite(span) || span / d > 1e9) {
        *error = kErrorTooClose;
        return;
    }
    // The bounds snap outwards to whole cells before the inset is taken off. With d = 10, minE =
    // -1005 and maxE = 1005, e0 is -101 and e1 is 101, so west is -810, east is 810 and W is 162.
    const int32_t e0 = FloorD(minE / d), e1 = CeilD(maxE / d), n0 = FloorD(minN / d), n1 = CeilD(maxN / d);
    result->west = (e0 + kHorizontalInset) * d;
    result->east = (e1 - kHorizontalInset) * d;
    result->south = (n0 + kHorizontalInset) * d;
    result->north = (n1 - kHorizontalInset) * d;
    // A model spanning 40 cells or fewer has nothing left after the inset; its count becomes 0
    // rather than negative.
    result->W = std::max(0, e1 - e0 - 2 * kHorizontalInset);
    result->H = std::max(0, n1 - n0 - 2 * kHorizontalInset);
    result->d = d;
}

// Each cell of the plane takes the model's cell nearest to it; outside the model it has no data.
void ResampleToHorizontal(CGeodeticCalibration* calibration, const SDEMSample* cells, const SHorizontal& plane,
                          SDEMSample* target) {
    const int32_t W = calibration->GetWidth(), H = calibration->GetHeight();
    // The mapping runs backwards, from target cell through the plane and WGS84 to a model pixel,
    // so each target cell is set once and no holes appear between scattered source cells.
    const SDouble4x4& toGlobal = GeodeticRefHorToGlb(plane.plane);
    SGeodeticEllipsoid* wgs84 = GeodeticsWGS84Ellipsoid();
    const SHorizontal* result = &plane;
    const double d = plane.d;
    for (int32_t r = 0; r < result->H; ++r)
        for (int32_t c = 0; c < result->W; ++c) {
            // A cell off the centres, as files already written were sampled.
            const SDouble3 local{result->north - (r - 0.5) * d, result->west + (c - 0.5) * d, 0};
            const SDouble3 global = ElevationFileTransform(local, toGlobal);
            SDouble3 geo;
            GlobalToGeo(&geo, &global, wgs84);
            const SDouble2 position{geo.x, geo.y};
            SDouble2 pixel;
            calibration->WGS84ToPixel(&pixel, &position);
            SDEMSample& cell = target[int64_t(r) * result->W + c];
            // The range is tested before rounding, because a huge value does not fit the integer
            // result. A NaN fails these comparisons as well, and both cases get index -1 and end
            // up without data.
            const bool inside = pixel.x > -1e9 && pixel.x < 1e9 && pixel.y > -1e9 && pixel.y < 1e9;
            const int32_t col = inside ? RoundD(pixel.x) : -1, row = inside ? RoundD(pixel.y) : -1;
            // The whole sample is copied, flags included, so a no-data cell of the model stays
            // one.
            if (col >= 0 && col < W && row >= 0 && row < H)
                cell = cells[int64_t(row) * W + col];
            else
                cell.flags = 1;
        }
}

bool ElevationFileWriteDoubles(CStream* s, const double* v, int32_t n, int32_t* error) {
    return StreamWriteBuf(s, v, n * 8, error);
}

} // namespace

// The clamp keeps the result within 24 bits, clear of the flag byte: -16384 m gives 0 and 16383 m
// gives 0xFFFE00. A height of 100 m gives 51200 + 8388608 = 0x80C800.
uint32_t EncodeHeight(float height) {
    const float clamped = std::clamp(height, -16384.0f, 16383.0f);
    return uint32_t(RoundF(clamped * 512) + 8388608);
}

// Fills gridFile before the size check, so its fields may be set even when *error reports a
// failure.
void OpenElevationFile(const StrW& fileName, CGridFile* gridFile, int32_t* error) {
    *error = 0;
    CBufferedFileStream stream(fileName, kFileOpenRead, 4096, error);
    if (*error != 0)
        return;
    SHeader h;
    if (ElevationFileReadHeader(&stream, gridFile, &h, error)) {
        gridFile->cols = h.W;
        gridFile->rows = h.H;
        gridFile->fileName = fileName;
        gridFile->dataFileName = fileName;
        gridFile->SetDataType(kGridSampleFloat32);
        gridFile->formatKind = kGridFileElevation;
        // The words start where the header reading stopped; the header has strings of varying
        // length, so the offset cannot be a constant.
        gridFile->dataOffset = stream.GetPosition();
        // The cells must be in the file before anyone allocates for them.
        const bool finite = std::isfinite(h.west) && std::isfinite(h.east) && std::isfinite(h.south) &&
                            std::isfinite(h.north) && std::isfinite(h.param2);
        // The product is formed in 64 bits and compared with the whole words left in the file. A
        // raster of 100 x 50 needs 20000 bytes after the header; with 19999 the division gives
        // 4999 and the file is refused.
        if (h.W < 0 || h.H < 0 || !finite || int64_t(h.W) * h.H > (stream.GetSize() - gridFile->dataOffset) / 4)
            *error = kErrorFileFormat;
        else
            CalibrateFromHeader(gridFile, h, error);
    }
    // Kept apart from *error so that closing cannot overwrite the outcome of the reading.
    int32_t closeError = 0;
    stream.Close(true, &closeError);
}

// Decodes the rectangle, or the whole grid when rect is null, into tightly packed arrays of w x h
// entries. Right and bottom are exclusive, and the rectangle must lie inside the grid. Masks is
// written for each cell, so it is not optional.
void ReadElevationData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) {
    *error = 0;
    CFileStream stream(gridFile->dataFileName, kFileOpenRead, error);
    if (*error != 0)
        return;
    const int64_t W = gridFile->cols;
    const int64_t w = rect ? rect->right - rect->left : W;
    const int64_t h = rect ? rect->bottom - rect->top : gridFile->rows;
    // With W = 100, top = 2 and left = 10, reading starts 210 cells, or 840 bytes, after the
    // header.
    const int64_t start = gridFile->dataOffset + (rect ? (int64_t(rect->top) * W + rect->left) * 4 : 0);
    HeapBlock<uint32_t> row(w);
    auto* out = static_cast<float*>(samples);
    stream.Seek(start, 0, error);
    for (int64_t y = 0; y < h && *error == 0; ++y) {
        if (!StreamReadBuf(&stream, row.data, int32_t(w * 4), error))
            break;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t word = row.data[x];
            // A mask of 1 means no data. The sample is still written: kElevationNoDataWord has
            // zero height bits and decodes to -16384, so callers have to look at the mask first.
            masks[y * w + x] = (word >> 24) != 0 ? 1 : 0;
            // Undoes EncodeHeight: 0x80C800 minus 8388608 is 51200, and 51200 / 512 is 100 m. A
            // float holds each of these values exactly.
            out[y * w + x] = float((int32_t(word & 0xFFFFFF) - 8388608) * 0.001953125);
        }
        // After a row is read the position is at the rectangle's right edge; skipping W - w cells
        // reaches its left edge one row down. The last row needs no skip.
        if (y + 1 < h)
            stream.Seek((W - w) * 4, 1, error);
    }
    int32_t closeError = 0;
    stream.Close(&closeError);
}

void SaveElevationFile(CGeodeticCalibration* calibration, const StrW& fileName, bool horizontal, const StrW& name,
                       const StrW& description, const SDEMSample* cells, int32_t* error) {
    *error = 0;
    const GeodeticRef* ref = calibration->GetGeodeticRef();
    int32_t W = calibration->GetWidth(), H = calibration->GetHeight();
    uint8_t code = 0;
    double params[2] = {0, 0}, edges[4] = {0, 0, 0, 0}; // west, east, south, north
    if (!horizontal) {
        const SDouble2 sw{-0.5, H - 0.5}, ne{W - 0.5, -0.5};
        SDouble2 a, b;
        // A reference that is not a projection becomes kProjectionUnknown and is refused by the
        // default branch.
        const int32_t projection = ref->kind == kGeodeticKindProjection ? ref->projection : kProjectionUnknown;
        switch (projection) {
        case kProjectionMercator:
        case kProjectionEquidistantCylindrical:
            code = projection == kProjectionMercator ? kCodeMercator : kCodeEquidistantCylindrical;
            calibration->PixelToGeo(&a, &sw);
            calibration->PixelToGeo(&b, &ne);
            edges[0] = a.y, edges[1] = b.y, edges[2] = a.x, edges[3] = b.x;
            break;
        case kProjectionTransverseMercator:
        case kProjectionRD:
            if (projection == kProjectionTransverseMercator) {
                if (ref->k0 != 0.9996) {
                    *error = kErrorInvalidK0;
                    return;
                }
                if (ref->Lat0 != 0.0) {
                    *error = kErrorInvalidLat0;
                    return;
                }
                params[1] = ref->Long0;
            }
            code = projection == kProjectionTransverseMercator ? kCodeTransverseMercator : kCodeRD;
            calibration->PixelToProj(&a, &sw);
            calibration->PixelToProj(&b, &ne);
            edges[0] = a.x, edges[1] = b.x, edges[2] = a.y, edges[3] = b.y;
            break;
        case kProjectionLambertConformalConic:
        case kProjectionOrthographic:
        case kProjectionObliqueStereographic:
        case kProjectionPolarStereographic:
            *error = kElevationFileErrorInvalidProjection;
            return;
        default:
            *error = kErrorUnknownProjection;
            return;
        }
    }
    const char16_t* datumName = nullptr;
    GeodeticsGetGlobals()->GetDatumsOld()->GetOldName(ref->datum, &datumName, error);
    if (*error != 0)
        return;
    SHorizontal plane;
    if (horizontal) {
        PlanHorizontal(calibration, &plane, error);
        if (*error != 0)
            return;
    }
    // Has to live to the end of the function, because cells is pointed into it below.
    HeapBlock<SDEMSample> resampled(horizontal ? int64_t(plane.W) * plane.H : 0, HeapBlock<SDEMSample>::kZeroed);
    if (horizontal) {
        ResampleToHorizontal(calibration, cells, plane, resampled.data);
        code = kCodeHorizontal;
        W = plane.W;
        H = plane.H;
        params[0] = plane.param1;
        params[1] = plane.param2;
        edges[0] = plane.west, edges[1] = plane.east, edges[2] = plane.south, edges[3] = plane.north;
        cells = resampled.data;
    }
    // The horizontal inset can leave no columns or rows, so the division is guarded. The sizes are
    // in the units of the edges.
    const double sizes[2] = {W > 0 ? std::fabs(edges[1] - edges[0]) / W : 0.0,
                             H > 0 ? std::fabs(edges[3] - edges[2]) / H : 0.0};
    const int64_t count = int64_t(W) * H;
    HeapBlock<uint32_t> words(count);
    for (int64_t i = 0; i < count; ++i)
        words.data[i] = (cells[i].flags & 1) ? kElevationNoDataWord : (EncodeHeight(cells[i].height) & 0x00FFFFFF);

    // Created after the projection, datum and plane checks, so a refused save never gets as far as
    // opening the target.
    CBufferedFileStream stream(fileName, kFileOpenCreate, 4096, error);
    if (*error != 0)
        return;
    // Dropped on the way out unless the close commits it.
    if (StreamWriteBuf(&stream, kElevationFileSignature, 12, error) &&
        StreamWriteStrA(&stream, name, error) && StreamWriteStrA(&stream, description, error) &&
        StreamWriteInt32(&stream, W, error) && StreamWriteInt32(&stream, H, error) &&
        StreamWriteUInt8(&stream, code, error) && ElevationFileWriteDoubles(&stream, params, 2, error) &&
        ElevationFileWriteDoubles(&stream, sizes, 2, error) &&
        StreamWriteStrA(&stream, StrW(datumName), error) &&
        ElevationFileWriteDoubles(&stream, edges, 4, error) &&
        StreamWriteLarge(&stream, words.data, count * 4, error))
        stream.Close(true, error);
}
