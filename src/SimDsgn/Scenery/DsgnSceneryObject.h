// The scenery design's placed objects, each wrapping the simulated scenery object it loads, and the
// folder tree that sorts them for the design tool and the design file.
#pragma once

#include "foundation/containers/PtrList.h"
#include "foundation/text/Guid.h"
#include "foundation/text/StrW.h"
#include "korvanel/DsgnScenery.hpp"

#include <cstdint>

class CDsgnScenery;
class CDsgnSceneryObjectFolder;
class CSimFrame;
class CSimSceneryObject;
class CSimSceneryObjectFloating;
class CSimSceneryObjectStatic;
class CSimSceneryObjectWindTurbine;

// The three kinds share the base's fields and operations; each adds its placement.
class CDsgnSceneryObject {
public:
    // The fields of every kind from the simulated object, which the design object owns from then on.
    CDsgnSceneryObject(CSimSceneryObject* simObject, int32_t groupIndex);
    virtual ~CDsgnSceneryObject();
    CDsgnSceneryObject(const CDsgnSceneryObject&) = delete;
    CDsgnSceneryObject& operator=(const CDsgnSceneryObject&) = delete;

    // Before the scenery unloads the simulated object: whatever the design put into the scene beside
    // what the load put there comes out.
    virtual void BeforeUnload() {}
    // The interface the kind hands out.
    virtual IDsgnSceneryObject* Face() = 0;

    void AppendDependencies(CStrWList<void>* list, const char16_t* physicsExtension);
    CSimFrame* Frame() const;

    CDsgnSceneryObjectFolder* folder = nullptr;
    int32_t GroupIndex;
    GUID guid;
    int32_t IconIndex = -1;
    StrW Name; // shown to the designer; starts as the file name
    CSimSceneryObject* simObject; // owned
    int32_t Type = 0;
    StrW FileName;
    bool selected = false; // kept beside the frame, whose visible bit the scene draws by
};

// The operations every kind answers alike, over the interface of the kind.
template <class Interface>
class CDsgnSceneryObjectOf : public Interface, public CDsgnSceneryObject {
public:
    using CDsgnSceneryObject::CDsgnSceneryObject;
    IDsgnSceneryObject* Face() override { return this; }
    void GetDependencies(CStrWList<void>* list) override { AppendDependencies(list, nullptr); }
    void UpdateMatrix() override {}
    const StrW* GetFileName() override { return &FileName; }
    ISimFrame* GetSimFrame() override;
    IDsgnSceneryObjectFolder* GetFolder() override;
    int32_t GetGroupIndex() override { return GroupIndex; }
    const KvGUID* GetGUID() override { return &guid; }
    int32_t GetIconIndex() override { return IconIndex; }
    const StrW* GetName() override { return &Name; }
    int32_t GetType() override { return Type; }
    bool IsSelected() override { return Frame() && selected; }
    void SetGroupIndex(int32_t value) override { GroupIndex = value; }
    void SetIconIndex(int32_t value) override { IconIndex = value; }
    // The display name only: the simulated object's Name is the file it loads, kept in FileName too.
    void SetName(const StrW& value) override { Name = value; }
    void SetSelected(bool value) override {
        if (Frame())
            selected = value;
    }
};

class CDsgnSceneryObjectFloating : public CDsgnSceneryObjectOf<IDsgnSceneryObjectFloating> {
public:
    CDsgnSceneryObjectFloating(CSimSceneryObjectFloating* simObject, int32_t hasAnchor);

    void GetDependencies(CStrWList<void>* list) override { AppendDependencies(list, u".mvfltphys"); }
    int32_t GetHasAnchor() override { return HasAnchor; }
    SDouble2 GetOrigin() override { return Origin; }
    float GetRz() override { return Rz; }
    void SetHasAnchor(int32_t mode) override;
    void SetOrigin(const SDouble2& origin) override;
    void SetRz(float rz) override;

    int32_t HasAnchor;
    SDouble2 Origin; // latitude, longitude
    float Rz = 0;
    CSimSceneryObjectFloating* floating; // the simulated object
};

class CDsgnSceneryObjectStatic : public CDsgnSceneryObjectOf<IDsgnSceneryObjectStatic> {
public:
    explicit CDsgnSceneryObjectStatic(CSimSceneryObjectStatic* simObject);

    void UpdateMatrix() override;
    float GetHeightOffset() override { return HeightOffset; }
    SDouble3 GetOrigin() override { return Origin; }
    float GetRx() override { return Rx; }
    float GetRy() override { return Ry; }
    float GetRz() override { return Rz; }
    // Takes the old offset out of the height and stores the new one; the next SetOrigin adds it.
    void SetHeightOffset(float offset) override;
    void SetOrigin(const SDouble3& origin) override;
    void SetRotation(float rx, float ry, float rz) override;

    float HeightOffset = 0;
    SDouble3 Origin; // latitude, longitude, height with the offset in it
    float Rx = 0, Ry = 0, Rz = 0;
    CSimSceneryObjectStatic* staticObject;
};

class CDsgnSceneryObjectWindTurbine : public CDsgnSceneryObjectOf<IDsgnSceneryObjectWindTurbine> {
public:
    explicit CDsgnSceneryObjectWindTurbine(CSimSceneryObjectWindTurbine* simObject);

    void BeforeUnload() override;
    void GetDependencies(CStrWList<void>* list) override { AppendDependencies(list, u".mvwndphys"); }
    void UpdateMatrix() override;
    void EnablePhysics() override;
    float GetHeightOffset() override { return HeightOffset; }
    SDouble3 GetOrigin() override { return Origin; }
    float GetRz() override { return Rz; }
    void DisablePhysics() override;
    void SetHeightOffset(float offset) override;
    void SetOrigin(const SDouble3& origin) override;
    void SetRz(float rz) override;

    float HeightOffset = 0;
    SDouble3 Origin;
    float Rz = 0;
    CSimSceneryObjectWindTurbine* turbineObject;
    // The load places the physics in the scene; DisablePhysics puts the bare turbine there instead.
    bool physicsOff = false;
};

// The design object behind an interface the scenery handed out; null for a foreign one.
CDsgnSceneryObject* DsgnSceneryObjectOf(IDsgnSceneryObject* object);

class CDsgnSceneryObjectFolder : public IDsgnSceneryObjectFolder {
public:
    // The root, for the scenery that deletes the objects of removed folders.
    CDsgnSceneryObjectFolder(const StrW& name, CDsgnScenery* scenery);
    // A sub-folder: the parent's scenery.
    CDsgnSceneryObjectFolder(const StrW& name, CDsgnSceneryObjectFolder* parent);
    // Destroys the sub-folders; objects are not destroyed but forget this folder.
    ~CDsgnSceneryObjectFolder() override;
    CDsgnSceneryObjectFolder(const CDsgnSceneryObjectFolder&) = delete;
    CDsgnSceneryObjectFolder& operator=(const CDsgnSceneryObjectFolder&) = delete;

    void AddFolder(IDsgnSceneryObjectFolder* folder) override;
    CDsgnSceneryObjectFolder* CreateFolder(const StrW& name) override;
    void AddObject(IDsgnSceneryObject* object) override;
    void RemoveFolderAt(int32_t index, bool deleteContents) override;
    void RemoveObjectAt(int32_t index, bool deleteObject) override;
    CDsgnSceneryObjectFolder* GetFolder(int32_t index) override;
    int32_t GetFolderCount() override { return folders.count; }
    const StrW* GetName() override { return &FolderName; }
    IDsgnSceneryObject* GetObject(int32_t index) override;
    int32_t GetObjectCount() override { return objects.count; }
    CDsgnSceneryObjectFolder* GetParent() override { return parent; }
    void RemoveFolder(IDsgnSceneryObjectFolder* folder, bool deleteContents) override;
    void RemoveObject(IDsgnSceneryObject* object, bool deleteObject) override;
    void SetName(const StrW& name) override { FolderName = name; }

    // True when the folder is this one or lies above it.
    bool IsSelfOrAncestor(const CDsgnSceneryObjectFolder* folder) const;

    CPtrList<CDsgnSceneryObjectFolder> folders; // not owning: the destructor destroys them itself
    StrW FolderName;
    CPtrList<CDsgnSceneryObject> objects; // not owning
    CDsgnSceneryObjectFolder* parent = nullptr;
    CDsgnScenery* scenery;
};
