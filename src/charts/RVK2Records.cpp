// The chart tag, bounds and update records.
#include "charts/RVK2Records.h"

#include "foundation/core/HandleKind.h"

#include <cmath>
#include <cstring>

namespace {

// Bytes for the characters plus one closing zero, two bytes each: a length of 3 gives (3 + 1) * 2
// = 8, and an empty string still counts 2.
size_t TextSize(const StrW& s) { return size_t(s.length + 1) * 2; }

// Exact comparison with no tolerance; a NaN coordinate makes a point differ even from itself.
bool SamePoint(const SDouble2& a, const SDouble2& b) { return a.x == b.x && a.y == b.y; }

} // namespace

// The list holds the record only once Add has returned, so a throw while the texts are set or the
// list grows deletes it here. After that an owning list frees it, and the caller must not delete
// the returned pointer.
SKeyedText* KeyedTextListAdd(CPtrList<SKeyedText>& list, int32_t key, const StrW& name, const StrW& value) {
    auto* record = new SKeyedText;
    try {
        record->key = key;
        record->name = name;
        record->value = value;
        list.Add(record);
    } catch (...) {
        delete record;
        throw;
    }
    return record;
}

// ---- tag ----

CRVK2Tag::CRVK2Tag() {
    // Set before the first AddLink, so that the list frees the records KeyedTextListAdd allocates.
    links.ownsItems = true;
    Clear();
}

CRVK2Tag::~CRVK2Tag() = default;

void CRVK2Tag::AddLink(int32_t key, const StrW& name, const StrW& value) { KeyedTextListAdd(links, key, name, value); }

// The constructor relies on this for its starting values. The non-zero defaults, byte1 = 1 and
// number1 = 4096, are repeated in the header's initialisers and must be kept in step.
void CRVK2Tag::Clear() {
    for (int i = 0; i < 3; ++i)
        calibrationPixel[i] = calibrationProj[i] = {0, 0};
    calibrationCount = 0;
    for (StrW& text : texts)
        text.AssignChars(u"");
    number16 = 0;
    date = 0;
    byte1 = 1;
    guid = kGUIDNull;
    links.Clear();
    datedValue1 = datedValue2 = datedValuesDate = 0;
    datedValuesPresent = false;
    number2 = 0;
    number1 = 4096;
    std::memset(static_cast<void*>(&geodeticRef), 0, sizeof geodeticRef);
    sourceFormat = 0;
}

// The count does not limit what is copied: with a count of 2, pair 3 is written too, as the zeros
// SetCalibration left there.
void CRVK2Tag::GetCalibration(int32_t* count, SDouble2* pixel1, SDouble2* pixel2, SDouble2* pixel3, SDouble2* proj1,
                              SDouble2* proj2, SDouble2* proj3) const {
    // A null output is skipped.
    const auto put = [](auto* out, const auto& value) {
        if (out)
            *out = value;
    };
    put(count, calibrationCount);
    put(pixel1, calibrationPixel[0]), put(pixel2, calibrationPixel[1]), put(pixel3, calibrationPixel[2]);
    put(proj1, calibrationProj[0]), put(proj2, calibrationProj[1]), put(proj3, calibrationProj[2]);
}

void CRVK2Tag::GetLink(int32_t index, int32_t* key, StrW* name, StrW* value) const {
    // The checks come before the first write, so the three outputs are either all filled or all
    // left as they were. The caller gets no other sign of a refusal.
    if (index < 0 || index >= links.count || !key || !StrWIsLibraryRecord(name) || !StrWIsLibraryRecord(value))
        return;
    const SKeyedText* link = links[index];
    *key = link->key;
    *name = link->name;
    *value = link->value;
}

size_t CRVK2Tag::GetMemSize(bool includeSelf) const {
    size_t size = includeSelf ? sizeof(CRVK2Tag) : 0;
    for (const StrW& text : texts)
        size += TextSize(text);
    // sizeof covers the string objects inside a record but not their characters, hence TextSize on
    // top; the pointer size stands for the list's own entry.
    for (int32_t i = 0; i < links.count; ++i)
        size += sizeof(SKeyedText) + sizeof(SKeyedText*) + TextSize(links[i]->name) + TextSize(links[i]->value);
    return size;
}

// Compares contents and stops at the first difference; an object that HandleObjectOf does not
// resolve to this class is unequal. All fields take part, so a new field needs a test here as well
// as a reset in Clear.
bool CRVK2Tag::IsEqual(const IRVK2Tag& other) const {
    const auto* given = HandleObjectOf<const CRVK2Tag>(&other);
    if (!given)
        return false;
    const CRVK2Tag& o = *given;
    for (int i = 0; i < 3; ++i)
        if (!SamePoint(calibrationPixel[i], o.calibrationPixel[i]))
            return false;
    if (calibrationCount != o.calibrationCount)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!SamePoint(calibrationProj[i], o.calibrationProj[i]))
            return false;
    // The texts are tested in the groups 1-3, 4-6, 7-10, 11-14 and 15-17, which together cover all
    // 17. n is the text number, so the array index is n - 1.
    for (int n = 1; n <= 3; ++n)
        if (texts[n - 1] != o.texts[n - 1])
            return false;
    if (number16 != o.number16 || date != o.date || byte1 != o.byte1 || std::memcmp(&guid, &o.guid, sizeof guid))
        return false;
    for (int n = 4; n <= 6; ++n)
        if (texts[n - 1] != o.texts[n - 1])
            return false;
    // The counts must match before the loop, which indexes both lists with the same i. Order
    // matters: the same links in another order are unequal.
    if (links.count != o.links.count)
        return false;
    for (int32_t i = 0; i < links.count; ++i)
        if (links[i]->key != o.links[i]->key || links[i]->name != o.links[i]->name ||
            links[i]->value != o.links[i]->value)
            return false;
    if (datedValue1 != o.datedValue1 || datedValuesPresent != o.datedValuesPresent || datedValue2 != o.datedValue2 ||
        datedValuesDate != o.datedValuesDate || number2 != o.number2)
        return false;
    if (texts[6] != o.texts[6] || texts[7] != o.texts[7] || number1 != o.number1 || texts[8] != o.texts[8] ||
        texts[9] != o.texts[9])
        return false;
    if (!GeodeticRefIsEqual(&geodeticRef, &o.geodeticRef))
        return false;
    for (int n = 11; n <= 14; ++n)
        if (texts[n - 1] != o.texts[n - 1])
            return false;
    if (sourceFormat != o.sourceFormat)
        return false;
    for (int n = 15; n <= 17; ++n)
        if (texts[n - 1] != o.texts[n - 1])
            return false;
    return true;
}

void CRVK2Tag::SetCalibration(int32_t count, const SDouble2& pixel1, const SDouble2& pixel2, const SDouble2& pixel3,
                              const SDouble2& proj1, const SDouble2& proj2, const SDouble2& proj3) {
    calibrationCount = count;
    calibrationPixel[0] = pixel1, calibrationPixel[1] = pixel2;
    calibrationProj[0] = proj1, calibrationProj[1] = proj2;
    // IsEqual compares all three pairs whatever the count, so leftover coordinates in an unused
    // pair 3 would make equal tags differ.
    calibrationPixel[2] = count == 3 ? pixel3 : SDouble2{0, 0};
    calibrationProj[2] = count == 3 ? proj3 : SDouble2{0, 0};
}

// IsEqual looks at the values even when they are absent; zeroing them makes two absent sets equal.
void CRVK2Tag::SetDatedValues(bool present, double value1, double value2, DateTime when) {
    datedValuesPresent = present;
    datedValue1 = present ? value1 : 0;
    datedValue2 = present ? value2 : 0;
    datedValuesDate = present ? when : 0;
}

// ---- bounds ----

SPolygonEdgeD* CRVK2BoundsTag::AddPoint(const SDouble2& p) {
    // The braces zero the record's edge fields, which stay unset until BuildEdges fills them.
    SPolygonEdgeD item{};
    item.x = p.x, item.y = p.y;
    points.Add(item);
    Changed();
    return &points[points.count - 1];
}

// The box is copied together with its flag, so one that is stale in the source is stale here too
// and is computed on demand.
void CRVK2BoundsTag::Assign(const IRVK2BoundsTag& source) {
    const auto* given = HandleObjectOf<const CRVK2BoundsTag>(&source);
    if (!given || given == this)
        return;
    const CRVK2BoundsTag& other = *given;
    bounds = other.bounds;
    boundsValid = other.boundsValid;
    points.Assign(other.points);
    edgesValid = false;
}

// Edge data is built only when a query needs it, so a run of edits costs one rebuild. Any method
// that hands points to an edge-based polygon function must call this first.
void CRVK2BoundsTag::BuildEdges() {
    if (!edgesValid) {
        PolygonBuildEdges_d2(points.data, points.count);
        edgesValid = true;
    }
}

// Only this polygon's edges are refreshed; the other array is passed on as it comes.
int32_t CRVK2BoundsTag::Relation(const SPolygonEdgeD* otherEdges, int32_t otherCount) {
    BuildEdges();
    return PolygonRelation_d2(points.data, points.count, otherEdges, otherCount);
}

void CRVK2BoundsTag::Clear() {
    points.Clear();
    boundsValid = false;
    // An empty list has no edges to build, while the old box must still be replaced by the zero
    // one.
    edgesValid = true;
}

// Returns 0 whether or not a point was removed, so the result does not reveal a bad index.
int32_t CRVK2BoundsTag::DeletePoint(int32_t index) {
    if (!InRange(index, points.count))
        return 0;
    // Closes the gap by moving the tail down one place: with 5 points and index 1, 5 - 1 - 1 = 3
    // records move. For the last point nothing moves.
    std::memmove(static_cast<void*>(points.data + index), points.data + index + 1,
                 size_t(points.count - index - 1) * sizeof(SPolygonEdgeD));
    points.SetCount(points.count - 1);
    Changed();
    return 0;
}

const SRectD* CRVK2BoundsTag::GetBounds() {
    if (!boundsValid) {
        if (points.count == 0) {
            bounds = {0, 0, 0, 0};
        } else {
            // Any vertex can seed the box. For (2,5), (4,1), (3,3) it starts as 3,3,3,3 and ends
            // as x0 = 2, y0 = 1, x1 = 4, y1 = 5.
            const SPolygonEdgeD& last = points[points.count - 1];
            bounds = {last.x, last.y, last.x, last.y};
            for (int32_t i = 0; i < points.count; ++i) {
                bounds.x0 = std::fmin(bounds.x0, points[i].x), bounds.y0 = std::fmin(bounds.y0, points[i].y);
                bounds.x1 = std::fmax(bounds.x1, points[i].x), bounds.y1 = std::fmax(bounds.y1, points[i].y);
            }
        }
        boundsValid = true;
    }
    return &bounds;
}

// Counts the allocated capacity, not just the points in use.
size_t CRVK2BoundsTag::GetMemSize(bool includeSelf) const {
    return size_t(points.capacity) * sizeof(SPolygonEdgeD) + (includeSelf ? sizeof(CRVK2BoundsTag) : 0);
}

SPolygonEdgeD* CRVK2BoundsTag::GetPoint(int32_t index) const {
    return InRange(index, points.count) ? &points[index] : nullptr;
}

int32_t CRVK2BoundsTag::InsertPoint(int32_t index, const SDouble2& p) {
    // The limit is count + 1 because an index equal to the count is allowed and appends.
    if (!InRange(index, points.count + 1))
        return 0;
    // Appending first makes room and drops the caches. The new record is then saved, since the
    // shift overwrites the last slot: inserting at 1 among 3 points moves 4 - 1 - 1 = 2 records
    // up.
    AddPoint(p);
    SPolygonEdgeD item = points[points.count - 1];
    std::memmove(static_cast<void*>(points.data + index + 1), points.data + index,
                 size_t(points.count - 1 - index) * sizeof(SPolygonEdgeD));
    points.data[index] = item;
    return 0;
}

// Vertices are compared in order, so the same outline started at another vertex is unequal. Edge
// data and the cached box play no part.
bool CRVK2BoundsTag::IsEqual(const IRVK2BoundsTag& compared) const {
    const auto* given = HandleObjectOf<const CRVK2BoundsTag>(&compared);
    if (!given)
        return false;
    const CRVK2BoundsTag& other = *given;
    if (points.count != other.points.count)
        return false;
    for (int32_t i = 0; i < points.count; ++i)
        if (points[i].x != other.points[i].x || points[i].y != other.points[i].y)
            return false;
    return true;
}

// Accepts only sides parallel to the axes, in either direction round. (0,0), (0,5), (8,5), (8,0)
// starts with a vertical side and passes the first test; the second serves a horizontal start.
bool CRVK2BoundsTag::IsRectangle() const {
    if (points.count != 4)
        return false;
    const SPolygonEdgeD &p0 = points[0], &p1 = points[1], &p2 = points[2], &p3 = points[3];
    if (p0.x == p1.x)
        return p3.x == p2.x && p3.y == p0.y && p2.y == p1.y;
    return p0.y == p1.y && p3.y == p2.y && p3.x == p0.x && p2.x == p1.x;
}

bool CRVK2BoundsTag::ContainsPoint(const SDouble2& p) {
    BuildEdges();
    return PolygonContainsPoint_d2(points.data, points.count, p);
}

int32_t CRVK2BoundsTag::RectRelation(const SRectD& r) {
    BuildEdges();
    return PolygonRectRelation_d2(r, points.count, points.data);
}

void CRVK2BoundsTag::Scale(double f) {
    for (int32_t i = 0; i < points.count; ++i)
        points[i].x *= f, points[i].y *= f;
    // The box is recomputed rather than scaled, which keeps x0 <= x1 for a negative factor too.
    Changed();
}

int32_t CRVK2BoundsTag::SetPoint(int32_t index, const SDouble2& p) {
    if (!InRange(index, points.count))
        return 0;
    points[index].x = p.x, points[index].y = p.y;
    Changed();
    return 0;
}

void CRVK2BoundsTag::Translate(double dx, double dy) {
    for (int32_t i = 0; i < points.count; ++i)
        points[i].x += dx, points[i].y += dy;
    Changed();
}

int32_t CRVK2BoundsTag::GetShape() const {
    const int32_t n = points.count;
    // An empty polygon gives 1, not the 2 that one or two vertices give.
    if (n == 0)
        return 1;
    if (n < 3)
        return 2;
    auto vertex = [&](int32_t i) { return SDouble2{points[i].x, points[i].y}; };
    // The pair search runs from the end, and the first equal pair found decides. Neighbours are
    // judged by index alone: in a list of 4, equal vertices 2 and 3 give 3, but 0 and 3 give 4.
    for (int32_t i = n - 1; i >= 0; --i)
        for (int32_t j = n - 1; j >= 0; --j)
            if (j != i && SamePoint(vertex(i), vertex(j)))
                return (i - j == 1 || j - i == 1) ? 3 : 4;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
            const int32_t i1 = (i + 1) % n, j1 = (j + 1) % n;
            // j1 == i catches the closing edge, which meets edge 0 at vertex 0. In a triangle all
            // pairs are skipped here.
            if (i1 == j || j1 == i)
                continue; // edges sharing a vertex
            SDouble2 crossing;
            if (IntersectSegmentsD(vertex(i), vertex(i1), vertex(j), vertex(j1), crossing))
                return 4;
        }
    bool straight = false;
    for (int32_t i = 0; i < n; ++i) {
        const SDouble2 apex = vertex(i), prev = vertex((i + n - 1) % n), next = vertex((i + 1) % n);
        const double ax = prev.x - apex.x, ay = prev.y - apex.y, bx = next.x - apex.x, by = next.y - apex.y;
        // Cosine of the angle at the apex. Equal vertices have already returned, so neither side
        // has zero length. For (0,0), (1,0), (2,0) the sides are (-1,0) and (1,0) and d = -1, a
        // straight vertex.
        const double d = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
        if (d > 0.99999)
            return 4;
        // Only noted, not returned, because a later vertex may still fold back and give 4.
        straight |= d < -0.99999;
    }
    return straight ? 0 : 1;
}

// ---- update tag ----

void CRVK2UpdateTag::Clear() {
    text.AssignChars(u"");
    date1 = date2 = date3 = 0;
}

// Only the text adds to the size; the dates lie within the object itself.
size_t CRVK2UpdateTag::GetMemSize(bool includeSelf) const {
    return TextSize(text) + (includeSelf ? sizeof(CRVK2UpdateTag) : 0);
}

bool CRVK2UpdateTag::IsEqual(const IRVK2UpdateTag& other) const {
    const auto* o = HandleObjectOf<const CRVK2UpdateTag>(&other);
    if (!o)
        return false;
    return text == o->text && date1 == o->date1 && date2 == o->date2 && date3 == o->date3;
}
