// Charts for C++ hosts: the chart object that RVK2ChartCreate hands out with its tag and bounds
// records, and the update package and its data source, which hosts implement.
#pragma once

#include "korvanel/Charts.h"
#include "korvanel/Object.hpp"
#include "korvanel/foundation/Geometry.h"
#include "korvanel/foundation/Guid.h"
#include "korvanel/foundation/Progress.h"
#include "korvanel/foundation/Strings.h"

#include <cstddef>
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

// The tables a chart holds; hosts pass them on but do not look inside.
class CRVK2MipmapTable;
class CRVK2TileTableC;

// A chart's tag: calibration points, geodetic reference, 17 texts, numbers, dates and links, stored
// and handed back as they are. Getters point into the tag (valid until its next change); setters copy.
// A host reads the chart's own (IRVK2Chart::GetTag) and builds a new one with RVK2TagCreate.
class IRVK2Tag : public CObject {
public:
    virtual void AddLink(int32_t key, const StrW& name, const StrW& value) = 0;
    // Every field to its start value: no calibration, texts and links, Number1 4096, Byte1 1.
    virtual void Clear() = 0;
    virtual void GetCalibration(int32_t* count, SDouble2* pixel1, SDouble2* pixel2, SDouble2* pixel3, SDouble2* proj1,
                                SDouble2* proj2, SDouble2* proj3) const = 0;
    virtual const SDouble2* GetCalibrationPixel1() const = 0;
    virtual const SDouble2* GetCalibrationPixel2() const = 0;
    virtual const SDouble2* GetCalibrationPixel3() const = 0;
    virtual int32_t GetCalibrationCount() const = 0;
    virtual const SDouble2* GetCalibrationProj1() const = 0;
    virtual const SDouble2* GetCalibrationProj2() const = 0;
    virtual const SDouble2* GetCalibrationProj3() const = 0;
    virtual const StrW* GetText1() const = 0;
    virtual const StrW* GetText2() const = 0;
    virtual const StrW* GetText3() const = 0;
    virtual uint16_t GetNumber16() const = 0;
    virtual double GetDate() const = 0;
    virtual uint8_t GetByte1() const = 0;
    virtual const KvGUID* GetGUID() const = 0;
    virtual const StrW* GetText4() const = 0;
    virtual const StrW* GetText5() const = 0;
    virtual const StrW* GetText6() const = 0;
    // The link at index 0 to GetLinkCount() - 1 (another index gives nothing); name and value must be
    // records from StrWCreate.
    virtual void GetLink(int32_t index, int32_t* key, StrW* name, StrW* value) const = 0;
    virtual int32_t GetLinkCount() const = 0;
    virtual double GetDatedValue1() const = 0;
    virtual bool GetDatedValuesPresent() const = 0;
    virtual double GetDatedValue2() const = 0;
    virtual double GetDatedValuesDate() const = 0;
    virtual size_t GetMemSize(bool includeSelf) const = 0;
    virtual int32_t GetNumber2() const = 0;
    virtual const StrW* GetText7() const = 0;
    virtual const StrW* GetText8() const = 0;
    virtual int32_t GetNumber1() const = 0;
    virtual const StrW* GetText9() const = 0;
    virtual const StrW* GetText10() const = 0;
    virtual const GeodeticRef* GetGeodeticRef() const = 0;
    virtual const StrW* GetText11() const = 0;
    virtual const StrW* GetText12() const = 0;
    virtual const StrW* GetText13() const = 0;
    virtual const StrW* GetText14() const = 0;
    virtual int32_t GetSourceFormat() const = 0;
    virtual const StrW* GetText15() const = 0;
    virtual const StrW* GetText16() const = 0;
    virtual const StrW* GetText17() const = 0;
    virtual bool IsEqual(const IRVK2Tag& other) const = 0;
    // Points 3 are kept only for a count of 3, else set to (0, 0).
    virtual void SetCalibration(int32_t count, const SDouble2& pixel1, const SDouble2& pixel2, const SDouble2& pixel3,
                                const SDouble2& proj1, const SDouble2& proj2, const SDouble2& proj3) = 0;
    virtual void SetText1(const StrW& text) = 0;
    virtual void SetText2(const StrW& text) = 0;
    virtual void SetText3(const StrW& text) = 0;
    virtual void SetNumber16(uint16_t value) = 0;
    virtual void SetDate(double value) = 0;
    virtual void SetByte1(uint8_t value) = 0;
    virtual void SetGUID(const KvGUID& value) = 0;
    virtual void SetText4(const StrW& text) = 0;
    virtual void SetText5(const StrW& text) = 0;
    virtual void SetText6(const StrW& text) = 0;
    // Absent: all three values become 0 whatever was passed.
    virtual void SetDatedValues(bool present, double value1, double value2, double date) = 0;
    virtual void SetNumber2(int32_t value) = 0;
    virtual void SetText7(const StrW& text) = 0;
    virtual void SetText8(const StrW& text) = 0;
    virtual void SetNumber1(int32_t value) = 0;
    virtual void SetText9(const StrW& text) = 0;
    virtual void SetText10(const StrW& text) = 0;
    virtual void SetGeodeticRef(const GeodeticRef& value) = 0;
    virtual void SetText11(const StrW& text) = 0;
    virtual void SetText12(const StrW& text) = 0;
    virtual void SetText13(const StrW& text) = 0;
    virtual void SetText14(const StrW& text) = 0;
    virtual void SetSourceFormat(int32_t value) = 0;
    virtual void SetText15(const StrW& text) = 0;
    virtual void SetText16(const StrW& text) = 0;
    virtual void SetText17(const StrW& text) = 0;
};

// A chart's bounds: a closed polygon in chart pixels, outside of which the chart is transparent. Only
// x and y of a point are the vertex; the rest is its edge to the next vertex, kept up to date here.
// Indexes outside the points change nothing and give null. A host reads the chart's own
// (IRVK2Chart::GetBounds) and builds a new one with RVK2BoundsTagCreate.
class IRVK2BoundsTag : public CObject {
public:
    virtual SPolygonEdgeD* AddPoint(const SDouble2& point) = 0;
    virtual void Assign(const IRVK2BoundsTag& other) = 0;
    // 3 edges cross; else 1 this polygon inside the other, 2 the other inside this one, 0 apart.
    virtual int32_t Relation(const SPolygonEdgeD* otherEdges, int32_t otherCount) = 0;
    virtual void Clear() = 0;
    virtual int32_t DeletePoint(int32_t index) = 0;
    virtual const SRectD* GetBounds() = 0;
    virtual int32_t GetCount() const = 0;
    virtual size_t GetMemSize(bool includeSelf) const = 0;
    virtual SPolygonEdgeD* GetPoint(int32_t index) const = 0;
    // Before index; index GetCount() appends.
    virtual int32_t InsertPoint(int32_t index, const SDouble2& point) = 0;
    virtual bool IsEqual(const IRVK2BoundsTag& other) const = 0;
    virtual bool IsRectangle() const = 0;
    virtual bool ContainsPoint(const SDouble2& point) = 0;
    // 2 all vertices inside the rectangle, 3 crossing or partly inside, 1 the rectangle inside the
    // polygon, 0 apart.
    virtual int32_t RectRelation(const SRectD& rect) = 0;
    virtual void Scale(double factor) = 0;
    virtual int32_t SetPoint(int32_t index, const SDouble2& point) = 0;
    virtual void Translate(double dx, double dy) = 0;
    // 1 a proper polygon, 0 one with a straight vertex, 2 fewer than 3 vertices, 3 two neighbouring
    // vertices equal, 4 other equal vertices, crossing edges or a vertex whose neighbours coincide in
    // direction.
    virtual int32_t GetShape() const = 0;
};

// The text and dates of the last update applied to a chart's file.
class IRVK2UpdateTag : public CObject {
public:
    virtual void Clear() = 0;
    virtual size_t GetMemSize(bool includeSelf) const = 0;
    virtual const StrW* GetText() const = 0;
    virtual double GetDate1() const = 0;
    virtual double GetDate2() const = 0;
    virtual double GetDate3() const = 0;
    virtual bool IsEqual(const IRVK2UpdateTag& other) const = 0;
    virtual void SetText(const StrW& value) = 0;
    virtual void SetDate1(double value) = 0;
    virtual void SetDate2(double value) = 0;
    virtual void SetDate3(double value) = 0;
};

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
    virtual IRVK2BoundsTag* GetBounds() = 0;
    // Text1, or the file name without its folder; "Text2 - " before it when Text2 is set.
    virtual void GetTitle(StrW& out) = 0;
    virtual const StrW* GetFileName() = 0;
    virtual int64_t GetFileSize() = 0;
    virtual const SRVK2InfoBlock* GetInfo() = 0;
    virtual int32_t GetHeight() = 0;
    virtual CRVK2MipmapTable* GetMipmaps() = 0;
    virtual IRVK2Tag* GetTag() = 0;
    virtual CRVK2TileTableC* GetTiles() = 0;
    virtual IRVK2UpdateTag* GetUpdateTag() = 0;
    virtual const uint32_t& GetFileVersion() = 0;
    virtual int32_t GetFileVersionIndex() = 0;
    virtual int32_t GetWidth() = 0;
    // Applies an update package to the chart's file and reloads the chart; then the callback hears
    // code 9. *error: the first failure (the file is then as it was).
    virtual void ApplyUpdate(IRVK2UpdatePackage& package, IRVK2UpdateSource& source, const SProgress* progress,
                             int32_t* error) = 0;
    // New bounds (a chart's own, or another chart's): the file is rewritten and the chart reloaded,
    // then code 2. Bounds equal to the present ones change nothing.
    virtual void SetBounds(const IRVK2BoundsTag* bounds, const SProgress* progress, uint32_t* warnings,
                           int32_t* error) = 0;
    // A new tag: only the file's tag section changes; the chart is reloaded, then code 4. The second
    // argument is not used.
    virtual void SetTag(const IRVK2Tag* tag, int32_t ignored, uint32_t* warnings, int32_t* error) = 0;
    // (Re)loads the chart from a file: *warnings gets the load warnings, *error 0 or the first
    // failure, after which the chart is not loaded. Here and above a null warnings or error pointer
    // means it is not wanted.
    virtual void LoadFromRVK2File(const StrW& fileName, uint32_t* warnings, int32_t* error) = 0;
    virtual bool IsLoaded() = 0;
    // The last write time of the file as a FILETIME count (100 ns units since 1601, UTC).
    virtual uint64_t GetFileTime() = 0;
    // The caller's notification after the chart's file changed; null for none.
    virtual void SetCallback(RVK2ChartCallback callback, void* context) = 0;
};
