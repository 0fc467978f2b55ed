// .mvgrid writer and readers. Little-endian throughout; the strings are code page 1252.
#include "grid/MvGridFile.h"

#include "grid/GridFile.h"

#include "bitmap/HeapBlock.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StreamFunctions.h"
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Saves and loads a grid as one file: signature, version, texts, size, calibration with an
// optional datum block, then one mask byte per cell and one four-byte float per cell. Writer and
// reader share no field table, so a change to the order or width of a field in one must be made in
// the other. Opening checks the header and leaves size and data offset in the CGridFile.
// ReadGridFileData reopens the file and finds both blocks from those fields alone, so a successful
// open must come first.
constexpr char kMvGridFileSignature[16] = {'M', 'e', 'r', 'v', 'a', 'l', 'e', ' ',
                                           'G', 'r', 'i', 'd', 'F', 'i', 'l', 'e'};
// The reader compares this for equality, so raising it makes the reader refuse files that were
// saved before.
constexpr uint32_t kVersion = 0x01000000;
constexpr int32_t kMvGridFileErrorInvalidHeader = 0x10020;
constexpr int32_t kErrorUnknownVersion = 0x10021;
// The stored code is the projection kind minus one, so 6 is kind 7. Its entry in kParamCount is 0
// and no datum block follows it; the writer stops early and the reader skips the block on this
// same test.
constexpr int32_t kProjectionCodeRD = 6;
// Projection parameters per code (kind - 1), in the initialisers' order.
constexpr int32_t kParamCount[8] = {1, 3, 2, 4, 2, 3, 0, 3};

// Adding one turns the stored codes 0 to 7 back into kinds 1 to 8. There is no default case, so
// the caller must have checked the range. p needs four readable slots, because the Lambert case
// goes up to p[3].
void InitRef(GeodeticRef* ref, int32_t code, const double* p, SGeodeticDatum* datum) {
    switch (code + 1) {
    case kProjectionMercator: GeodeticRefInitMercator(ref, p[0], datum); break;
    case kProjectionTransverseMercator: GeodeticRefInitTransverseMercator(ref, p[0], p[1], p[2], datum); break;
    case kProjectionEquidistantCylindrical: GeodeticRefInitEquidistantCylindrical(ref, p[0], p[1], datum); break;
    case kProjectionLambertConformalConic:
        GeodeticRefInitLambertConformalConic(ref, p[0], p[1], p[2], p[3], datum);
        break;
    case kProjectionOrthographic: GeodeticRefInitOrthographic(ref, p[0], p[1], datum); break;
    case kProjectionObliqueStereographic: GeodeticRefInitObliqueStereographic(ref, p[0], p[1], p[2], datum); break;
    case kProjectionRD: GeodeticRefInitRD(ref); break;
    case kProjectionPolarStereographic: GeodeticRefInitPolarStereographic(ref, p[0], p[1], p[2], datum); break;
    }
}

// n counts doubles, not bytes: 7 writes 56 bytes. Passing &pixel[0].x with 6 treats three points
// as consecutive x, y pairs, the same 48 bytes that the reader takes in one go.
bool MvGridFileWriteDoubles(CStream* s, const double* v, int32_t n, int32_t* error) {
    return StreamWriteBuf(s, v, n * int32_t(sizeof(double)), error);
}

bool WriteCalibration(CStream* s, CGeodeticCalibration* calibration, int32_t* error) {
    const GeodeticRef& ref = *calibration->GetGeodeticRef();
    if (ref.projection < 1 || ref.projection > 8)
        throw CException(u"WriteGridCalibration: Unsupported projection.");
    const int32_t code = ref.projection - 1;
    // All three points are stored whatever the point count is, so each block is 48 bytes and the
    // layout does not depend on the count. The initialisers give a slot that is not filled a
    // defined value.
    SDouble2 pixel[3]{}, proj[3]{};
    calibration->GetPixelPoints(&pixel[0], &pixel[1], &pixel[2]);
    calibration->GetProjPoints(&proj[0], &proj[1], &proj[2]);
    double params[4];
    // The count is not stored. It has to equal kParamCount[code] on the reading side, or every
    // field after the parameters shifts.
    const int32_t n = GeodeticRefProjectionParams(ref, params);
    if (!StreamWriteInt32(s, code, error) || !StreamWriteInt32(s, calibration->GetPointCount(), error) ||
        !MvGridFileWriteDoubles(s, &pixel[0].x, 6, error) ||
        !MvGridFileWriteDoubles(s, &proj[0].x, 6, error) || !MvGridFileWriteDoubles(s, params, n, error))
        return false;
    if (code == kProjectionCodeRD)
        return true;
    // Datum names repeat in the catalogue: the code names a row. Custom and shifted rows have none
    // and are rebuilt from the parameters.
    const SGeodeticDatum* datum = ref.datum;
    const SGeodeticEllipsoid* ellipsoid = datum->ellipsoid;
    const StrW datumCode(datum->origin == 0 ? datum->code : u"");
    StrW ellipsoidCode;
    if (ellipsoid->origin == 0)
        GeodeticEllipsoidCodeToStr(&ellipsoidCode, ellipsoid->key);
    // The reader hands these seven to GetCustom by position. A changed order would still load
    // without an error but give a different datum.
    const double datumParams[7] = {datum->dX, datum->dY, datum->dZ, datum->rX, datum->rY, datum->rZ, datum->scale};
    const double ellipsoidParams[2] = {ellipsoid->a, ellipsoid->invF};
    return StreamWriteShortStrA(s, datumCode, error) && MvGridFileWriteDoubles(s, datumParams, 7, error) &&
           StreamWriteShortStrA(s, ellipsoidCode, error) &&
           MvGridFileWriteDoubles(s, ellipsoidParams, 2, error);
}

bool MvGridFileWriteBody(CStream* s, const StrW& name, const StrW& description, int32_t width, int32_t height,
                         CGeodeticCalibration* calibration, const void* samples, const uint8_t* masks,
                         int32_t sampleType, int32_t* error) {
    if (!StreamWriteBuf(s, kMvGridFileSignature, 16, error) || !StreamWriteUInt32(s, kVersion, error))
        return false;
    // The samples arrive as an untyped pointer; this check is what makes the length of cells * 4
    // bytes at the end right. A throw here leaves a stream that has not been closed, so nothing is
    // committed.
    if (sampleType != kGridSampleFloat32)
        throw CException(u"WriteGridHeader: Unsupported data type");
    // The last number, 1, is the format field; the reader refuses any other value before it sets
    // the sample type to float32.
    if (!StreamWriteShortStrA(s, name, error) || !StreamWriteStrA(s, description, error) ||
        !StreamWriteInt32(s, width, error) || !StreamWriteInt32(s, height, error) || !StreamWriteInt32(s, 1, error))
        return false;
    if (!WriteCalibration(s, calibration, error))
        return false;
    // Widened before the multiplication: 50000 by 50000 is 2,500,000,000 cells, more than 32 bits
    // can hold with a sign.
    const int64_t cells = int64_t(width) * height;
    // The flags are filtered into a copy, so the caller's masks stay as they are and other bits do
    // not reach the file.
    HeapBlock<uint8_t> fileMasks(cells);
    for (int64_t i = 0; i < cells; ++i)
        fileMasks.data[i] = uint8_t(masks[i] & (kGridMaskNoData | kGridMaskUnknown));
    if (!StreamWriteLarge(s, fileMasks.data, cells, error))
        return false;
    return StreamWriteLarge(s, samples, cells * 4, error);
}

// Stops at the first NaN or infinity. With n of 0, as for a projection without parameters, the
// answer is true.
bool IsFinite(const double* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

bool MvGridFileReadInt32(CStream* s, int32_t* value, int32_t* error) {
    return StreamReadBuf(s, value, 4, error);
}

// The datum block: a catalogue code wins; without one the parameters rebuild the rows.
SGeodeticDatum* MvGridFileReadDatum(CStream* s, int32_t* error) {
    // All four fields are consumed before any choice is made, even those that a catalogue code
    // makes needless. The header reader takes the stream position after this call as the start of
    // the masks, so an early return on success would misplace both blocks.
    StrW datumCode, ellipsoidCode;
    double datumParams[7], ellipsoidParams[2];
    if (!StreamReadShortStrA(s, &datumCode, error) || !StreamReadBuf(s, datumParams, 56, error) ||
        !StreamReadShortStrA(s, &ellipsoidCode, error) || !StreamReadBuf(s, ellipsoidParams, 16, error))
        return nullptr;
    CGeodetics* globals = GeodeticsGetGlobals();
    if (datumCode.length > 0)
        return globals->GetDatums()->FindByCode(datumCode.chars, 3, error);
    SGeodeticEllipsoid* ellipsoid = nullptr;
    if (ellipsoidCode.length > 0) {
        ellipsoid = globals->GetEllipsoids()->FindByCode(ellipsoidCode.chars, 3, error);
    } else {
        // Figures that make no ellipsoid are refused before the catalogue keeps them.
        const double a = ellipsoidParams[0], invF = ellipsoidParams[1];
        // The polar radius is a * (1 - 1 / invF), so an invF of 1 would make it zero and smaller
        // positive values negative. An a of 6378137 with an invF of 298.257 passes.
        if (!IsFinite(ellipsoidParams, 2) || !(a > 0) || !(invF > 1)) {
            *error = kErrorFileFormat;
            return nullptr;
        }
        ellipsoid = globals->GetEllipsoids()->GetCustom(a, invF);
    }
    if (!ellipsoid)
        return nullptr;
    if (!IsFinite(datumParams, 7)) {
        *error = kErrorFileFormat;
        return nullptr;
    }
    return globals->GetDatums()->GetCustom(ellipsoid, datumParams[0], datumParams[1], datumParams[2], datumParams[3],
                                           datumParams[4], datumParams[5], datumParams[6]);
}

// Fills gridFile as it goes, so a failure can leave the name, version or size set. The calibration
// and dataOffset are stored last, after every check, and the caller must go by error.
void MvGridFileReadHeader(CStream* s, CGridFile* gridFile, int32_t* error) {
    char signature[16];
    if (!StreamReadBuf(s, signature, 16, error) ||
        !StreamMagicCompare(signature, kMvGridFileSignature, 16, error))
        return;
    uint32_t version = 0;
    if (!StreamReadBuf(s, &version, 4, error))
        return;
    // Kept before the comparison, so the number can still be read from gridFile when the version
    // is refused.
    gridFile->fileVersion = int32_t(version);
    if (version != kVersion) {
        *error = kErrorUnknownVersion;
        return;
    }
    gridFile->formatKind = kGridFileOwnGrid;
    int32_t width = 0, height = 0, format = 0;
    if (!StreamReadShortStrA(s, &gridFile->name, error) ||
        !StreamReadStrA(s, &gridFile->description, error) || !MvGridFileReadInt32(s, &width, error) ||
        !MvGridFileReadInt32(s, &height, error))
        return;
    if (width < 1 || height < 1) {
        *error = kErrorFileFormat;
        return;
    }
    gridFile->cols = width;
    gridFile->rows = height;
    if (!MvGridFileReadInt32(s, &format, error))
        return;
    if (format != 1) {
        *error = kErrorFileFormat;
        return;
    }
    gridFile->SetDataType(kGridSampleFloat32);

    int32_t code = 0, points = 0;
    if (!MvGridFileReadInt32(s, &code, error))
        return;
    // Must come before code is used, since it indexes kParamCount and selects the case in InitRef.
    if (code < 0 || code > 7) {
        *error = kErrorFileFormat;
        return;
    }
    if (!MvGridFileReadInt32(s, &points, error))
        return;
    if (points != 2 && points != 3) {
        *error = kErrorFileFormat;
        return;
    }
    SDouble2 pixel[3], proj[3];
    double params[4] = {};
    if (!StreamReadBuf(s, pixel, 48, error) || !StreamReadBuf(s, proj, 48, error) ||
        !StreamReadBuf(s, params, kParamCount[code] * 8, error))
        return;
    // All three points are tested even when the count is 2, so a third point that is not finite
    // refuses the file although the calibration would not use it.
    if (!IsFinite(&pixel[0].x, 6) || !IsFinite(&proj[0].x, 6) || !IsFinite(params, kParamCount[code])) {
        *error = kErrorFileFormat;
        return;
    }
    SGeodeticDatum* datum = nullptr;
    if (code != kProjectionCodeRD && !(datum = MvGridFileReadDatum(s, error)))
        return;
    // The blocks must fit what the file holds before anyone allocates for them.
    const int64_t dataOffset = s->GetPosition();
    const int64_t cells = int64_t(width) * height;
    // A cell takes five bytes, one of mask and four of sample. With 25,004 bytes left, 5,000 cells
    // fit: 100 by 50 passes and 100 by 51 is refused. Dividing the size avoids cells * 5, which
    // could overflow 64 bits for the largest width and height.
    if (cells > (s->GetSize() - dataOffset) / 5) {
        *error = kErrorFileFormat;
        return;
    }
    GeodeticRef ref;
    InitRef(&ref, code, params, datum);
    CGeodeticCalibration calibration;
    try {
        if (points == 2)
            calibration.SetCalibration2(&pixel[0], &pixel[1], &proj[0], &proj[1], width, height, &ref, error);
        else
            calibration.SetCalibration3(&pixel[0], &pixel[1], &pixel[2], &proj[0], &proj[1], &proj[2], width,
                                        height, &ref, error);
    } catch (const CException&) {
        // Points that pass the checks but give no usable triangle.
        *error = kErrorFileFormat;
    }
    // Catches both ways in which the calibration can fail, an error code and the exception turned
    // into one above.
    if (*error != 0)
        return;
    gridFile->SetCalibrationFrom(&calibration);
    gridFile->dataOffset = dataOffset;
}

} // namespace

void SaveGridFile(const StrW& fileName, const StrW& name, const StrW& description, int32_t width, int32_t height,
                  CGeodeticCalibration* calibration, const void* samples, const uint8_t* masks, int32_t sampleType,
                  int32_t* error) {
    *error = 0;
    CFileStream stream(fileName, kFileOpenCreate, error);
    if (*error != 0)
        return;
    // Dropped on the way out unless Close commits it.
    if (!MvGridFileWriteBody(&stream, name, description, width, height, calibration, samples, masks,
                             sampleType, error))
        return;
    // Close gets the caller's own error, so a failure to commit is reported; a save has succeeded
    // only if error is still 0 after this.
    stream.Close(error);
}

void OpenGridFile(const StrW& fileName, CGridFile* gridFile, int32_t* error) {
    *error = 0;
    CBufferedFileStream stream(fileName, kFileOpenRead, 1024, error);
    if (*error != 0)
        return;
    gridFile->fileName = fileName;
    gridFile->dataFileName = fileName;
    MvGridFileReadHeader(&stream, gridFile, error);
    // Closing reports into its own variable, so it cannot replace the result of reading the
    // header.
    int32_t closeError = 0;
    stream.Close(true, &closeError);
}

// The rect is half open and must lie inside the raster; samples and masks each need room for w * h
// entries, packed without gaps between rows.
void ReadGridFileData(CGridFile* gridFile, const SGridRect* rect, float* samples, uint8_t* masks, int32_t* error) {
    *error = 0;
    CFileStream stream(gridFile->dataFileName, kFileOpenRead, error);
    if (*error != 0)
        return;
    const int64_t width = gridFile->cols, height = gridFile->rows;
    const int64_t w = rect ? rect->right - rect->left : width;
    const int64_t h = rect ? rect->bottom - rect->top : height;
    // Index of the first wanted cell. In a 100 by 50 raster, a rect with left 10, top 2 and right
    // 14 gives 210 and a w of 4. Masks then start at d + 210, with 96 bytes skipped after each
    // row.
    const int64_t first = rect ? int64_t(rect->top) * width + rect->left : 0;
    const int64_t d = gridFile->dataOffset;
    if (gridFile->sampleType != kGridSampleFloat32)
        throw CException(u"MVGRIDLoadFloat1_0_0_0: Unsupported data type");
    stream.Seek(d + first, 0, error);
    for (int64_t y = 0; y < h && *error == 0; ++y) {
        uint8_t* row = masks + y * w;
        if (!StreamReadLarge(&stream, row, w, error))
            break;
        // Keeps the two low bits and drops the rest: a stored 7 becomes 3 and a stored 4 becomes
        // 0.
        for (int64_t x = 0; x < w; ++x)
            row[x] = uint8_t((row[x] & 1) | (row[x] & 2));
        if (y + 1 < h)
            stream.Seek(width - w, 1, error);
    }
    // The mask block spans the whole raster whatever rect asks for, so samples begin width *
    // height bytes after d. In the 100 by 50 example the first one wanted is at d + 5000 + 840,
    // and 384 bytes are skipped between rows.
    if (*error == 0)
        stream.Seek(d + width * height + 4 * first, 0, error);
    for (int64_t y = 0; y < h && *error == 0; ++y) {
        if (!StreamReadLarge(&stream, samples + y * w, 4 * w, error))
            break;
        if (y + 1 < h)
            stream.Seek(4 * (width - w), 1, error);
    }
    int32_t closeError = 0;
    stream.Close(&closeError);
}
