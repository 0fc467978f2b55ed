// CSimCollision: the spheres that stand for a frame's solid shape in contacts, and the
// spring-and-friction contact test between two frames.
#pragma once

#include "Sim/Scene/SimStep.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimFrame;

// Bits of CSimCollision::flags.
inline constexpr uint32_t kCollisionBoundsStale = 0x1;
inline constexpr uint32_t kCollisionGlobalBoundsStale = 0x2;
inline constexpr uint32_t kCollisionGlobalCentresStale = 0x4;

inline constexpr int32_t kCollisionMaterialCount = 5;
// Friction coefficient by the receiving collision's material (row) and the other's (column).
extern const float CollisionFrictionTable[kCollisionMaterialCount][kCollisionMaterialCount];

struct SCollisionSphere {
    SDouble3 globalCentre; // cached
    SFloat3 centre;        // frame coordinates
    float radius;
};

// The six-value force record: force x, y, z (N), moment x, y, z (N m).
using SimForceValues = float[6];

class CSimCollision : public CObject {
public:
    explicit CSimCollision(CSimFrame* owner) : frame(owner) {}
    ~CSimCollision() override = default;

    virtual SCollisionSphere* AddSphere(const SFloat3& centre, float radius);
    // Room for `more` spheres beyond the present ones, so that a known number of adds moves no block.
    void ReserveSpheres(int32_t more) {
        if (more > 0 && more <= INT32_MAX - spheres.count && spheres.count + more > spheres.capacity)
            spheres.SetCapacity(spheres.count + more);
    }
    virtual void Clear();
    virtual void RemoveSphere(int32_t index);
    virtual int32_t GetMaterial() { return material; }
    virtual SFloat3 GetSphereCenter(int32_t index) { return spheres[index].centre; }
    virtual int32_t GetSphereCount() { return spheres.count; }
    virtual float GetSphereRadius(int32_t index) { return spheres[index].radius; }
    // Materials outside 0 to 4 are clamped into the table when a contact reads them.
    virtual void SetMaterial(int32_t value) { material = value; }
    virtual void SetSphere(int32_t index, const SFloat3& centre, float radius);
    virtual void Transform(const SDouble4x4& m);

    // This collision receives: contact forces of touching pairs with the other frame's spheres go
    // into `force` (this frame's coordinates, moments about its origin). True when a pair touched.
    bool Collide(CSimFrame* other, float& normalSpeedMin, float& normalSpeedMax, float& slideSpeedMax,
                 const SSimStep& step, SimForceValues& force);

    // The global centres follow a move of the frame or of a parent.
    void MarkGlobalStale() { flags |= kCollisionGlobalBoundsStale | kCollisionGlobalCentresStale; }
    const SDouble3& GetGlobalBoundsCentre();
    float GetBoundsRadius();

    SFloat3 boundsCentre = {0, 0, 0};
    SDouble3 globalBoundsCentre = {0, 0, 0};
    int32_t listFlag = 0;      // not 0: the scene's first collision list
    float stiffness = 1e12f;   // N/m
    int32_t material = 1;
    SDouble4x4 previousGlobalMatrix = {}; // the frame's global matrix at the start of the step
    CSimFrame* frame;
    float boundsRadius = 0;
    CItemArray<SCollisionSphere> spheres;
    uint32_t flags = 0;
    float damping = 0;         // N s/m

private:
    void RefreshBounds();
    void RefreshGlobalCentres();
    void ContactForce(const SCollisionSphere& a, const SCollisionSphere& b, CSimCollision& other,
                      const SDouble4x4& inverseGlobal, const SSimStep& step, SFloat3& force, SFloat3& point,
                      float& normalSpeed, float& slideSpeed);
};
