// VRML geometry nodes as triangle meshes in engine axes: the primitives tessellated, indexed face
// sets fanned into triangles with shared vertices.
#pragma once

#include "modelio/VRMLNode.h"

#include "foundation/containers/ItemArray.h"
#include "korvanel/Sim.hpp"
#include "korvanel/SimDsgnMesh.hpp"

#include <cstdint>

struct SVRMLMesh {
    CItemArray<SMeshVertex> vertices;
    CItemArray<SDsgnMeshFace> faces; // material index always 0
    bool needsNormals = false; // the normals are placeholders: compute them from the faces
};

// Box, Cone, Cylinder, Sphere and IndexedFaceSet; false (mesh empty) for every other node and for a
// node that gives no vertex or no triangle.
bool VRMLGeometryToMesh(const CVRMLNode* geometry, SVRMLMesh& mesh);

void VRMLBoxToMesh(const CVRMLNode* box, SVRMLMesh& mesh);
void VRMLConeToMesh(const CVRMLNode* cone, SVRMLMesh& mesh);
void VRMLCylinderToMesh(const CVRMLNode* cylinder, SVRMLMesh& mesh);
void VRMLSphereToMesh(const CVRMLNode* sphere, SVRMLMesh& mesh);
void VRMLIndexedFaceSetToMesh(const CVRMLNode* faceSet, SVRMLMesh& mesh);

// Appends four vertices (corners in order, the normal, texture coordinates 0 0) and the triangles
// (v, v+1, v+2), (v, v+2, v+3).
void MeshAddQuad(SVRMLMesh& mesh, const SFloat3 corners[4], const SFloat3& normal);
// Appends a centre vertex and n rim vertices at height z and n triangles facing up (top) or down.
void MeshAddDisk(SVRMLMesh& mesh, bool top, float radius, float z, int32_t segments);
