// The 54 VRML 97 node classes: their fields as members, each class's table in VRMLNodes.cpp.
#pragma once

#include "modelio/VRMLNode.h"

// Declares a node class whose constructor sets the defaults of its table.
#define KV_VRML_NODE(Name, Base)                                                                   \
    class CVRML##Name final : public Base {                                                        \
    public:                                                                                        \
        CVRML##Name() : Base(kVRML##Name) { ApplyDefaults(); }                                     \
        bool DescribeFields(CVRMLFieldSink& sink) override;

using CVRMLFloats = CItemArray<float>;
using CVRMLInts = CItemArray<int32_t>;
using CVRMLTimes = CItemArray<double>;
using CVRMLVec2s = CItemArray<SFloat2>;
using CVRMLVec3s = CItemArray<SFloat3>;
using CVRMLRotations = CItemArray<SFloat4>; // axis x, y, z, angle in radians

KV_VRML_NODE(Anchor, CVRMLParentNode)
    StrW description;
    CVRMLStringList parameter;
    CVRMLStringList url;
    SFloat3 bboxCenter;
    SFloat3 bboxSize;
};

KV_VRML_NODE(Appearance, CVRMLNode)
    CVRMLNode* material = nullptr;
    CVRMLNode* texture = nullptr;
    CVRMLNode* textureTransform = nullptr;
};

KV_VRML_NODE(AudioClip, CVRMLNode)
    StrW description;
    bool loop;
    float pitch;
    float startTime;
    float stopTime;
    CVRMLStringList url;
};

KV_VRML_NODE(Background, CVRMLNode)
    CVRMLFloats groundAngle;
    CVRMLVec3s groundColor;
    CVRMLStringList backUrl;
    CVRMLStringList bottomUrl;
    CVRMLStringList frontUrl;
    CVRMLStringList leftUrl;
    CVRMLStringList rightUrl;
    CVRMLStringList topUrl;
    CVRMLFloats skyAngle;
    CVRMLVec3s skyColor;
};

KV_VRML_NODE(Billboard, CVRMLParentNode)
    SFloat3 axisOfRotation;
    SFloat3 bboxCenter;
    SFloat3 bboxSize;
};

KV_VRML_NODE(Box, CVRMLNode)
    SFloat3 size;
};

KV_VRML_NODE(Collision, CVRMLParentNode)
    bool collide;
    SFloat3 bboxCenter;
    SFloat3 bboxSize;
    CVRMLNode* proxy = nullptr;
};

KV_VRML_NODE(Color, CVRMLNode)
    CVRMLVec3s color;
};

KV_VRML_NODE(ColorInterpolator, CVRMLNode)
    CVRMLFloats key;
    CVRMLVec3s keyValue;
};

KV_VRML_NODE(Cone, CVRMLNode)
    float bottomRadius;
    float height;
    bool side;
    bool bottom;
};

KV_VRML_NODE(Coordinate, CVRMLNode)
    // Exactly count points, copied from count x 3 floats.
    void SetPoints(int32_t count, const float* points);
    CVRMLVec3s point;
};

KV_VRML_NODE(CoordinateInterpolator, CVRMLNode)
    CVRMLFloats key;
    CVRMLVec3s keyValue;
};

KV_VRML_NODE(Cylinder, CVRMLNode)
    bool bottom;
    float height;
    float radius;
    bool side;
    bool top;
};

KV_VRML_NODE(CylinderSensor, CVRMLNode)
    bool autoOffset;
    float diskAngle;
    bool enabled;
    float maxAngle;
    float minAngle;
    float offset;
};

KV_VRML_NODE(DirectionalLight, CVRMLNode)
    float ambientIntensity;
    SFloat3 color;
    SFloat3 direction;
    float intensity;
    bool on;
    bool global; // the later standard's scope field, accepted from rewritten files
};

KV_VRML_NODE(ElevationGrid, CVRMLNode)
    CVRMLNode* color = nullptr;
    CVRMLNode* normal = nullptr;
    CVRMLNode* texCoord = nullptr;
    CVRMLFloats height;
    bool ccw;
    bool colorPerVertex;
    float creaseAngle;
    bool normalPerVertex;
    bool solid;
    int32_t xDimension;
    float xSpacing;
    int32_t zDimension;
    float zSpacing;
};

KV_VRML_NODE(Extrusion, CVRMLNode)
    bool beginCap;
    bool ccw;
    bool convex;
    float creaseAngle;
    CVRMLVec2s crossSection;
    bool endCap;
    CVRMLRotations orientation;
    CVRMLVec2s scale;
    bool solid;
    CVRMLVec3s spine;
};

KV_VRML_NODE(Fog, CVRMLNode)
    SFloat3 color;
    StrW fogType;
    float visibilityRange;
};

KV_VRML_NODE(FontStyle, CVRMLNode)
    CVRMLStringList family;
    bool horizontal;
    CVRMLStringList justify;
    StrW language;
    bool leftToRight;
    float size;
    float spacing;
    StrW style;
    bool topToBottom;
};

KV_VRML_NODE(Group, CVRMLParentNode)
    SFloat3 bboxCenter;
    SFloat3 bboxSize;
};

KV_VRML_NODE(ImageTexture, CVRMLNode)
    CVRMLStringList url;
    bool repeatS;
    bool repeatT;
};

KV_VRML_NODE(IndexedFaceSet, CVRMLNode)
    CVRMLNode* color = nullptr;
    CVRMLNode* coord = nullptr;
    CVRMLNode* normal = nullptr;
    CVRMLNode* texCoord = nullptr;
    bool ccw;
    CVRMLInts colorIndex;
    bool colorPerVertex;
    bool convex;
    CVRMLInts coordIndex;
    float creaseAngle;
    CVRMLInts normalIndex;
    bool normalPerVertex;
    bool solid;
    CVRMLInts texCoordIndex;
};

KV_VRML_NODE(IndexedLineSet, CVRMLNode)
    CVRMLNode* color = nullptr;
    CVRMLNode* coord = nullptr;
    CVRMLInts colorIndex;
    bool colorPerVertex;
    CVRMLInts coordIndex;
};

KV_VRML_NODE(Inline, CVRMLNode)
    CVRMLStringList url;
    SFloat3 bboxCenter;
    SFloat3 bboxSize;
};

KV_VRML_NODE(LOD, CVRMLNode)
    CVRMLNodeList level;
    SFloat3 center;
    CVRMLFloats range;
};

KV_VRML_NODE(Material, CVRMLNode)
    float ambientIntensity;
    SFloat3 diffuseColor;
    SFloat3 emissiveColor;
    float shininess;
    SFloat3 specularColor;
    float transparency;
};

KV_VRML_NODE(MovieTexture, CVRMLNode)
    bool loop;
    float speed;
    float startTime;
    float stopTime;
    CVRMLStringList url;
    bool repeatS;
    bool repeatT;
};

KV_VRML_NODE(NavigationInfo, CVRMLNode)
    CVRMLFloats avatarSize;
    bool headlight;
    float speed;
    CVRMLStringList type;
    float visibilityLimit;
};

KV_VRML_NODE(Normal, CVRMLNode)
    // Exactly count vectors, copied from count x 3 floats.
    void SetVectors(int32_t count, const float* vectors);
    CVRMLVec3s vector;
};

KV_VRML_NODE(NormalInterpolator, CVRMLNode)
    CVRMLFloats key;
    CVRMLVec3s keyValue;
};

KV_VRML_NODE(OrientationInterpolator, CVRMLNode)
    CVRMLFloats key;
    CVRMLRotations keyValue;
};

KV_VRML_NODE(PixelTexture, CVRMLNode)
};

KV_VRML_NODE(PlaneSensor, CVRMLNode)
    bool autoOffset;
    bool enabled;
    SFloat2 maxPosition;
    SFloat2 minPosition;
    SFloat3 offset;
};

KV_VRML_NODE(PointLight, CVRMLNode)
    float ambientIntensity;
    SFloat3 attenuation;
    SFloat3 color;
    float intensity;
    SFloat3 location;
    bool on;
    float radius;
    bool global; // the later standard's scope field, accepted from rewritten files
};

KV_VRML_NODE(PointSet, CVRMLNode)
    CVRMLNode* color = nullptr;
    CVRMLNode* coord = nullptr;
};

KV_VRML_NODE(PositionInterpolator, CVRMLNode)
    CVRMLFloats key;
    CVRMLVec3s keyValue;
};

KV_VRML_NODE(ProximitySensor, CVRMLNode)
    SFloat3 center;
    SFloat3 size;
    bool enabled;
};

KV_VRML_NODE(ScalarInterpolator, CVRMLNode)
    CVRMLFloats key;
    CVRMLFloats keyValue;
};

KV_VRML_NODE(Script, CVRMLNode)
    CVRMLStringList url;
    bool directOutput;
    bool mustEvaluate;
};

KV_VRML_NODE(Shape, CVRMLNode)
    CVRMLNode* appearance = nullptr;
    CVRMLNode* geometry = nullptr;
};

KV_VRML_NODE(Sound, CVRMLNode)
    SFloat3 direction;
    float intensity;
    SFloat3 location;
    float maxBack;
    float maxFront;
    float minBack;
    float minFront;
    float priority;
    CVRMLNode* source = nullptr;
    bool spatialize;
};

KV_VRML_NODE(Sphere, CVRMLNode)
    float radius;
};

KV_VRML_NODE(SphereSensor, CVRMLNode)
    bool autoOffset;
    bool enabled;
    SFloat4 offset;
};

KV_VRML_NODE(SpotLight, CVRMLNode)
    float ambientIntensity;
    SFloat3 attenuation;
    float beamWidth;
    SFloat3 color;
    float cutOffAngle;
    SFloat3 direction;
    float intensity;
    SFloat3 location;
    bool on;
    float radius;
    bool global; // the later standard's scope field, accepted from rewritten files
};

KV_VRML_NODE(Switch, CVRMLNode)
    CVRMLNodeList choice;
    int32_t whichChoice;
};

KV_VRML_NODE(Text, CVRMLNode)
    CVRMLStringList string;
    CVRMLNode* fontStyle = nullptr;
    CVRMLFloats length;
    float maxExtent;
};

KV_VRML_NODE(TextureCoordinate, CVRMLNode)
    // Exactly count points, copied from count x 2 floats.
    void SetPoints(int32_t count, const float* points);
    CVRMLVec2s point;
};

KV_VRML_NODE(TextureTransform, CVRMLNode)
    SFloat2 center;
    float rotation;
    SFloat2 scale;
    SFloat2 translation;
};

KV_VRML_NODE(TimeSensor, CVRMLNode)
    double cycleInterval;
    bool enabled;
    bool loop;
    double startTime;
    double stopTime;
};

KV_VRML_NODE(TouchSensor, CVRMLNode)
    bool enabled;
};

KV_VRML_NODE(Transform, CVRMLParentNode)
    SFloat3 center;
    SFloat4 rotation;
    SFloat3 scale;
    SFloat4 scaleOrientation;
    SFloat3 translation;
    SFloat3 bboxCenter;
    SFloat3 bboxSize;
};

KV_VRML_NODE(Viewpoint, CVRMLNode)
    float fieldOfView;
    bool jump;
    SFloat4 orientation;
    SFloat3 position;
    StrW description;
};

KV_VRML_NODE(VisibilitySensor, CVRMLNode)
    SFloat3 center;
    bool enabled;
    SFloat3 size;
};

KV_VRML_NODE(WorldInfo, CVRMLNode)
    CVRMLStringList info;
    StrW title;
};

#undef KV_VRML_NODE
