// CPhysHydroFoil: a lifting surface under water (keel, board, rudder blade, drive leg): the buoyancy
// of its hydro mesh, the lift, drag and pitching moment of its profile in the flow it meets, and the
// ground's reaction. The mesh may be cut by a plane so that only the part outside the hull counts.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"
#include "Sim/Sea/SimHydro.h"

#include "foundation/containers/ItemArray.h"

class CPhysBoat;

// A plane given in the coordinates of a frame; the side the normal points to is kept. No frame: no
// clipping.
struct SHydroClipPlane {
    CSimFrame* frame;
    SFloat3 position;
    SFloat3 normal;
};

class CPhysHydroFoil : public CSimPhysFrame {
public:
    CPhysHydroFoil(CSimPhysFrame* parent, CPhysBoat* boat, CSimFrame* simFoil);
    ~CPhysHydroFoil() override = default;

    void Start(const SSimStep* step) override;
    void PrepareStep() override;
    void AddForces(const SSimStep* step) override;

    // With a plane whose frame is set the mesh is kept and cut; otherwise it is used as given.
    void SetHydroMesh(const SFloat3* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount,
                      const SHydroClipPlane* plane);
    // Rebuilds the hydro mesh from the kept mesh cut by the plane and closes the cut with a cap.
    void ClipMesh();
    // Box, flow points, and a restart of a running foil so that its motion state fits them.
    void UpdateGeometry();
    // Metres from the lowest z of the mesh up to the water surface, searched upwards from the point.
    float GetImmersedSpan(const SFloat3& point);
    // Lift, drag and pitching moment at the quarter-chord point for a wetted span, chord and area.
    void CalcLiftDrag(const SSimStep* step, const SFloat3& quarterChord, float chord, float span, float area);
    void CalcGroundForces(const SSimStep* step);

    float ARCorrection = 2.0f;
    SFloat3 BoxMin = {0, 0, 0}, BoxMax = {0, 0, 0};
    float Cd0 = 0.005f;
    float Cl90 = 0.12f;
    SHydroClipPlane ClipPlane = {nullptr, {0, 0, 0}, {0, 0, 1}};
    CSimHydro Hydro;
    CSimFrame* SimFoil;
    SFloat3 QuarterChordPoint = {0, 0, 0}, ThreeQuarterChordPoint = {0, 0, 0};
    SDouble3 PointsPrevGlobal[2] = {{0, 0, 0}, {0, 0, 0}};
    SDouble3 PointsGlobal[2] = {{0, 0, 0}, {0, 0, 0}};
    CItemArray<int32_t> MeshIndices;   // the uncut mesh, kept while a plane is set
    CItemArray<SFloat3> MeshVertices;
    CPhysBoat* Boat;
};

// Cuts a closed mesh by the plane n . v + d = 0, keeping the side where it is positive, and closes the
// cut with a fan about the centre of the cut's box moved onto the plane.
void HydroClipMesh(const SFloat3* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount,
                   const SFloat3& normal, float d, CItemArray<SFloat3>& outVertices, CItemArray<int32_t>& outIndices);
