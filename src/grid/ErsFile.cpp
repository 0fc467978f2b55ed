// ER Mapper datasets: the nested Begin/End header, its keys, angles and the raw data file.
#include "grid/ErsFile.h"

#include "grid/GridFile.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/Files.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"
#include "foundation/containers/StrWList.h"
#include "kdqfile/KDQTypes.h"

namespace {

// Opens a raster described by a text header and leaves its size, sample type, byte order, no-data
// value and calibration in a CGridFile. ParseEntries keeps a stack of open blocks and hands each
// key to ApplyKey together with the innermost block. ApplyKey stores values at once and notes in
// SErsKeys what was found, so missing keys are detected after the whole text is read.
// OpenErsDataset then settles the data file, checks its size and sets the calibration last.
// ReadErsData works from the fields filled this way.
constexpr uint32_t kErsFileAnsiCodePage = 1252;
// Real headers nest four or five deep. The limit keeps the check for a repeated open name, which
// walks the open blocks, from making a header of many nested blocks quadratic.
constexpr int32_t kMaxOpenBlocks = 32;

// Gives the scanning loops and number parsers a terminated string even for an empty text, so they
// need no check of their own.
const char16_t* ErsFileBegin(const StrW& text) {
    return text.length > 0 ? text.chars : u"";
}

// Folds just the letters A to Z; other characters must match exactly. Used for the words Begin and
// End and for the name that closes a block.
bool SameAZ(const StrW& a, const StrW& b) {
    if (a.length != b.length)
        return false;
    for (int32_t i = 0; i < a.length; ++i) {
        char16_t x = a.chars[i], y = b.chars[i];
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

bool ErsFileIs(const StrW& text, const char16_t* wanted) {
    return text.Equals(StrW(wanted));
}

// Includes the Unicode line and paragraph separators, so a value ends at them as well.
bool ErsFileIsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
}

struct SCellType {
    const char16_t* name;
    int32_t type;
};
// The names are compared in full, and a cell type that is not listed makes ApplyKey reject the
// header.
constexpr SCellType kCellTypes[] = {
    {u"Unsigned8BitInteger", kGridSampleUInt8},   {u"Signed8BitInteger", kGridSampleInt8},
    {u"Unsigned16BitInteger", kGridSampleUInt16}, {u"Signed16BitInteger", kGridSampleInt16},
    {u"Signed32BitInteger", kGridSampleInt32},    {u"Unsigned32BitInteger", kGridSampleUInt32},
    {u"IEEE4ByteReal", kGridSampleFloat32},       {u"IEEE8ByteReal", kGridSampleFloat64},
};

// What the keys gave, checked once the text is read.
struct SErsKeys {
    // Not all flags mean the same. The projection, coordinateType, datum and bands flags say that
    // the accepted value was given, and a later repeat of the key can clear them again; the others
    // say that the key was seen.
    bool cellX = false, cellY = false, cols = false, rows = false, cellType = false, lon = false, lat = false;
    bool byteOrder = false, projection = false, coordinateType = false, datum = false, bands = false;
    bool dataFile = false;
    StrW dataFileLink;
    // Stays in force when the header has no NullCellValue.
    double noData = -9999.0;
    double registrationX = 0, registrationY = 0;
};

// One key of the table, applied when it stands in its block; false for a bad value.
bool ApplyKey(const StrW& block, const StrW& key, const StrW& value, CGridFile* gridFile, SEsriHeader* header,
              SErsKeys* keys) {
    // Block is the innermost open one; its parents are not looked at. Keys and blocks not named
    // here return true and are ignored, so extra header entries do no harm.
    if (ErsFileIs(block, u"DatasetHeader")) {
        if (ErsFileIs(key, u"DataSetType"))
            return ErsFileIs(value, u"ERStorage");
        if (ErsFileIs(key, u"DataType"))
            return ErsFileIs(value, u"Raster");
        if (ErsFileIs(key, u"HeaderOffset")) {
            int32_t offset = 0;
            if (!StrToIntTry(ErsFileBegin(value), offset) || offset < 0)
                return false;
            gridFile->dataOffset = offset;
            return true;
        }
        if (ErsFileIs(key, u"ByteOrder")) {
            if (!ErsFileIs(value, u"MSBFirst") && !ErsFileIs(value, u"LSBFirst"))
                return false;
            // The value 1 stands for most significant byte first, 0 for least significant first.
            gridFile->byteOrder = ErsFileIs(value, u"MSBFirst") ? 1 : 0;
            keys->byteOrder = true;
            return true;
        }
        if (ErsFileIs(key, u"DataFile")) {
            keys->dataFile = true;
            keys->dataFileLink = value.length > 0 && value.chars[value.length - 1] == u'.'
                                     ? value.Left(value.length >= 2 ? value.length - 2 : 0)
                                     : value;
        }
        return true;
    }
    if (ErsFileIs(block, u"CoordinateSpace")) {
        // Text values keep their quotes, so the comparison contains them. Another projection is
        // not refused here: the flag stays false and ParseErsHeaderText rejects the header at the
        // end.
        if (ErsFileIs(key, u"Projection"))
            keys->projection = ErsFileIs(value, u"\"GEODETIC\"");
        else if (ErsFileIs(key, u"CoordinateType"))
            keys->coordinateType = ErsFileIs(value, u"LATLONG");
        else if (ErsFileIs(key, u"Datum"))
            keys->datum = ErsFileIs(value, u"\"WGS84\"");
        else if (ErsFileIs(key, u"Rotation"))
            return ErsFileIs(value, u"0:0:0");
        return true;
    }
    if (ErsFileIs(block, u"RasterInfo")) {
        if (ErsFileIs(key, u"CellType")) {
            for (const SCellType& t : kCellTypes)
                if (ErsFileIs(value, t.name)) {
                    gridFile->SetDataType(t.type);
                    keys->cellType = true;
                    return true;
                }
            return false;
        }
        if (ErsFileIs(key, u"NrOfLines")) {
            keys->rows = true;
            // The number goes directly into gridFile. Zero and negative counts are refused, so
            // later size calculations start from at least one row.
            return StrToIntTry(ErsFileBegin(value), gridFile->rows) && gridFile->rows > 0;
        }
        if (ErsFileIs(key, u"NrOfCellsPerLine")) {
            keys->cols = true;
            return StrToIntTry(ErsFileBegin(value), gridFile->cols) && gridFile->cols > 0;
        }
        // A header with more than one band leaves this flag false and fails the final check.
        if (ErsFileIs(key, u"NrOfBands"))
            keys->bands = ErsFileIs(value, u"1");
        else if (ErsFileIs(key, u"NullCellValue"))
            return StrToDoubleTry(ErsFileBegin(value), keys->noData);
        else if (ErsFileIs(key, u"RegistrationCellX"))
            return StrToDoubleTry(ErsFileBegin(value), keys->registrationX);
        else if (ErsFileIs(key, u"RegistrationCellY"))
            return StrToDoubleTry(ErsFileBegin(value), keys->registrationY);
        return true;
    }
    if (ErsFileIs(block, u"CellInfo")) {
        if (ErsFileIs(key, u"Xdimension")) {
            // Kept as text, because OpenErsDataset turns both sizes into numbers together,
            // according to its cellSizeMode.
            header->cellSizeTextX = value;
            keys->cellX = true;
        } else if (ErsFileIs(key, u"Ydimension")) {
            header->cellSizeTextY = value;
            keys->cellY = true;
        }
        return true;
    }
    if (ErsFileIs(block, u"RegistrationCoord")) {
        if (ErsFileIs(key, u"Longitude")) {
            keys->lon = true;
            return ParseErsAngle(value, &header->refLon);
        }
        if (ErsFileIs(key, u"Latitude")) {
            keys->lat = true;
            return ParseErsAngle(value, &header->refLat);
        }
    }
    return true;
}

// The entries; the block stack must be empty at the end.
void ParseEntries(const StrW& text, CGridFile* gridFile, SEsriHeader* header, SErsKeys* keys, int32_t* error) {
    // The stack needs names alone, hence a list of void whose objects are null.
    CStrWList<void> blocks;
    const char16_t* p = ErsFileBegin(text);
    SkipWhiteSpace(p);
    StrW name, word;
    while (*p) {
        // An entry starts with a name, followed by either an equals sign and a value or by the
        // word Begin or End.
        if (!ParseIdentifier(name, p) || !SkipWhiteSpace(p)) {
            *error = kErrorFileFormat;
            return;
        }
        if (*p == u'=') {
            ++p;
            // The value stays on the key's line.
            if (!IsWhiteSpaceChar(*p)) {
                *error = kErrorFileFormat;
                return;
            }
            // Stops at a line end, so a key with nothing after the equals sign gives an empty
            // value and an error instead of taking the next line as its value.
            while (IsWhiteSpaceChar(*p) && !ErsFileIsLineEnd(*p))
                ++p;
            const char16_t* start = p;
            while (*p && !ErsFileIsLineEnd(*p))
                ++p;
            const char16_t* end = p;
            // Trailing spaces are cut because ApplyKey compares whole values: "Raster " would not
            // match "Raster".
            while (end > start && end[-1] == u' ')
                --end;
            if (end == start) {
                *error = kErrorFileFormat;
                return;
            }
            // The key's line end goes with it.
            if (*p == u'\r' && p[1] == u'\n')
                p += 2;
            else if (*p)
                ++p;
            const StrW value(start, int32_t(end - start));
            // A key outside all blocks is read past without being applied. A false result from
            // ApplyKey ends the parsing, though values from earlier keys are already in gridFile.
            if (blocks.count > 0 && !ApplyKey(*blocks.items[blocks.count - 1].name, name, value, gridFile, header, keys)) {
                *error = kErrorFileFormat;
                return;
            }
        } else {
            if (!ParseIdentifier(word, p)) {
                *error = kErrorFileFormat;
                return;
            }
            if (SameAZ(word, StrW(u"Begin"))) {
                if (blocks.count >= kMaxOpenBlocks) {
                    *error = kErrorFileFormat;
                    return;
                }
                // A name may not be open twice at once. It can be used again after its End, since
                // closed blocks leave the list.
                for (int32_t i = 0; i < blocks.count; ++i)
                    if (blocks.items[i].name->Equals(name)) {
                        *error = kErrorFileFormat;
                        return;
                    }
                blocks.Add(name, nullptr);
            } else if (SameAZ(word, StrW(u"End"))) {
                // Blocks close in reverse order. After RasterInfo Begin and CellInfo Begin, a
                // RasterInfo End is an error because CellInfo is still the innermost block.
                if (blocks.count == 0 || !SameAZ(*blocks.items[blocks.count - 1].name, name)) {
                    *error = kErrorFileFormat;
                    return;
                }
                blocks.RemoveAt(blocks.count - 1);
            } else {
                *error = kErrorFileFormat;
                return;
            }
            // Whatever follows Begin or End on the same line is skipped.
            while (*p && !ErsFileIsLineEnd(*p))
                ++p;
        }
        if (*p && !SkipWhiteSpace(p)) {
            *error = kErrorFileFormat;
            return;
        }
    }
    if (blocks.count > 0)
        *error = kErrorFileFormat;
}

} // namespace

// Converts degrees:minutes:seconds to decimal degrees and leaves *degrees untouched on failure.
// For "-12:30:36" the parts are 12, 30 and 36, giving 12 + 0.5 + 0.01 = 12.51 and a result of
// -12.51.
bool ParseErsAngle(const StrW& text, double* degrees) {
    const char16_t* p = ErsFileBegin(text);
    const char16_t* end = p;
    // The angle ends at the first blank or line end; text after it is ignored.
    while (*end && *end != u' ' && *end != u'\r' && *end != u'\n' && *end != u'\t')
        ++end;
    // The parts between colons, with any '-' left out: degrees before the first, minutes between
    // the first and the second, seconds after the last.
    bool negative = false;
    // Counts the colons passed so far, which tells where a finished part belongs and afterwards
    // which parts have to be parsed.
    int32_t colons = 0;
    StrW first, second, last, part;
    // Runs up to and including end, so that the last part is stored although no colon follows it.
    for (const char16_t* c = p; c <= end; ++c) {
        if (c == end || *c == u':') {
            if (c == end)
                last = part;
            else if (colons == 0)
                first = part;
            else if (colons == 1)
                second = part;
            if (c < end)
                ++colons;
            part.Clear();
        } else if (*c == u'-') {
            // The sign is kept apart from the numbers because zero degrees would lose it:
            // "-0:30:00" must become -0.5, not 0.5.
            negative = true;
        } else {
            part += *c;
        }
    }
    double d = 0, m = 0, s = 0;
    if (!StrToDoubleTry(ErsFileBegin(last), s))
        return false;
    if (colons >= 1 && !StrToDoubleTry(ErsFileBegin(first), d))
        return false;
    if (colons >= 2 && !StrToDoubleTry(ErsFileBegin(second), m))
        return false;
    const double value = d + m / 60 + s / 3600;
    *degrees = negative ? -value : value;
    return true;
}

// Needs gridFile->fileName to be set beforehand, since a data file link is resolved against the
// header's folder.
void ParseErsHeaderText(const StrW& text, CGridFile* gridFile, SEsriHeader* header, int32_t* error) {
    *error = 0;
    SErsKeys keys;
    ParseEntries(text, gridFile, header, &keys, error);
    if (*error != 0)
        return;
    // Done after the whole text is read, so it makes no difference whether NullCellValue stands
    // before or after CellType.
    StoreNoDataValue(gridFile, keys.noData);
    if (!keys.cellX || !keys.cellY || !keys.cols || !keys.rows || !keys.cellType || !keys.lon || !keys.lat ||
        !keys.byteOrder || !keys.projection || !keys.coordinateType || !keys.datum || !keys.bands) {
        *error = kErrorFileFormat;
        return;
    }
    // The registration coordinate marks the registration cell's top-left corner.
    header->refPixelX = keys.registrationX - 0.5;
    // Without registration keys both values are 0, which gives -0.5, the outer corner of the
    // top-left pixel when pixel centres lie on whole numbers.
    header->refPixelY = keys.registrationY - 0.5;
    // The DataFile key is optional. The empty name tells OpenErsDataset to derive one from the
    // header's own name.
    if (!keys.dataFile) {
        gridFile->dataFileName.Clear();
        return;
    }
    // A stored link stays in the header's folder tree.
    if (keys.dataFileLink.length == 0 || !KDQLinkStaysInside(keys.dataFileLink)) {
        *error = kErrorFileFormat;
        return;
    }
    gridFile->dataFileName = PathGetDir(gridFile->fileName) + keys.dataFileLink;
}

void OpenErsDataset(const StrW& fileName, CGridFile* gridFile, int32_t cellSizeMode, int32_t* error) {
    *error = 0;
    // Set before parsing, because ParseErsHeaderText takes the folder for the data file from it.
    gridFile->fileName = fileName;
    gridFile->formatKind = kGridFileErMapper;
    StrW text;
    files::FileReadText(&fileName, &text, kErsFileAnsiCodePage, error);
    if (*error != 0)
        return;
    SEsriHeader header;
    ParseErsHeaderText(text, gridFile, &header, error);
    if (*error != 0)
        return;
    if (gridFile->dataFileName.length == 0)
        gridFile->dataFileName = PathChangeExt(fileName, StrW());
    // A named data file must fit the header as well before anyone allocates for it.
    const int64_t bytes = RasterFileBytes(gridFile->dataOffset, gridFile->cols, gridFile->rows, gridFile->sampleSize);
    // A negative byte count and a data file that fails the size test share one error, distinct
    // from the format error used for faults in the header text.
    if (bytes < 0 || !DataFileHasSize(gridFile->dataFileName, bytes)) {
        *error = kErrorFilesetIncomplete;
        return;
    }
    double cellX = 0, cellY = 0;
    CellSizesFromTexts(header.cellSizeTextX, header.cellSizeTextY, cellSizeMode, &cellX, &cellY, error);
    if (*error != 0)
        return;
    // Latitude comes before longitude here, while the pixel position and the cell sizes are given
    // as x before y.
    CalibrateGeographicCorners(gridFile, header.refLat, header.refLon, header.refPixelX, header.refPixelY, cellX,
                               cellY, error);
}

// Needs a gridFile that OpenErsDataset has filled, as no other description of the raw data is
// passed on.
void ReadErsData(CGridFile* gridFile, void* samples, uint8_t* masks, const SGridRect* rect, int32_t* error) {
    ReadRawGridData(gridFile, samples, masks, rect, error);
}
