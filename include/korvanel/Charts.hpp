// Charts for C++ hosts: the chart object that RVK2ChartCreate hands out, and the update package and
// its data source, which hosts implement.
#pragma once

#include "korvanel/Charts.h"
#include "korvanel/Object.hpp"
#include "korvanel/foundation/Progress.h"
#include "korvanel/foundation/Strings.h"

#include <cstdint>

// The chart info block (164 bytes at offset 12 of a current chart file) as read. Charts of older
// versions fill the sizes, counts and tag section they have and set the other positions and sizes
// to -1.
struct SRVK2InfoBlock {
    int64_t level0DataPosition = 0, level0DataSize = 0;
    int64_t level0TablePosition = 0, level0TableSize = 0, level0Count = 0;
    int64_t regeneratedDataPosition = 0, regeneratedDataSize = 0;
    int64_t changedListPosition = 0, changedListSize = 0, changedCount = 0;
    int64_t mipmapTablePosition = 0, mipmapTableSize = 0, mipmapCount = 0;
    int64_t updateTagPosition = 0, updateTagSize = 0;
    int64_t boundsTagPosition = 0, boundsTagSize = 0;
    int64_t tagPosition = 0, tagSize = 0;
    int32_t width = 0, height = 0, levelCount = 0;
};

// The records and tables a chart holds; hosts pass them on but do not look inside.
class CRVK2BoundsTag;
class CRVK2MipmapTable;
class CRVK2Tag;
class CRVK2TileTableC;
class CRVK2UpdateTag;

// One tile that an update package patches: a level-0 tile of the chart and where its item lies,
// relative to the package's base position.
struct SRVK2UpdateTileRecord {
    int32_t tileIndex;
    int32_t unused;
    int64_t position;
};

// Receives the plain bytes of one package item (the library implements it).
class IRVK2ItemSink {
public:
    // False when the bytes cannot be kept (the heap is exhausted).
    virtual bool Append(const void* bytes, int32_t count) = 0;

protected:
    ~IRVK2ItemSink() = default;
};

// Host-implemented: the data source of an update package. The stored form of the items is a matter
// between the host's update files and this class; the library never reads them itself.
class IRVK2UpdateSource {
public:
    virtual ~IRVK2UpdateSource() = default;
    // Appends the plain bytes of the item stored at `position` of the package stream to `out`;
    // returns 0, or a non-zero error code that stops the update.
    virtual int32_t Transform(int64_t position, IRVK2ItemSink& out) = 0;
};

// Host-implemented: an update package as the host read it.
class IRVK2UpdatePackage {
public:
    virtual ~IRVK2UpdatePackage() = default;
    // The update's date (days since 1899-12-30).
    virtual double GetDate() = 0;
    // 1: the pixel indexes of the tile patches count in a 256-pixel-wide tile; else in the tile's width.
    virtual int32_t GetTileDataForm() = 0;
    // Where this chart's data begins in the package stream.
    virtual int64_t GetBasePosition() = 0;
    virtual int32_t GetTileRecordCount() = 0;
    virtual SRVK2UpdateTileRecord GetTileRecord(int32_t index) = 0;
    // Relative to the base position; 0 or less: the update has no name.
    virtual int64_t GetNamePosition() = 0;
    // 1 or 2: the version of the update file the package was read from.
    virtual int32_t GetFormatVersion() = 0;
};

class IRVK2Chart : public CObject {
public:
    virtual CRVK2BoundsTag* GetBounds() = 0;
    // Text1, or the file name without its folder; "Text2 - " before it when Text2 is set.
    virtual void GetTitle(StrW& out) = 0;
    virtual const StrW* GetFileName() = 0;
    virtual int64_t GetFileSize() = 0;
    virtual const SRVK2InfoBlock* GetInfo() = 0;
    virtual int32_t GetHeight() = 0;
    virtual CRVK2MipmapTable* GetMipmaps() = 0;
    virtual CRVK2Tag* GetTag() = 0;
    virtual CRVK2TileTableC* GetTiles() = 0;
    virtual CRVK2UpdateTag* GetUpdateTag() = 0;
    virtual const uint32_t& GetFileVersion() = 0;
    virtual int32_t GetFileVersionIndex() = 0;
    virtual int32_t GetWidth() = 0;
    // Applies an update package to the chart's file and reloads the chart; then the callback hears
    // code 9. *error: the first failure (the file is then as it was).
    virtual void ApplyUpdate(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, const SProgress* progress,
                             int32_t* error) = 0;
    // New bounds (a chart's own, or another chart's): the file is rewritten and the chart reloaded,
    // then code 2. Bounds equal to the present ones change nothing.
    virtual void SetBounds(const CRVK2BoundsTag* bounds, const SProgress* progress, uint32_t* warnings,
                           int32_t* error) = 0;
    // A new tag: only the file's tag section changes; the chart is reloaded, then code 4. The second
    // argument is not used.
    virtual void SetTag(const CRVK2Tag* tag, int32_t ignored, uint32_t* warnings, int32_t* error) = 0;
    // (Re)loads the chart from a file: *warnings gets the load warnings, *error 0 or the first
    // failure, after which the chart is not loaded.
    virtual void LoadFromRVK2File(const StrW& fileName, uint32_t* warnings, int32_t* error) = 0;
    virtual bool IsLoaded() = 0;
    // The last write time of the file as a FILETIME count (100 ns units since 1601, UTC).
    virtual uint64_t GetFileTime() = 0;
    // The caller's notification after the chart's file changed; null for none.
    virtual void SetCallback(RVK2ChartCallback callback, void* context) = 0;
};
