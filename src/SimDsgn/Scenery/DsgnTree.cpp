// Design trees: their matrix and draw record, placement on the ground, drawing, and their groups.
#include "SimDsgn/Scenery/DsgnTree.h"

#include "SimDsgn/Scenery/DsgnSceneryLinks.h"

#include "Sim/Frame/SimLinks.h"

#include "Q3D/CameraMath.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "platform/HighResClock.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Radians: trees closer to vertical than 0.1 degree stand straight.
constexpr double kTreeUprightTolerance = 0.0017453294;
// Metres: the earth sphere heights are measured from.
constexpr double kTreeEarthRadius = 6371007.181;

// Turns a tree's position, lean, turn, size and texture index into a matrix, a bounding sphere
// centre and a draw record, so that drawing needs only a cull and an append. Setters that affect
// these store the value and call Update, while the selection colour waits for AddToBatch. Update
// reaches the scenery through the group, so both must exist before a tree is built. Groups own
// their trees, and a move unlists a tree from one before the other takes it.
uint32_t ClockSeed() { return uint32_t(platform::HighResCounter()); }

// Shared by all trees and never null, since the setter turns null into ClockSeed; SetPosGlb calls
// it unchecked.
DsgnTreeSeedSource gSeedSource = ClockSeed;

// Unsigned arithmetic wraps at 32 bits by design; a seed of 1 gives 2745024.
uint32_t NextRandom(uint32_t s) { return s * 214013u + 2531011u; }

// Half the range, 2147483648, gives 0.5. The values nearest the top round up to 1 in float, so 1
// itself can occur.
float UnitOf(uint32_t s) { return float(double(s) / 4294967296.0); }

} // namespace

void DsgnTreeSetSeedSource(DsgnTreeSeedSource source) { gSeedSource = source ? source : ClockSeed; }

CDsgnTree::CDsgnTree(CDsgnTreeGroup* owner, const SDouble3& positionGlb, float width, float height,
                     const SFloat3& zAxis, float rz, int32_t textureIndex)
    : group(owner), PosGlb(positionGlb), ZAxis(zAxis), Rz(rz), TextureIndex(textureIndex) {
    SetSize(height, width);
    // The hold starts at 1, so SetSize above does not build the record. The explicit call builds
    // it once, also for a size of zero by zero, where SetSize returns early.
    updateHold = 0;
    Update();
}

IDsgnTreeGroup* CDsgnTree::GetGroup() { return group; }

void CDsgnTree::Update() {
    if (updateHold != 0)
        return;
    // Rounding can leave the component slightly above 1, where acos would give NaN.
    const double tilt = std::acos(std::clamp(double(ZAxis.z), -1.0, 1.0));
    SDouble4x4 t{};
    for (int i = 0; i < 4; ++i)
        t.m[i][i] = 1;
    // The axis is the vertical crossed with ZAxis: a ZAxis of (0.6, 0, 0.8) turns about y by 36.9
    // degrees. An upright tree has no such axis and keeps the identity.
    if (std::fabs(tilt) > kTreeUprightTolerance)
        MatrixRotationAxis_d4x4_f3({-ZAxis.y, ZAxis.x, 0}, float(std::sin(tilt)), float(std::cos(tilt)), t);
    SDouble4x4 r;
    MatrixRotationZ_d4x4(std::cos(double(Rz)), std::sin(double(Rz)), r);
    // The turn comes first and the tilt second, so Rz spins the tree about its own axis rather
    // than about the vertical.
    MatrixMultiplyAffine_d4x4(r, t, matrix);
    SDouble3 position;
    VecTransform_d3_d4x4(PosGlb, *group->scenery->GetMatrixGlbToHor(), position);
    // Must precede the centre, which is transformed with the position included.
    matrix.m[3][0] = position.x, matrix.m[3][1] = position.y, matrix.m[3][2] = position.z;
    VecTransform_d3_d4x4({0, 0, Height * 0.5}, matrix, centre);
    const double scale[3] = {Width, Width, Height};
    // The record holds the transpose, three rows of four with the position in the last column.
    // Each axis is scaled on the way: for a tree 4 wide and 10 high, the unit tree's top at z 1
    // lands 10 up the tree's axis.
    for (int row = 0; row < 3; ++row) {
        for (int axis = 0; axis < 3; ++axis)
            record.matrix[row][axis] = float(matrix.m[axis][row] * scale[axis]);
        record.matrix[row][3] = float(matrix.m[3][row]);
    }
    // Truncating division: -1 gives (-0.25, 0).
    record.values[0] = std::bit_cast<uint32_t>(float(TextureIndex % 4) * 0.25f);
    // Four cells to a row, each a quarter of the texture: index 6 gives 0.5 and 0.25. The words
    // are unsigned, so the floats go in as bit patterns.
    record.values[1] = std::bit_cast<uint32_t>(float(TextureIndex / 4) * 0.25f);
    record.values[2] = 0;
}

// Height comes first here, while the constructor and AddTree take width first.
void CDsgnTree::SetSize(float height, float width) {
    if (height == Height && width == Width)
        return;
    Height = height;
    Width = width;
    // The sphere sits at half height, so this reaches the quads' corners: 3 by 4 gives 2.5.
    radius = std::sqrt(width * width + height * height) * 0.5f;
    smallerExtent = height > width ? width : height;
    Update();
}

void CDsgnTree::SetRz(float value) {
    if (value == Rz)
        return;
    Rz = value;
    Update();
}

void CDsgnTree::SetTextureIndex(int32_t value) {
    if (value == TextureIndex)
        return;
    TextureIndex = value;
    Update();
}

void CDsgnTree::SetPosGlb(const SDouble3& position, bool onGround) {
    if (!onGround) {
        if (position.x == PosGlb.x && position.y == PosGlb.y && position.z == PosGlb.z)
            return;
        PosGlb = position;
        Update();
        return;
    }
    double height = 0;
    SDouble3 normal{};
    if (!group->scenery->GetGroundAt(position, &height, &normal))
        return;
    const double length = std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
    // Slides the position along its line from the earth's centre until it lies at the ground's
    // height: with ground at 100, the new length is 6371107.181.
    const double scale = (height + kTreeEarthRadius) / length;
    PosGlb = {position.x * scale, position.y * scale, position.z * scale};
    // Two steps of the linear congruential generator: a lean of up to 0.2 either way, the added 2 keeps
    // the tree close to upright.
    const uint32_t s1 = NextRandom(gSeedSource()), s2 = NextRandom(s1);
    const float u0 = UnitOf(s1), u1 = UnitOf(s2);
    // On flat ground, u1 of 1 and u0 of 0.5 give (0.2, 0, 3) before normalising, a lean of 3.8
    // degrees. Each placement draws a new lean, even at the same position.
    ZAxis = VecNormalize_f3({float(normal.x) + 0.4f * u1 - 0.2f, float(normal.y) + 0.4f * u0 - 0.2f,
                             float(normal.z) + 2.0f});
    Update();
}

void CDsgnTree::MoveToGroup(IDsgnTreeGroup* target) {
    auto* other = dynamic_cast<CDsgnTreeGroup*>(target);
    // The target is checked before Unlist runs, so a foreign one leaves the tree where it is.
    // Moving to its own group puts the tree last.
    if (!other || !group || !group->Unlist(this))
        return;
    other->AddExistingTree(this);
}

void CDsgnTree::AddToBatch(const SViewDrawContext* context, const SDouble4x4& sceneryToCamera, CSimTreeBatch* batch) {
    AddToBatch(*context->camera->GetDeviceCamera(), sceneryToCamera, batch);
}

void CDsgnTree::AddToBatch(const CQ3DCamera& camera, const SDouble4x4& m, CSimTreeBatch* batch) {
    // In plain double: the centre lies within the scenery, near the camera.
    const SFloat3 cf = {float(centre.x * m.m[0][0] + centre.y * m.m[1][0] + centre.z * m.m[2][0] + m.m[3][0]),
                        float(centre.x * m.m[0][1] + centre.y * m.m[1][1] + centre.z * m.m[2][1] + m.m[3][1]),
                        float(centre.x * m.m[0][2] + centre.y * m.m[1][2] + centre.z * m.m[2][2] + m.m[3][2])};
    if (!camera.IsSphereVisible(cf, radius))
        return;
    // Sized at the sphere's nearest depth, along the camera's x axis. Written negated so that a
    // NaN size is culled too.
    if (!(MinPixelSize < camera.CalcPixelSize(smallerExtent, cf.x - radius)))
        return;
    // Written at each draw, because Update resets the word to 0 and SetSelected does not touch the
    // record.
    record.values[2] = selected ? kDsgnTreeSelectedColour : 0;
    batch->Add(record);
}

CDsgnTreeGroup::CDsgnTreeGroup(const StrW& name, IDsgnSceneryLinks* sceneryLinks)
    : Name(name), scenery(sceneryLinks) {}

CDsgnTreeGroup::~CDsgnTreeGroup() {
    for (int32_t k = trees.count - 1; k >= 0; --k)
        delete trees[k];
}

CDsgnTree* CDsgnTreeGroup::AddTree(const SDouble3& positionGlb, float width, float height, const SFloat3& zAxis,
                                   float rz, int32_t textureIndex) {
    auto* tree = new CDsgnTree(this, positionGlb, width, height, zAxis, rz, textureIndex);
    trees.Append(tree);
    return tree;
}

void CDsgnTreeGroup::AddExistingTree(IDsgnTree* listed) {
    auto* tree = dynamic_cast<CDsgnTree*>(listed);
    int32_t index;
    if (!tree || FindTree(tree, &index))
        return;
    // The former group's list is not touched here; MoveToGroup unlists the tree first, since two
    // groups listing it would both delete it.
    tree->group = this;
    tree->FolderIndex = FolderIndex;
    trees.Append(tree);
}

void CDsgnTreeGroup::DeleteTreeAt(int32_t index) {
    if (index < 0 || index >= trees.count)
        return;
    CDsgnTree* tree = trees[index];
    // Unlisted before it is destroyed, so the list holds no dead pointer.
    trees.Delete(index);
    delete tree;
}

bool CDsgnTreeGroup::FindTree(IDsgnTree* tree, int32_t* index) {
    int32_t ignored;
    // Callers that need only the answer may pass null; a given index is written only on success.
    if (!index)
        index = &ignored;
    for (int32_t k = trees.count - 1; k >= 0; --k) {
        if (trees[k] == tree) {
            *index = k;
            return true;
        }
    }
    return false;
}

CDsgnTree* CDsgnTreeGroup::GetTree(int32_t index) {
    return index >= 0 && index < trees.count ? trees[index] : nullptr;
}

void CDsgnTreeGroup::DeleteTree(IDsgnTree* tree) {
    for (int32_t k = 0; k < trees.count; ++k) {
        if (trees[k] == tree) {
            DeleteTreeAt(k);
            // The tree is gone and the list has shifted, so the loop must not go on.
            return;
        }
    }
}

bool CDsgnTreeGroup::Unlist(CDsgnTree* tree) {
    int32_t index;
    if (!FindTree(tree, &index))
        return false;
    // Ownership passes to the caller, who has to list the tree elsewhere or delete it.
    trees.Delete(index);
    return true;
}

void CDsgnTreeGroup::SetFolderIndex(int32_t value) {
    FolderIndex = value;
    for (int32_t k = trees.count - 1; k >= 0; --k)
        trees[k]->SetFolderIndex(value);
}

// The group keeps no flag of its own, so trees added later do not take on the selection.
void CDsgnTreeGroup::SetSelected(bool value) {
    for (int32_t k = trees.count - 1; k >= 0; --k)
        trees[k]->SetSelected(value);
}
