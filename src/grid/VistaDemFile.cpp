// Vista DEM: header, transverse Mercator calibration, plain and packed rows.
#include "grid/VistaDemFile.h"

#include "grid/GridFile.h"

#include "bitmap/HeapBlock.h"
#include "foundation/core/ErrorCodes.h"
#include "foundation/io/BufferedFileStream.h"
#include "foundation/io/Checksum.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/StreamFunctions.h"
#include "geodesy/Calibration.h"
#include "geodesy/Geodetics.h"

#include <cmath>
#include <cstring>

namespace {

// Opens a Vista DEM and later reads its heights as 16-bit samples, with masks worked out from the
// no-data value. OpenVistaDem has ReadHeader check the header and store size, packing flag, data
// offset and calibration in the CGridFile; ReadVistaDemData reopens the file and relies on those
// fields. Plain rows are read straight into the output, while packed rows go through UnpackBitsRow
// and then DecodeDeltaRow. The last raster row comes first in the file, so both row readers count
// y down while they read forward.
constexpr int32_t kErrorInvalidHeader = 0x10020;
constexpr int32_t kHeaderBytes = 2048;
constexpr int16_t kNoData = -9999;
constexpr int32_t kDefaultSide = 258;
constexpr double kDefaultCell = 30.0; // metres
// A packed row has a 16-bit length, and a control byte with one data byte gives at most 129 bytes,
// that is at most 65 samples per stored byte: wider rows, or more cells than that, cannot be stored.
constexpr int64_t kMaxPackedColumns = 65535 * 129 / 2;
// Two stored bytes give at most 129 bytes, or 64.5 samples, which is 32.25 per stored byte; the
// limit is looser than that and so refuses no row that can be stored.
constexpr int64_t kMaxSamplesPerPackedByte = 65;
constexpr uint32_t kAnsiCodePage = 1252;

// Copied out first, so b needs no alignment. The bytes 00 00 01 02 give 258.
uint32_t BigEndian32(const uint8_t* b) {
    uint32_t v;
    std::memcpy(&v, b, 4);
    ByteSwap32(&v);
    return v;
}

// Text up to a zero byte, no further than `limit` bytes.
StrW HeaderText(const uint8_t* bytes, int32_t limit) {
    int32_t n = 0;
    // The limit is tested before the byte, so a field filled to its end without a zero is taken
    // whole and the next field is not touched.
    while (n < limit && bytes[n])
        ++n;
    return StrW(reinterpret_cast<const char*>(bytes), n, kAnsiCodePage);
}

void ReadHeader(CFileStream* s, CGridFile* gridFile, int32_t* error) {
    uint8_t header[kHeaderBytes];
    if (!StreamReadBuf(s, header, kHeaderBytes, error))
        return;
    static constexpr char kSignature[15] = "Vista DEM File";
    // Fifteen bytes cover the fourteen characters and the closing zero, so a longer text with the
    // same beginning is refused.
    if (std::memcmp(header, kSignature, 15) != 0) {
        *error = kErrorInvalidHeader;
        return;
    }
    gridFile->name = HeaderText(header + 32, 32);
    gridFile->description = HeaderText(header + 64, 64);
    gridFile->compressed = BigEndian32(header + 128) == 1;
    // With any value other than 1 the size and cell fields are ignored, and the grid is 258 by 258
    // with cells of 30 metres.
    const bool sizeGiven = BigEndian32(header + 132) == 1;
    int32_t W = kDefaultSide, H = kDefaultSide;
    double xs = kDefaultCell, ys = kDefaultCell;
    if (sizeGiven) {
        W = int32_t(BigEndian32(header + 136));
        H = int32_t(BigEndian32(header + 140));
        // The value stays an integer until its bytes are in order and is then copied bit for bit
        // into the float; a cast would convert the number instead.
        uint32_t bits = BigEndian32(header + 176);
        float cell;
        std::memcpy(&cell, &bits, 4);
        xs = cell;
        bits = BigEndian32(header + 180);
        std::memcpy(&cell, &bits, 4);
        ys = cell;
        // A NaN is not below 1.0, so it passes here and is refused by the finite test further
        // down.
        if (xs < 1.0)
            xs = ys = kDefaultCell;
    }
    const int64_t offset = int32_t(BigEndian32(header + 148));
    const double x0 = int32_t(BigEndian32(header + 164)), y0 = int32_t(BigEndian32(header + 168));
    // Sizes must fit the file before anyone allocates for the raster.
    const int64_t left = s->GetSize() - offset;
    // A packed row takes at least four bytes: its length, a control byte and a data byte. With
    // 1,000 bytes left, at most 250 rows and 65,000 samples are accepted. Plain samples take two
    // bytes each, so the default 258 by 258 grid needs 133,128.
    const bool fits = gridFile->compressed ? W <= kMaxPackedColumns && int64_t(H) * 4 <= left &&
                                                 int64_t(W) * H <= left * kMaxSamplesPerPackedByte
                                           : int64_t(W) * H * 2 <= left;
    if (W <= 0 || H <= 0 || offset < 0 || left < 0 || !fits || !std::isfinite(xs) || !std::isfinite(ys)) {
        *error = kErrorFileFormat;
        return;
    }
    gridFile->cols = W;
    gridFile->rows = H;
    gridFile->dataOffset = offset;

    GeodeticRef ref;
    GeodeticRefInitTransverseMercator(&ref, 0.9996, 0.0, 0.0, GeodeticsWGS84Datum());
    // Whole pixel coordinates are cell centres, so the raster's outer edges lie half a cell
    // further out. The lower left corner is tied to x0, y0 and the upper right to the full extent:
    // 258 cells of 30 metres span 7,740.
    const SDouble2 p0{-0.5, H - 0.5}, p1{W - 0.5, -0.5};
    const SDouble2 q0{x0, y0}, q1{x0 + W * xs, y0 + H * ys};
    CGeodeticCalibration calibration;
    calibration.SetCalibration2(&p0, &p1, &q0, &q1, W, H, &ref, error);
    if (*error == 0)
        gridFile->SetCalibrationFrom(&calibration);
}

bool ReadU16BE(CStream* s, int32_t* value, int32_t* error) {
    uint8_t b[2];
    if (!StreamReadBuf(s, b, 2, error))
        return false;
    *value = b[0] << 8 | b[1];
    return true;
}

// Packed rows differ in length, so a window is reached only by stepping over each row stored
// before it. With 100 rows and a window from 10 to 20, 80 rows are skipped, then rows 19 down to
// 10 are read. Windows near the top of the raster therefore cost the most.
void ReadPacked(CStream* s, CGridFile* gridFile, int16_t* out, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
                int32_t* error) {
    const int64_t W = gridFile->cols, H = gridFile->rows, w = x1 - x0;
    // Room for two bytes per sample. A row of n bytes decodes to fewer than n samples once n is 2
    // or more, so the same count of elements is enough for decoded.
    const int32_t capacity = int32_t(2 * W);
    HeapBlock<uint8_t> stored(capacity), unpacked(capacity);
    HeapBlock<int16_t> decoded(capacity, HeapBlock<int16_t>::kZeroed);
    int32_t n = 0;
    for (int64_t i = 0; i < H - y1; ++i) {
        if (!ReadU16BE(s, &n, error))
            return;
        s->Seek(n, 1, error);
        if (*error != 0)
            return;
    }
    for (int64_t y = y1 - 1; y >= y0; --y) {
        if (!ReadU16BE(s, &n, error))
            return;
        if (n > capacity) {
            *error = kErrorFileFormat;
            return;
        }
        if (!StreamReadBuf(s, stored.data, n, error))
            return;
        const int32_t bytes = UnpackBitsRow(stored.data, n, unpacked.data, capacity);
        // Each sample builds on the one before, so decoding starts at column 0 even when x0 is
        // larger. Only x1 samples are required; a row that ends to the right of the window is
        // accepted.
        if (bytes < 0 || DecodeDeltaRow(unpacked.data, bytes, decoded.data) < x1) {
            *error = kErrorFileFormat;
            return;
        }
        std::memcpy(out + (y - y0) * w, decoded.data + x0, size_t(w) * 2);
    }
}

void ReadPlain(CStream* s, CGridFile* gridFile, int16_t* out, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
               int32_t* error) {
    const int64_t W = gridFile->cols, H = gridFile->rows, w = x1 - x0;
    // Plain rows have a fixed length, so one seek reaches the window. For 258 by 258 with y1 of 20
    // and x0 of 10 it skips 238 rows and 10 samples, 122,828 bytes.
    s->Seek((H - y1) * W * 2 + x0 * 2, 1, error);
    for (int64_t y = y1 - 1; y >= y0 && *error == 0; --y) {
        if (!StreamReadBuf(s, out + (y - y0) * w, int32_t(w * 2), error))
            return;
        if (y > y0)
            s->Seek((W - w) * 2, 1, error);
    }
}

} // namespace

// A control byte from 0 to 127 copies that many bytes plus one; a negative one repeats the next
// byte 1 - c times. So 02 0A 0B 0C FE 07 gives 0A 0B 0C 07 07 07. Here -128 is a run of 129, not
// the no-op it is in PackBits. A run that lacks its data also gives -1.
int32_t UnpackBitsRow(const uint8_t* packed, int32_t n, uint8_t* out, int32_t capacity) {
    int32_t i = 0, o = 0;
    while (i < n) {
        const int32_t c = int8_t(packed[i++]);
        if (c >= 0) {
            const int32_t count = c + 1;
            if (i + count > n || o + count > capacity)
                return -1;
            std::memcpy(out + o, packed + i, size_t(count));
            i += count;
            o += count;
        } else {
            const int32_t count = 1 - c;
            if (i >= n || o + count > capacity)
                return -1;
            std::memset(out + o, packed[i++], size_t(count));
            o += count;
        }
    }
    return o;
}

// The first sample is two bytes, high byte first; after it each byte is a signed difference, and
// -128 announces another full sample. So 00 64 05 FD 80 01 00 gives 100, 105, 102, 256. A full
// sample cut off at the end is dropped and the count so far returned.
int32_t DecodeDeltaRow(const uint8_t* bytes, int32_t n, int16_t* out) {
    if (n < 2)
        return 0;
    int32_t count = 0;
    int16_t previous = int16_t(bytes[0] << 8 | bytes[1]);
    out[count++] = previous;
    for (int32_t i = 2; i < n;) {
        const int8_t d = int8_t(bytes[i++]);
        if (d == -128) {
            if (i + 2 > n)
                break;
            previous = int16_t(bytes[i] << 8 | bytes[i + 1]);
            i += 2;
        } else {
            previous = int16_t(previous + d);
        }
        out[count++] = previous;
    }
    return count;
}

void OpenVistaDem(const StrW& fileName, CGridFile* gridFile, int32_t* error) {
    *error = 0;
    gridFile->fileName = fileName;
    gridFile->dataFileName = fileName;
    gridFile->SetDataType(kGridSampleInt16);
    gridFile->formatKind = kGridFileVistaDem;
    // Low byte first, as the sample lies in memory: -9999 is F1 D8, and the other six bytes are
    // zero.
    const uint8_t noData[8] = {uint8_t(kNoData & 0xFF), uint8_t((kNoData >> 8) & 0xFF)};
    gridFile->SetNoDataValue(noData);
    CFileStream stream(fileName, kFileOpenRead, error);
    if (*error != 0)
        return;
    ReadHeader(&stream, gridFile, error);
    int32_t closeError = 0;
    stream.Close(&closeError);
}

void ReadVistaDemData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) {
    *error = 0;
    CBufferedFileStream stream(gridFile->dataFileName, kFileOpenRead, 4096, error);
    if (*error != 0)
        return;
    const int64_t x0 = rect ? rect->left : 0, x1 = rect ? rect->right : gridFile->cols;
    const int64_t y0 = rect ? rect->top : 0, y1 = rect ? rect->bottom : gridFile->rows;
    auto* out = static_cast<int16_t*>(samples);
    stream.Seek(gridFile->dataOffset, 0, error);
    if (*error == 0) {
        if (gridFile->compressed)
            ReadPacked(&stream, gridFile, out, x0, x1, y0, y1, error);
        else
            ReadPlain(&stream, gridFile, out, x0, x1, y0, y1, error);
    }
    if (*error == 0) {
        const int64_t n = (x1 - x0) * (y1 - y0);
        // Runs only after a complete read; on an error the masks are left untouched, though some
        // samples may already be written. No-data cells keep -9999 in samples.
        for (int64_t i = 0; i < n; ++i)
            masks[i] = out[i] == kNoData ? 1 : 0;
    }
    int32_t closeError = 0;
    stream.Close(true, &closeError);
}
