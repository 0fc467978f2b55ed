// Collision spheres: cached bounds and global centres, and the sphere-pair contact forces.
#include "Sim/Frame/SimCollision.h"

#include "Sim/Phys/SimEnvironment.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGeometry.h"

#include "foundation/maths/Vectors.h"

#include <cmath>

// The table is symmetric, so both frames of a pair read the same coefficient whichever of them
// receives. A change to one entry needs the same change in its mirror entry.
const float CollisionFrictionTable[kCollisionMaterialCount][kCollisionMaterialCount] = {
    {0.2f, 0.2f, 0.3f, 0.3f, 0.2f},
    {0.2f, 0.5f, 0.5f, 0.5f, 0.2f},
    {0.3f, 0.5f, 0.5f, 0.8f, 0.2f},
    {0.3f, 0.5f, 0.8f, 0.6f, 0.5f},
    {0.2f, 0.2f, 0.2f, 0.5f, 0.3f},
};

namespace {

// For changes to the spheres themselves. A move of the frame leaves the local bounds valid and
// marks just the two global bits through MarkGlobalStale.
constexpr uint32_t kAllStale = kCollisionBoundsStale | kCollisionGlobalBoundsStale | kCollisionGlobalCentresStale;
// Metres: centres closer than this give no contact direction.
constexpr float kSimCollisionCoincidentCentres = 1e-6f;
// The normal force is raised while the spheres close in and lowered while they part, so that a
// contact loses energy.
constexpr float kClosingFactor = 1.1f;
constexpr float kOpeningFactor = 0.9f;

// Keeps the table index in range: -1 reads row 0 and 7 reads row 4.
int32_t ClampMaterial(int32_t material) {
    return material < 0 ? 0 : (material >= kCollisionMaterialCount ? kCollisionMaterialCount - 1 : material);
}

} // namespace

// The frame is in its scene's collision list only while it has spheres, so the first sphere enters
// it. The returned pointer leads into the array and is lost when a later add moves the block,
// unless ReserveSpheres made room beforehand.
SCollisionSphere* CSimCollision::AddSphere(const SFloat3& centre, float radius) {
    if (spheres.count == 0 && frame->scene)
        frame->scene->AddCollisionFrame(frame);
    spheres.Add({{0, 0, 0}, centre, radius});
    flags |= kAllStale;
    return &spheres.data[spheres.count - 1];
}

void CSimCollision::RemoveSphere(int32_t index) {
    (void)spheres[index]; // range check
    // Shifting keeps the order of the remaining spheres, but each index above the removed one
    // drops by one.
    for (int32_t i = index; i + 1 < spheres.count; ++i)
        spheres.data[i] = spheres.data[i + 1];
    spheres.SetCount(spheres.count - 1);
    if (spheres.count == 0 && frame->scene)
        frame->scene->RemoveCollisionFrame(frame);
    flags |= kAllStale;
}

void CSimCollision::Clear() {
    // An empty collision has already left the scene's list, so it must not be taken out again.
    if (spheres.count == 0)
        return;
    spheres.Clear();
    if (frame->scene)
        frame->scene->RemoveCollisionFrame(frame);
    boundsCentre = {0, 0, 0};
    globalBoundsCentre = {0, 0, 0};
    boundsRadius = 0;
    // With no spheres the zeroed bounds are already right, so nothing is stale. The next AddSphere
    // sets all the bits again.
    flags = 0;
}

void CSimCollision::SetSphere(int32_t index, const SFloat3& centre, float radius) {
    SCollisionSphere& s = spheres[index];
    if (VecIsEqual_f3(s.centre, centre) && s.radius == radius)
        return;
    s.centre = centre;
    s.radius = radius;
    flags |= kAllStale;
}

// Moves the centres by a row-vector affine transform, with the translation in row 3. The radii
// stay as they are, even if the matrix scales.
void CSimCollision::Transform(const SDouble4x4& m) {
    if (spheres.count == 0)
        return;
    float f[4][3];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            f[row][col] = float(m.m[row][col]);
    for (int32_t i = 0; i < spheres.count; ++i) {
        SFloat3& c = spheres.data[i].centre;
        const SFloat3 p = c;
        c = {p.x * f[0][0] + p.y * f[1][0] + p.z * f[2][0] + f[3][0],
             p.x * f[0][1] + p.y * f[1][1] + p.z * f[2][1] + f[3][1],
             p.x * f[0][2] + p.y * f[1][2] + p.z * f[2][2] + f[3][2]};
    }
    flags |= kAllStale;
}

void CSimCollision::RefreshBounds() {
    if (!(flags & kCollisionBoundsStale))
        return;
    bool any = false;
    boundsCentre = {0, 0, 0};
    boundsRadius = 0;
    for (int32_t i = spheres.count - 1; i >= 0; --i) {
        const SCollisionSphere& s = spheres.data[i];
        // Spheres with a zero, negative or NaN radius do not widen the bounds. The first usable
        // sphere replaces the zero start value, since a union with that would pull the frame's
        // origin into the bounds.
        if (!(s.radius > 0))
            continue;
        if (!any) {
            boundsCentre = s.centre;
            boundsRadius = s.radius;
            any = true;
        } else {
            SphereUnion(boundsCentre, boundsRadius, s.centre, s.radius);
        }
    }
    flags &= ~kCollisionBoundsStale;
}

float CSimCollision::GetBoundsRadius() {
    RefreshBounds();
    return boundsRadius;
}

const SDouble3& CSimCollision::GetGlobalBoundsCentre() {
    if (flags & kCollisionGlobalBoundsStale) {
        // The local centre must be current before it is transformed, as both bits are set together
        // when a sphere changes.
        RefreshBounds();
        VecTransform_f3_d4x4_d3(boundsCentre, *frame->GetGlobalMatrix(), globalBoundsCentre);
        flags &= ~kCollisionGlobalBoundsStale;
    }
    return globalBoundsCentre;
}

void CSimCollision::RefreshGlobalCentres() {
    if (!(flags & kCollisionGlobalCentresStale))
        return;
    const SDouble4x4& global = *frame->GetGlobalMatrix();
    for (int32_t i = 0; i < spheres.count; ++i)
        VecTransform_f3_d4x4_d3(spheres.data[i].centre, global, spheres.data[i].globalCentre);
    flags &= ~kCollisionGlobalCentresStale;
}

// Compares the two bounding spheres first, then every sphere pair. When the bounds do not overlap,
// the speeds are left unwritten, so they mean something only after that test passes. The force
// record is not cleared here.
bool CSimCollision::Collide(CSimFrame* other, float& normalSpeedMin, float& normalSpeedMax, float& slideSpeedMax,
                            const SSimStep& step, SimForceValues& force) {
    CSimCollision& b = *other->GetCollision();
    const SDouble3& centreB = b.GetGlobalBoundsCentre();
    const SDouble3& centreA = GetGlobalBoundsCentre();
    const double reach = double(GetBoundsRadius() + b.GetBoundsRadius());
    const double dx = centreA.x - centreB.x, dy = centreA.y - centreB.y, dz = centreA.z - centreB.z;
    if (!(reach * reach > dx * dx + dy * dy + dz * dz))
        return false;
    RefreshGlobalCentres();
    b.RefreshGlobalCentres();
    normalSpeedMin = normalSpeedMax = slideSpeedMax = 0;
    const SDouble4x4& inverseGlobal = *frame->GetGlobalMatrixInv();
    bool touched = false;
    for (int32_t i = spheres.count - 1; i >= 0; --i) {
        const SCollisionSphere& sa = spheres.data[i];
        for (int32_t j = b.spheres.count - 1; j >= 0; --j) {
            const SCollisionSphere& sb = b.spheres.data[j];
            // Subtracting in double before narrowing keeps small gaps exact far from the global
            // origin: at 6,000,000 m neighbouring floats lie 0.5 m apart.
            const float ex = float(sa.globalCentre.x - sb.globalCentre.x);
            const float ey = float(sa.globalCentre.y - sb.globalCentre.y);
            const float ez = float(sa.globalCentre.z - sb.globalCentre.z);
            const float reachPair = sa.radius + sb.radius;
            if (!(ex * ex + ey * ey + ez * ez < reachPair * reachPair))
                continue;
            SFloat3 f, p;
            float vn, vs;
            ContactForce(sa, sb, b, inverseGlobal, step, f, p, vn, vs);
            SimForceAddAtPoint(f, p, force);
            // All three speeds start from 0, so the minimum is at most 0 and the maximum at least
            // 0, even if each pair is closing.
            normalSpeedMin = vn < normalSpeedMin ? vn : normalSpeedMin;
            normalSpeedMax = vn > normalSpeedMax ? vn : normalSpeedMax;
            slideSpeedMax = vs > slideSpeedMax ? vs : slideSpeedMax;
            touched = true;
        }
    }
    return touched;
}

void CSimCollision::ContactForce(const SCollisionSphere& a, const SCollisionSphere& b, CSimCollision& other,
                                 const SDouble4x4& inverseGlobal, const SSimStep& step, SFloat3& force,
                                 SFloat3& point, float& normalSpeed, float& slideSpeed) {
    // A sphere's velocity comes from its displacement over the step: its present global centre
    // less the place the same local centre had under previousGlobalMatrix. That matrix must hold
    // the start of this step, for both frames, or the speeds are wrong.
    SDouble3 before;
    VecTransform_f3_d4x4_d3(a.centre, previousGlobalMatrix, before);
    const SDouble3 dA = {a.globalCentre.x - before.x, a.globalCentre.y - before.y, a.globalCentre.z - before.z};
    VecTransform_f3_d4x4_d3(b.centre, other.previousGlobalMatrix, before);
    const SDouble3 dB = {b.globalCentre.x - before.x, b.globalCentre.y - before.y, b.globalCentre.z - before.z};
    const SFloat3 relative = {float((dB.x - dA.x) * step.dtInverse), float((dB.y - dA.y) * step.dtInverse),
                              float((dB.z - dA.z) * step.dtInverse)};
    SFloat3 v;
    VecRotate_f3_d4x4(relative, inverseGlobal, v);

    SFloat3 bLocal;
    VecTransform_d3_d4x4_f3(b.globalCentre, inverseGlobal, bLocal);
    // The normal points from the other sphere to this one, and v is the other's velocity relative
    // to this one. A positive normalSpeed therefore means closing: with n = +x and the other
    // moving at +2 along x, it is 2.
    SFloat3 n = {a.centre.x - bLocal.x, a.centre.y - bLocal.y, a.centre.z - bLocal.z};
    const float d = VecLength_f3(n);
    // Dividing by such a small distance would give no usable normal. The pair adds no force but
    // still counts as touched in Collide.
    if (d < kSimCollisionCoincidentCentres) {
        force = {0, 0, 0};
        point = a.centre;
        normalSpeed = slideSpeed = 0;
        return;
    }
    n = {n.x / d, n.y / d, n.z / d};
    const float penetration = a.radius + b.radius - d;
    normalSpeed = n.x * v.x + n.y * v.y + n.z * v.z;
    const float kA = stiffness, kB = other.stiffness;
    // Two springs in series: equal stiffnesses of 1e12 give 5e11. The sum must not be zero.
    const float k = kA * kB / (kA + kB);
    const float fn = (k * penetration + damping * normalSpeed) * (normalSpeed > 0 ? kClosingFactor : kOpeningFactor);
    force = {fn * n.x, fn * n.y, fn * n.z};
    SFloat3 t;
    // Friction acts along the other sphere's sliding direction, so it drags this frame along with
    // it. Without such a direction the normal force stands alone.
    if (VecOrthogonalizeTry_f3(v, n, t, slideSpeed)) {
        const float mu = CollisionFrictionTable[ClampMaterial(material)][ClampMaterial(other.material)];
        force = {force.x + fn * mu * t.x, force.y + fn * mu * t.y, force.z + fn * mu * t.z};
    } else {
        slideSpeed = 0;
    }
    // The overlap is shared by stiffness, the softer sphere giving way more. With radii of 1,
    // centres 1.8 apart and equal stiffness, the penetration is 0.2 and the point lies 0.9 from
    // this centre, halfway between the two.
    const float reach = a.radius - penetration * kB / (kA + kB);
    point = {a.centre.x - n.x * reach, a.centre.y - n.y * reach, a.centre.z - n.z * reach};
}
