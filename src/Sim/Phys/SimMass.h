// CSimMass: the mass of one part as point masses in a frame's coordinates, with cached totals,
// moments of inertia about any point and in any frame, the weight, and the eight-point box that
// represents a total mass with three principal moments.
#pragma once

#include "Sim/Frame/SimCollision.h"

#include "foundation/containers/ItemArray.h"
#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimFrame;

// m/s^2, as a float.
inline constexpr float kSimGravity = 9.80665f;
// Masses and moments below this are invalid; totals at or below it have no centre.
inline constexpr float kSimMassMin = 1e-6f;

struct SPointMass {
    float mass;      // kg
    SFloat3 position; // frame coordinates
};

class CSimMass : public CObject {
public:
    explicit CSimMass(CSimFrame* owner) : frame(owner) {}
    ~CSimMass() override = default;

    virtual SPointMass* AddPointMass(float mass, const SFloat3& position);
    // Moments about the point (given in `in`'s coordinates), in the coordinates of `in`.
    virtual void CalcInertia(SFloat3& out, const SFloat3& point, CSimFrame* in);
    virtual void Clear();
    virtual void RemovePointMass(int32_t index);
    virtual SPointMass* GetPointMass(int32_t index) { return &points[index]; }
    virtual int32_t GetPointMassCount() { return points.count; }
    virtual int32_t GetSelectedIndex() { return selectedIndex; }
    virtual void SetPointMass(int32_t index, float mass);
    virtual void SetPointPosition(int32_t index, const SFloat3& position);
    virtual void SetSelectedIndex(int32_t index) { selectedIndex = index; }

    // A new record at the end for the caller to fill; the frame is told it changed.
    SPointMass* NewPointMass();
    void Update();
    // The weight as force and moment in the reference frame's coordinates; written, not added.
    void CalcWeight(SimForceValues& out, CSimFrame* reference);
    // Eight equal corner masses with the total mass, centre and principal moments given; the caller
    // checks them with SimIsValidMassInertia first.
    void AddInertiaBox(const SFloat3& moments, const SFloat3& centre, float mass);

    float totalMass = 0;
    SFloat3 firstMoment = {0, 0, 0};
    SFloat3 centreOfGravity = {0, 0, 0};
    CSimFrame* frame;
    CItemArray<SPointMass> points;
    int32_t selectedIndex = -1;
    bool dirty = false;

private:
    void Changed();
};
