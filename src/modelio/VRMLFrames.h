// VRML 97 scenes as frame trees and back: the load and save behind SimFrameLoadVRML and
// SimFrameSaveVRML.
#pragma once

#include "modelio/VRMLNodes.h"

#include "foundation/text/StrW.h"

#include <cstdint>

class CSimFrame;
class CSimDsgnMeshLOD;
class CSimDsgnMeshMaterial;
class CSimDsgnMeshVisual;
class CVRMLReader;
class CVRMLWriter;

// Reads the file into the frame; on a reading error the frame is unchanged and error holds the code.
void SimFrameLoadVRML(CSimFrame* frame, const StrW& fileName, int32_t* error);
// The same for a file's bytes in memory; textures are named relative to `folder`.
void SimFrameLoadVRMLBytes(CSimFrame* frame, const char* bytes, int64_t byteCount, const StrW& folder,
                           int32_t* error);
// Writes the tree; a failed creation, write or close is reported and leaves no file behind.
void SimFrameSaveVRML(CSimFrame* root, const StrW& fileName, const StrW& creator, int32_t* error);

// Corners and nodes a graph may expand to through shared (USE) nodes, at least: the expansion is
// refused beyond the larger of this and 64 times the text's length.
inline constexpr int64_t kVRMLMinExpansion = 1 << 20;

void AssignVRMLNode(CVRMLNode* node, CSimFrame* frame, const StrW& folder);
void CreateFromVRMLNode(CSimDsgnMeshVisual* visual, CVRMLShape* shape, const StrW& folder);
void VRMLMaterialToMeshMaterial(const CVRMLMaterial* material, CSimDsgnMeshMaterial* meshMaterial);
void ApplyVRMLTransform(CSimFrame* frame, const CVRMLTransform* transform);
void VRMLGeometryToLOD(const CVRMLNode* geometry, CSimDsgnMeshLOD* level);

void FrameToVRMLNode(CSimFrame* frame, CVRMLNode** node, CVRMLNode* parent, CVRMLWriter& writer);
void MeshMaterialToVRMLMaterial(CSimDsgnMeshMaterial* meshMaterial, CVRMLMaterial* material);
