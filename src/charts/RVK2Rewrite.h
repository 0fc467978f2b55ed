// Rewrites of chart files: an update package, new bounds or a new tag. Each writes the whole new
// file as a save of the chart and renames it over the chart only when it is complete, so a failure
// or a crash leaves the old chart or the new one, never a mix.
#pragma once

#include "charts/RVK2File.h"

#include "korvanel/Charts.hpp"
#include "korvanel/foundation/Progress.h"

#include "foundation/io/BufferedFileStream.h"

#include <cstdint>
#include <optional>

// The time of an update, UTC. Tests inject their own clock; null restores the system clock.
using RVK2Clock = DateTime (*)();
void RVK2SetClock(RVK2Clock clock);
DateTime RVK2UtcNow();

// The new chart a rewrite writes: a save of the chart file, readable as well (the tile builder reads
// tiles back). It has no name in the folder until the commit, so a process killed part way leaves
// nothing behind; the chart file must be opened for reading only after Create.
class CRVK2TempFile {
public:
    void Create(const StrW& chartFile, int32_t* error);
    CStream& Stream() { return *stream; }
    // Flushes, closes and renames over the chart: the replacement is one rename, so the chart
    // file is never absent. Dropped instead when anything written before failed.
    void Commit(int32_t* error);

private:
    std::optional<CBufferedFileStream> stream; // a save still open when destroyed is dropped
};

// 0 when every tile record names a level-0 tile; 0x1001f otherwise (checked before any file exists).
int32_t RVK2PackageCheck(IRVK2UpdatePackage& package, int32_t level0Tiles);

// Progress stages of a rewrite: stage 1 takes `share` of the parent's step, stage 3 the rest.
struct SRVK2RewriteProgress {
    SProgress stage;
    const SProgress* current = nullptr; // null without a parent
    void Start(const SProgress* parent, float share, int32_t* error);
    void Report(float fraction, int32_t* error);
    void NextStage(float share);
};

// The version-4 update: level-0 source versions copied, the package's tiles patched, every mipmap
// tile rebuilt, a new update-tag section. The old objects are those RVK2FileRead made of the file.
void RVK2FileRewriteUpdate(const StrW& fileName, int32_t versionIndex, const SRVK2InfoBlock& oldBlock,
                           const CRVK2MipmapTable& oldMipmaps, const CRVK2TileTable& oldTiles,
                           const CRVK2UpdateTag& oldUpdate, IRVK2UpdatePackage& package, IRVK2UpdateSource& source,
                           const SProgress* progress, int32_t* error);
// Every level-0 tile gets a new alpha part cut by the bounds, the mipmaps are rebuilt and the bounds
// section replaced; earlier replacements are dropped. 0xb0000 for versions below 4.
void RVK2FileRewriteBounds(const StrW& fileName, const CRVK2BoundsTag& bounds, const SProgress* progress,
                           int32_t* error);
// Only the tag section changes; the rest of the file is copied. 0xb0000 for versions below 4.
void RVK2FileReplaceTag(const StrW& fileName, const CRVK2Tag& tag, int32_t* error);

// The version-3 update: the same tiles in the older layout, with the update in the tag section.
void RVK2FileRewriteUpdateV3(const StrW& fileName, int32_t width, int32_t height, const CRVK2MipmapTable& mipmaps,
                             const CRVK2TileTable& oldTiles, const CRVK2Tag& tag, const CRVK2BoundsTag& bounds,
                             IRVK2UpdatePackage& package, IRVK2UpdateSource& source, const SProgress* progress,
                             int32_t* error);
// Writes the version-3 tag section at the output's position and patches that position into offset
// 12. A value the section cannot hold stops it before anything is written: 0x9001e, 0x9002b,
// 0xb0006, 0xb0007, 0xb0008.
void RVK2WriteTagSectionV3(CStream& output, const CRVK2Tag& tag, const CRVK2UpdateTag& update,
                           const CRVK2BoundsTag& bounds, int32_t* error);
// Helpers of the version-3 tag section (dates and texts: RVK2ScrambledDateWrite and
// RVK2ScrambledTextWrite); false with *error set on a value the format cannot hold.
bool RVK2WriteDatumV3(RVK2Writer& w, const SGeodeticDatum* datum, int32_t* error);
bool RVK2WriteTMParamsV3(RVK2Writer& w, const GeodeticRef& ref, int32_t* error);
bool RVK2WriteBoundsV3(RVK2Writer& w, const CRVK2BoundsTag& bounds, int32_t* error);
bool RVK2WriteLinksV3(RVK2Writer& w, const CRVK2Tag& tag, int32_t* error);

// Applies an update package to a chart file of version 3 or 4; 0xb0000 for versions 1 and 2, and
// nothing is written.
void RVK2FileUpdate(const StrW& fileName, IRVK2UpdatePackage& package, IRVK2UpdateSource& source,
                    const SProgress* progress, int32_t* error);
