// The node classes' field tables, the generic field reading, writing and defaults, the node-type
// table and the node factory.
#include "modelio/VRMLNodes.h"

#include "modelio/VRMLReader.h"
#include "modelio/VRMLWriter.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Row builders, one per field type: name, member, default, then the written rank (0 = not written).
SVRMLField Row(const char16_t* name, int32_t type, void* value, int32_t rank) {
    // Value-initialised, so a column a builder does not set stays zero or null: no default list,
    // no strings, any node type admitted.
    SVRMLField f{};
    f.name = name;
    f.type = type;
    f.value = value;
    f.writeRank = rank;
    return f;
}
// TRUE travels as 1 in defaults[0]; SetDefault and DiffersFromDefault turn it back into a bool by
// testing for non-zero.
SVRMLField Bool(const char16_t* n, bool& m, bool d, int32_t rank = 0) {
    SVRMLField f = Row(n, kVRMLSFBool, &m, rank);
    f.defaults[0] = d ? 1.0f : 0.0f;
    return f;
}
SVRMLField Float(const char16_t* n, float& m, float d, int32_t rank = 0) {
    SVRMLField f = Row(n, kVRMLSFFloat, &m, rank);
    f.defaults[0] = d;
    return f;
}
// The default passes through a float, which holds whole numbers exactly up to 2^24; -1 and 0 come
// back unchanged. There is no rank parameter, so WriteFields leaves out a field built here.
SVRMLField Int(const char16_t* n, int32_t& m, int32_t d) {
    SVRMLField f = Row(n, kVRMLSFInt32, &m, 0);
    f.defaults[0] = float(d);
    return f;
}
// The member is a double while the default column is a float; SetDefault widens it on assignment.
SVRMLField Time(const char16_t* n, double& m, float d) {
    SVRMLField f = Row(n, kVRMLSFTime, &m, 0);
    f.defaults[0] = d;
    return f;
}
SVRMLField Vec2(const char16_t* n, SFloat2& m, float x, float y) {
    SVRMLField f = Row(n, kVRMLSFVec2f, &m, 0);
    f.defaults[0] = x;
    f.defaults[1] = y;
    return f;
}
// Also builds the colour rows: both types keep three consecutive floats in an SFloat3 and differ
// only in the type number that the reader and writer see.
SVRMLField Vec3(const char16_t* n, SFloat3& m, float x, float y, float z, int32_t rank = 0,
                int32_t type = kVRMLSFVec3f) {
    SVRMLField f = Row(n, type, &m, rank);
    f.defaults[0] = x;
    f.defaults[1] = y;
    f.defaults[2] = z;
    return f;
}
SVRMLField Color(const char16_t* n, SFloat3& m, float r, float g, float b, int32_t rank = 0) {
    return Vec3(n, m, r, g, b, rank, kVRMLSFColor);
}
SVRMLField Rot(const char16_t* n, SFloat4& m, float x, float y, float z, float a, int32_t rank = 0) {
    SVRMLField f = Row(n, kVRMLSFRotation, &m, rank);
    f.defaults[0] = x;
    f.defaults[1] = y;
    f.defaults[2] = z;
    f.defaults[3] = a;
    return f;
}
// d points to an array of one string, not to the string itself, because the row's strings column
// is shared with the multi-valued fields. Without it stringCount is 0 and the default is the empty
// string.
SVRMLField Str(const char16_t* n, StrW& m, const char16_t* const* d = nullptr) {
    SVRMLField f = Row(n, kVRMLSFString, &m, 0);
    f.strings = d;
    f.stringCount = d ? 1 : 0;
    return f;
}
// Stores the address of the node's pointer member, so value is a CVRMLNode** for an SFNode row,
// and reading or resetting the field replaces the pointer in the node.
SVRMLField Node(const char16_t* n, CVRMLNode*& m, int32_t admitted = 0, int32_t rank = 0) {
    SVRMLField f = Row(n, kVRMLSFNode, &m, rank);
    f.admittedType = admitted;
    return f;
}
SVRMLField Nodes(const char16_t* n, CVRMLNodeList& m, int32_t rank = 0) { return Row(n, kVRMLMFNode, &m, rank); }
// m arrives as void*, so the compiler cannot check that the array's element type fits `type`. The
// typed wrappers below make that match; a direct call with the wrong pair would make SetDefault
// cast the member to another array type. count is in elements, not in floats.
SVRMLField List(const char16_t* n, int32_t type, void* m, int32_t rank = 0, const float* list = nullptr,
                int32_t count = 0) {
    SVRMLField f = Row(n, type, m, rank);
    f.list = list;
    f.listCount = count;
    return f;
}
SVRMLField Floats(const char16_t* n, CVRMLFloats& m, const float* l = nullptr, int32_t c = 0) {
    return List(n, kVRMLMFFloat, &m, 0, l, c);
}
SVRMLField Ints(const char16_t* n, CVRMLInts& m, int32_t rank = 0) { return List(n, kVRMLMFInt32, &m, rank); }
SVRMLField Vec2s(const char16_t* n, CVRMLVec2s& m, int32_t rank = 0, const float* l = nullptr, int32_t c = 0) {
    return List(n, kVRMLMFVec2f, &m, rank, l, c);
}
SVRMLField Vec3s(const char16_t* n, CVRMLVec3s& m, int32_t rank = 0, const float* l = nullptr, int32_t c = 0) {
    return List(n, kVRMLMFVec3f, &m, rank, l, c);
}
// Colours share the SFloat3 array type with points and normals; SetDefault and DiffersFromDefault
// therefore handle both types in one case.
SVRMLField Colors(const char16_t* n, CVRMLVec3s& m, int32_t rank = 0) { return List(n, kVRMLMFColor, &m, rank); }
SVRMLField Rots(const char16_t* n, CVRMLRotations& m, const float* l = nullptr, int32_t c = 0) {
    return List(n, kVRMLMFRotation, &m, 0, l, c);
}
SVRMLField Strings(const char16_t* n, CVRMLStringList& m, int32_t rank = 0, const char16_t* const* d = nullptr,
                   int32_t c = 0) {
    SVRMLField f = Row(n, kVRMLMFString, &m, rank);
    f.strings = d;
    f.stringCount = c;
    return f;
}

// Offers the rows in order and passes on the sink's wish to stop, so a class can chain its base
// table with || and skip it once a row has matched. The rows are temporaries that live only for
// this call: a sink that needs one later has to copy it, as CWriteSink does. The value pointers
// inside lead into the node and stay good as long as the node does.
bool Rows(CVRMLFieldSink& sink, std::initializer_list<SVRMLField> rows) {
    for (const SVRMLField& row : rows)
        if (sink.Row(row))
            return true;
    return false;
}

// Non-empty defaults of multi-valued and string fields.
const float kCrossSection[] = {1, 1, 1, -1, -1, -1, -1, 1, 1, 1};
// One rotation as axis and angle: four floats make a single element, so the table passes a count
// of 1.
const float kOrientation[] = {0, 0, 1, 0};
const float kScale2[] = {1, 1};
// Two points, (0, 0, 0) and (0, 1, 0), passed with a count of 2.
const float kSpine[] = {0, 0, 0, 0, 1, 0};
const float kAvatarSize[] = {0.25f, 1.6f, 0.75f};
// Even a single string sits in an array, since rows take a pointer to string pointers. Static
// storage matters: rows keep these addresses and do not copy the text.
const char16_t* const kSerif[] = {u"SERIF"};
const char16_t* const kBegin[] = {u"BEGIN"};
const char16_t* const kPlain[] = {u"PLAIN"};
const char16_t* const kLinear[] = {u"LINEAR"};
const char16_t* const kWalkAny[] = {u"WALK", u"ANY"};

// A class's own ranks have to stay below this for that order to hold; the highest in use is 14, in
// CVRMLIndexedFaceSet.
constexpr int32_t kChildrenRank = 100; // children are written after every other field

// The number of floats in the defaults column that count for a single-valued type. Types without
// numeric defaults give 0, so a loop or copy sized by this does nothing for them.
int32_t ComponentCount(int32_t type) {
    switch (type) {
    case kVRMLSFBool: case kVRMLSFFloat: case kVRMLSFInt32: case kVRMLSFTime: return 1;
    case kVRMLSFVec2f: return 2;
    case kVRMLSFVec3f: case kVRMLSFColor: return 3;
    case kVRMLSFRotation: return 4;
    default: return 0;
    }
}

// Replaces the array's content by `count` elements cut from a flat float list. T has to consist of
// floats without padding, as kFloats and the copy rely on it. A null list is fine with count 0,
// because the loop never reads it.
template <class T>
void SetList(void* value, const float* list, int32_t count) {
    auto& array = *static_cast<CItemArray<T>*>(value);
    array.Clear();
    constexpr size_t kFloats = sizeof(T) / sizeof(float);
    for (int32_t i = 0; i < count; ++i) {
        T element;
        // For CVRMLExtrusion's crossSection, T is SFloat2 and kFloats is 2: element 2 starts at
        // float 4 and becomes (-1, -1), and the five elements use up the ten floats.
        std::memcpy(&element, list + size_t(i) * kFloats, sizeof(T));
        array.Add(element);
    }
}

// Writes the row's default through its value pointer, casting by the type number alone. A new
// field type needs a case here, in DiffersFromDefault and, when it is made of several floats, in
// ComponentCount; otherwise the default branch leaves the member as it was.
void SetDefault(const SVRMLField& f) {
    switch (f.type) {
    case kVRMLSFBool: *static_cast<bool*>(f.value) = f.defaults[0] != 0; break;
    case kVRMLSFFloat: *static_cast<float*>(f.value) = f.defaults[0]; break;
    case kVRMLSFInt32: *static_cast<int32_t*>(f.value) = int32_t(f.defaults[0]); break;
    case kVRMLSFTime: *static_cast<double*>(f.value) = f.defaults[0]; break;
    case kVRMLSFVec2f: case kVRMLSFVec3f: case kVRMLSFColor: case kVRMLSFRotation:
        // These members are plain runs of floats: 8 bytes are copied for a Vec2f, 12 for a Vec3f
        // or colour, 16 for a rotation.
        std::memcpy(f.value, f.defaults, size_t(ComponentCount(f.type)) * sizeof(float));
        break;
    case kVRMLSFString:
        *static_cast<StrW*>(f.value) = f.stringCount ? f.strings[0] : u"";
        break;
    // Only the reference is dropped. The node it pointed to is not deleted, as fields do not own
    // the nodes they name.
    case kVRMLSFNode: *static_cast<CVRMLNode**>(f.value) = nullptr; break;
    case kVRMLMFNode: static_cast<CVRMLNodeList*>(f.value)->Clear(); break;
    case kVRMLMFString: {
        auto& list = *static_cast<CVRMLStringList*>(f.value);
        // Emptied first, so that applying the defaults twice does not leave the strings in the
        // list twice.
        list.SetCount(0);
        for (int32_t i = 0; i < f.stringCount; ++i)
            list.Add(StrW(f.strings[i]), nullptr);
        break;
    }
    case kVRMLMFFloat: SetList<float>(f.value, f.list, f.listCount); break;
    // Integer and time lists have no default elements in their rows, so emptying them is enough.
    case kVRMLMFInt32: static_cast<CVRMLInts*>(f.value)->Clear(); break;
    case kVRMLMFTime: static_cast<CVRMLTimes*>(f.value)->Clear(); break;
    case kVRMLMFVec2f: SetList<SFloat2>(f.value, f.list, f.listCount); break;
    case kVRMLMFVec3f: case kVRMLMFColor: SetList<SFloat3>(f.value, f.list, f.listCount); break;
    case kVRMLMFRotation: SetList<SFloat4>(f.value, f.list, f.listCount); break;
    default: break;
    }
}

// Whether a field that the writer writes differs from its default (multi-valued: not empty).
bool DiffersFromDefault(const SVRMLField& f) {
    // Decides by type whether WriteFields emits the row. The single-valued cases compare with the
    // same defaults column that SetDefault uses, so a field never touched after construction is
    // left out of the output.
    switch (f.type) {
    case kVRMLSFBool: return *static_cast<bool*>(f.value) != (f.defaults[0] != 0);
    case kVRMLSFFloat: case kVRMLSFVec2f: case kVRMLSFVec3f: case kVRMLSFColor: case kVRMLSFRotation: {
        const float* v = static_cast<const float*>(f.value);
        // An exact comparison on purpose of leaving out only untouched values: one differing
        // component is enough to have the whole vector, colour or rotation written, and a value
        // merely close to the default is written too.
        for (int32_t i = 0; i < ComponentCount(f.type); ++i)
            if (v[i] != f.defaults[i])
                return true;
        return false;
    }
    // The default of a node field is null, so a node that is present is written even when its own
    // fields all hold defaults.
    case kVRMLSFNode: return *static_cast<CVRMLNode**>(f.value) != nullptr;
    case kVRMLMFNode: return static_cast<CVRMLNodeList*>(f.value)->count > 0;
    // For lists only the count matters: one that still holds its default elements counts as
    // different and is written out.
    case kVRMLMFString: return static_cast<CVRMLStringList*>(f.value)->count > 0;
    case kVRMLMFInt32: return static_cast<CVRMLInts*>(f.value)->count > 0;
    case kVRMLMFVec2f: return static_cast<CVRMLVec2s*>(f.value)->count > 0;
    case kVRMLMFVec3f: case kVRMLMFColor: return static_cast<CVRMLVec3s*>(f.value)->count > 0;
    default: return false; // no writing class has fields of the other types
    }
}

// Visits the complete table, base rows included, because Row never asks to stop.
class CDefaultSink final : public CVRMLFieldSink {
public:
    bool Row(const SVRMLField& field) override {
        SetDefault(field);
        return false;
    }
};

// Finds one field by name and has the reader parse its value. It keeps references to the reader
// and the name, so it must not outlive the ReadField call that makes it.
class CReadSink final : public CVRMLFieldSink {
public:
    CReadSink(CVRMLReader& reader, const StrW& name, int32_t* error) : reader(reader), name(name), error(error) {}
    bool Row(const SVRMLField& field) override {
        if (!name.EqualsChars(field.name))
            return false;
        // The row tells the reader the type to parse and where to store it.
        reader.ReadFieldValue(field, error);
        // True means that the name was found, even if parsing the value failed. Returning false on
        // a failure would let the walk go on and make ReadField replace the real error by the one
        // for an unknown name.
        return true;
    }

private:
    CVRMLReader& reader;
    const StrW& name;
    int32_t* error;
};

// Gathers copies of the rows that have a rank, so that WriteFields can sort them; the originals
// are gone once the table walk ends.
class CWriteSink final : public CVRMLFieldSink {
public:
    bool Row(const SVRMLField& field) override {
        if (field.writeRank > 0 && count < kMax)
            rows[count++] = field;
        // Going on to the end is needed for grouping nodes, whose children row comes last, from
        // the base class.
        return false;
    }
    // Rows past this number would be dropped without an error. The longest table of ranked rows,
    // CVRMLIndexedFaceSet's, has 14; raise this before a class exceeds it.
    static constexpr int32_t kMax = 24;
    SVRMLField rows[kMax];
    int32_t count = 0;
};

// The 53 names a file can use, in ordinal order, with their numbers (no entry for Inline, 24).
struct SNodeName {
    const char16_t* name;
    // Kept beside the name because position and number drift apart after the gap: LOD stands at
    // index 23 of the search table but has number 25.
    int32_t number;
};
// The name of type n stands at index n - 1, so the order must follow EVRMLNodeType. It must also
// stay sorted by character code, a prefix before the longer name (Color, ColorInterpolator), or
// the binary search in VRMLNodeTypeFromChars misses names.
const char16_t* const kTypeNames[kVRMLNodeTypeCount] = {
    u"Anchor", u"Appearance", u"AudioClip", u"Background", u"Billboard", u"Box", u"Collision", u"Color",
    u"ColorInterpolator", u"Cone", u"Coordinate", u"CoordinateInterpolator", u"Cylinder", u"CylinderSensor",
    u"DirectionalLight", u"ElevationGrid", u"Extrusion", u"Fog", u"FontStyle", u"Group", u"ImageTexture",
    u"IndexedFaceSet", u"IndexedLineSet", u"", u"LOD", u"Material", u"MovieTexture", u"NavigationInfo",
    u"Normal", u"NormalInterpolator", u"OrientationInterpolator", u"PixelTexture", u"PlaneSensor",
    u"PointLight", u"PointSet", u"PositionInterpolator", u"ProximitySensor", u"ScalarInterpolator", u"Script",
    u"Shape", u"Sound", u"Sphere", u"SphereSensor", u"SpotLight", u"Switch", u"Text", u"TextureCoordinate",
    u"TextureTransform", u"TimeSensor", u"TouchSensor", u"Transform", u"Viewpoint", u"VisibilitySensor",
    u"WorldInfo"};

// Compares a counted string, which needs no terminator, with a terminated one, by code unit and
// case-sensitively. The end of either counts as 0, so a prefix sorts first: "Cone" against
// "Coordinate" differs at index 2, n before o, and "Color" against "ColorInterpolator" at index 5,
// 0 before I.
int CompareUnits(const char16_t* a, int32_t aLength, const char16_t* b) {
    for (int32_t i = 0;; ++i) {
        char16_t ca = i < aLength ? a[i] : 0;
        char16_t cb = b[i];
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both ended together. As unequal units have returned already, b is never read beyond its
        // terminator.
        if (ca == 0)
            return 0;
    }
}

} // namespace

// Walks the class's table with a CReadSink, which does the parsing when it meets the name. A false
// result therefore means that no row, the base class's included, has this name; names are compared
// exactly, with case.
void CVRMLNode::ReadField(CVRMLReader& reader, const StrW& fieldName, int32_t* error) {
    *error = 0;
    CReadSink sink(reader, fieldName, error);
    if (!DescribeFields(sink))
        reader.SetError(kVRMLUnknownProperty, error);
}

// Collects the ranked rows, puts them in written order and hands those that differ from their
// defaults to the writer. It ends at the first field the writer fails on, leaving the error in
// place and the later fields unwritten.
void CVRMLNode::WriteFields(CVRMLWriter& writer, int32_t* error) {
    *error = 0;
    CWriteSink sink;
    DescribeFields(sink);
    // Table order serves name lookup and usually differs from the written order. Being stable, the
    // sort keeps rows of equal rank in table order.
    std::stable_sort(sink.rows, sink.rows + sink.count,
                     [](const SVRMLField& a, const SVRMLField& b) { return a.writeRank < b.writeRank; });
    for (int32_t i = 0; i < sink.count; ++i)
        if (DiffersFromDefault(sink.rows[i]) && !writer.WriteField(sink.rows[i], error))
            return;
}

// Has to run in the constructor of the class that owns the table, not in CVRMLNode's: during a
// base constructor the virtual DescribeFields call would reach the base version, which has no
// rows, and the members would stay unset.
void CVRMLNode::ApplyDefaults() {
    CDefaultSink sink;
    DescribeFields(sink);
}

// The base part of each grouping class's table. Derived classes call it after their own rows, so
// their names are compared first.
bool CVRMLParentNode::DescribeFields(CVRMLFieldSink& sink) {
    return sink.Row(Nodes(u"children", children, kChildrenRank));
}

// The field tables. Row order is the order in which names are compared; the last number of a row,
// where there is one, is its place in the written order.

bool CVRMLAnchor::DescribeFields(CVRMLFieldSink& s) {
    // Only the inherited children row has a rank here, so WriteFields emits nothing else of an
    // Anchor. The same holds for Billboard and Collision. A bboxSize of -1 -1 -1 is VRML 97's mark
    // for a size that was not given.
    return Rows(s, {Str(u"description", description), Strings(u"parameter", parameter), Strings(u"url", url),
                    Vec3(u"bboxCenter", bboxCenter, 0, 0, 0), Vec3(u"bboxSize", bboxSize, -1, -1, -1)}) ||
           CVRMLParentNode::DescribeFields(s);
}

bool CVRMLAppearance::DescribeFields(CVRMLFieldSink& s) {
    // Each field admits a single node type; for texture that is ImageTexture, which leaves
    // MovieTexture and PixelTexture outside what the row admits.
    return Rows(s, {Node(u"material", material, kVRMLMaterial, 1), Node(u"texture", texture, kVRMLImageTexture, 2),
                    Node(u"textureTransform", textureTransform, kVRMLTextureTransform, 3)});
}

bool CVRMLAudioClip::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Str(u"description", description), Bool(u"loop", loop, false), Float(u"pitch", pitch, 1),
                    Float(u"startTime", startTime, 0), Float(u"stopTime", stopTime, 0), Strings(u"url", url)});
}

bool CVRMLBackground::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Floats(u"groundAngle", groundAngle), Colors(u"groundColor", groundColor),
                    Strings(u"backUrl", backUrl), Strings(u"bottomUrl", bottomUrl), Strings(u"frontUrl", frontUrl),
                    Strings(u"leftUrl", leftUrl), Strings(u"rightUrl", rightUrl), Strings(u"topUrl", topUrl),
                    Floats(u"skyAngle", skyAngle), Colors(u"skyColor", skyColor)});
}

bool CVRMLBillboard::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Vec3(u"axisOfRotation", axisOfRotation, 0, 1, 0), Vec3(u"bboxCenter", bboxCenter, 0, 0, 0),
                    Vec3(u"bboxSize", bboxSize, -1, -1, -1)}) ||
           CVRMLParentNode::DescribeFields(s);
}

// VRML 97's 2 2 2: a default of 0 0 0 would turn every "Box { }" of other programs into a point.
bool CVRMLBox::DescribeFields(CVRMLFieldSink& s) { return s.Row(Vec3(u"size", size, 2, 2, 2)); }

bool CVRMLCollision::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Bool(u"collide", collide, false), Vec3(u"bboxCenter", bboxCenter, 0, 0, 0),
                    Vec3(u"bboxSize", bboxSize, -1, -1, -1), Node(u"proxy", proxy)}) ||
           CVRMLParentNode::DescribeFields(s);
}

bool CVRMLColor::DescribeFields(CVRMLFieldSink& s) { return s.Row(Colors(u"color", color, 1)); }

bool CVRMLColorInterpolator::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Floats(u"key", key), Colors(u"keyValue", keyValue)});
}

// The rows carry no rank, as with Box, Cylinder and Sphere, so WriteFields emits no field of these
// primitives. The values feed VRMLConeToMesh: the defaults give a closed cone of radius 1 with its
// base at z = -1 and its tip at z = 1.
bool CVRMLCone::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Float(u"bottomRadius", bottomRadius, 1), Float(u"height", height, 2), Bool(u"side", side, true),
                    Bool(u"bottom", bottom, true)});
}

bool CVRMLCoordinate::DescribeFields(CVRMLFieldSink& s) { return s.Row(Vec3s(u"point", point, 1)); }

bool CVRMLCoordinateInterpolator::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Floats(u"key", key), Vec3s(u"keyValue", keyValue)});
}

// All three parts are on by default, so an empty Cylinder body becomes a closed cylinder in
// VRMLCylinderToMesh, from z = -1 to z = 1 with radius 1.
bool CVRMLCylinder::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Bool(u"bottom", bottom, true), Float(u"height", height, 2), Float(u"radius", radius, 1),
                    Bool(u"side", side, true), Bool(u"top", top, true)});
}

bool CVRMLCylinderSensor::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Bool(u"autoOffset", autoOffset, true), Float(u"diskAngle", diskAngle, 0.262f),
                    Bool(u"enabled", enabled, true), Float(u"maxAngle", maxAngle, -1), Float(u"minAngle", minAngle, 0),
                    Float(u"offset", offset, 0)});
}

bool CVRMLDirectionalLight::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Float(u"ambientIntensity", ambientIntensity, 0), Color(u"color", color, 1, 1, 1),
                    Vec3(u"direction", direction, 0, 0, -1), Float(u"intensity", intensity, 1),
                    Bool(u"on", on, true), Bool(u"global", global, false)});
}

bool CVRMLElevationGrid::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Node(u"color", color), Node(u"normal", normal), Node(u"texCoord", texCoord),
                    Floats(u"height", height), Bool(u"ccw", ccw, false), Bool(u"colorPerVertex", colorPerVertex, false),
                    Float(u"creaseAngle", creaseAngle, 0), Bool(u"normalPerVertex", normalPerVertex, false),
                    Bool(u"solid", solid, false), Int(u"xDimension", xDimension, 0), Float(u"xSpacing", xSpacing, 1),
                    Int(u"zDimension", zDimension, 0), Float(u"zSpacing", zSpacing, 1)});
}

bool CVRMLExtrusion::DescribeFields(CVRMLFieldSink& s) {
    // The last number of each list row counts elements: 5 points for crossSection, a square closed
    // by repeating its first corner, 1 rotation, 1 scale and 2 spine points. A count in floats
    // would read past the arrays.
    return Rows(s, {Bool(u"beginCap", beginCap, true), Bool(u"ccw", ccw, true), Bool(u"convex", convex, true),
                    Float(u"creaseAngle", creaseAngle, 0), Vec2s(u"crossSection", crossSection, 0, kCrossSection, 5),
                    Bool(u"endCap", endCap, true), Rots(u"orientation", orientation, kOrientation, 1),
                    Vec2s(u"scale", scale, 0, kScale2, 1), Bool(u"solid", solid, true),
                    Vec3s(u"spine", spine, 0, kSpine, 2)});
}

bool CVRMLFog::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Color(u"color", color, 1, 1, 1), Str(u"fogType", fogType, kLinear),
                    Float(u"visibilityRange", visibilityRange, 0)});
}

bool CVRMLFontStyle::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Strings(u"family", family, 0, kSerif, 1), Bool(u"horizontal", horizontal, false),
                    Strings(u"justify", justify, 0, kBegin, 1), Str(u"language", language),
                    Bool(u"leftToRight", leftToRight, true), Float(u"size", size, 1), Float(u"spacing", spacing, 1),
                    Str(u"style", style, kPlain), Bool(u"topToBottom", topToBottom, true)});
}

bool CVRMLGroup::DescribeFields(CVRMLFieldSink& s) {
    // A Group left at its defaults writes neither box field, only its children, if it has some.
    return Rows(s, {Vec3(u"bboxCenter", bboxCenter, 0, 0, 0, 1), Vec3(u"bboxSize", bboxSize, -1, -1, -1, 2)}) ||
           CVRMLParentNode::DescribeFields(s);
}

bool CVRMLImageTexture::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Strings(u"url", url, 1), Bool(u"repeatS", repeatS, true, 2), Bool(u"repeatT", repeatT, true, 3)});
}

// Ranks put the flags first (ccw 1, convex 2, colorPerVertex 3, normalPerVertex 4), then
// creaseAngle, the four nodes and the index lists, with solid at 13 before texCoordIndex. The
// defaults shape the mesh as well: VRMLIndexedFaceSetToMesh makes one side while solid is true and
// two when a file sets it to FALSE, and normalPerVertex decides whether normals are picked by
// corner or by polygon.
bool CVRMLIndexedFaceSet::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Node(u"color", color, kVRMLColor, 6), Node(u"coord", coord, kVRMLCoordinate, 7),
                    Node(u"normal", normal, kVRMLNormal, 8), Node(u"texCoord", texCoord, kVRMLTextureCoordinate, 9),
                    Bool(u"ccw", ccw, true, 1), Ints(u"colorIndex", colorIndex, 10),
                    Bool(u"colorPerVertex", colorPerVertex, true, 3), Bool(u"convex", convex, true, 2),
                    Ints(u"coordIndex", coordIndex, 11), Float(u"creaseAngle", creaseAngle, 0, 5),
                    Ints(u"normalIndex", normalIndex, 12), Bool(u"normalPerVertex", normalPerVertex, true, 4),
                    Bool(u"solid", solid, true, 13), Ints(u"texCoordIndex", texCoordIndex, 14)});
}

bool CVRMLIndexedLineSet::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Node(u"color", color, kVRMLColor), Node(u"coord", coord, kVRMLCoordinate),
                    Ints(u"colorIndex", colorIndex), Bool(u"colorPerVertex", colorPerVertex, true),
                    Ints(u"coordIndex", coordIndex)});
}

bool CVRMLInline::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Strings(u"url", url), Vec3(u"bboxCenter", bboxCenter, 0, 0, 0),
                    Vec3(u"bboxSize", bboxSize, -1, -1, -1)});
}

// The child nodes are held in `level`, not in an inherited children list, so code that walks only
// `children` does not reach them. Switch does the same with `choice`. Neither has a ranked row, so
// WriteFields emits nothing for them.
bool CVRMLLOD::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Nodes(u"level", level), Vec3(u"center", center, 0, 0, 0), Floats(u"range", range)});
}

// Ranks equal table order here. Each value that still equals its default is left out, so changing
// a default also changes the meaning of files already saved without that field.
bool CVRMLMaterial::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Float(u"ambientIntensity", ambientIntensity, 0.2f, 1),
                    Color(u"diffuseColor", diffuseColor, 0.8f, 0.8f, 0.8f, 2),
                    Color(u"emissiveColor", emissiveColor, 0, 0, 0, 3), Float(u"shininess", shininess, 0.2f, 4),
                    Color(u"specularColor", specularColor, 0, 0, 0, 5),
                    Float(u"transparency", transparency, 0, 6)});
}

bool CVRMLMovieTexture::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Bool(u"loop", loop, false), Float(u"speed", speed, 1), Float(u"startTime", startTime, 0),
                    Float(u"stopTime", stopTime, 0), Strings(u"url", url), Bool(u"repeatS", repeatS, true),
                    Bool(u"repeatT", repeatT, true)});
}

bool CVRMLNavigationInfo::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Floats(u"avatarSize", avatarSize, kAvatarSize, 3), Bool(u"headlight", headlight, true),
                    Float(u"speed", speed, 1), Strings(u"type", type, 0, kWalkAny, 2),
                    Float(u"visibilityLimit", visibilityLimit, 0)});
}

bool CVRMLNormal::DescribeFields(CVRMLFieldSink& s) { return s.Row(Vec3s(u"vector", vector, 1)); }

bool CVRMLNormalInterpolator::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Floats(u"key", key), Vec3s(u"keyValue", keyValue)});
}

bool CVRMLOrientationInterpolator::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Floats(u"key", key), Rots(u"keyValue", keyValue)});
}

bool CVRMLPixelTexture::DescribeFields(CVRMLFieldSink&) { return false; }

bool CVRMLPlaneSensor::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Bool(u"autoOffset", autoOffset, true), Bool(u"enabled", enabled, true),
                    Vec2(u"maxPosition", maxPosition, -1, -1), Vec2(u"minPosition", minPosition, 0, 0),
                    Vec3(u"offset", offset, 0, 0, 0)});
}

bool CVRMLPointLight::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Float(u"ambientIntensity", ambientIntensity, 0), Vec3(u"attenuation", attenuation, 1, 0, 0),
                    Color(u"color", color, 1, 1, 1), Float(u"intensity", intensity, 1),
                    Vec3(u"location", location, 0, 0, 0), Bool(u"on", on, true), Float(u"radius", radius, 100),
                    Bool(u"global", global, true)});
}

bool CVRMLPointSet::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Node(u"color", color, kVRMLColor), Node(u"coord", coord, kVRMLCoordinate)});
}

bool CVRMLPositionInterpolator::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Floats(u"key", key), Vec3s(u"keyValue", keyValue)});
}

bool CVRMLProximitySensor::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Vec3(u"center", center, 0, 0, 0), Vec3(u"size", size, 0, 0, 0), Bool(u"enabled", enabled, true)});
}

bool CVRMLScalarInterpolator::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Floats(u"key", key), Floats(u"keyValue", keyValue)});
}

bool CVRMLScript::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Strings(u"url", url), Bool(u"directOutput", directOutput, false),
                    Bool(u"mustEvaluate", mustEvaluate, false)});
}

bool CVRMLShape::DescribeFields(CVRMLFieldSink& s) {
    // Both fields admit every node type, so a file can put an unexpected node here. Check
    // typeNumber before casting, as the switch in VRMLGeometryToMesh does for the geometry.
    return Rows(s, {Node(u"appearance", appearance, 0, 1), Node(u"geometry", geometry, 0, 2)});
}

bool CVRMLSound::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Vec3(u"direction", direction, 0, 0, 1), Float(u"intensity", intensity, 1),
                    Vec3(u"location", location, 0, 0, 0), Float(u"maxBack", maxBack, 10),
                    Float(u"maxFront", maxFront, 10), Float(u"minBack", minBack, 1), Float(u"minFront", minFront, 1),
                    Float(u"priority", priority, 0), Node(u"source", source), Bool(u"spatialize", spatialize, true)});
}

bool CVRMLSphere::DescribeFields(CVRMLFieldSink& s) { return s.Row(Float(u"radius", radius, 1)); }

bool CVRMLSphereSensor::DescribeFields(CVRMLFieldSink& s) {
    // The default axis is y, where Transform and Viewpoint use z. With an angle of 0 each of them
    // is no rotation at all.
    return Rows(s, {Bool(u"autoOffset", autoOffset, true), Bool(u"enabled", enabled, true),
                    Rot(u"offset", offset, 0, 1, 0, 0)});
}

// Angles are in radians: beamWidth defaults to a quarter turn (pi / 2) and cutOffAngle to half of
// that (pi / 4).
bool CVRMLSpotLight::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Float(u"ambientIntensity", ambientIntensity, 0), Vec3(u"attenuation", attenuation, 1, 0, 0),
                    Float(u"beamWidth", beamWidth, 1.570796f), Color(u"color", color, 1, 1, 1),
                    Float(u"cutOffAngle", cutOffAngle, 0.785398f), Vec3(u"direction", direction, 0, 0, -1),
                    Float(u"intensity", intensity, 1), Vec3(u"location", location, 0, 0, 0), Bool(u"on", on, true),
                    Float(u"radius", radius, 100), Bool(u"global", global, true)});
}

// The -1 of whichChoice is VRML's value for no choice shown, so a Switch without this field
// selects none of its nodes.
bool CVRMLSwitch::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Nodes(u"choice", choice), Int(u"whichChoice", whichChoice, -1)});
}

bool CVRMLText::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Strings(u"string", string), Node(u"fontStyle", fontStyle), Floats(u"length", length),
                    Float(u"maxExtent", maxExtent, 0)});
}

bool CVRMLTextureCoordinate::DescribeFields(CVRMLFieldSink& s) { return s.Row(Vec2s(u"point", point, 1)); }

bool CVRMLTextureTransform::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Vec2(u"center", center, 0, 0), Float(u"rotation", rotation, 0), Vec2(u"scale", scale, 0, 0),
                    Vec2(u"translation", translation, 0, 0)});
}

bool CVRMLTimeSensor::DescribeFields(CVRMLFieldSink& s) {
    // The three times are doubles, so they keep fractions of a second even for large absolute
    // times, which a float would round away.
    return Rows(s, {Time(u"cycleInterval", cycleInterval, 1), Bool(u"enabled", enabled, true),
                    Bool(u"loop", loop, false), Time(u"startTime", startTime, 0), Time(u"stopTime", stopTime, 0)});
}

bool CVRMLTouchSensor::DescribeFields(CVRMLFieldSink& s) { return s.Row(Bool(u"enabled", enabled, true)); }

// The defaults amount to the identity: no translation, scale 1 and rotations of angle 0. A node
// with only its translation set writes that field (rank 5) and then its children (rank 100).
bool CVRMLTransform::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Vec3(u"center", center, 0, 0, 0, 1), Rot(u"rotation", rotation, 0, 0, 1, 0, 2),
                    Vec3(u"scale", scale, 1, 1, 1, 3), Rot(u"scaleOrientation", scaleOrientation, 0, 0, 1, 0, 4),
                    Vec3(u"translation", translation, 0, 0, 0, 5), Vec3(u"bboxCenter", bboxCenter, 0, 0, 0, 6),
                    Vec3(u"bboxSize", bboxSize, -1, -1, -1, 7)}) ||
           CVRMLParentNode::DescribeFields(s);
}

bool CVRMLViewpoint::DescribeFields(CVRMLFieldSink& s) {
    // The field of view is pi / 4 radians, and the default position lies 10 units along z from the
    // origin.
    return Rows(s, {Float(u"fieldOfView", fieldOfView, 0.785398f), Bool(u"jump", jump, true),
                    Rot(u"orientation", orientation, 0, 0, 1, 0), Vec3(u"position", position, 0, 0, 10),
                    Str(u"description", description)});
}

bool CVRMLVisibilitySensor::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Vec3(u"center", center, 0, 0, 0), Bool(u"enabled", enabled, true), Vec3(u"size", size, 0, 0, 0)});
}

bool CVRMLWorldInfo::DescribeFields(CVRMLFieldSink& s) {
    return Rows(s, {Strings(u"info", info), Str(u"title", title)});
}

// Replaces the points by `count` triples from a flat array: count 4 reads 12 floats, 48 bytes. The
// source must not lie in this node's own array, which is cleared before the copy.
void CVRMLCoordinate::SetPoints(int32_t count, const float* points) {
    point.Clear();
    // Room has to exist before the copy, because memcpy writes straight into the storage and does
    // not grow it.
    point.SetCapacity(count);
    // With no points the copy is skipped, so `points` may then be null.
    if (count > 0)
        std::memcpy(static_cast<void*>(point.data), points, size_t(count) * sizeof(SFloat3));
    // Set by hand, since the copy bypassed Add; without it the array would still count as empty.
    point.count = count;
}

// Works like CVRMLCoordinate::SetPoints, three floats a vector, under the same conditions on the
// source. The vectors are stored as given, not normalised.
void CVRMLNormal::SetVectors(int32_t count, const float* vectors) {
    vector.Clear();
    vector.SetCapacity(count);
    if (count > 0)
        std::memcpy(static_cast<void*>(vector.data), vectors, size_t(count) * sizeof(SFloat3));
    vector.count = count;
}

// As for coordinates but with two floats a point: count 4 reads 8 floats, 32 bytes.
void CVRMLTextureCoordinate::SetPoints(int32_t count, const float* points) {
    point.Clear();
    point.SetCapacity(count);
    if (count > 0)
        std::memcpy(static_cast<void*>(point.data), points, size_t(count) * sizeof(SFloat2));
    point.count = count;
}

// Returns true and sets *number on an exact match; otherwise *number is left untouched, so test
// the result before using it. The characters need no terminator, which lets a caller pass a piece
// of a longer text.
bool VRMLNodeTypeFromChars(const char16_t* chars, int32_t length, int32_t* number) {
    // Binary search over the names in ordinal order, stepping over Inline's empty slot.
    static const auto names = [] {
        // Filled once, on the first call, and reused by later ones. Leaving the gap out keeps the
        // 53 items sorted without a hole that would mislead the search.
        struct {
            SNodeName items[kVRMLNodeTypeCount - 1];
        } t{};
        int32_t k = 0;
        for (int32_t n = 1; n <= kVRMLNodeTypeCount; ++n)
            if (n != kVRMLInline)
                t.items[k++] = {kTypeNames[n - 1], n};
        return t;
    }();
    // The last of the 53 items has index 52. For "Box" the search tries 26 (NavigationInfo), 12
    // (Cylinder) and 5, which is Box with number 6.
    int32_t lo = 0, hi = kVRMLNodeTypeCount - 2;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        int c = CompareUnits(chars, length, names.items[mid].name);
        if (c == 0) {
            *number = names.items[mid].number;
            return true;
        }
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

bool VRMLNodeTypeFromName(const StrW& name, int32_t* number) {
    return VRMLNodeTypeFromChars(name.chars, name.length, number);
}

// The result points to static text: it must not be freed and stays valid. Numbers outside the
// table are caught here, before they can index it.
const char16_t* VRMLNodeTypeNameChars(int32_t number) {
    return number >= 1 && number <= kVRMLNodeTypeCount ? kTypeNames[number - 1] : u"";
}

StrW VRMLNodeTypeToName(int32_t number) { return StrW(VRMLNodeTypeNameChars(number)); }

// The node comes from new, and a CVRMLNodeList that holds it does not delete it.
CVRMLNode* VRMLNodeCreate(int32_t number) {
    switch (number) {
// Pastes the name into both the enumerator and the class, so KV_CASE(Box) returns a new CVRMLBox
// for kVRMLBox. A new node type needs the same suffix in both, an entry in kTypeNames and a line
// here.
#define KV_CASE(Name)                                                                              \
    case kVRML##Name:                                                                              \
        return new CVRML##Name();
        KV_CASE(Anchor) KV_CASE(Appearance) KV_CASE(AudioClip) KV_CASE(Background) KV_CASE(Billboard)
        KV_CASE(Box) KV_CASE(Collision) KV_CASE(Color) KV_CASE(ColorInterpolator) KV_CASE(Cone)
        KV_CASE(Coordinate) KV_CASE(CoordinateInterpolator) KV_CASE(Cylinder) KV_CASE(CylinderSensor)
        KV_CASE(DirectionalLight) KV_CASE(ElevationGrid) KV_CASE(Extrusion) KV_CASE(Fog) KV_CASE(FontStyle)
        KV_CASE(Group) KV_CASE(ImageTexture) KV_CASE(IndexedFaceSet) KV_CASE(IndexedLineSet) KV_CASE(Inline)
        KV_CASE(LOD) KV_CASE(Material) KV_CASE(MovieTexture) KV_CASE(NavigationInfo) KV_CASE(Normal)
        KV_CASE(NormalInterpolator) KV_CASE(OrientationInterpolator) KV_CASE(PixelTexture)
        KV_CASE(PlaneSensor) KV_CASE(PointLight) KV_CASE(PointSet) KV_CASE(PositionInterpolator)
        KV_CASE(ProximitySensor) KV_CASE(ScalarInterpolator) KV_CASE(Script) KV_CASE(Shape) KV_CASE(Sound)
        KV_CASE(Sphere) KV_CASE(SphereSensor) KV_CASE(SpotLight) KV_CASE(Switch) KV_CASE(Text)
        KV_CASE(TextureCoordinate) KV_CASE(TextureTransform) KV_CASE(TimeSensor) KV_CASE(TouchSensor)
        KV_CASE(Transform) KV_CASE(Viewpoint) KV_CASE(VisibilitySensor) KV_CASE(WorldInfo)
#undef KV_CASE
    default:
        // Callers have to test for null when the number did not come from a successful name
        // lookup.
        return nullptr;
    }
}

// Tests one UTF-16 unit without regard to its place in the name: a digit, + or - passes although
// VRML does not let a name begin with one, so that rule is for the caller to keep.
bool VRMLIsIdentChar(char16_t c) {
    // Rejects control characters, the space and DEL. Units from 0x80 upwards are accepted.
    if (c < 0x21 || c == 0x7F)
        return false;
    switch (c) {
    case u'"': case u'#': case u'\'': case u',': case u'.': case u'[': case u']': case u'\\': case u'{': case u'}':
        return false;
    default:
        return true;
    }
}

// Different names can give the same result: "a-b" and "ab" both become "ab", so the output is not
// a unique key. It is empty when no character is kept.
StrW VRMLNameReduce(const StrW& name) {
    StrW out;
    // One more than the input, for the underscore that may be put in front; at most one is added,
    // because n is above 0 afterwards.
    out.SetLength(name.length + 1, false);
    int32_t n = 0;
    for (int32_t i = 0; i < name.length; ++i) {
        char16_t c = name.chars[i];
        bool keep = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!keep)
            continue;
        // Tests the first character kept, not the first of the input: "-9x" drops the dash and
        // becomes "_9x".
        if (n == 0 && c >= u'0' && c <= u'9')
            out.chars[n++] = u'_';
        out.chars[n++] = c;
    }
    out.chars[n] = 0;
    // `out` still has its full working length, so a new string is made from just the n characters
    // written.
    return StrW(out.chars, n);
}

// Empty for a null node and for one without a DEF name, so a caller that needs a name has to
// supply its own in these cases.
StrW VRMLNameFromNode(const CVRMLNode* node) { return node ? VRMLNameReduce(node->name) : StrW(); }
