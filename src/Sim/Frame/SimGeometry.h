// Geometry and mesh helpers shared by the frame tree, collisions, visuals, views, sails and scenery:
// sphere unions, box extents, the drawing matrices of a visual, vertex normals and tangent frames,
// mesh border outlines and their simplification, and a distance classification of four points.
#pragma once

#include "Sim/Frame/SimLinks.h"
#include "Sim/Frame/SimVisual.h"

#include "foundation/containers/ItemArray.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimFrame;

// An edge of a triangle mesh: its vertices as a key (smaller, larger) and in the winding order of
// the first triangle that had it.
struct SMeshEdge {
    int32_t useCount; // triangles that have the edge
    int32_t smaller;
    int32_t larger;
    int32_t from;
    int32_t to;
};

// Enlarges sphere A to the smallest sphere enclosing A and B.
void SphereUnion(SFloat3& centreA, float& radiusA, const SFloat3& centreB, float radiusB);
// box[0] the minimum corner, box[1] the maximum: the largest edge length.
float BoxGetMaxExtent_f3(const SFloat3* box);
// The object-to-view matrix, the camera position and the light direction in the frame's
// coordinates for drawing a visual of the frame in a pass (pass 1, the reflection, lowers the tree by
// its global frame's ReflectionOffset).
void SimCalcRenderMatrices(SDouble4x4* objectToView, SFloat3* cameraPosition, SFloat3* lightDirection,
                           const SViewDrawContext* context, int32_t pass, CSimFrame* frame);

// Unit face normals (every face counts the same) summed per vertex index and normalised; (0, 0, 1)
// for a vertex no usable face touches.
void MeshCalcNormals(SMeshVertex* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount);
// Tangent and binormal from positions, texture coordinates and the normals present; zero for a vertex
// no usable face touches.
void MeshCalcTangents(SMeshVertex* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount);
// Every edge of the triangles with its use count, in descending key order.
void MeshBuildEdgeList(const int32_t* indices, int32_t indexCount, CItemArray<SMeshEdge>& out);
// The edges used by exactly one triangle, in ascending key order.
void MeshGetBorderEdges(const CItemArray<SMeshEdge>& edges, CItemArray<SMeshEdge>& out);
// Chains the border edges into a polygon of vertex positions, each corner once. Sets incomplete to 1
// when edges remain outside the chain; never clears it.
void MeshBuildOutline(const SMeshVertex* vertices, const CItemArray<SMeshEdge>& border, CItemArray<SFloat3>& out,
                      int32_t& incomplete);
// Removes, one at a time, the vertex of the smallest triangle while that area is below the limit.
void PolygonSimplify_f3(const CItemArray<SFloat3>& in, CItemArray<SFloat3>& out, float areaLimit);
// Exact comparison.
bool VecIsEqual_f3(const SFloat3& a, const SFloat3& b);
// 0: all four farther than the outer radius; 1: at least one at or beyond the inner radius; 2: all
// nearer than the inner radius. Radii squared.
int32_t ClassifyQuadByDistance(const SDouble3* points, double innerSquared, double outerSquared);
