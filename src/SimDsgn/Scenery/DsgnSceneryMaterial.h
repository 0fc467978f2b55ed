// The terrain's design materials: the base material over the whole ground and the detail materials
// blended in per vertex, with the packing of their textures into the work folder and the run-time
// materials the terrain effect draws with.
#pragma once

#include "Sim/Scenery/SceneryTileFile.h"

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

template <typename T>
class CStrWList;
class CDsgnSceneryMesh;
class CSimSceneryBaseMaterial;
class CSimSceneryDetailMaterial;

class CDsgnSceneryBaseMaterial : public CObject, public ISceneryTileBaseMaterial {
public:
    CDsgnSceneryBaseMaterial() = default;
    ~CDsgnSceneryBaseMaterial() override;
    CDsgnSceneryBaseMaterial(const CDsgnSceneryBaseMaterial&) = delete;
    CDsgnSceneryBaseMaterial& operator=(const CDsgnSceneryBaseMaterial&) = delete;

    virtual float GetGlossiness() { return Glossiness; }
    virtual float GetSpecularLevel() { return SpecularLevel; }
    virtual const StrW* GetTextureBumpPath() { return &TextureBumpPath; }
    virtual const StrW* GetTextureDiffPath() { return &TextureDiffPath; }
    virtual const StrW* GetTextureSpecPath() { return &TextureSpecPath; }
    virtual void SetGlossiness(float value) { Glossiness = value; }
    virtual void SetSpecularLevel(float value) { SpecularLevel = value; }
    virtual void SetTextureBumpPath(const StrW& value) { TextureBumpPath = value; }
    virtual void SetTextureDiffPath(const StrW& value) { TextureDiffPath = value; }
    virtual void SetTextureSpecPath(const StrW& value) { TextureSpecPath = value; }
    // Packs "Base_dm.dds" and "Base_nm.dds" when missing (or always with force) and makes a new
    // run-time material; without owner only drops the old one. error: 0 or the packing's error, and
    // then no run-time material. An unreadable source throws the texture layer's exception.
    virtual void BuildTextures(bool force, int32_t* error);

    // The source paths, then the generated file names of the run-time material.
    void GetDependencies(CStrWList<void>* list) const;
    CSimSceneryBaseMaterial* GetSimMaterial() override { return simMaterial; }

    float Glossiness = 0;
    CDsgnSceneryMesh* owner = nullptr;        // gives the work folder, manager and rebuild
    CSimSceneryBaseMaterial* simMaterial = nullptr; // owned; null when not built or its build failed
    float SpecularLevel = 0;
    StrW TextureBumpPath;
    StrW TextureDiffPath;
    StrW TextureSpecPath;
};

// DetailType values.
enum : int32_t { kDetailTypeOneAxis = 0, kDetailTypeThreeAxes = 1 };

class CDsgnSceneryDetailMaterial : public CObject {
public:
    CDsgnSceneryDetailMaterial() = default;
    // Starts from the initial values and assigns the other's designer values: a copy has no owner
    // and is visible.
    CDsgnSceneryDetailMaterial(const CDsgnSceneryDetailMaterial& other);
    ~CDsgnSceneryDetailMaterial() override;
    CDsgnSceneryDetailMaterial& operator=(const CDsgnSceneryDetailMaterial&) = delete;

    // Through the setters: sizes, type, glossiness, name, specular levels and the nine paths.
    virtual void Assign(const CDsgnSceneryDetailMaterial& other);
    virtual float GetDetailSize() { return DetailSize; }
    virtual int32_t GetDetailType() { return DetailType; }
    virtual int32_t GetFadePixelSize() { return FadePixelSize; }
    virtual SFloat3 GetGlossiness() { return Glossiness; }
    virtual const StrW* GetName() { return &Name; }
    virtual bool IsVisible() { return Visible; }
    virtual SFloat3 GetSpecularLevel() { return SpecularLevel; }
    virtual const StrW* GetTextureBumpPathX() { return &TextureBumpPath[0]; }
    virtual const StrW* GetTextureBumpPathY() { return &TextureBumpPath[1]; }
    virtual const StrW* GetTextureBumpPathZ() { return &TextureBumpPath[2]; }
    virtual const StrW* GetTextureDiffPathX() { return &TextureDiffPath[0]; }
    virtual const StrW* GetTextureDiffPathY() { return &TextureDiffPath[1]; }
    virtual const StrW* GetTextureDiffPathZ() { return &TextureDiffPath[2]; }
    virtual const StrW* GetTextureSpecPathX() { return &TextureSpecPath[0]; }
    virtual const StrW* GetTextureSpecPathY() { return &TextureSpecPath[1]; }
    virtual const StrW* GetTextureSpecPathZ() { return &TextureSpecPath[2]; }
    virtual int32_t GetUseCount() { return useCount; }
    virtual void SetDetailSize(float value) { DetailSize = value; }
    virtual void SetDetailType(int32_t value) { DetailType = value; }
    virtual void SetFadePixelSize(int32_t value) { FadePixelSize = value; }
    virtual void SetGlossiness(const SFloat3& value) { Glossiness = value; }
    virtual void SetName(const StrW& value) { Name = value; }
    // Stores, then rebuilds the owner's terrain buffers (a copy has no owner and skips it).
    virtual void SetVisible(bool value);
    virtual void SetSpecularLevel(const SFloat3& value) { SpecularLevel = value; }
    virtual void SetTextureBumpPathX(const StrW& value) { TextureBumpPath[0] = value; }
    virtual void SetTextureBumpPathY(const StrW& value) { TextureBumpPath[1] = value; }
    virtual void SetTextureBumpPathZ(const StrW& value) { TextureBumpPath[2] = value; }
    virtual void SetTextureDiffPathX(const StrW& value) { TextureDiffPath[0] = value; }
    virtual void SetTextureDiffPathY(const StrW& value) { TextureDiffPath[1] = value; }
    virtual void SetTextureDiffPathZ(const StrW& value) { TextureDiffPath[2] = value; }
    virtual void SetTextureSpecPathX(const StrW& value) { TextureSpecPath[0] = value; }
    virtual void SetTextureSpecPathY(const StrW& value) { TextureSpecPath[1] = value; }
    virtual void SetTextureSpecPathZ(const StrW& value) { TextureSpecPath[2] = value; }
    // Packs Name + "X_dm.dds" ... "Z_nm.dds" as the type needs them, axes with equal sources sharing
    // one file, and makes a new run-time material. error: 0, the packing's error, or 20 when a file is
    // needed and the Name cannot be part of a file name (nothing written). Throws for a type other
    // than 0 or 1.
    virtual void BuildTextures(bool force, int32_t* error);

    // The source paths, then the generated file names the run-time material uses (once per axis).
    void GetDependencies(CStrWList<void>* list) const;

    float DetailSize = 10.0f;
    int32_t DetailType = kDetailTypeOneAxis;
    int32_t FadePixelSize = 25;
    SFloat3 Glossiness{0, 0, 0};
    StrW Name;
    CDsgnSceneryMesh* owner = nullptr;
    CSimSceneryDetailMaterial* simMaterial = nullptr; // owned; one-axis or three-axis; null when none
    bool Visible = true;
    SFloat3 SpecularLevel{0, 0, 0};
    StrW TextureBumpPath[3]; // X, Y, Z in every triple
    StrW TextureDiffPath[3];
    StrW TextureSpecPath[3];
    int32_t useCount = 0;      // terrain vertices that carry this material, kept by the mesh
    int32_t workingNumber = 0; // set by the buffer builds
};

// Whether a detail Name can be part of a generated file name: no separator, no ':' and not dots only.
bool DsgnSceneryNameIsFileSafe(const StrW& name);
