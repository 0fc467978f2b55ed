// The design editors' drawing aids: frame-, visual- and mass-level requests turned into the device
// tools' line and triangle batches, in camera coordinates computed on the processor.
#pragma once

#include "Sim/Frame/SimLinks.h"

#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>
#include <vector>

class CQ3DDesignTools;

// Colours of the aids, 0xAARRGGBB.
inline constexpr uint32_t kDesignCollisionSphere = 0xff00ffff;
inline constexpr uint32_t kDesignSelectedCollisionSphere = 0xffff00ff;
inline constexpr uint32_t kDesignFrameBounds = 0xffffbf7f;
inline constexpr uint32_t kDesignVisualBounds = 0xffbfff7f;
inline constexpr uint32_t kDesignPointMass = 0xffff0000;
inline constexpr uint32_t kDesignSelectedPointMass = 0xff00ff00;
// The largest vertex count DrawTriangles passes on.
inline constexpr int32_t kDesignMaxTriangleVertices = 16384;

// The radius of a sphere of water (1000 kg per cubic metre) of the mass (kg), in single precision.
float SimDesignMassRadius(float mass);
// The rectangle's axes in the plane through the origin perpendicular to the unit normal n, with
// A x B = n: A from the x axis unless n is nearly along it, else B from the y axis.
void SimDesignPlaneAxes(const SFloat3& normal, SFloat3& axisA, SFloat3& axisB);

class CSimDesignTools : public ISimDesignTools {
public:
    // The device tools are made for the manager's device; without a device, or when they cannot be
    // made, they stay null and every drawing operation returns at once (SimDesignToolsCreate and the
    // manager then keep no object).
    explicit CSimDesignTools(CSimManager* manager);
    ~CSimDesignTools() override;
    CSimDesignTools(const CSimDesignTools&) = delete;
    CSimDesignTools& operator=(const CSimDesignTools&) = delete;

    // Null when the device tools cannot be made.
    static CSimDesignTools* Create(CSimManager* manager);

    void BeginDraw(ISimCamera* camera) override;
    void EndDraw() override;
    void DrawFrameAxes(ISimFrame* frame, bool recursive, float length) override;
    void DrawCollisionSpheres(ISimFrame* frame, int32_t selected) override;
    void DrawCross(ISimFrame* frame, const SFloat3& point, float size, uint32_t colour) override;
    void DrawBoundingSpheres(ISimFrame* frame, bool recursive) override;
    void DrawFrameVisualBounds(ISimFrame* frame, bool recursive) override;
    void DrawLine(ISimFrame* frame, const SFloat3& from, const SFloat3& to, uint32_t colour) override;
    void DrawMassPoints(CSimMass* mass, float size) override;
    void DrawTriangles(ISimFrame* frame, const void* vertices, int32_t vertexCount, int32_t stride,
                       int32_t positionOffset, const int32_t* indices, int32_t indexCount, uint32_t colour) override;
    void DrawDsgnMeshNormals(ISimDsgnMeshVisual* visual, int32_t level) override;
    void DrawDsgnMeshTangentFrames(ISimDsgnMeshVisual* visual, int32_t level) override;
    void DrawMeshNormals(ISimMeshVisual* visual, int32_t level) override;
    void DrawMeshTangentFrames(ISimMeshVisual* visual, int32_t level) override;
    void DrawFramePlane(ISimFrame* frame, const SFloat3& centre, const SFloat3& normal, const float* size,
                        uint32_t front, uint32_t back) override;
    void DrawPlane(const SDouble4x4* matrix, const SFloat3& centre, const SFloat3& normal, const float* size,
                   uint32_t front, uint32_t back) override;
    void DrawRectangle(ISimFrame* frame, const SFloat3& centre, const SFloat3& axisA, const SFloat3& axisB,
                       const float* size, uint32_t front, uint32_t back) override;
    void DrawVisualBounds(ISimVisual* visual) override;

    CQ3DDesignTools* deviceTools = nullptr; // owned; null when it could not be made
    SDouble4x4 viewMatrix = {};             // global to camera, from BeginDraw

private:
    // Frame coordinates to camera coordinates; false for a hidden frame or without device tools.
    bool VisibleFrameMatrix(CSimFrame* frame, SDouble4x4& m);
    // The visual's frame's matrix; false for a hidden visual or without device tools.
    bool VisibleVisualMatrix(CSimVisual* visual, SDouble4x4& m);
    void VertexLines(CSimVisual* visual, const SMeshVertex* vertices, int32_t count, bool frames);
    // A frame's global matrix times the view, kept per frame: one pass over a tree asks for the same
    // frame's product for its axes, bounds and collision spheres. A slot serves only while the
    // frame's global matrix and the view are the ones it was made from.
    void CameraMatrix(CSimFrame* frame, SDouble4x4& m);
    struct SProductSlot {
        const CSimFrame* frame = nullptr;
        uint32_t generation = 0;
        SDouble4x4 global;
        SDouble4x4 product;
    };
    std::vector<SProductSlot> products;
    SDouble4x4 productView = {};
    uint32_t productGeneration = 0;
};
