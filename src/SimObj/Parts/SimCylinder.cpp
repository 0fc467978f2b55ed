// The cylinder's turn towards its attach point and the telescope's slide out to it.
#include "SimObj/Parts/SimCrew.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

// Aims a cylinder at a point fixed to another frame and slides its telescope out to that point.
// Each step takes the attach point through global space into the parent's space and stores its
// offset from the cylinder's origin in direction, not normalised. ApplyRotation turns the z axis
// along that offset and the telescope uses its length as travel, so both are marked dirty
// together.
void CSimCylinder::StepUpdate(const SSimStep* /*step*/) {
    SDouble3 point;
    VecTransform_f3_d4x4_d3(attachPoint, *attachFrame->GetGlobalMatrix(), point);
    if (parent)
        VecTransform_d3_d4x4(point, *parent->GetGlobalMatrixInv(), point);
    const SDouble3& origin = *GetEffectivePosition();
    const SFloat3 next = {float(point.x - origin.x), float(point.y - origin.y), float(point.z - origin.z)};
    // On the origin there is no direction to point at: the cylinder keeps its last one.
    if (next.x != 0 || next.y != 0 || next.z != 0)
        direction = next;
    MarkDirty();
    telescope->MarkDirty();
}

void CSimCylinder::ApplyRotation(SDouble4x4& m) {
    SDouble4x4 inverse;
    MatrixInvert_d4x4(matrix, inverse);
    SFloat3 d;
    VecRotate_f3_d4x4(direction, inverse, d);
    double s, c;
    if (rotationMode == 0) {
        SinCosD(Atan2F(d.y, -d.z), s, c);
        MatrixPreRotateX_d4x4(c, s, m);
        // The second angle is measured in the axes the first turn has already moved, so the
        // direction is brought into them again.
        MatrixInvert_d4x4(m, inverse);
        VecRotate_f3_d4x4(direction, inverse, d);
        SinCosD(Atan2F(d.x, d.z), s, c);
        MatrixPreRotateY_d4x4(c, s, m);
    } else {
        SinCosD(Atan2F(d.x, d.z), s, c);
        MatrixPreRotateY_d4x4(c, s, m);
        MatrixInvert_d4x4(m, inverse);
        VecRotate_f3_d4x4(direction, inverse, d);
        SinCosD(Atan2F(-d.y, d.z), s, c);
        MatrixPreRotateX_d4x4(c, s, m);
    }
}

void CSimCylinderTelescope::ApplyTranslation(SDouble4x4& m) {
    const SFloat3& d = cylinder->direction;
    // The offset (3, 0, 4) gives a slide of 5 along z.
    m.m[3][2] = SqrtF(d.x * d.x + d.y * d.y + d.z * d.z);
}
