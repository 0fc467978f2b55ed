// ESRI header grids: the two header dialects, world and projection files, the exact cell sizes, the
// geographic corner calibration and the raw row reader the ER Mapper files share.
#include "grid/EsriGridFile.h"

#include "grid/GridFile.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/maths/Numeric.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"
#include "geodesy/Calibration.h"
#include "geodesy/Geodetics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Opens geographic rasters that consist of a text header with a raw data file beside it, and reads
// their samples. OpenEsriGrid tries the header as one dialect, then as the other; the key parsers
// collect what the text says in an SEsriHeader, and the dialect readers move sizes, sample type
// and no-data value into the CGridFile and find the data file by its exact size. Cell sizes stay
// text until both dialects are done, because exact fractions are looked up by their spelling.
// Calibration comes last, as it needs the final cell sizes and counts. ReadRawGridData depends on
// the fields that opening has filled in.
constexpr int32_t kEsriGridFileErrorInvalidProjection = 0x9001f;
constexpr int32_t kErrorInvalidDatum = 0x90015;
constexpr int32_t kErrorInvalidEllipsoid = 0x9000b;
// Used for every text file read here: header, world file and projection file. The keys themselves
// are plain ASCII.
constexpr uint32_t kEsriGridFileAnsiCodePage = 1252;

// 3/3600, 2/60 and 9/3600 of a degree, held at full double precision instead of the rounded
// decimals that headers carry.
constexpr double kArcSeconds3 = 1.0 / 1200;
constexpr double kArcMinutes2 = 1.0 / 30;
constexpr double kArcSeconds9 = 0.0025;

// The value is a pointer because the sorted list stores object pointers; rows that share a
// fraction point at the same constant.
struct SCellSizeRow {
    const char16_t* text;
    const double* value;
};
// Rounding in a header adds up over a grid: with 0.000833 in place of 1/1200, 6000 columns come
// out about 0.002 degrees short, which is more than two cells. The lookup is by text, so each
// spelling needs a row of its own. The row for 0.0025 changes no value, but it lets that size pass
// when the table is mandatory.
constexpr SCellSizeRow kCellSizes[] = {
    {u"0.000833", &kArcSeconds3}, {u"0.0008333", &kArcSeconds3}, {u"0.00083333", &kArcSeconds3},
    {u"0.000833333", &kArcSeconds3}, {u"0.0008333333", &kArcSeconds3}, {u"0.00083333333", &kArcSeconds3},
    {u"0.000833333333", &kArcSeconds3}, {u"0.0008333333333", &kArcSeconds3}, {u"0.00083333333333", &kArcSeconds3},
    {u"0.00083333333330", &kArcSeconds3}, {u"0.000833333333333", &kArcSeconds3},
    {u"0.0008333333333333", &kArcSeconds3}, {u"0.00083333333333333", &kArcSeconds3},
    {u"0.000833333333333333", &kArcSeconds3}, {u"0.0008333333333333333", &kArcSeconds3},
    {u"0.00083333333329992", &kArcSeconds3}, {u"0.00083333333329999", &kArcSeconds3},
    {u"0.03333", &kArcMinutes2}, {u"0.033333", &kArcMinutes2}, {u"0.0333333", &kArcMinutes2},
    {u"0.03333333", &kArcMinutes2}, {u"0.033333333", &kArcMinutes2}, {u"0.0333333333", &kArcMinutes2},
    {u"0.03333333333", &kArcMinutes2}, {u"0.033333333333", &kArcMinutes2}, {u"0.03333333333333", &kArcMinutes2},
    {u"0.033333333333333", &kArcMinutes2}, {u"0.0333333333333333", &kArcMinutes2},
    {u"0.03333333333333333", &kArcMinutes2}, {u"0.033333333333333333", &kArcMinutes2},
    {u"0.0025", &kArcSeconds9},
};
// Adding or removing a spelling means changing this count as well.
static_assert(sizeof kCellSizes / sizeof kCellSizes[0] == 31, "the exact cell-size table has 31 rows");

// The letters A to Z ignoring case, nothing else.
bool SameWord(const StrW& text, const char16_t* wanted) {
    int32_t i = 0;
    for (; wanted[i]; ++i) {
        // The text is bounded by its length, so the check comes before the character is read; a
        // shorter text such as "nrow" fails here against "nrows".
        if (i >= text.length)
            return false;
        char16_t a = text.chars[i], b = wanted[i];
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = char16_t(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    // Refuses a text that merely starts with the wanted word, such as "ncols2" for "ncols".
    return i == text.length;
}

const char16_t* EsriGridFileBegin(const StrW& text) {
    // The parsers walk a pointer up to a terminating zero, so an empty text is given a literal to
    // point at.
    return text.length > 0 ? text.chars : u"";
}

// Up to the first blank, CR, LF, TAB or the end.
StrW ReadHeaderToken(const char16_t*& p) {
    const char16_t* start = p;
    while (*p && *p != u' ' && *p != u'\r' && *p != u'\n' && *p != u'\t')
        ++p;
    // The token is empty when p already stands on a separator or at the end; p is left on the
    // separator for the caller to skip.
    return StrW(start, int32_t(p - start));
}

// The header key loop both dialects share: `value` reads one key's value (false: the key is not
// one of the dialect's and its line is skipped; an error ends the loop).
template <typename KeyFn>
void ParseKeys(const StrW& text, int32_t* error, KeyFn value) {
    const char16_t* p = EsriGridFileBegin(text);
    SkipWhiteSpace(p);
    StrW key;
    while (*p && *error == 0) {
        // Keys of no interest must pass this test too, so text that is not made of keys and values
        // is refused instead of being skipped line by line.
        if (!ParseIdentifier(key, p) || !IsWhiteSpaceChar(*p)) {
            *error = kErrorFileFormat;
            return;
        }
        // A key of no interest takes the rest of its own line only.
        const char16_t* afterKey = p;
        SkipWhiteSpace(p);
        if (!value(key, p)) {
            // Going back to the end of the key matters when it has no value: in "foo", newline,
            // "ncols 5", the white space skip has already reached ncols, and skipping a line from
            // there would lose the column count.
            p = afterKey;
            SkipLine(p);
            SkipWhiteSpace(p);
            continue;
        }
        if (*error != 0)
            return;
        // A value must end at white space or at the end of the text, so "ncols 12x" is a format
        // error and not 12 columns.
        if (*p && !SkipWhiteSpace(p))
            *error = kErrorFileFormat;
    }
}

// Returns true even on failure: the key was recognised, and the failure travels through error,
// which ends the key loop. The other readers below follow the same rule.
bool EsriGridFileReadInt(const char16_t*& p, int32_t* out, int32_t* error) {
    if (!ParseInt(p, *out))
        *error = kErrorFileFormat;
    return true;
}
bool ReadNumber(const char16_t*& p, double* out, int32_t* error) {
    if (!ParseDouble(p, *out))
        *error = kErrorFileFormat;
    return true;
}
bool ReadWord(const char16_t*& p, StrW* out, int32_t* error) {
    if (!ParseIdentifier(*out, p))
        *error = kErrorFileFormat;
    return true;
}
// A second occurrence of a key that may appear once is a format error.
bool ReadTokenOnce(const char16_t*& p, StrW* out, bool* given, int32_t* error) {
    // The token is kept as written and not converted, since the cell-size table is searched by
    // text. A repeated key leaves the first token in place.
    if (*given)
        *error = kErrorFileFormat;
    else
        *out = ReadHeaderToken(p);
    *given = true;
    return true;
}

StrW WithExt(const StrW& path, const char16_t* ext) { return PathChangeExt(path, StrW(ext)); }

// Later matches win: a float file first, then the 16-bit ones.
int32_t TypeFromDataFiles(const StrW& headerName) {
    // Stays 0 when none of the files exists. Only presence counts here; whether a file fits the
    // grid is decided later by FindEsriDataFile, once the sample size is known.
    int32_t type = 0;
    if (files::FileExists(WithExt(headerName, u".FLT")))
        type = kGridSampleFloat32;
    for (const char16_t* ext : {u".BIL", u".DEM", u".BIN"})
        if (files::FileExists(WithExt(headerName, ext)))
            type = kGridSampleInt16;
    return type;
}

bool FindEsriDataFile(CGridFile* gridFile) {
    // Needs dataOffset, cols, rows and sampleSize to be set. The first extension whose file has
    // exactly this many bytes wins, so a leftover file of another size is passed over. A result of
    // -1, for a size that overflows, matches nothing.
    const int64_t bytes = RasterFileBytes(gridFile->dataOffset, gridFile->cols, gridFile->rows, gridFile->sampleSize);
    for (const char16_t* ext : {u".flt", u".dem", u".bil", u".bin"}) {
        const StrW candidate = WithExt(gridFile->fileName, ext);
        if (bytes >= 0 && DataFileHasSize(candidate, bytes)) {
            gridFile->dataFileName = candidate;
            return true;
        }
    }
    return false;
}

void SetSampleType(CGridFile* gridFile, int32_t type) {
    static constexpr int32_t kSizes[9] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    gridFile->sampleType = type;
    // The table is indexed by the sample type code; a code outside 0 to 8 gets size 0.
    gridFile->sampleSize = type >= 0 && type <= 8 ? kSizes[type] : 0;
}

// Counts must be positive before the data file's size is worked out from them.
bool SizeGiven(const SEsriHeader& h) { return h.hasCols && h.hasRows && h.cols > 0 && h.rows > 0; }

void ReadTextFile(const StrW& path, StrW* text, int32_t* error) {
    files::FileReadText(&path, text, kEsriGridFileAnsiCodePage, error);
}

void ReadWorldFile(const StrW& headerName, SEsriHeader* header, int32_t* error) {
    // The .blw name is preferred, and .dmw is tried only when that file is absent.
    StrW path = WithExt(headerName, u".blw");
    if (!files::FileExists(path)) {
        path = WithExt(headerName, u".dmw");
        if (!files::FileExists(path)) {
            *error = kErrorFileNotFound;
            return;
        }
    }
    StrW text;
    ReadTextFile(path, &text, error);
    if (*error == 0)
        ParseWorldFileText(text, header, error);
}

void ReadBilHeader(const StrW& text, CGridFile* gridFile, SEsriHeader* header, int32_t* error) {
    ParseBilHeaderText(text, header, error);
    if (*error != 0)
        return;
    // The world file stands in only for a header that gives no placement at all. With just some of
    // the four keys present it is not read, and the completeness test below refuses the header.
    if (!header->hasCellSizeX && !header->hasCellSizeY && !header->hasLon && !header->hasLat) {
        ReadWorldFile(gridFile->fileName, header, error);
        if (*error != 0)
            return;
    }
    // A type set by the layout key outranks what the data file extensions suggest. A bit count of
    // 8 then narrows it to 8-bit samples, unless the type is float.
    int32_t type = header->sampleType ? header->sampleType : TypeFromDataFiles(gridFile->fileName);
    if (type != kGridSampleFloat32 && header->nbits == 8)
        type = kGridSampleInt8;
    // Must come before StoreNoDataValue, which encodes the value according to the sample type, and
    // before the data file search, which needs the sample size.
    SetSampleType(gridFile, type);
    StoreNoDataValue(gridFile, header->noData);
    // The format error raised here is also the signal for OpenEsriGrid to try the float-grid
    // dialect. A missing data file below gives a different code, so a complete header of this
    // dialect is not parsed a second time.
    if (!header->hasCellSizeX || !header->hasCellSizeY || !SizeGiven(*header) || !header->hasLon ||
        !header->hasLat || !header->hasByteOrder) {
        *error = kErrorFileFormat;
        return;
    }
    gridFile->cols = header->cols;
    gridFile->rows = header->rows;
    gridFile->byteOrder = header->byteOrder;
    if (!FindEsriDataFile(gridFile))
        *error = kErrorFilesetIncomplete;
}

void ReadGridFloatHeader(const StrW& text, CGridFile* gridFile, SEsriHeader* header, int32_t* error) {
    ParseGridFloatHeaderText(text, header, error);
    if (*error != 0)
        return;
    SetSampleType(gridFile, header->sampleType ? header->sampleType : TypeFromDataFiles(gridFile->fileName));
    StoreNoDataValue(gridFile, header->noData);
    // Only the X flag is tested, because the single cellsize key fills both axes.
    if (!header->hasCellSizeX || !SizeGiven(*header) || !header->hasLon || !header->hasLat ||
        !header->hasByteOrder) {
        *error = kErrorFileFormat;
        return;
    }
    // The reference rows follow from the row count wherever the header gives it.
    header->refPixelX = header->lonAtCentre ? 0.0 : -0.5;
    header->refPixelY = header->latAtCentre ? header->rows - 1.0 : header->rows - 0.5;
    gridFile->cols = header->cols;
    gridFile->rows = header->rows;
    gridFile->byteOrder = header->byteOrder;
    if (!FindEsriDataFile(gridFile))
        *error = kErrorFileNotFound;
}

template <typename T>
void MaskEqual(const T* samples, uint8_t* masks, int64_t n, T noData) {
    // Writes a mask for every sample, 1 for no data and 0 otherwise, so the caller need not clear
    // the array.
    for (int64_t i = 0; i < n; ++i)
        masks[i] = samples[i] == noData ? 1 : 0;
}

// Inline byte reversal, so that the loop vectorises.
inline uint16_t EsriGridFileReversed(uint16_t v) {
    return __builtin_bswap16(v);
}
inline uint32_t EsriGridFileReversed(uint32_t v) {
    return __builtin_bswap32(v);
}
inline uint64_t EsriGridFileReversed(uint64_t v) {
    return __builtin_bswap64(v);
}

template <typename T>
void SwapAll(T* samples, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        samples[i] = EsriGridFileReversed(samples[i]);
}

// Byte order and masks of n samples in place.
void FinishSamples(CGridFile* gridFile, uint8_t* bytes, uint8_t* masks, int64_t n) {
    // Byte order 1 is the big-endian one (M or MSBFIRST). Swapping has to precede masking, since
    // the no-data bytes are stored in the machine's own order.
    const bool swap = gridFile->byteOrder == 1;
    const uint8_t* nd = gridFile->noDataValue;
    switch (gridFile->sampleType) {
    case kGridSampleInt8:
    case kGridSampleUInt8:
        // Single bytes have no order to swap. Signed and unsigned types share a case here and
        // below because equality depends on the bits alone.
        MaskEqual(bytes, masks, n, nd[0]);
        return;
    case kGridSampleInt16:
    case kGridSampleUInt16: {
        auto* s = reinterpret_cast<uint16_t*>(bytes);
        if (swap)
            SwapAll(s, n);
        uint16_t v;
        // The no-data value is a byte array, so it is copied out instead of being read through a
        // cast pointer.
        std::memcpy(&v, nd, 2);
        MaskEqual(s, masks, n, v);
        return;
    }
    case kGridSampleInt32:
    case kGridSampleUInt32: {
        auto* s = reinterpret_cast<uint32_t*>(bytes);
        if (swap)
            SwapAll(s, n);
        uint32_t v;
        std::memcpy(&v, nd, 4);
        MaskEqual(s, masks, n, v);
        return;
    }
    case kGridSampleFloat32: {
        if (swap)
            SwapAll(reinterpret_cast<uint32_t*>(bytes), n);
        const auto* s = reinterpret_cast<const float*>(bytes);
        float v;
        std::memcpy(&v, nd, 4);
        MaskEqual(s, masks, n, v);
        return;
    }
    case kGridSampleFloat64: {
        if (swap)
            SwapAll(reinterpret_cast<uint64_t*>(bytes), n);
        const auto* s = reinterpret_cast<const double*>(bytes);
        double v;
        std::memcpy(&v, nd, 8);
        MaskEqual(s, masks, n, v);
        return;
    }
    }
}


} // namespace

void CreateCellSizeTable(CSortedStrWList<const double>* list) {
    for (const SCellSizeRow& row : kCellSizes)
        list->Add(StrW(row.text), row.value);
}

void CellSizesFromTexts(const StrW& textX, const StrW& textY, int32_t mode, double* cellX, double* cellY,
                        int32_t* error) {
    *error = 0;
    // Both texts must be numbers in every mode, even where the table then replaces the parsed
    // values.
    if (!StrToDoubleTry(EsriGridFileBegin(textX), *cellX) ||
        !StrToDoubleTry(EsriGridFileBegin(textY), *cellY)) {
        *error = kErrorFileFormat;
        return;
    }
    // The keep mode ends here with the numbers as written.
    if (mode != kCellSizeSnap && mode != kCellSizeDemand)
        return;
    CSortedStrWList<const double> table;
    CreateCellSizeTable(&table);
    int32_t ix = 0, iy = 0;
    const bool foundX = table.Find(textX, &ix), foundY = table.Find(textY, &iy);
    // Demand mode needs both axes in the table; snap mode replaces each axis on its own and leaves
    // an unlisted size as parsed.
    if (mode == kCellSizeDemand && !(foundX && foundY)) {
        *error = kErrorUnsupportedSpacing;
        return;
    }
    if (foundX)
        *cellX = *table.items[ix].object;
    if (foundY)
        *cellY = *table.items[iy].object;
}

void CalibrateGeographicCorners(CGridFile* gridFile, double refLat, double refLon, double refPixelX,
                                double refPixelY, double cellSizeX, double cellSizeY, int32_t* error) {
    *error = 0;
    constexpr double K = 3.14159265358979323846 / 180;
    const int32_t W = gridFile->cols, H = gridFile->rows;
    // Pixel coordinates are whole at cell centres, so the grid's edge lies at -0.5 and the half
    // cell is added on both axes. With reference pixel 0, 0 at latitude 50, longitude 10 and cell
    // size 0.1, the top is 50.05 and the left 9.95 degrees, before the conversion to radians.
    const double top = (refLat + (refPixelY + 0.5) * cellSizeY) * K;
    const double left = (refLon - (refPixelX + 0.5) * cellSizeX) * K;
    // The far edges follow from the cell counts, so cols and rows must be set before this call.
    // Latitude falls as rows increase, hence the minus sign.
    const double bottom = top - H * cellSizeY * K;
    const double right = left + W * cellSizeX * K;
    CalibrateGeographicEdges(gridFile, top, left, bottom, right, error);
}

void StoreNoDataValue(CGridFile* gridFile, double value) {
    uint8_t bytes[8] = {};
    // Values beyond the integer range keep a defined pattern instead of an undefined conversion.
    const double bounded = std::isfinite(value) ? std::clamp(value, -9.0e18, 9.0e18) : 0.0;
    // The sample type has to be set first, as it selects the encoding. Integers are rounded and
    // cut to the sample's width: -9999 becomes 0xD8F1 in 16 bits, the same bits a signed sample of
    // -9999 has, so one form serves signed and unsigned types.
    switch (gridFile->sampleType) {
    case kGridSampleInt8:
    case kGridSampleUInt8:
        bytes[0] = uint8_t(RoundDToI64(bounded));
        break;
    case kGridSampleInt16:
    case kGridSampleUInt16: {
        const uint16_t v = uint16_t(RoundDToI64(bounded));
        std::memcpy(bytes, &v, 2);
        break;
    }
    case kGridSampleInt32:
    case kGridSampleUInt32: {
        const uint32_t v = uint32_t(RoundDToI64(bounded));
        std::memcpy(bytes, &v, 4);
        break;
    }
    case kGridSampleFloat32: {
        // The float types take the value itself, not the bounded one, so an infinity is kept as it
        // is.
        const float v = float(value);
        std::memcpy(bytes, &v, 4);
        break;
    }
    case kGridSampleFloat64:
        std::memcpy(bytes, &value, 8);
        break;
    }
    gridFile->SetNoDataValue(bytes);
}

int64_t RasterFileBytes(int64_t offset, int32_t cols, int32_t rows, int32_t sampleSize) {
    if (offset < 0 || cols < 0 || rows < 0 || sampleSize < 0)
        return -1;
    const int64_t cells = int64_t(cols) * rows;
    // The product of two 32-bit counts fits in 64 bits, but the step to bytes may not, so the
    // limit is tested by division before multiplying. A grid of 6000 by 6000 two-byte samples at
    // offset 0 gives 72000000.
    if (sampleSize > 0 && cells > (INT64_MAX - offset) / sampleSize)
        return -1;
    return offset + cells * sampleSize;
}

bool DataFileHasSize(const StrW& path, int64_t bytes) {
    if (!files::FileExists(path))
        return false;
    // The error stays local: a candidate that cannot be opened is simply not the data file, and
    // the search goes on.
    int32_t error = 0;
    CFileStream stream(path, kFileOpenRead, &error);
    return error == 0 && stream.GetSize() == bytes;
}

void ReadRawGridData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) {
    *error = 0;
    // Refuses types that FinishSamples has no case for, which would otherwise leave the masks
    // unwritten.
    if (gridFile->sampleType < kGridSampleInt8 || gridFile->sampleType > kGridSampleFloat64) {
        *error = kErrorFileFormat;
        return;
    }
    CFileStream stream(gridFile->dataFileName, kFileOpenRead, error);
    if (*error != 0)
        return;
    const int64_t size = gridFile->sampleSize, cols = gridFile->cols;
    // Bytes in one full row of the file, against run below for the bytes wanted from it.
    const int64_t R = size * cols;
    // Without a rectangle the whole grid is read. Right and bottom are exclusive, and the
    // rectangle is expected to lie inside the grid, as it is used here as given. Samples and masks
    // are packed, with w entries per row and no padding.
    const int64_t w = rect ? rect->right - rect->left : cols;
    const int64_t h = rect ? rect->bottom - rect->top : gridFile->rows;
    // For 100 columns of two-byte samples and a rectangle from column 10 to 30 starting at row 3,
    // the first byte is (3 * 100 + 10) * 2 = 620, each run is 40 bytes, and the gap to the next
    // run is 160.
    const int64_t start = gridFile->dataOffset + (rect ? (int64_t(rect->top) * cols + rect->left) * size : 0);
    const int64_t run = w * size;
    auto* out = static_cast<uint8_t*>(samples);
    stream.Seek(start, 0, error);
    if (*error == 0 && run == R) {
        // Whole rows lie one after the other: one read.
        if (StreamReadLarge(&stream, out, run * h, error))
            FinishSamples(gridFile, out, masks, w * h);
    } else {
        // Also entered after a failed seek, in which case the error test keeps the loop from
        // starting.
        for (int64_t y = 0; y < h && *error == 0; ++y) {
            if (!StreamReadLarge(&stream, out + y * run, run, error))
                break;
            // Samples advance in bytes and masks in samples, hence the two different strides.
            FinishSamples(gridFile, out + y * run, masks + y * w, w);
            // Moves on from the end of this run to the start of the next. It is left out after the
            // last row, where no further position is needed.
            if (y + 1 < h)
                stream.Seek(R - run, 1, error);
        }
    }
    // Kept apart so that closing cannot overwrite the result of the read.
    int32_t closeError = 0;
    stream.Close(&closeError);
}

void ParseBilHeaderText(const StrW& text, SEsriHeader* h, int32_t* error) {
    *error = 0;
    bool hasLayout = false;
    StrW word;
    ParseKeys(text, error, [&](const StrW& key, const char16_t*& p) {
        if (SameWord(key, u"ncols"))
            return h->hasCols = true, EsriGridFileReadInt(p, &h->cols, error);
        if (SameWord(key, u"nrows"))
            return h->hasRows = true, EsriGridFileReadInt(p, &h->rows, error);
        if (SameWord(key, u"ulxmap"))
            return h->hasLon = true, h->refPixelX = 0, ReadNumber(p, &h->refLon, error);
        if (SameWord(key, u"ulymap"))
            return h->hasLat = true, h->refPixelY = 0, ReadNumber(p, &h->refLat, error);
        if (SameWord(key, u"XDIM"))
            return ReadTokenOnce(p, &h->cellSizeTextX, &h->hasCellSizeX, error);
        if (SameWord(key, u"YDIM"))
            return ReadTokenOnce(p, &h->cellSizeTextY, &h->hasCellSizeY, error);
        if (SameWord(key, u"NODATA"))
            return ReadNumber(p, &h->noData, error);
        if (SameWord(key, u"byteorder")) {
            ReadWord(p, &word, error);
            // This is where the dialects usually part: LSBFIRST or MSBFIRST is a format error
            // here, which sends OpenEsriGrid on to the float-grid parser.
            if (*error == 0 && (SameWord(word, u"I") || SameWord(word, u"M"))) {
                h->byteOrder = SameWord(word, u"M") ? 1 : 0;
                h->hasByteOrder = true;
            } else {
                *error = kErrorFileFormat;
            }
            return true;
        }
        if (SameWord(key, u"nbits"))
            return EsriGridFileReadInt(p, &h->nbits, error);
        if (SameWord(key, u"nbands")) {
            int32_t bands = 0;
            EsriGridFileReadInt(p, &bands, error);
            // A count that fails to parse leaves bands at 0 and is refused as well.
            if (bands != 1)
                *error = kErrorFileFormat;
            return true;
        }
        if (SameWord(key, u"layout")) {
            ReadWord(p, &word, error);
            // Only one layout key is accepted, and only BIL. With a single band, this layout is
            // just one row after another, as ReadRawGridData expects.
            if (*error == 0 && (hasLayout || !SameWord(word, u"BIL")))
                *error = kErrorFileFormat;
            hasLayout = true;
            h->sampleType = kGridSampleInt16;
            return true;
        }
        return false;
    });
}

void ParseGridFloatHeaderText(const StrW& text, SEsriHeader* h, int32_t* error) {
    *error = 0;
    bool hasNumberType = false;
    StrW word;
    auto place = [&](bool* given, bool* atCentre, bool centre, double* value, const char16_t*& p) {
        // Corner and centre keys of one axis share the given flag, so xllcorner together with
        // xllcenter is an error, while a corner in X with a centre in Y is allowed. The number is
        // still read after a duplicate, but the error stays set.
        if (*given)
            *error = kErrorFileFormat;
        *given = true;
        *atCentre = centre;
        return ReadNumber(p, value, error);
    };
    ParseKeys(text, error, [&](const StrW& key, const char16_t*& p) {
        if (SameWord(key, u"ncols"))
            return h->hasCols = true, EsriGridFileReadInt(p, &h->cols, error);
        if (SameWord(key, u"nrows"))
            return h->hasRows = true, EsriGridFileReadInt(p, &h->rows, error);
        if (SameWord(key, u"xllcorner"))
            return place(&h->hasLon, &h->lonAtCentre, false, &h->refLon, p);
        if (SameWord(key, u"yllcorner"))
            return place(&h->hasLat, &h->latAtCentre, false, &h->refLat, p);
        if (SameWord(key, u"xllcenter"))
            return place(&h->hasLon, &h->lonAtCentre, true, &h->refLon, p);
        if (SameWord(key, u"yllcenter"))
            return place(&h->hasLat, &h->latAtCentre, true, &h->refLat, p);
        if (SameWord(key, u"cellsize")) {
            ReadTokenOnce(p, &h->cellSizeTextX, &h->hasCellSizeX, error);
            // One key serves both axes; the copy lets the cell-size lookup treat the two dialects
            // alike.
            h->cellSizeTextY = h->cellSizeTextX;
            h->hasCellSizeY = true;
            return true;
        }
        if (SameWord(key, u"NODATA_value"))
            return ReadNumber(p, &h->noData, error);
        if (SameWord(key, u"byteorder")) {
            ReadWord(p, &word, error);
            if (*error == 0 && (SameWord(word, u"LSBFIRST") || SameWord(word, u"MSBFIRST"))) {
                h->byteOrder = SameWord(word, u"MSBFIRST") ? 1 : 0;
                h->hasByteOrder = true;
            } else {
                *error = kErrorFileFormat;
            }
            return true;
        }
        if (SameWord(key, u"numbertype")) {
            // The accepted values begin with a digit, so they are taken as raw tokens and not as
            // identifiers.
            const StrW token = ReadHeaderToken(p);
            if (hasNumberType)
                *error = kErrorFileFormat;
            else if (SameWord(token, u"2_BYTE_INTEGER"))
                h->sampleType = kGridSampleInt16;
            else if (SameWord(token, u"4_BYTE_FLOAT"))
                h->sampleType = kGridSampleFloat32;
            else
                *error = kErrorFileFormat;
            hasNumberType = true;
            return true;
        }
        return false;
    });
}

void ParseWorldFileText(const StrW& text, SEsriHeader* h, int32_t* error) {
    *error = 0;
    // The lines are taken by position: X cell size, two rotation terms, Y cell size, then
    // longitude and latitude of the upper-left cell's centre. Text after the value on a line is
    // ignored.
    const char16_t* p = EsriGridFileBegin(text);
    SkipWhiteSpace(p);
    h->cellSizeTextX = ReadHeaderToken(p);
    SkipLine(p);
    for (int line = 2; line <= 3; ++line) {
        SkipWhiteSpace(p);
        double rotation = 0;
        if (!ParseDouble(p, rotation) || !std::isfinite(rotation)) {
            *error = kErrorFileFormat;
            return;
        }
        SkipLine(p);
    }
    SkipWhiteSpace(p);
    // The Y size is normally negative, as rows run southwards. Dropping the sign leaves the
    // positive size that the calibration subtracts itself, and lets "-0.000833" match the table's
    // "0.000833".
    if (*p == u'-')
        ++p;
    h->cellSizeTextY = ReadHeaderToken(p);
    SkipLine(p);
    SkipWhiteSpace(p);
    if (!ParseDouble(p, h->refLon)) {
        *error = kErrorFileFormat;
        return;
    }
    SkipLine(p);
    SkipWhiteSpace(p);
    if (!ParseDouble(p, h->refLat)) {
        *error = kErrorFileFormat;
        return;
    }
    // Set only when all the lines have parsed, so a broken file does not mark the header as
    // complete.
    h->hasCellSizeX = h->hasCellSizeY = h->hasLon = h->hasLat = true;
    h->refPixelX = h->refPixelY = 0;
}

void CheckPrjText(const StrW& text, int32_t* error) {
    *error = 0;
    struct SPrjKey {
        const char16_t* key;
        // The second entry is null where just one word is accepted, so it is tested before it is
        // compared.
        const char16_t* accepted[2];
        // Each key has its own error code, so the caller can tell a wrong projection from a wrong
        // datum or spheroid.
        int32_t refusal;
    };
    static constexpr SPrjKey kKeys[5] = {
        {u"Projection", {u"GEOGRAPHIC", nullptr}, kEsriGridFileErrorInvalidProjection},
        {u"Datum", {u"WGS84", u"NAD83"}, kErrorInvalidDatum},
        {u"Spheroid", {u"WGS84", u"GRS80"}, kErrorInvalidEllipsoid},
        {u"Units", {u"DD", nullptr}, kErrorFileFormat},
        {u"ZUnits", {u"NO", u"METERS"}, kErrorFileFormat},
    };
    bool seen[5] = {};
    StrW word;
    ParseKeys(text, error, [&](const StrW& key, const char16_t*& p) {
        for (int k = 0; k < 5; ++k) {
            if (!SameWord(key, kKeys[k].key))
                continue;
            if (!ParseIdentifier(word, p)) {
                *error = kErrorFileFormat;
                return true;
            }
            if (!SameWord(word, kKeys[k].accepted[0]) && !(kKeys[k].accepted[1] && SameWord(word, kKeys[k].accepted[1])))
                *error = kKeys[k].refusal;
            seen[k] = true;
            return true;
        }
        return false;
    });
    // All five keys are required, in any order. An error from a refused word is kept and not
    // replaced by the general one.
    if (*error == 0 && !(seen[0] && seen[1] && seen[2] && seen[3] && seen[4]))
        *error = kErrorFileFormat;
}

void OpenEsriGrid(const StrW& fileName, CGridFile* gridFile, int32_t cellSizeMode, int32_t* error) {
    *error = 0;
    gridFile->fileName = fileName;
    gridFile->formatKind = kGridFileEsriHeader;
    StrW text;
    ReadTextFile(fileName, &text, error);
    if (*error != 0)
        return;
    SEsriHeader header;
    ReadBilHeader(text, gridFile, &header, error);
    // Only a format error leads to the second dialect; other failures, such as an incomplete file
    // set, are final.
    if (*error == kErrorFileFormat) {
        // The first attempt may have filled some fields before it failed. Its flags would make the
        // second parser see duplicates, for example of a cell size already given.
        header = SEsriHeader();
        gridFile->byteOrder = 0;
        ReadGridFloatHeader(text, gridFile, &header, error);
    }
    if (*error != 0)
        return;
    double cellX = 0, cellY = 0;
    CellSizesFromTexts(header.cellSizeTextX, header.cellSizeTextY, cellSizeMode, &cellX, &cellY, error);
    if (*error != 0)
        return;
    const StrW prj = WithExt(fileName, u".prj");
    // The projection file is optional, but one that is present must pass the check before the grid
    // is calibrated.
    if (files::FileExists(prj)) {
        ReadTextFile(prj, &text, error);
        if (*error == 0)
            CheckPrjText(text, error);
        if (*error != 0)
            return;
    }
    CalibrateGeographicCorners(gridFile, header.refLat, header.refLon, header.refPixelX, header.refPixelY, cellX,
                               cellY, error);
}

void ReadEsriData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) {
    *error = 0;
    const int32_t type = gridFile->sampleType;
    // Stricter than the shared row reader, which also takes unsigned and 64-bit float samples.
    if (type != kGridSampleInt8 && type != kGridSampleInt16 && type != kGridSampleInt32 && type != kGridSampleFloat32) {
        *error = kErrorFileFormat;
        return;
    }
    ReadRawGridData(gridFile, samples, masks, rect, error);
}
