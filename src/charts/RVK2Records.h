// The three records a chart file carries besides its tiles: the tag (metadata, calibration points,
// geodetic reference, links), the bounds polygon and the update record.
#pragma once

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
    int32_t key = 0;
    StrW name;
    StrW value;
};

// Appends a new record to the (unsorted, owning) list and returns it.
SKeyedText* KeyedTextListAdd(CPtrList<SKeyedText>& list, int32_t key, const StrW& name, const StrW& value);

class CRVK2Tag : public CObject {
public:
    CRVK2Tag();
    ~CRVK2Tag() override;

    virtual void AddLink(int32_t key, const StrW& name, const StrW& value);
    virtual void Clear();
    virtual void GetCalibration(int32_t* count, SDouble2* pixel1, SDouble2* pixel2, SDouble2* pixel3, SDouble2* proj1,
                                SDouble2* proj2, SDouble2* proj3) const;
    const SDouble2* GetCalibrationPixel(int32_t i) const { return &calibrationPixel[i]; } // i 0 to 2
    int32_t GetCalibrationCount() const { return calibrationCount; }
    const SDouble2* GetCalibrationProj(int32_t i) const { return &calibrationProj[i]; }
    // Texts 1 to 17.
    const StrW* GetText(int32_t n) const { return &texts[n - 1]; }
    uint16_t GetNumber16() const { return number16; }
    DateTime GetDate() const { return date; }
    uint8_t GetByte1() const { return byte1; }
    const GUID* GetGUID() const { return &guid; }
    // No range check beyond the list's own assert: callers pass 0 to GetLinkCount() - 1.
    virtual void GetLink(int32_t index, int32_t* key, StrW* name, StrW* value) const;
    int32_t GetLinkCount() const { return links.count; }
    double GetDatedValue1() const { return datedValue1; }
    bool GetDatedValuesPresent() const { return datedValuesPresent; }
    double GetDatedValue2() const { return datedValue2; }
    DateTime GetDatedValuesDate() const { return datedValuesDate; }
    virtual size_t GetMemSize(bool includeSelf) const;
    int32_t GetNumber2() const { return number2; }
    int32_t GetNumber1() const { return number1; }
    const GeodeticRef* GetGeodeticRef() const { return &geodeticRef; }
    int32_t GetSourceFormat() const { return sourceFormat; }
    virtual bool IsEqual(const CRVK2Tag& other) const;
    // Points 3 are kept only for a count of 3, else cleared.
    virtual void SetCalibration(int32_t count, const SDouble2& pixel1, const SDouble2& pixel2, const SDouble2& pixel3,
                                const SDouble2& proj1, const SDouble2& proj2, const SDouble2& proj3);
    void SetText(int32_t n, const StrW& text) { texts[n - 1] = text; }
    void SetNumber16(uint16_t v) { number16 = v; }
    void SetDate(DateTime v) { date = v; }
    void SetByte1(uint8_t v) { byte1 = v; }
    void SetGUID(const GUID& v) { guid = v; }
    // Absent: all three values are 0 whatever was passed.
    virtual void SetDatedValues(bool present, double value1, double value2, DateTime when);
    void SetNumber2(int32_t v) { number2 = v; }
    void SetNumber1(int32_t v) { number1 = v; }
    void SetGeodeticRef(const GeodeticRef& v) { geodeticRef = v; }
    void SetSourceFormat(int32_t v) { sourceFormat = v; }

    static constexpr int32_t kTextCount = 17;

private:
    SDouble2 calibrationPixel[3];
    int32_t calibrationCount = 0;
    SDouble2 calibrationProj[3];
    StrW texts[kTextCount];
    uint16_t number16 = 0;
    DateTime date = 0;
    uint8_t byte1 = 1;
    GUID guid = kGUIDNull;
    CPtrList<SKeyedText> links;
    double datedValue1 = 0;
    bool datedValuesPresent = false;
    double datedValue2 = 0;
    DateTime datedValuesDate = 0;
    int32_t number2 = 0;
    int32_t number1 = 4096;
    GeodeticRef geodeticRef;
    int32_t sourceFormat = 0;
};

class CRVK2BoundsTag : public CObject {
public:
    CRVK2BoundsTag() = default;
    ~CRVK2BoundsTag() override = default;

    virtual SPolygonEdgeD* AddPoint(const SDouble2& p);
    virtual void Assign(const CRVK2BoundsTag& other);
    // 3 edges cross; else 1 this polygon inside the other, 2 the other inside this one, 0 apart.
    virtual int32_t Relation(const SPolygonEdgeD* otherEdges, int32_t otherCount);
    virtual void Clear();
    virtual int32_t DeletePoint(int32_t index);
    virtual const SRectD* GetBounds();
    virtual int32_t GetCount() const { return points.count; }
    virtual size_t GetMemSize(bool includeSelf) const;
    virtual SPolygonEdgeD* GetPoint(int32_t index) const;
    virtual int32_t InsertPoint(int32_t index, const SDouble2& p);
    virtual bool IsEqual(const CRVK2BoundsTag& other) const;
    virtual bool IsRectangle() const;
    virtual bool ContainsPoint(const SDouble2& p);
    virtual int32_t RectRelation(const SRectD& r);
    virtual void Scale(double f);
    virtual int32_t SetPoint(int32_t index, const SDouble2& p);
    virtual void Translate(double dx, double dy);
    // 1 a proper polygon, 0 one with a straight vertex, 2 fewer than 3 vertices, 3 two neighbouring
    // vertices equal, 4 other equal vertices, crossing edges or a vertex whose neighbours coincide in
    // direction.
    virtual int32_t GetShape() const;

private:
    void Changed() { boundsValid = edgesValid = false; }
    void BuildEdges();
    // An index outside the list does nothing: the polygon comes from outside data.
    bool InRange(int32_t index, int32_t limit) const { return index >= 0 && index < limit; }

    SRectD bounds{0, 0, 0, 0};
    bool boundsValid = true;
    CItemArray<SPolygonEdgeD> points;
    bool edgesValid = true;
};

class CRVK2UpdateTag : public CObject {
public:
    ~CRVK2UpdateTag() override = default;
    virtual void Clear();
    virtual size_t GetMemSize(bool includeSelf) const;
    const StrW* GetText() const { return &text; }
    DateTime GetDate1() const { return date1; }
    DateTime GetDate2() const { return date2; }
    DateTime GetDate3() const { return date3; }
    virtual bool IsEqual(const CRVK2UpdateTag& other) const;
    void SetText(const StrW& v) { text = v; }
    void SetDate1(DateTime v) { date1 = v; }
    void SetDate2(DateTime v) { date2 = v; }
    void SetDate3(DateTime v) { date3 = v; }

private:
    StrW text;
    DateTime date1 = 0, date2 = 0, date3 = 0;
};
