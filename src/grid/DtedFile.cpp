// DTED level 1: header marks, origin and intervals, and column records read into north-up rows.
#include "grid/DtedFile.h"

#include "grid/GridFile.h"

#include "bitmap/HeapBlock.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/AngleText.h"
#include "foundation/text/LocaleSettings.h"
#include "geodesy/Calibration.h"
#include "geodesy/Geodetics.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kDtedFileErrorInvalidHeader = 0x10020;
constexpr double kTenthArcSecond = 4.84813681109536e-7; // radians
// Records read at once by the data reader: about a megabyte.
constexpr int64_t kReadBytes = 1 << 20;

bool DtedFileMatches(const uint8_t* bytes, const char* text) {
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

// Four decimal digits; false for any other character.
bool Digits4(const uint8_t* bytes, int32_t* value) {
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
        v = v * 10 + (bytes[i] - '0');
    }
    *value = v;
    return true;
}

// DDDMMSSH as "DDD MM SS H" for the angle reader.
bool ReadOrigin(const uint8_t* b, char16_t positive, char16_t negative, int32_t range, double* angle) {
    const char16_t text[12] = {b[0], b[1], b[2], u' ', b[3], b[4], u' ', b[5], b[6], u' ', b[7], 0};
    for (int i = 0; i < 8; ++i)
        if (b[i] == 0)
            return false;
    return StrToAngleTry(*angle, text, positive, negative, range, kLocaleFixed);
}

bool DtedFileReadAt(CFileStream* s, int64_t offset, uint8_t* bytes, int32_t count, int32_t* error) {
    s->Seek(offset, 0, error);
    return *error == 0 && StreamReadBuf(s, bytes, count, error);
}

void DtedFileReadHeader(CFileStream* s, CGridFile* gridFile, int32_t* error) {
    uint8_t uhl[80];
    if (!StreamReadBuf(s, uhl, 80, error))
        return;
    if (!DtedFileMatches(uhl, "UHL")) {
        *error = kDtedFileErrorInvalidHeader;
        return;
    }
    double lon0 = 0, lat0 = 0;
    int32_t lonInterval = 0, latInterval = 0, W = 0, H = 0;
    if (!ReadOrigin(uhl + 4, u'E', u'W', kAngleRangeLongitude, &lon0) ||
        !ReadOrigin(uhl + 12, u'N', u'S', kAngleRangeLatitude, &lat0) || !Digits4(uhl + 20, &lonInterval) ||
        !Digits4(uhl + 24, &latInterval) || !Digits4(uhl + 47, &W) || !Digits4(uhl + 51, &H)) {
        *error = kDtedFileErrorInvalidHeader;
        return;
    }
    uint8_t mark[5];
    if (!StreamReadBuf(s, mark, 3, error))
        return;
    if (!DtedFileMatches(mark, "DSI")) {
        *error = kDtedFileErrorInvalidHeader;
        return;
    }
    if (!DtedFileReadAt(s, 139, mark, 5, error))
        return;
    if (!DtedFileMatches(mark, "DTED1")) {
        *error = kDtedFileErrorInvalidHeader;
        return;
    }
    // The vertical datum (offset 221) is read over; the horizontal one follows it.
    if (!DtedFileReadAt(s, 224, mark, 5, error))
        return;
    if (!DtedFileMatches(mark, "WGS84")) {
        *error = kDtedFileErrorInvalidHeader;
        return;
    }
    if (!DtedFileReadAt(s, 728, mark, 3, error))
        return;
    if (!DtedFileMatches(mark, "ACC")) {
        *error = kDtedFileErrorInvalidHeader;
        return;
    }
    // Every record must be there before anyone allocates for the raster.
    if (s->GetSize() < kDtedDataOffset + int64_t(W) * (2 * int64_t(H) + 12)) {
        *error = kErrorFileFormat;
        return;
    }
    gridFile->cols = W;
    gridFile->rows = H;
    const float noData = -32767.0f;
    uint8_t bytes[8] = {};
    std::memcpy(bytes, &noData, 4);
    gridFile->SetNoDataValue(bytes);

    const double dLat = latInterval * kTenthArcSecond, dLon = lonInterval * kTenthArcSecond;
    const double left = lon0 - 0.5 * dLon;
    const double top = lat0 + (H - 0.5) * dLat;
    const double bottom = top - H * dLat;
    const double right = left + W * dLon;
    CalibrateGeographicEdges(gridFile, top, left, bottom, right, error);
}

// The record's stored sum against the sum of its bytes before it, each unsigned.
bool ChecksumMatches(const uint8_t* record, int64_t H) {
    uint32_t sum = 0;
    const int64_t summed = 8 + 2 * H;
    for (int64_t i = 0; i < summed; ++i)
        sum += record[i];
    const uint8_t* c = record + summed;
    return sum == (uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3]);
}

} // namespace

int16_t DecodeDtedPost(uint16_t post) {
    if (post == 0x8000)
        return -32768;
    return (post & 0x8000) ? int16_t(-int32_t(post & 0x7FFF)) : int16_t(post);
}

void OpenDted(const StrW& fileName, CGridFile* gridFile, int32_t* error) {
    *error = 0;
    gridFile->fileName = fileName;
    gridFile->dataFileName = fileName;
    gridFile->SetDataType(kGridSampleInt16);
    gridFile->formatKind = kGridFileDted;
    gridFile->dataOffset = kDtedDataOffset;
    gridFile->byteOrder = 0;
    CFileStream stream(fileName, kFileOpenRead, error);
    if (*error != 0)
        return;
    DtedFileReadHeader(&stream, gridFile, error);
    int32_t closeError = 0;
    stream.Close(&closeError);
}

void ReadDtedData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) {
    *error = 0;
    CFileStream stream(gridFile->dataFileName, kFileOpenRead, error);
    if (*error != 0)
        return;
    const int64_t H = gridFile->rows;
    const int64_t x0 = rect ? rect->left : 0, x1 = rect ? rect->right : gridFile->cols;
    const int64_t y0 = rect ? rect->top : 0, y1 = rect ? rect->bottom : H;
    const int64_t w = x1 - x0;
    const int64_t L = 2 * H + 12;
    float noData;
    std::memcpy(&noData, gridFile->noDataValue, 4);
    auto* out = static_cast<int16_t*>(samples);
    const int64_t perRead = std::clamp<int64_t>(kReadBytes / L, 1, std::max<int64_t>(w, 1));
    HeapBlock<uint8_t> block(perRead * L);
    stream.Seek(gridFile->dataOffset + L * x0, 0, error);
    for (int64_t x = x0; x < x1 && *error == 0;) {
        const int64_t n = std::min(perRead, x1 - x);
        if (!StreamReadBuf(&stream, block.data, int32_t(n * L), error))
            break;
        // The records that count: those before the first bad one, and a record whose checksum
        // fails (its cells are written before the sum is compared); one without its sentinel is not.
        int64_t written = n;
        for (int64_t k = 0; k < n && *error == 0; ++k) {
            const uint8_t* record = block.data + k * L;
            if (record[0] != 0xAA) {
                *error = kErrorFileFormat;
                written = k;
            } else if (!ChecksumMatches(record, H)) {
                *error = kErrorChecksum;
                written = k + 1;
            }
        }
        // Row by row across the records read, so that the block is written in order.
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t post = 8 + 2 * (H - 1 - y); // posts run south to north
            int16_t* outRow = out + (y - y0) * w + (x - x0);
            uint8_t* maskRow = masks + (y - y0) * w + (x - x0);
            for (int64_t k = 0; k < written; ++k) {
                const uint8_t* p = block.data + k * L + post;
                const int16_t value = DecodeDtedPost(uint16_t(p[0] << 8 | p[1]));
                outRow[k] = value;
                maskRow[k] = float(value) == noData ? 1 : 0;
            }
        }
        x += n;
    }
    int32_t closeError = 0;
    stream.Close(&closeError);
}
