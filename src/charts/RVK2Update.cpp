// Chart updates: the entry that picks the rewrite by the file's version, and the version-3 rewrite
// with its tag section.
#include "charts/RVK2Rewrite.h"

#include "charts/RVK2Errors.h"
#include "charts/RVK2Sections.h"
#include "charts/RVK2TileBuilder.h"
#include "charts/RVK2UpdatePackage.h"
#include "geodesy/Geodetics.h"

#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Applies an update package to a chart file: the file is read whole, and its version index picks a
// rewrite. The version-3 path checks the package and builds the tag section once as a trial, then
// writes a new file in a temporary one: header, reserved tables, copied base tiles, built tiles,
// the filled-in tables and last the tag section. Placements gathered in the tile table during
// copying and building are what the front tables are made from. All steps share one error code,
// where 0 means go on.
constexpr uint32_t kV3VersionWord = 0x01000002;
// Where the tile entries begin: after the magic, the 4-byte version word, the 8-byte section
// position and three 4-byte numbers. The header written by RVK2FileRewriteUpdateV3 must keep
// exactly this length.
constexpr int64_t kV3EntriesOffset = 32;
// Marks dated values as absent in version 3: any first value of 2 pi or more reads as absent.
constexpr double kV3AbsentValue = 1e37;

// Writes in pieces of at most 4096 bytes, so a count of 10000 goes out as 4096, 4096 and 1808. A
// count of zero or less writes nothing, and the first error ends the loop.
void Zeros(CStream& out, int64_t count, int32_t* error) {
    static const uint8_t kZero[4096] = {};
    while (count > 0 && !*error) {
        const int32_t piece = int32_t(std::min<int64_t>(count, sizeof kZero));
        StreamWriteBuf(&out, kZero, piece, error);
        count -= piece;
    }
}

// Does nothing once an error is set, so calls can follow each other without checks between them.
// The size must fit in an int32_t.
void WriteBytes(CStream& out, const std::vector<uint8_t>& bytes, int32_t* error) {
    if (!*error && !bytes.empty())
        StreamWriteBuf(&out, bytes.data(), int32_t(bytes.size()), error);
}

} // namespace

// ---- tag section ----

bool RVK2WriteDatumV3(RVK2Writer& w, const SGeodeticDatum* d, int32_t* error) {
    // Nothing has been written yet when this or the unknown-origin case fails.
    if (!d) {
        *error = kErrUnknownDatum;
        return false;
    }
    // By origin alone: the version-3 reader reads back what the version-3 reader gave.
    switch (d->origin) {
    case 0:
        w.U8(0);
        RVK2ScrambledTextWrite(w, StrW(d->code), kRVK2FieldSeeds[2]);
        return true;
    case 1:
        w.U8(1);
        RVK2WritePoint(w, d->refOffset);
        return true;
    case 2:
        w.U8(2);
        // The order of these seven values and the two ellipsoid values after them is the format.
        // This origin needs a datum whose ellipsoid pointer is set.
        for (double v : {d->dX, d->dY, d->dZ, d->rX, d->rY, d->rZ, d->scale})
            w.F64(v);
        w.F64(d->ellipsoid->a);
        w.F64(d->ellipsoid->invF);
        return true;
    default:
        *error = kErrDatumType;
        return false;
    }
}

// When the datum fails, the two numbers are already in the writer, so the caller must discard it,
// as TagBodyV3 does.
bool RVK2WriteTMParamsV3(RVK2Writer& w, const GeodeticRef& ref, int32_t* error) {
    w.F64(ref.k0);
    w.F64(ref.Long0);
    return RVK2WriteDatumV3(w, ref.datum, error);
}

bool RVK2WriteBoundsV3(RVK2Writer& w, const CRVK2BoundsTag& bounds, int32_t* error) {
    // Any count, as the version-3 reader takes any; corners in whole pixels, exact halves up.
    w.U32(uint32_t(bounds.GetCount()));
    for (int32_t i = 0; i < bounds.GetCount(); ++i) {
        const SPolygonEdgeD* p = bounds.GetPoint(i);
        const double x = std::floor(p->x + 1.0), y = std::floor(p->y + 1.0);
        // Written as a negated range test so that NaN fails too; converting NaN or an out-of-range
        // double to int32_t would be undefined.
        if (!(x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)) {
            *error = files::kErrFormat;
            return false;
        }
        w.U32(uint32_t(int32_t(x)));
        w.U32(uint32_t(int32_t(y)));
    }
    return true;
}

bool RVK2WriteLinksV3(RVK2Writer& w, const CRVK2Tag& tag, int32_t* error) {
    // The count goes first, before the keys are checked, so a refused key leaves a partial list in
    // the writer.
    w.U32(uint32_t(tag.GetLinkCount()));
    for (int32_t i = 0; i < tag.GetLinkCount(); ++i) {
        int32_t key;
        StrW name, value;
        tag.GetLink(i, &key, &name, &value);
        if (key != 0 && key != 1) {
            *error = kErrLinkType;
            return false;
        }
        w.U8(uint32_t(key));
        RVK2WriteText(w, name);
        RVK2WriteText(w, value);
    }
    return true;
}

namespace {

// The plain section body; 0 or the code of the first value the format cannot hold.
int32_t TagBodyV3(const CRVK2Tag& tag, const CRVK2UpdateTag& update, const CRVK2BoundsTag& bounds,
                  std::vector<uint8_t>& body) {
    const uint8_t* K = kRVK2FieldSeeds;
    if (!RVK2TagNumbersValid(uint32_t(tag.GetNumber1()), uint32_t(tag.GetNumber2())))
        return files::kErrFormat; // the reader would refuse the chart
    RVK2Writer w;
    w.Bytes(tag.GetGUID(), sizeof(GUID));
    w.U32(uint32_t(tag.GetNumber1()));
    w.U32(uint32_t(tag.GetNumber2()));
    // Pairs of text number and index into the field seeds, in file order. Text 4 is written apart,
    // because number 16 stands between it and these.
    const struct {
        int text, seed;
    } texts[] = {{10, 1}, {9, 1}, {8, 2}, {1, 3}, {7, 4}, {16, 2}, {17, 1}, {12, 3}, {11, 4}};
    for (const auto& t : texts)
        RVK2ScrambledTextWrite(w, *tag.GetText(t.text), K[t.seed]);
    w.U32(tag.GetNumber16());
    RVK2ScrambledTextWrite(w, *tag.GetText(4), K[2]);
    RVK2ScrambledDateWrite(w, tag.GetDate(), K[4]);
    // The second value and the date are written even when the dated values are absent, so the
    // fields after them keep their places.
    w.F64(tag.GetDatedValuesPresent() ? tag.GetDatedValue1() : kV3AbsentValue);
    w.F64(tag.GetDatedValue2());
    RVK2ScrambledDateWrite(w, tag.GetDatedValuesDate(), K[1]);

    const GeodeticRef& ref = *tag.GetGeodeticRef();
    const bool projected = ref.kind == kGeodeticKindProjection;
    int32_t code;
    // The code also decides what follows the calibration points: 0 is followed by a datum, 1 by
    // nothing, and 2 by scale, longitude and datum.
    if (projected && ref.projection == kProjectionMercator)
        code = 0;
    else if (projected && ref.projection == kProjectionRD)
        code = 1;
    else if (projected && ref.projection == kProjectionTransverseMercator)
        code = 2;
    else
        return kErrProjection;
    w.U8(uint32_t(code));
    const int32_t count = tag.GetCalibrationCount();
    if (count != 2 && count != 3)
        return kErrPointCount;
    w.U8(count == 2 ? 0 : 1);
    // All pixel points come before all projected points, not in pairs: with three points, three
    // pixel points and then three projected ones.
    for (int32_t i = 0; i < count; ++i)
        RVK2WritePoint(w, *tag.GetCalibrationPixel(i));
    for (int32_t i = 0; i < count; ++i)
        RVK2WritePoint(w, *tag.GetCalibrationProj(i));
    int32_t error = 0;
    if ((code == 0 && !RVK2WriteDatumV3(w, ref.datum, &error)) || (code == 2 && !RVK2WriteTMParamsV3(w, ref, &error)))
        return error;
    if (!RVK2WriteBoundsV3(w, bounds, &error))
        return error;
    w.U8(tag.GetByte1());
    const int32_t format = tag.GetSourceFormat();
    if (format < 0 || format > 2)
        return kErrSourceFormat;
    // Format 2 is stored as 3, while 0 and 1 are stored unchanged.
    w.U8(format == 2 ? 3 : uint32_t(format));
    RVK2ScrambledDateWrite(w, update.GetDate3(), K[4]);
    RVK2ScrambledTextWrite(w, *update.GetText(), K[4]);
    if (!RVK2WriteLinksV3(w, tag, &error))
        return error;
    // The body is handed over only here, so a failed call leaves the caller's vector as it was.
    body = std::move(w.bytes);
    return 0;
}

} // namespace

// Expects the stream to stand where the section shall begin, with the header already written,
// since the start position is patched into it. A code already in error makes the call do nothing.
void RVK2WriteTagSectionV3(CStream& output, const CRVK2Tag& tag, const CRVK2UpdateTag& update,
                           const CRVK2BoundsTag& bounds, int32_t* error) {
    if (*error)
        return;
    const int64_t start = output.GetPosition();
    std::vector<uint8_t> body;
    if ((*error = TagBodyV3(tag, update, bounds, body)))
        return;
    // The key is taken from the plain bytes, so it must be computed before the loop below changes
    // them.
    const uint16_t keyWord = RVK2BodyKeyWord(body.data(), body.size());
    const uint8_t k = RVK2BodyKey(keyWord);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] ^= uint8_t(k + i);
    // The key word is added after the loop, low byte first, so it stays plain and the key can be
    // derived from the section's last two bytes.
    body.push_back(uint8_t(keyWord)), body.push_back(uint8_t(keyWord >> 8));
    WriteBytes(output, body, error);
    if (*error)
        return;
    // The end is kept so that the stream returns behind the section after the position in the
    // header is filled in.
    const int64_t end = output.GetPosition();
    output.Seek(kRVK2PrologueBytes, 0, error);
    RVK2Writer position;
    position.I64(start);
    WriteBytes(output, position.bytes, error);
    if (!*error)
        output.Seek(end, 0, error);
}

// ---- version-3 rewrite ----

void RVK2FileRewriteUpdateV3(const StrW& fileName, int32_t width, int32_t height, const CRVK2MipmapTable& mipmaps,
                             const CRVK2TileTable& oldTiles, const CRVK2Tag& tag, const CRVK2BoundsTag& bounds,
                             IRVK2UpdatePackage& package, IRVK2UpdateSource& source, const SProgress* progress,
                             int32_t* error) {
    *error = 0;
    const int32_t T = oldTiles.GetCount(), n0 = int32_t(mipmaps.GetTileCount(0));
    // A negative record count is treated as none. R sizes the reserved update table and weighs the
    // progress.
    const int32_t R = std::max(package.GetTileRecordCount(), 0);
    if ((*error = RVK2PackageCheck(package, n0)))
        return;
    CRVK2UpdateTag update;
    StrW name;
    RVK2PackageReadName(package, source, name, error);
    if (*error)
        return;
    update.SetText(name);
    update.SetDate3(package.GetDate());
    {
        // A value the section cannot hold stops the update before any file exists.
        std::vector<uint8_t> body;
        if ((*error = TagBodyV3(tag, update, bounds, body)))
            return;
    }
    // The copying of base tiles gets n0 of T + R work units: with n0 = 64, T = 85 and R = 10 that
    // is 64 / 95, about 0.67. The building stage gets the rest.
    const float share = float(n0) / float(T + R);
    SRVK2RewriteProgress stages;
    stages.Start(progress, share, error);
    CRVK2TempFile temp;
    temp.Create(fileName, error);
    if (*error)
        return;
    CStream& out = temp.Stream();
    RVK2Writer head;
    head.Bytes(kRVK2Magic, sizeof kRVK2Magic);
    head.U32(kV3VersionWord);
    head.I64(0); // the tag section's position, set by its writer
    head.U32(uint32_t(width)), head.U32(uint32_t(height)), head.U32(uint32_t(T));
    WriteBytes(out, head.bytes, error);
    // Reserves the tables so that tile data can follow before its placement is known. With T = 5
    // and R = 2 the entries fill bytes 32 to 111, the count 112 to 115, the records 116 to 155,
    // and the first tile starts at 156.
    Zeros(out, 16 * int64_t(T), error);
    StreamWriteUInt32(&out, uint32_t(R), error);
    Zeros(out, 20 * int64_t(R), error);
    CFileStream in;
    if (!*error)
        in.Open(fileName, kFileOpenRead, error);

    CRVK2TileTable tiles;
    tiles.CopySizes(oldTiles);
    // Copies each base tile from its source placement, not its current one, so results of an
    // earlier update are not carried over. Source and current placement start out equal; a
    // difference later marks the tile as updated.
    for (int32_t i = 0; i < n0 && !*error; ++i) {
        const SRVK2TileEntry& old = oldTiles.GetEntry(i);
        const int64_t at = out.GetPosition();
        const int64_t bytes = int64_t(old.sourceColourSize) + old.sourceAlphaSize;
        tiles.SetSource(i, uint64_t(at), old.sourceColourSize, old.sourceAlphaSize);
        tiles.SetCurrent(i, uint64_t(at), old.sourceColourSize, old.sourceAlphaSize);
        in.Seek(int64_t(old.sourcePosition), 0, error);
        // A short copy without a code of its own becomes a read error; a code set by the copy is
        // kept.
        if (!*error && StreamCopy(&out, &in, bytes, error) != bytes && !*error)
            *error = files::kErrReadShort;
        stages.Report(float(i + 1) / float(n0), error);
    }
    for (int32_t i = n0; i < T; ++i)
        tiles.GetEntry(i).sourcePosition = kRVK2NoPosition;
    stages.NextStage(1 - share);
    SRVK2TileBuilder builder;
    RVK2TileBuilderInit(builder, mipmaps, out, tiles, &package, &source);
    RVK2TileBuilderRun(builder, stages.current, error);

    // The tables at the front, now that every placement is known; updates in ascending tile order.
    const int64_t sectionStart = out.GetPosition();
    RVK2Writer table;
    // An entry holds the position and the sum of colour and alpha sizes, 16 bytes in all; the
    // split between the two parts is not stored here.
    for (int32_t i = 0; i < T; ++i) {
        const SRVK2TileEntry& e = tiles.GetEntry(i);
        table.I64(int64_t(e.sourcePosition));
        table.I64(int64_t(e.sourceColourSize) + e.sourceAlphaSize);
    }
    RVK2Writer updates;
    uint32_t n = 0;
    for (int32_t i = 0; i < n0; ++i) {
        const SRVK2TileEntry& e = tiles.GetEntry(i);
        // Still at its source placement, so the tile needs no update record.
        if (e.position == e.sourcePosition)
            continue;
        ++n;
        updates.U32(uint32_t(i));
        updates.I64(int64_t(e.position));
        updates.I64(int64_t(e.colourSize) + e.alphaSize);
    }
    // The real count replaces the reserved R. When n is smaller, the unused record space stays
    // zero and the tile positions remain valid.
    table.U32(n);
    table.Bytes(updates.bytes.data(), updates.bytes.size());
    if (!*error)
        out.Seek(kV3EntriesOffset, 0, error);
    WriteBytes(out, table.bytes, error);
    // The section writer takes its start from the stream position, so the stream must return
    // behind the tile data first.
    if (!*error)
        out.Seek(sectionStart, 0, error);
    RVK2WriteTagSectionV3(out, tag, update, bounds, error);
    // The input is closed before the commit so that this handle no longer holds the file open. Its
    // own error variable keeps a failed close from changing the update's result.
    int32_t closeError = 0;
    in.Close(&closeError);
    temp.Commit(error);
}

// ---- entry ----

void RVK2FileUpdate(const StrW& fileName, IRVK2UpdatePackage& package, IRVK2UpdateSource& source,
                    const SProgress* progress, int32_t* error) {
    *error = 0;
    SRVK2FileContents c;
    RVK2FileRead(fileName, c, error);
    if (*error)
        return;
    // Version 3 passes on the tag and bounds read from the file, because its section is built
    // anew; version 4 passes on the update tag instead. Any other index ends with an error before
    // a rewrite starts.
    switch (c.versionIndex) {
    case 3:
        RVK2FileRewriteUpdateV3(fileName, c.info.width, c.info.height, c.mipmaps, c.tiles, c.tag, c.bounds, package,
                                source, progress, error);
        break;
    case 4:
        RVK2FileRewriteUpdate(fileName, c.versionIndex, c.info, c.mipmaps, c.tiles, c.update, package, source,
                              progress, error);
        break;
    default:
        *error = kErrVersionNotSupported;
        break;
    }
}
