// Trees of a scenery design: one tree standing on the terrain with a ready-made draw record, and the
// named groups that own them.
#pragma once

#include "Sim/Scenery/SimTree.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/DsgnScenery.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CDsgnTreeGroup;
class CQ3DCamera;
class IDsgnSceneryLinks;
struct SViewDrawContext;

// The tilt of a tree placed on the ground is seeded from the platform's high-resolution counter; tests
// inject their own source. Null restores the counter.
using DsgnTreeSeedSource = uint32_t (*)();
void DsgnTreeSetSeedSource(DsgnTreeSeedSource source);

// Colour word of a selected tree's record.
inline constexpr uint32_t kDsgnTreeSelectedColour = 0x3FFF00FFu;

class CDsgnTree : public IDsgnTree {
public:
    CDsgnTree(CDsgnTreeGroup* group, const SDouble3& positionGlb, float width, float height, const SFloat3& zAxis,
              float rz, int32_t textureIndex);
    ~CDsgnTree() override = default;
    CDsgnTree(const CDsgnTree&) = delete;
    CDsgnTree& operator=(const CDsgnTree&) = delete;

    int32_t GetFolderIndex() override { return FolderIndex; }
    IDsgnTreeGroup* GetGroup() override;
    float GetHeight() override { return Height; }
    const StrW* GetName() override { return &Name; }
    SDouble3 GetPosGlb() override { return PosGlb; }
    float GetRz() override { return Rz; }
    bool IsSelected() override { return selected; }
    int32_t GetTextureIndex() override { return TextureIndex; }
    float GetWidth() override { return Width; }
    SFloat3 GetZAxis() override { return ZAxis; }
    // Out of its group's list into the other group's; nothing when its group does not list it.
    void MoveToGroup(IDsgnTreeGroup* other) override;
    void SetFolderIndex(int32_t value) override { FolderIndex = value; }
    void SetName(const StrW& value) override { Name = value; }
    // onGround: onto the ground under the position (nothing when there is none), with a small random
    // lean towards the slope; else the position as given.
    void SetPosGlb(const SDouble3& position, bool onGround) override;
    void SetRz(float value) override;
    // Reaches the record at the next AddToBatch.
    void SetSelected(bool value) override { selected = value; }
    void SetSize(float height, float width) override;
    void SetTextureIndex(int32_t value) override;

    // Culls against the context's camera and appends the record; the batch draws its first 1000 first
    // when full. sceneryToCamera: the scenery frame to the camera's.
    void AddToBatch(const SViewDrawContext* context, const SDouble4x4& sceneryToCamera, CSimTreeBatch* batch);
    // The same with the context's device camera taken once for many trees.
    void AddToBatch(const CQ3DCamera& camera, const SDouble4x4& sceneryToCamera, CSimTreeBatch* batch);
    // Matrix, centre and record from the values, unless updates are held.
    void Update();

    int32_t FolderIndex = 0;
    CDsgnTreeGroup* group;
    SDouble4x4 matrix{}; // rows 0 to 2 the axes, row 3 the position in the scenery frame
    StrW Name;
    bool selected = false;
    SDouble3 PosGlb;
    SDouble3 centre{}; // of the bounding sphere, scenery frame
    SFloat3 ZAxis;
    float radius = 0; // of the bounding sphere: half the diagonal of width and height
    float Rz;         // radians about the tree's own axis
    float smallerExtent = 0;
    float MinPixelSize = 0; // drawn only when the smaller extent covers more pixels
    float Height = 0;
    float Width = 0;
    int32_t TextureIndex;
    // Only the 60 bytes from matrix on reach the batch: the unit tree's rows scaled by the size, the
    // texture cell's offsets and the colour word.
    CSimTree record{};
    int32_t updateHold = 1;
};

class CDsgnTreeGroup : public IDsgnTreeGroup {
public:
    CDsgnTreeGroup(const StrW& name, IDsgnSceneryLinks* scenery);
    // Destroys its trees, last first.
    ~CDsgnTreeGroup() override;
    CDsgnTreeGroup(const CDsgnTreeGroup&) = delete;
    CDsgnTreeGroup& operator=(const CDsgnTreeGroup&) = delete;

    CDsgnTree* AddTree(const SDouble3& positionGlb, float width, float height, const SFloat3& zAxis, float rz,
                       int32_t textureIndex) override;
    // Nothing when listed already; else the tree takes this group and its folder index.
    void AddExistingTree(IDsgnTree* tree) override;
    // Nothing for an index out of range.
    void DeleteTreeAt(int32_t index) override;
    bool FindTree(IDsgnTree* tree, int32_t* index) override;
    int32_t GetFolderIndex() override { return FolderIndex; }
    const StrW* GetName() override { return &Name; }
    SDouble3 GetReference() override { return reference; }
    // Null out of range.
    CDsgnTree* GetTree(int32_t index) override;
    int32_t GetTreeCount() override { return trees.count; }
    // Nothing for a tree of another group.
    void DeleteTree(IDsgnTree* tree) override;
    void SetFolderIndex(int32_t value) override;
    void SetName(const StrW& value) override { Name = value; }
    void SetReference(const SDouble3& value) override { reference = value; }
    void SetSelected(bool value) override;

    // Takes the tree out of the list without destroying it; false when not listed.
    bool Unlist(CDsgnTree* tree);

    int32_t FolderIndex = 0;
    StrW Name;
    SDouble3 reference{}; // stored and returned only
    IDsgnSceneryLinks* scenery;
    CPtrList<CDsgnTree> trees; // the group destroys its trees itself, so that a move keeps them
};
