// The VRML 97 node graph: field types, the node base, the grouping base and the node-type table.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CVRMLNode;
class CVRMLReader;
class CVRMLWriter;

// Field type numbers; the reader's interface declarations use the same numbers.
enum EVRMLFieldType : int32_t {
    kVRMLSFBool = 1,
    kVRMLSFColor,
    kVRMLMFColor,
    kVRMLSFFloat,
    kVRMLMFFloat,
    kVRMLSFInt32,
    kVRMLMFInt32,
    kVRMLSFNode,
    kVRMLMFNode,
    kVRMLSFRotation,
    kVRMLMFRotation,
    kVRMLSFString,
    kVRMLMFString,
    kVRMLSFTime,
    kVRMLMFTime,
    kVRMLSFVec2f,
    kVRMLMFVec2f,
    kVRMLSFVec3f,
    kVRMLMFVec3f,
};

// Node type numbers: the position of the type name in the ordinal order of the 54 names.
enum EVRMLNodeType : int32_t {
    kVRMLAnchor = 1, kVRMLAppearance, kVRMLAudioClip, kVRMLBackground, kVRMLBillboard, kVRMLBox,
    kVRMLCollision, kVRMLColor, kVRMLColorInterpolator, kVRMLCone, kVRMLCoordinate,
    kVRMLCoordinateInterpolator, kVRMLCylinder, kVRMLCylinderSensor, kVRMLDirectionalLight,
    kVRMLElevationGrid, kVRMLExtrusion, kVRMLFog, kVRMLFontStyle, kVRMLGroup, kVRMLImageTexture,
    kVRMLIndexedFaceSet, kVRMLIndexedLineSet, kVRMLInline, kVRMLLOD, kVRMLMaterial, kVRMLMovieTexture,
    kVRMLNavigationInfo, kVRMLNormal, kVRMLNormalInterpolator, kVRMLOrientationInterpolator,
    kVRMLPixelTexture, kVRMLPlaneSensor, kVRMLPointLight, kVRMLPointSet, kVRMLPositionInterpolator,
    kVRMLProximitySensor, kVRMLScalarInterpolator, kVRMLScript, kVRMLShape, kVRMLSound, kVRMLSphere,
    kVRMLSphereSensor, kVRMLSpotLight, kVRMLSwitch, kVRMLText, kVRMLTextureCoordinate,
    kVRMLTextureTransform, kVRMLTimeSensor, kVRMLTouchSensor, kVRMLTransform, kVRMLViewpoint,
    kVRMLVisibilitySensor, kVRMLWorldInfo,
    kVRMLNodeTypeCount = kVRMLWorldInfo,
};

// In-memory forms of the multi-valued fields.
using CVRMLNodeList = CPtrList<CVRMLNode>;    // references, never owning
using CVRMLStringList = CStrWList<CObject>;   // the strings are the item names; objects null

// One row of a class's field table: the field's name, type and member, its default, the node type an
// SFNode field admits and where the field stands in the written order.
struct SVRMLField {
    const char16_t* name;
    int32_t type;
    void* value;                         // the member, of the type's in-memory form
    float defaults[4];                   // SF numbers and booleans (1 for TRUE)
    const float* list;                   // MF numeric default elements, flattened; null when empty
    int32_t listCount;                   // elements in list
    const char16_t* const* strings;      // SFString default (one) or MFString default elements
    int32_t stringCount;
    int32_t admittedType;                // SFNode: the only node type admitted; 0 = any
    int32_t writeRank;                   // 0 = never written; else the position in the written order
};

// Receives a class's field rows in table order; returning true stops the walk.
class CVRMLFieldSink {
public:
    virtual bool Row(const SVRMLField& field) = 0;

protected:
    ~CVRMLFieldSink() = default;
};

class CVRMLNode : public CObject {
public:
    explicit CVRMLNode(int32_t typeNumber) : typeNumber(typeNumber) {}

    // Virtual operations, in slot order: destructor, ReadField, WriteFields.
    ~CVRMLNode() override = default;
    // Reads the value of the field `name` at the reader's cursor; error 10 for a name the class lacks.
    virtual void ReadField(CVRMLReader& reader, const StrW& name, int32_t* error);
    // Writes the fields that differ from their defaults, in the class's written order.
    virtual void WriteFields(CVRMLWriter& writer, int32_t* error);
    // The class's field table, in the order in which ReadField compares names.
    virtual bool DescribeFields(CVRMLFieldSink& sink) { (void)sink; return false; }

    // Sets every field of the table to its default. Node constructors call it.
    void ApplyDefaults();

    const int32_t typeNumber; // 1 to 54
    StrW name;                // DEF name; empty without one
    bool written = false;     // set once the writer has written the node in full
    bool bodyOpen = false;    // the reader is inside this node's braces: a USE of it would be a cycle
};

class CVRMLParentNode : public CVRMLNode {
public:
    using CVRMLNode::CVRMLNode;
    bool DescribeFields(CVRMLFieldSink& sink) override;

    CVRMLNodeList children;
};

// Node-type table.
bool VRMLNodeTypeFromName(const StrW& name, int32_t* number);
bool VRMLNodeTypeFromChars(const char16_t* chars, int32_t length, int32_t* number);
// Empty for 24 (Inline has no name a file can use) and for numbers outside 1 to 54.
StrW VRMLNodeTypeToName(int32_t number);
const char16_t* VRMLNodeTypeNameChars(int32_t number);
// A new node of the class for the number with its defaults; null outside 1 to 54.
CVRMLNode* VRMLNodeCreate(int32_t number);
bool VRMLIsIdentChar(char16_t c);
// The name with only 0-9, A-Z, a-z and "_" kept, "_" put before a leading digit.
StrW VRMLNameFromNode(const CVRMLNode* node);
StrW VRMLNameReduce(const StrW& name);
