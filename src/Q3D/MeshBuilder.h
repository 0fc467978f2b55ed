// CQ3DMeshBuilder: tubes, cones, spheres and sphere segments as indexed triangle meshes with smooth
// normals, built as a stack of cross-section curves stitched into bands, with optional flat caps.
#pragma once

#include "foundation/containers/ItemArray.h"
#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"

#include <cstdint>

class CQ3DMeshBuilder;

struct SMeshBuilderFace {
    int32_t v[3];
};

struct SMeshBuilderVertex {
    float position[3];
    float normal[3];
};

struct SMeshBuilderNode {
    float position[3];
    int32_t vertex; // set by PrepareForMeshing
};

// One cross-section of the shape being built.
class CQ3DMeshBuilderCurve : public CObject {
public:
    CQ3DMeshBuilderCurve(CQ3DMeshBuilder* builder, bool closed) : builder(builder), closed(closed) {}

    void AddNode(float x, float y, float z) { nodes.Add({{x, y, z}, -1}); }
    // A vertex for every node, from the last to the first; one node makes the curve open. Throws for
    // a curve without nodes.
    void PrepareForMeshing();

    CQ3DMeshBuilder* builder; // the owner
    bool closed;              // the last node connects back to the first
    CItemArray<SMeshBuilderNode> nodes;
};

class CQ3DMeshBuilder {
public:
    CQ3DMeshBuilder();
    virtual ~CQ3DMeshBuilder() = default;
    CQ3DMeshBuilder(const CQ3DMeshBuilder&) = delete;
    CQ3DMeshBuilder& operator=(const CQ3DMeshBuilder&) = delete;

    // A tube along z from z0 to z1 with elliptic cross-sections, radii (rx0, ry0) at z0 and (rx1, ry1)
    // at z1; normals point away from the axis. The last argument is not used. Sides of 0 or less throw.
    virtual void BuildCylinder(float z0, float z1, float rx0, float ry0, float rx1, float ry1, int32_t sides,
                               int32_t rings, bool capStart, bool capEnd, int32_t unused);
    // A sphere or sphere segment centred on the origin, z up; latitudes and longitudes in radians.
    virtual void BuildSphere(float radius, float latitudeFrom, float latitudeTo, float longitudeFrom,
                             float longitudeTo, int32_t rings, bool front, bool back);
    virtual int32_t GetFaceCount() const { return faces.count; }
    // Six floats a vertex (position, normal); three 16-bit numbers a face, last face first (a mesh
    // handed out this way holds at most 65536 vertices); bounds {min x, y, z, max x, y, z}, all 0
    // without vertices.
    virtual void GetMeshData(float* verticesOut, uint16_t* indicesOut, double* boundsOut) const;
    virtual int32_t GetVertexCount() const { return vertices.count; }

    int32_t AddVertex(const float position[3]);

    CPtrList<CQ3DMeshBuilderCurve> curves; // owning; only while a shape is built
    CItemArray<SMeshBuilderFace> faces;
    CItemArray<SMeshBuilderVertex> vertices;

private:
    void Clear();
    CQ3DMeshBuilderCurve* NewCurve(bool closed);
    void Mesh(bool front, bool back, bool capStart, bool capEnd);
    void JoinCurves(const CQ3DMeshBuilderCurve& a, const CQ3DMeshBuilderCurve& b);
    void AddCap(const CQ3DMeshBuilderCurve& curve, bool end);
    void AddFace(int32_t a, int32_t b, int32_t c) { faces.Add({{a, b, c}}); }
    void ComputeNormals();
};
