// The three records a chart file carries besides its tiles: the tag (metadata, calibration points,
// geodetic reference, links), the bounds polygon and the update record.
#pragma once

#include "korvanel/Charts.hpp"
#include "korvanel/Geodesy.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/maths/Geometry.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"

#include <cstddef>

using DateTime = double; // days since 1899-12-30

// One link of a tag: key (the link type, 0 or 1 in files), name and target.
struct SKeyedText : CObject {
    // Stored as passed; neither AddLink nor KeyedTextListAdd checks its range.
    int32_t key = 0;
    StrW name;
    StrW value;
};

// Appends a new record to the (unsorted, owning) list and returns it.
SKeyedText* KeyedTextListAdd(CPtrList<SKeyedText>& list, int32_t key, const StrW& name, const StrW& value);

// Plain storage behind the tag interface. Setters store values without checking them, and getters
// that return pointers point into the tag itself, so what they show changes with later setters or
// Clear and ends with the tag. Two groups depend on a flag or count: calibration pair 3 and the
// dated values are zeroed when not in use, which IsEqual relies on.
class CRVK2Tag : public IRVK2Tag {
public:
    // Makes the link list owning, then lets Clear set the defaults.
    CRVK2Tag();
    ~CRVK2Tag() override;

    // Appends without looking for duplicates, so the same link can occur twice.
    void AddLink(int32_t key, const StrW& name, const StrW& value) override;
    void Clear() override;
    void GetCalibration(int32_t* count, SDouble2* pixel1, SDouble2* pixel2, SDouble2* pixel3, SDouble2* proj1,
                        SDouble2* proj2, SDouble2* proj3) const override;
    // The index is not checked, so the caller must keep to the range.
    const SDouble2* GetCalibrationPixel(int32_t i) const { return &calibrationPixel[i]; } // i 0 to 2
    int32_t GetCalibrationCount() const override { return calibrationCount; }
    const SDouble2* GetCalibrationProj(int32_t i) const { return &calibrationProj[i]; }
    // Texts 1 to 17.
    const StrW* GetText(int32_t n) const { return &texts[n - 1]; }
    uint16_t GetNumber16() const override { return number16; }
    DateTime GetDate() const override { return date; }
    uint8_t GetByte1() const override { return byte1; }
    const GUID* GetGUID() const override { return &guid; }
    // An index outside the links, or a null or host-made output record, gives nothing.
    void GetLink(int32_t index, int32_t* key, StrW* name, StrW* value) const override;
    // Valid indexes for GetLink run from 0 to this count minus 1.
    int32_t GetLinkCount() const override { return links.count; }
    double GetDatedValue1() const override { return datedValue1; }
    bool GetDatedValuesPresent() const override { return datedValuesPresent; }
    double GetDatedValue2() const override { return datedValue2; }
    DateTime GetDatedValuesDate() const override { return datedValuesDate; }
    // Approximate bytes held by the texts and links; includeSelf adds the object itself, to be
    // left out when an enclosing object already counts it.
    size_t GetMemSize(bool includeSelf) const override;
    int32_t GetNumber2() const override { return number2; }
    int32_t GetNumber1() const override { return number1; }
    const GeodeticRef* GetGeodeticRef() const override { return &geodeticRef; }
    int32_t GetSourceFormat() const override { return sourceFormat; }
    bool IsEqual(const IRVK2Tag& other) const override;
    // Points 3 are kept only for a count of 3, else cleared.
    void SetCalibration(int32_t count, const SDouble2& pixel1, const SDouble2& pixel2, const SDouble2& pixel3,
                        const SDouble2& proj1, const SDouble2& proj2, const SDouble2& proj3) override;
    // n is not checked and must be 1 to 17: text 1 lies in texts[0], text 17 in texts[16].
    void SetText(int32_t n, const StrW& text) { texts[n - 1] = text; }
    void SetNumber16(uint16_t v) override { number16 = v; }
    void SetDate(DateTime v) override { date = v; }
    void SetByte1(uint8_t v) override { byte1 = v; }
    void SetGUID(const GUID& v) override { guid = v; }
    // Absent: all three values are 0 whatever was passed.
    void SetDatedValues(bool present, double value1, double value2, DateTime when) override;
    void SetNumber2(int32_t v) override { number2 = v; }
    void SetNumber1(int32_t v) override { number1 = v; }
    void SetGeodeticRef(const GeodeticRef& v) override { geodeticRef = v; }
    void SetSourceFormat(int32_t v) override { sourceFormat = v; }

    // The numbered operations of the interface.
    const SDouble2* GetCalibrationPixel1() const override { return &calibrationPixel[0]; }
    const SDouble2* GetCalibrationProj1() const override { return &calibrationProj[0]; }
    const SDouble2* GetCalibrationPixel2() const override { return &calibrationPixel[1]; }
    const SDouble2* GetCalibrationProj2() const override { return &calibrationProj[1]; }
    const SDouble2* GetCalibrationPixel3() const override { return &calibrationPixel[2]; }
    const SDouble2* GetCalibrationProj3() const override { return &calibrationProj[2]; }
    // The numbered text operations only forward to GetText and SetText with a fixed number, so
    // those two hold the sole mapping from number to array index.
    const StrW* GetText1() const override { return GetText(1); }
    void SetText1(const StrW& text) override { SetText(1, text); }
    const StrW* GetText2() const override { return GetText(2); }
    void SetText2(const StrW& text) override { SetText(2, text); }
    const StrW* GetText3() const override { return GetText(3); }
    void SetText3(const StrW& text) override { SetText(3, text); }
    const StrW* GetText4() const override { return GetText(4); }
    void SetText4(const StrW& text) override { SetText(4, text); }
    const StrW* GetText5() const override { return GetText(5); }
    void SetText5(const StrW& text) override { SetText(5, text); }
    const StrW* GetText6() const override { return GetText(6); }
    void SetText6(const StrW& text) override { SetText(6, text); }
    const StrW* GetText7() const override { return GetText(7); }
    void SetText7(const StrW& text) override { SetText(7, text); }
    const StrW* GetText8() const override { return GetText(8); }
    void SetText8(const StrW& text) override { SetText(8, text); }
    const StrW* GetText9() const override { return GetText(9); }
    void SetText9(const StrW& text) override { SetText(9, text); }
    const StrW* GetText10() const override { return GetText(10); }
    void SetText10(const StrW& text) override { SetText(10, text); }
    const StrW* GetText11() const override { return GetText(11); }
    void SetText11(const StrW& text) override { SetText(11, text); }
    const StrW* GetText12() const override { return GetText(12); }
    void SetText12(const StrW& text) override { SetText(12, text); }
    const StrW* GetText13() const override { return GetText(13); }
    void SetText13(const StrW& text) override { SetText(13, text); }
    const StrW* GetText14() const override { return GetText(14); }
    void SetText14(const StrW& text) override { SetText(14, text); }
    const StrW* GetText15() const override { return GetText(15); }
    void SetText15(const StrW& text) override { SetText(15, text); }
    const StrW* GetText16() const override { return GetText(16); }
    void SetText16(const StrW& text) override { SetText(16, text); }
    const StrW* GetText17() const override { return GetText(17); }
    void SetText17(const StrW& text) override { SetText(17, text); }

    // Sizes the array. The text loops of Clear and GetMemSize follow it, but IsEqual spells out
    // its number ranges and must be extended by hand.
    static constexpr int32_t kTextCount = 17;

private:
    // Entry i belongs with entry i of calibrationProj: the same point in pixel and in projected
    // coordinates.
    SDouble2 calibrationPixel[3];
    // Decides whether pair 3 is kept; pairs 1 and 2 are stored whatever it says.
    int32_t calibrationCount = 0;
    SDouble2 calibrationProj[3];
    StrW texts[kTextCount];
    uint16_t number16 = 0;
    DateTime date = 0;
    // Starts at 1, not 0; Clear sets the same value.
    uint8_t byte1 = 1;
    GUID guid = kGUIDNull;
    // Owns its records, so pointers to them end with Clear or with the tag.
    CPtrList<SKeyedText> links;
    double datedValue1 = 0;
    // While false, the two values and their date are 0; SetDatedValues and Clear both see to that.
    bool datedValuesPresent = false;
    double datedValue2 = 0;
    DateTime datedValuesDate = 0;
    int32_t number2 = 0;
    int32_t number1 = 4096;
    // Has no initialiser here; the constructor zeroes it through Clear.
    GeodeticRef geodeticRef;
    int32_t sourceFormat = 0;
};

// A polygon as a list of vertices, with the closing edge from last to first implied. The bounding
// box and the edge data within each point record are caches: editing methods mark them stale, and
// the next query that needs them rebuilds them. Such queries are therefore not const and write to
// the object, so they must not run at the same time on one polygon without a lock.
class CRVK2BoundsTag : public IRVK2BoundsTag {
public:
    CRVK2BoundsTag() = default;
    ~CRVK2BoundsTag() override = default;

    // The returned pointer leads into the point array; use it before the next change to the list.
    SPolygonEdgeD* AddPoint(const SDouble2& p) override;
    // Does nothing when given this same polygon or an object of another implementation.
    void Assign(const IRVK2BoundsTag& other) override;
    // 3 edges cross; else 1 this polygon inside the other, 2 the other inside this one, 0 apart.
    int32_t Relation(const SPolygonEdgeD* otherEdges, int32_t otherCount) override;
    void Clear() override;
    int32_t DeletePoint(int32_t index) override;
    // Points to the cached member, so copy the box if it must outlast a later edit.
    const SRectD* GetBounds() override;
    int32_t GetCount() const override { return points.count; }
    size_t GetMemSize(bool includeSelf) const override;
    // Null for an index outside the list. Change coordinates through SetPoint, which also marks
    // the caches stale.
    SPolygonEdgeD* GetPoint(int32_t index) const override;
    // Puts the point before the one now at index; index equal to the count appends. The result is
    // 0 in either case, also for a bad index.
    int32_t InsertPoint(int32_t index, const SDouble2& p) override;
    bool IsEqual(const IRVK2BoundsTag& other) const override;
    // Reads coordinates only, no edge data, and so can be const, as can GetShape.
    bool IsRectangle() const override;
    bool ContainsPoint(const SDouble2& p) override;
    int32_t RectRelation(const SRectD& r) override;
    // Scales about the origin, not about the polygon's centre.
    void Scale(double f) override;
    int32_t SetPoint(int32_t index, const SDouble2& p) override;
    void Translate(double dx, double dy) override;
    // 1 a proper polygon, 0 one with a straight vertex, 2 fewer than 3 vertices, 3 two neighbouring
    // vertices equal, 4 other equal vertices, crossing edges or a vertex whose neighbours coincide in
    // direction.
    int32_t GetShape() const override;

private:
    // To be called after each change to the vertices; without it GetBounds and the edge-based
    // queries would answer for the old shape.
    void Changed() { boundsValid = edgesValid = false; }
    void BuildEdges();
    // An index outside the list does nothing: the polygon comes from outside data.
    bool InRange(int32_t index, int32_t limit) const { return index >= 0 && index < limit; }

    SRectD bounds{0, 0, 0, 0};
    // True from the start, as the zero box above is already the right answer for an empty list.
    bool boundsValid = true;
    // Each record holds a vertex and the edge data derived from it, which is why moving or
    // changing a point makes the edges stale.
    CItemArray<SPolygonEdgeD> points;
    bool edgesValid = true;
};

// A text with three dates, stored as given. There are no caches or links between the fields, and
// equality compares all four exactly.
class CRVK2UpdateTag : public IRVK2UpdateTag {
public:
    ~CRVK2UpdateTag() override = default;
    void Clear() override;
    size_t GetMemSize(bool includeSelf) const override;
    // Points to the member, so a later SetText or Clear shows through it.
    const StrW* GetText() const override { return &text; }
    DateTime GetDate1() const override { return date1; }
    DateTime GetDate2() const override { return date2; }
    DateTime GetDate3() const override { return date3; }
    bool IsEqual(const IRVK2UpdateTag& other) const override;
    void SetText(const StrW& v) override { text = v; }
    void SetDate1(DateTime v) override { date1 = v; }
    void SetDate2(DateTime v) override { date2 = v; }
    void SetDate3(DateTime v) override { date3 = v; }

private:
    StrW text;
    // 0 is both the starting value and what Clear restores.
    DateTime date1 = 0, date2 = 0, date3 = 0;
};
