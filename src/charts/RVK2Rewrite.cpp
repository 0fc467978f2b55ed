// Rewrites of current-version chart files: the update, the bounds and the tag replacement, and the
// temporary file they share.
#include "charts/RVK2Rewrite.h"

#include "charts/RVK2Errors.h"
#include "charts/RVK2Sections.h"
#include "charts/RVK2TileBuilder.h"
#include "charts/RVK2TileCodec.h"
#include "charts/RVK2UpdatePackage.h"

#include "bitmap/Bmp32.h"
#include "foundation/core/Progress.h"
#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/DateTime.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

// Null means the system clock. RVK2UtcNow tests it on each call, so a clock set later takes effect
// at the next reading.
RVK2Clock gClock = nullptr;

// Splits the present moment into whole days and the time left in the day. A moment 1.5 days after
// the start of 1970 becomes 2 January 1970, 12:00:00.000. Anything finer than a millisecond is cut
// off first, because SystemTime has no field for it.
DateTime SystemClockUtc() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    // floor goes to the earlier day even for times before 1970, so the remainder below is never
    // negative.
    const auto days = floor<std::chrono::days>(now);
    const year_month_day date{days};
    const hh_mm_ss<milliseconds> time{now - days};
    SystemTime t{};
    t.year = uint16_t(int(date.year())), t.month = uint16_t(unsigned(date.month())), t.day = uint16_t(unsigned(date.day()));
    t.hour = uint16_t(time.hours().count()), t.minute = uint16_t(time.minutes().count());
    t.second = uint16_t(time.seconds().count()), t.milliseconds = uint16_t(time.subseconds().count());
    return SystemTimeToDateTime(t);
}

int64_t P(CStream& stream) { return stream.GetPosition(); }

// A stored section copied as it stands: its position in the new file and its old size.
void CopySection(CStream& out, CStream& in, int64_t position, int64_t size, int64_t* newPosition, int64_t* newSize,
                 int32_t* error) {
    // After an earlier failure nothing is written and the caller's position and size keep their
    // old values.
    if (*error)
        return;
    *newPosition = P(out), *newSize = size;
    // The new position is recorded before the copy moves the output. An empty section still gets a
    // position, with no bytes behind it.
    in.Seek(position, 0, error);
    // The copy can come back short without setting an error, when the input ends early. That must
    // count as a failure, or the commit would replace the chart with a truncated one.
    if (!*error && size > 0 && StreamCopy(&out, &in, size, error) != size && !*error)
        *error = files::kErrReadShort;
}

// A section built apart first, so that a value the format cannot hold stops the rewrite before any file exists.
template <class Writer, class Record>
bool BuildSection(Writer write, const Record& record, CMemoryStream& section, int32_t* error) {
    // Expects *error to be 0 on entry: the section writers do nothing when it is already set. The
    // bytes in memory are the final stored form, checksum included, and PlaceSection only copies
    // them.
    write(section, record, error);
    return *error == 0;
}

void PlaceSection(CStream& out, CMemoryStream& section, int64_t* position, int64_t* size, int32_t* error) {
    if (*error)
        return;
    *position = P(out), *size = section.GetSize();
    // The writer left the memory stream at its end, so it has to go back to the start before the
    // copy.
    section.Seek(0, 0, error);
    if (!*error && *size > 0 && StreamCopy(&out, &section, *size, error) != *size && !*error)
        *error = files::kErrWriteShort;
}

// Marks every mipmap tile missing, so that the builder makes them all from level 0.
void MarkMipmapsMissing(CRVK2TileTable& tiles, int32_t n0) {
    // The table holds the level-0 tiles first, as entries 0 to n0 - 1, so the mipmap tiles start
    // at n0.
    for (int32_t i = n0; i < tiles.GetCount(); ++i)
        tiles.GetEntry(i).sourcePosition = kRVK2NoPosition;
}

// A save of the chart is refused while the chart is open for reading: the reader steps aside while
// the save starts and opens the chart again after it.
void CreateBesideReader(CRVK2TempFile& temp, CFileStream& in, const StrW& fileName, int32_t* error) {
    int32_t ignored = 0;
    // The close error is dropped because the stream was only read and has nothing to lose.
    in.Close(&ignored);
    temp.Create(fileName, error);
    // When Create fails the reader stays closed, so callers must return before they read from it
    // again.
    if (!*error)
        in.Open(fileName, kFileOpenRead, error);
}

} // namespace

// ---- clock ----

void RVK2SetClock(RVK2Clock clock) { gClock = clock; }

DateTime RVK2UtcNow() { return gClock ? gClock() : SystemClockUtc(); }

// ---- temporary file ----

void CRVK2TempFile::Create(const StrW& chartFile, int32_t* error) {
    if (*error)
        return;
    // Stream() may be used only after this has run, since it dereferences the optional without a
    // test.
    stream.emplace();
    stream->Open(chartFile, kFileOpenCreate, 32768, error);
}

// With *error set nothing is closed or renamed here. The stream stays open until the object is
// destroyed, and that drops the new file.
void CRVK2TempFile::Commit(int32_t* error) {
    if (!*error)
        stream->Close(true, error);
}

// ---- package and progress ----

int32_t RVK2PackageCheck(IRVK2UpdatePackage& package, int32_t level0Tiles) {
    // With 12 level-0 tiles the indexes 0 to 11 pass and 12 is a format error. A package with no
    // records passes too, and the rewrite then only goes back to the source tiles and rebuilds the
    // mipmaps.
    for (int32_t i = 0; i < package.GetTileRecordCount(); ++i) {
        const int32_t index = package.GetTileRecord(i).tileIndex;
        if (index < 0 || index >= level0Tiles)
            return files::kErrFormat;
    }
    return 0;
}

// Without a parent, current stays null and the other two methods do nothing. After a start it
// points at this object's own stage member, so the object must not be copied or moved: the copy
// would go on pointing into the original.
void SRVK2RewriteProgress::Start(const SProgress* parent, float share, int32_t* error) {
    if (!parent || *error)
        return;
    ProgressStageInit(&stage, parent, share, 1);
    current = &stage;
    Report(0, error);
}

// ProgressCall receives the shared error, so a value it sets there ends the tile loops, which test
// *error before each tile.
void SRVK2RewriteProgress::Report(float fraction, int32_t* error) {
    if (current && !*error)
        ProgressCall(current, fraction, 0, error);
}

void SRVK2RewriteProgress::NextStage(float share) {
    if (current)
        ProgressStageNext(&stage, share, 3);
}

// ---- update ----

void RVK2FileRewriteUpdate(const StrW& fileName, int32_t versionIndex, const SRVK2InfoBlock& oldBlock,
                           const CRVK2MipmapTable& oldMipmaps, const CRVK2TileTable& oldTiles,
                           const CRVK2UpdateTag& oldUpdate, IRVK2UpdatePackage& package, IRVK2UpdateSource& source,
                           const SProgress* progress, int32_t* error) {
    *error = 0;
    if (versionIndex != kRVK2CurrentVersionIndex) {
        *error = kErrVersionNotSupported;
        return;
    }
    // The package is checked against the old table first, because its indexes are used on level 0
    // of the new file.
    const int32_t n0 = int32_t(oldMipmaps.GetTileCount(0));
    if ((*error = RVK2PackageCheck(package, n0)))
        return;
    CRVK2MipmapTable mipmaps;
    int32_t total = 0;
    mipmaps.Create(-1, oldBlock.width, oldBlock.height, &total);
    // The mipmap table is computed afresh from width and height and must agree with the one read
    // from the file. The old tile table must have at least n0 entries, since the copy loop below
    // reads each of them.
    if (int32_t(mipmaps.GetTileCount(0)) != n0 || oldTiles.GetCount() < n0) {
        *error = files::kErrFormat;
        return;
    }
    CRVK2TileTable tiles;
    tiles.Create(total, mipmaps);
    SRVK2InfoBlock block;
    // The other fields are filled in as each region is written. Only the write of the block at the
    // end makes them count.
    block.width = oldBlock.width, block.height = oldBlock.height, block.levelCount = mipmaps.GetCount();

    // The update record: its name comes through the host's data source, the time from the clock.
    CRVK2UpdateTag update;
    StrW name;
    RVK2PackageReadName(package, source, name, error);
    if (*error)
        return;
    update.SetText(name);
    update.SetDate1(RVK2UtcNow());
    // Date2 is the one value carried over from the previous update record; the name and the other
    // two dates are new.
    update.SetDate2(oldUpdate.GetDate2());
    update.SetDate3(package.GetDate());
    CMemoryStream updateSection;
    if (!BuildSection(kRVK2SectionWriterTables.update[versionIndex], update, updateSection, error))
        return;

    const int32_t records = std::max(package.GetTileRecordCount(), 0);
    // Splits the progress by tile counts. With 300 level-0 tiles, 400 old tiles in all and 100
    // records the copy gets 300 / 500 = 0.6, and the builder the remaining 0.4.
    const float share = float(n0) / float(oldTiles.GetCount() + records);
    SRVK2RewriteProgress stages;
    stages.Start(progress, share, error);
    CRVK2TempFile temp;
    temp.Create(fileName, error);
    if (*error)
        return;
    CStream& out = temp.Stream();
    RVK2WriteHeader(&out, versionIndex, error);
    RVK2WriteInfoBlock(&out, block, kRVK2InfoBlockOffset, error); // a placeholder until the end
    CFileStream in;
    if (!*error)
        in.Open(fileName, kFileOpenRead, error);

    // Source versions only: a tile an earlier update replaced is back to its source unless named again.
    block.level0DataPosition = P(out);
    // The tiles go out from the last to the first. Their order in the file is free, since each
    // entry stores its own position; the bounds rewrite goes the other way.
    for (int32_t i = n0 - 1; i >= 0 && !*error; --i) {
        const SRVK2TileEntry& old = oldTiles.GetEntry(i);
        // The output position is taken before the copy, as it is where this tile begins in the new
        // file.
        const int64_t at = P(out), from = int64_t(old.sourcePosition);
        uint32_t colour = 0, alpha = 0;
        RVK2TileCopy(&out, &colour, &alpha, &in, versionIndex, &from, old.sourceColourSize, old.sourceAlphaSize,
                     error);
        // Source and current begin as the same bytes. The package's tiles are dealt with later by
        // the builder, which is given the package.
        tiles.SetSource(i, uint64_t(at), colour, alpha);
        tiles.SetCurrent(i, uint64_t(at), colour, alpha);
        // Counts up although i counts down: with n0 = 4, i = 3 reports 0.25 and i = 0 reports 1.
        stages.Report(float(n0 - i) / float(n0), error);
    }
    block.level0DataSize = P(out) - block.level0DataPosition;
    block.level0TablePosition = P(out);
    // Written before the builder runs, while every level-0 entry still describes its source
    // version.
    RVK2WriteLevel0TileTable(tiles, &out, block, mipmaps, error);
    block.level0TableSize = P(out) - block.level0TablePosition;

    block.regeneratedDataPosition = P(out);
    MarkMipmapsMissing(tiles, n0);
    // With 400 tiles in all and 300 on level 0 this is 100.
    block.mipmapCount = total - n0;
    stages.NextStage(1 - share);
    SRVK2TileBuilder builder;
    RVK2TileBuilderInit(builder, mipmaps, out, tiles, &package, &source);
    RVK2TileBuilderRun(builder, stages.current, error);
    // Covers everything the builder appended to the output, so nothing else may be written between
    // the two position readings.
    block.regeneratedDataSize = P(out) - block.regeneratedDataPosition;

    block.changedListPosition = P(out);
    RVK2WriteChangedTileList(mipmaps, &out, block, tiles, error);
    // The number of entries follows from the size of the list: 60 bytes make 3.
    block.changedCount = block.changedListSize / 20;
    block.mipmapTablePosition = P(out);
    RVK2WriteMipmapTileTable(&out, block, mipmaps, tiles, error);

    // The order of these three sections matters: the tag comes last and so ends the file, which
    // lets RVK2FileReplaceTag cut off the old tag instead of appending after it.
    PlaceSection(out, updateSection, &block.updateTagPosition, &block.updateTagSize, error);
    CopySection(out, in, oldBlock.boundsTagPosition, oldBlock.boundsTagSize, &block.boundsTagPosition,
                &block.boundsTagSize, error);
    CopySection(out, in, oldBlock.tagPosition, oldBlock.tagSize, &block.tagPosition, &block.tagSize, error);
    // Overwrites the placeholder at the same offset, now that all positions and sizes are known.
    RVK2WriteInfoBlock(&out, block, kRVK2InfoBlockOffset, error);
    // A separate error keeps a failed close of the input from stopping the commit. The input is
    // closed first because the commit renames over the very file it has open.
    int32_t closeError = 0;
    in.Close(&closeError);
    temp.Commit(error);
}

// ---- bounds ----

void RVK2FileRewriteBounds(const StrW& fileName, const CRVK2BoundsTag& newBounds, const SProgress* progress,
                           int32_t* error) {
    *error = 0;
    CFileStream in;
    int64_t fileSize = 0;
    uint32_t version = 0;
    int32_t versionIndex = 0;
    RVK2FileOpenCheck(in, fileName, &fileSize, &version, &versionIndex, error);
    if (!*error && versionIndex < kRVK2CurrentVersionIndex)
        *error = kErrVersionNotSupported;
    SRVK2InfoBlock old;
    RVK2ReadInfoBlock(in, old, error);
    CRVK2MipmapTable mipmaps;
    CRVK2TileTable oldTiles;
    RVK2CreateTables(old, fileSize, mipmaps, oldTiles, error);
    RVK2ReadLevel0Table(in, fileSize, old, oldTiles, error);
    RVK2ReadChangedTileList(in, fileSize, old, oldTiles, error);
    RVK2ReadMipmapTable(in, fileSize, old, oldTiles, error);
    CMemoryStream boundsSection;
    // The test of *error must come first. It also covers a refused version, whose place in the
    // writer table is null and must not be called.
    if (*error || !BuildSection(kRVK2SectionWriterTables.bounds[versionIndex], newBounds, boundsSection, error))
        return;
    const int32_t n0 = int32_t(mipmaps.GetTileCount(0));
    const int32_t tilesX = mipmaps.GetLevel(0).tilesX;
    const float share = float(n0) / float(oldTiles.GetCount());
    SRVK2RewriteProgress stages;
    stages.Start(progress, share, error);
    CRVK2TempFile temp;
    CreateBesideReader(temp, in, fileName, error);
    if (*error)
        return;
    CStream& out = temp.Stream();
    // Starts from the old block, so the dimensions, level count and mipmap count carry over. The
    // positions and sizes are replaced region by region below.
    SRVK2InfoBlock block = old;
    RVK2WriteHeader(&out, versionIndex, error);
    RVK2WriteInfoBlock(&out, block, kRVK2InfoBlockOffset, error);

    CRVK2TileTable tiles;
    tiles.CopySizes(oldTiles);
    CRVK2BoundsTag bounds;
    // A copy, because the whole-chart corners below may be added to it. The stored section was
    // built from newBounds and keeps its count of 0.
    bounds.Assign(newBounds);
    // No polygon stands for the whole chart, as the chart object reads it back: the pixels say so too.
    if (bounds.GetCount() == 0) {
        // Pixel centres lie on whole numbers, so the outer edges are half a pixel further out. A
        // chart of 1000 by 800 gets corners from -0.5 to 999.5 and from -0.5 to 799.5.
        const double W = block.width, H = block.height;
        for (SDouble2 p : {SDouble2{-0.5, -0.5}, SDouble2{W - 0.5, -0.5}, SDouble2{W - 0.5, H - 0.5},
                           SDouble2{-0.5, H - 0.5}})
            bounds.AddPoint(p);
    }
    // The tile's colours are never decoded. This image only carries the mask from which the new
    // alpha part is encoded.
    CBmp32 image(kRVK2TileSize, kRVK2TileSize, false);
    image.Fill(0);
    std::vector<uint8_t> alphaPart(kRVK2MaxAlphaBytes);
    block.level0DataPosition = P(out);
    for (int32_t i = 0; i < n0 && !*error; ++i) {
        // Reads the source version and not the current one, which is how tiles replaced by earlier
        // updates drop out.
        const SRVK2TileEntry& source = oldTiles.GetEntry(i);
        const int64_t at = P(out);
        in.Seek(int64_t(source.sourcePosition), 0, error);
        // The colour part is copied as stored, so cutting new bounds never encodes the picture
        // again. The new alpha part follows directly after it.
        if (!*error && StreamCopy(&out, &in, source.sourceColourSize, error) != source.sourceColourSize && !*error)
            *error = files::kErrReadShort;
        // Turns the tile number into the pixel position of its top left corner. With 4 tiles
        // across, tile 6 is in column 2 and row 1, each multiplied by kRVK2TileSize.
        RVK2MaskTileByBounds(&image, &bounds, (i % tilesX) * kRVK2TileSize, (i / tilesX) * kRVK2TileSize);
        uint32_t alpha = 0;
        RVK2TileEncodeAlphaPart(image.GetPixels(), alphaPart.data(), &alpha);
        if (!*error)
            StreamWriteBuf(&out, alphaPart.data(), int32_t(alpha), error);
        tiles.SetSource(i, uint64_t(at), source.sourceColourSize, alpha);
        tiles.SetCurrent(i, uint64_t(at), source.sourceColourSize, alpha);
        stages.Report(float(i + 1) / float(n0), error);
    }
    block.level0DataSize = P(out) - block.level0DataPosition;
    block.level0TablePosition = P(out);
    RVK2WriteLevel0TileTable(tiles, &out, block, mipmaps, error);
    block.level0TableSize = P(out) - block.level0TablePosition;

    block.regeneratedDataPosition = P(out);
    MarkMipmapsMissing(tiles, n0);
    stages.NextStage(1 - share);
    SRVK2TileBuilder builder;
    // No package and no source: the builder has only the mipmap tiles to make, from the newly
    // masked level 0.
    RVK2TileBuilderInit(builder, mipmaps, out, tiles, nullptr, nullptr);
    RVK2TileBuilderRun(builder, stages.current, error);
    block.regeneratedDataSize = P(out) - block.regeneratedDataPosition;

    block.changedListPosition = P(out);
    RVK2WriteChangedTileList(mipmaps, &out, block, tiles, error);
    block.changedCount = block.changedListSize / 20;
    block.mipmapTablePosition = P(out);
    RVK2WriteMipmapTileTable(&out, block, mipmaps, tiles, error);

    CopySection(out, in, old.updateTagPosition, old.updateTagSize, &block.updateTagPosition, &block.updateTagSize,
                error);
    // The new section takes the place of the old one, still ahead of the tag, which has to remain
    // the last section.
    PlaceSection(out, boundsSection, &block.boundsTagPosition, &block.boundsTagSize, error);
    CopySection(out, in, old.tagPosition, old.tagSize, &block.tagPosition, &block.tagSize, error);
    RVK2WriteInfoBlock(&out, block, kRVK2InfoBlockOffset, error);
    int32_t closeError = 0;
    in.Close(&closeError);
    temp.Commit(error);
}

// ---- tag ----

// Beside the chart and renamed, not written in place: a failed write leaves the old chart loadable.
void RVK2FileReplaceTag(const StrW& fileName, const CRVK2Tag& tag, int32_t* error) {
    *error = 0;
    CFileStream in;
    int64_t fileSize = 0;
    uint32_t version = 0;
    int32_t versionIndex = 0;
    RVK2FileOpenCheck(in, fileName, &fileSize, &version, &versionIndex, error);
    if (!*error && versionIndex < kRVK2CurrentVersionIndex)
        *error = kErrVersionNotSupported;
    SRVK2InfoBlock block;
    RVK2ReadInfoBlock(in, block, error);
    // The copy below must take in the whole info block, which is then overwritten in place. A tag
    // position inside the block or past the end of the file would break that.
    if (!*error && (block.tagPosition < kRVK2InfoBlockOffset + kRVK2InfoBlockBytes || block.tagPosition > fileSize))
        *error = files::kErrFormat;
    CMemoryStream tagSection;
    if (*error || !BuildSection(kRVK2SectionWriterTables.tag[versionIndex], tag, tagSection, error))
        return;
    CRVK2TempFile temp;
    CreateBesideReader(temp, in, fileName, error);
    if (*error)
        return;
    CStream& out = temp.Stream();
    // Everything before the tag section as it stands, then the new section, which ends the file. A
    // file written elsewhere whose tag section is not its last region keeps all of it, with the new
    // section appended.
    const int64_t keep = block.tagPosition + block.tagSize == fileSize ? block.tagPosition : fileSize;
    // In a file of 5000 bytes, a tag section of 400 bytes at 4600 ends the file, so 4600 bytes are
    // kept. If it had only 300 bytes it would end at 4900, and all 5000 are kept.
    in.Seek(0, 0, error);
    if (!*error && StreamCopy(&out, &in, keep, error) != keep && !*error)
        *error = files::kErrReadShort;
    PlaceSection(out, tagSection, &block.tagPosition, &block.tagSize, error);
    // Only the tag's position and size differ from the block just copied. The other regions have
    // not moved, so their positions still hold.
    RVK2WriteInfoBlock(&out, block, kRVK2InfoBlockOffset, error);
    int32_t closeError = 0;
    in.Close(&closeError);
    temp.Commit(error);
}
