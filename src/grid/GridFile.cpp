// The grid file opener: the format by the extension alone, and the dispatch of the data readers.
#include "grid/GridFile.h"

#include "grid/DtedFile.h"
#include "grid/ElevationFile.h"
#include "grid/ErsFile.h"
#include "grid/EsriGridFile.h"
#include "grid/Grid.h"
#include "grid/MvGridFile.h"
#include "grid/VistaDemFile.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/io/Files.h"
#include "foundation/text/TextHelpers.h"
#include "foundation/io/StreamFunctions.h"
#include "geodesy/Calibration.h"
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Opens a grid file through the format opener that its extension selects, and later reads cells
// through the reader that formatKind selects. Opening comes first, since ReadData depends on the
// size and format stored in the object. The remaining functions serve the format code: they keep
// sample type and size in step, calibrate a raster from its geographic edges and move large blocks
// through a stream.
constexpr int32_t kErrorFileTypeUnknown = 0x1001e;

// Only A to Z are folded, and only in ext, so wanted must be lower case and include the dot.
// ".DEM" matches ".dem"; ".demx" fails at the final length test.
bool SameExtension(const StrW& ext, const char16_t* wanted) {
    int32_t i = 0;
    for (; wanted[i]; ++i) {
        if (i >= ext.length)
            return false;
        char16_t c = ext.chars[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != wanted[i])
            return false;
    }
    return i == ext.length;
}

} // namespace

// Failure is reported through error, which must not be null, and the object exists even then, so
// callers check the error before using it.
CGridFile::CGridFile(const StrW& name_, int32_t cellSizeMode, int32_t* error) : fileName(name_) {
    *error = 0;
    if (!files::FileExists(fileName)) {
        *error = kErrorFileNotFound;
        return;
    }
    const StrW ext = PathGetExt(fileName);
    if (SameExtension(ext, u".mvgrid"))
        OpenGridFile(fileName, this, error);
    else if (SameExtension(ext, u".kdq"))
        OpenElevationFile(fileName, this, error);
    else if (SameExtension(ext, u".dem"))
        OpenVistaDem(fileName, this, error);
    else if (SameExtension(ext, u".hdr"))
        OpenEsriGrid(fileName, this, cellSizeMode, error);
    else if (SameExtension(ext, u".ers"))
        OpenErsDataset(fileName, this, cellSizeMode, error);
    else if (SameExtension(ext, u".dt1"))
        OpenDted(fileName, this, error);
    else
        *error = kErrorFileTypeUnknown;
}

KvGeodeticCalibration* CGridFile::GetCalibration() { return GridCalibrationHandle(&calibration); }

void CGridFile::SetCalibration(KvGeodeticCalibration* handle) {
    if (CGeodeticCalibration* other = GridCalibrationOf(handle))
        SetCalibrationFrom(other);
}

void CGridFile::SetCalibrationFrom(CGeodeticCalibration* other) {
    if (!calibration.IsEqual(other))
        calibration.Assign(other);
}

void CGridFile::SetNoDataValue(const void* value) {
    // Copies the full size of the field whatever the sample type, so value must point to at least
    // that many bytes.
    if (value)
        std::memcpy(noDataValue, value, sizeof noDataValue);
}

// Type 0 is accepted and has size 0. Type and size are set together because LoadFromGridFile sizes
// its work block by the size and picks the conversion by the type.
void CGridFile::SetDataType(int32_t type) {
    static constexpr int32_t kSizes[9] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    if (type < 0 || type > 8)
        throw CException(u"Unknown case");
    sampleType = type;
    sampleSize = kSizes[type];
}

// The caller provides room for every cell of the rectangle, or of the whole file when rect is
// null, in the file's own sample type.
void CGridFile::ReadData(void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) {
    int32_t ignored = 0;
    if (!error)
        error = &ignored;
    *error = 0;
    if (!samples || !masks) {
        *error = kErrorInvalidParameter;
        return;
    }
    if (rect && !GridRectInside(*rect, cols, rows)) {
        *error = kErrorFileFormat;
        return;
    }
    switch (formatKind) {
    case kGridFileOwnGrid:
        ReadGridFileData(this, rect, static_cast<float*>(samples), masks, error);
        return;
    case kGridFileElevation:
        ReadElevationData(this, samples, masks, rect, error);
        return;
    case kGridFileVistaDem:
        ReadVistaDemData(this, samples, masks, rect, error);
        return;
    case kGridFileEsriHeader:
        ReadEsriData(this, samples, masks, rect, error);
        return;
    case kGridFileErMapper:
        ReadErsData(this, samples, masks, rect, error);
        return;
    case kGridFileDted:
        ReadDtedData(this, samples, masks, rect, error);
        return;
    default:
        return;
    }
}

void CalibrateGeographicEdges(CGridFile* gridFile, double top, double left, double bottom, double right,
                              int32_t* error) {
    const int32_t W = gridFile->cols, H = gridFile->rows;
    GeodeticRef ref;
    GeodeticRefInitEquidistantCylindrical(&ref, 0.0, 0.0, GeodeticsWGS84Datum());
    const SDouble2 topLeft{top, left}, bottomRight{bottom, right};
    SDouble2 q0, q1;
    GeoToEquidistantCylindrical(&q0, &topLeft, &ref);
    GeoToEquidistantCylindrical(&q1, &bottomRight, &ref);
    // Edges past the range of a double (a cell size of 1e308) would calibrate to corners of NaN.
    for (double v : {q0.x, q0.y, q1.x, q1.y, q1.x - q0.x, q1.y - q0.y})
        if (!std::isfinite(v)) {
            *error = kErrorFileFormat;
            return;
        }
    // The edges belong to the outer borders of the cells, half a cell beyond the centres: for W =
    // 1201 the right edge is at 1200.5.
    const SDouble2 p0{-0.5, -0.5}, p1{W - 0.5, H - 0.5};
    CGeodeticCalibration calibration;
    calibration.SetCalibration2(&p0, &p1, &q0, &q1, W, H, &ref, error);
    // Assigned only on success, so a failure leaves the file's previous calibration in place.
    if (*error == 0)
        gridFile->SetCalibrationFrom(&calibration);
}

bool StreamReadLarge(CStream* s, void* data, int64_t bytes, int32_t* error) {
    auto* p = static_cast<uint8_t*>(data);
    while (bytes > 0) {
        // The stream call takes a 32-bit count, so the block goes in pieces of at most 67108864
        // bytes: 150000000 bytes take two full pieces and one of 15782272. When a piece fails, the
        // earlier ones are already in data.
        const int32_t piece = int32_t(std::min<int64_t>(bytes, 1 << 26));
        if (!StreamReadBuf(s, p, piece, error))
            return false;
        p += piece;
        bytes -= piece;
    }
    return true;
}

bool StreamWriteLarge(CStream* s, const void* data, int64_t bytes, int32_t* error) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        // Split as in StreamReadLarge; after a failure the pieces before it have already been
        // passed to the stream.
        const int32_t piece = int32_t(std::min<int64_t>(bytes, 1 << 26));
        if (!StreamWriteBuf(s, p, piece, error))
            return false;
        p += piece;
        bytes -= piece;
    }
    return true;
}
